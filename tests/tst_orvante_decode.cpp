// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_decoder.h"
#include "decoding/beacon_log.h"
#include "decoding/value_text.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/decoder_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The shared beacon text as the bytes of a log.
const QByteArray MARKER_BYTES = MARKER.toLatin1();
// toLatin1 gives one byte per character, so byte offsets into these arrays count the same as the
// character columns the decoder reports, as long as the shared text is plain ASCII.
const QByteArray SAMPLE_BYTES = SAMPLE_PAYLOAD.toLatin1();

// Keeps as many pieces as there are LFs, so the empty piece after the final LF is dropped. For
// example, "a\r\nb\r\n" splits into "a\r", "b\r" and "", and mid(0, 2) keeps the first two. Each
// row keeps its CR from the CSV's CR LF ends, which is why callers chop one byte before splitting
// cells.
QList<QByteArray> csvRows(const QByteArray &out)
{
    return out.split('\n').mid(0, out.count('\n'));
}

// What feedUntilExit learned from one run: how the decoder ended, how much of the offered input it
// took before that, and everything it wrote to standard error.
struct Feed
{
    int exitCode = -1; // -1 when the decoder did not exit normally
    // Bytes the input pipe accepted. The caller compares this with the offer to show that the
    // decoder stopped reading early.
    qint64 offered = 0;
    QByteArray err;
};

// Starts the decoder with standard output on output and SIGPIPE ignored, then offers it
// frame lines on standard input until it exits or `offer` bytes have gone in.
Feed feedUntilExit(const QByteArray &format, int output, qint64 offer)
{
    // With O_CLOEXEC, the pipe ends that are not dup2'd onto the child's standard streams close at
    // exec. The dup2 copies do not carry the flag, so they survive into the decoder.
    int in[2], err[2];
    // A pipe that cannot be made yields a default Feed: exit code -1 and nothing offered.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return {};
    // ORVANTE_BIN_DIR is a string literal macro joined to the program name at compile time.
    const QByteArray program = ORVANTE_BIN_DIR "/orvante-decode";
    const pid_t child = fork();
    // In the child: a SIG_IGN disposition survives exec, so the decoder's writes into a pipe
    // without a reader fail with EPIPE instead of killing it. It can then report "Broken pipe" and
    // exit 1.
    if (child == 0) {
        std::signal(SIGPIPE, SIG_IGN);
        dup2(in[0], STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The format is passed as its own argument after --format, the two-word form of the
        // option.
        execl(program.constData(), program.constData(), "--format", format.constData(),
              static_cast<char *>(nullptr));
        // Reached only when exec fails. _exit leaves the forked copy of the test without running
        // its exit handlers or destructors, and 127 marks the failed start.
        _exit(127);
    }
    // The parent closes its copies of the child's ends. Without this, the input pipe would keep a
    // reader after the decoder exits, so writes would block instead of failing. Standard error
    // would also never reach end of file.
    close(in[0]);
    close(err[1]);

    // A write into the pipe of a decoder that has gone fails with EPIPE instead of a signal.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Feed feed;
    // One write offers 2000 frame lines, so the loop needs few calls to reach tens of megabytes.
    const QByteArray chunk = (MARKER_BYTES + SAMPLE_BYTES + "\n").repeated(2000);
    // A blocking write waits while the pipe is full and may accept only part of the chunk. The
    // loop ends when the offer is reached or a write fails.
    while (feed.offered < offer) {
        const ssize_t written = write(in[1], chunk.constData(), size_t(chunk.size()));
        // Once the decoder has exited, its read end is gone and write returns -1 with EPIPE.
        if (written < 0)
            break;
        feed.offered += written;
    }
    // Closing the write end gives the decoder end of file if it is still reading.
    close(in[1]);
    // Restores whatever SIGPIPE disposition the test process had before feeding.
    std::signal(SIGPIPE, previous);

    char buffer[4096];
    // Read only after feeding. End of file comes once every write end is closed, that is, once the
    // decoder has exited.
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        feed.err.append(buffer, n);
    close(err[0]);
    int status = 0;
    // waitpid reaps the child. A decoder ended by a signal has WIFEXITED false and is recorded as
    // -1, which the tests then see as a wrong exit code.
    waitpid(child, &status, 0);
    feed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return feed;
}

// Each non-empty line is parsed as a JSON object and its "payload" taken. A line that does not
// parse gives an empty string rather than being skipped, so list comparisons still line up.
QStringList jsonPayloads(const QByteArray &out)
{
    QStringList payloads;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            payloads << QJsonDocument::fromJson(line).object()["payload"].toString();
    }
    return payloads;
}

// Frame n of the following tests: its payload starts with n in two digits.
QByteArray followedFrame(int n)
{
    // The number is padded to two digits on the left, then 30 zeros follow: n = 4 gives "04" and
    // 30 '0', 32 characters. rightJustified does not truncate, so n of 100 or more would give 33.
    return MARKER_BYTES + QByteArray::number(n).rightJustified(2, '0') + QByteArray(30, '0');
}

// The lines of followedFrame(n) for each n, each ended by LF.
QByteArray followedFrames(std::initializer_list<int> numbers)
{
    QByteArray text;
    for (const int n : numbers)
        text += followedFrame(n) + "\n";
    return text;
}

// Opened with WriteOnly to start a log, Append to grow it as a recorder would, and WriteOnly |
// Truncate with empty bytes to cut it to nothing.
void writeLog(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

// orvante-decode --follow, and the rows it has written so far, each as "line:n" for its
// line and the n of its followedFrame.
class FollowingDecoder
{
public:
    // The working directory is the log's folder and the file is given relative to it, so the
    // source column reads it as given, for example "rot.txt".
    void start(const QString &folder, const QString &file)
    {
        m_process.setWorkingDirectory(folder);
        m_process.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"), {"--follow", file});
    }
    // Gives tests the process itself, for example to write to its standard input.
    QProcess &process() { return m_process; }
    // All output read so far is kept in m_out and parsed again from the start on every call.
    // mid(1) drops the header row.
    QStringList rows()
    {
        m_out += m_process.readAllStandardOutput();
        QStringList rows;
        for (const QByteArray &row : m_out.split('\n').mid(1)) {
            if (!row.isEmpty()) {
                const QString text = QString::fromUtf8(row);
                // Cell 2 is the line number and the first two characters of cell 4 are
                // followedFrame's n. For example, the row "3,rot.txt,1,,04000…" becomes "1:04".
                // section splits at every comma, so this relies on sources without commas.
                rows << text.section(QLatin1Char(','), 2, 2) + QLatin1Char(':') +
                            text.section(QLatin1Char(','), 4, 4).left(2);
            }
        }
        return rows;
    }
    // Calls rows() only to drain the process's output into m_out before checking its start.
    bool headerWritten()
    {
        rows();
        return m_out.startsWith("frame,source,line,time,payload");
    }
    // Whether it exits by itself, or on the signal when one is given, with status 0.
    bool ends(int signal = 0)
    {
        // Signal 0 means only wait. A signal that cannot be sent counts as not ending.
        if (signal != 0 && ::kill(pid_t(m_process.processId()), signal) != 0)
            return false;
        // Waits up to ten seconds. A decoder killed by the signal, rather than exiting on it with
        // status 0, makes this false.
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    // Everything read from standard output so far, header included.
    QByteArray m_out;
};

} // namespace

// Runs the built orvante-decode program through runDecoder or as a child process. Checks its CSV
// and JSON Lines output, its --report warnings on standard error, its exit codes and its --follow
// mode against in-process decoding where one is available.
class TestOrvanteDecode : public QObject
{
    Q_OBJECT

private slots:
    void csvHeaderAndValues();
    void csvTexts();
    void everyCellIsTheDecoders_data();
    void everyCellIsTheDecoders();
    void jsonLines();
    void lineEnds_data();
    void lineEnds();
    void payloadsAreQuoted();
    void invalidUtf8BecomesReplacementCharacter();
    void longLinesDecodeAsWhole();
    void byteOrderMarks_data();
    void byteOrderMarks();
    void stopsAtFirstFailedWrite_data();
    void stopsAtFirstFailedWrite();
    void framesNumberedAcrossFiles();
    void report_data();
    void report();
    void reportSummaryPerSource();
    void notesAreTheDecodersVerdicts();
    void laterMarksCountInColumns_data();
    void laterMarksCountInColumns();
    void unreadableFileIsReportedAndOthersDecoded();
    void followWritesEachFrameAsItsLineEnds_data();
    void followWritesEachFrameAsItsLineEnds();
    void followHintsASplitBeacon();
    void followReadsEachLogWhole_data();
    void followReadsEachLogWhole();
    void followReadsAPipeAsAStream_data();
    void followReadsAPipeAsAStream();
    void commandLineErrors_data();
    void commandLineErrors();
    void help();
};

void TestOrvanteDecode::csvHeaderAndValues()
{
    const Run run = runDecoder({}, "QRM\r\n14:02:11 " + MARKER_BYTES + SAMPLE_BYTES + "\r\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = csvRows(run.out);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith("frame,source,line,time,payload,Bus Volt [V],Bus Curr [mA],"));
    QVERIFY(rows[0].contains(",S-Meter,COMM Temp [C],Sat Mode,"));
    QVERIFY(rows[0].endsWith(",SCIENCE Curr [mA],notes\r"));
    // chopped(1) drops the row's CR. 64 cells are 5 leading cells (frame, source, line, time,
    // payload), 58 channel values and the notes cell.
    const QList<QByteArray> cells = rows[1].chopped(1).split(',');
    QCOMPARE(cells.size(), 64);
    QCOMPARE(cells[63], ""); // no notes
    QCOMPARE(cells.mid(0, 5), (QList<QByteArray>{"1", "-", "2", "14:02:11", SAMPLE_BYTES}));
    QCOMPARE(cells[5], "19.3359375");
    QCOMPARE(cells[8], "-124.7125");
    // Compared as a double, not as text, against the value worked out from the raw field.
    QCOMPARE(cells[9].toDouble(), 1000 * (61.0 / 255 * 5 / 50 / 0.01318 * 0.74));
    QCOMPARE(cells[13], "5");
    QCOMPARE(cells[62], "64");
}

void TestOrvanteDecode::csvTexts()
{
    // --text puts each channel's display text in place of its number. The second line, all 'F',
    // gives values that some channels have no text for.
    const Run run = runDecoder({"--text"}, MARKER_BYTES + SAMPLE_BYTES + "\n" + MARKER_BYTES +
                                               QByteArray(32, 'F') + "\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = csvRows(run.out);
    QCOMPARE(rows.size(), 3);
    const QList<QByteArray> first = rows[1].chopped(1).split(',');
    // Cells 5 to 15 are channels 0 to 10.
    QCOMPARE(first.mid(5, 11),
             (QList<QByteArray>{"19.34", "781.25", "12.54", "-124.71", "1343.09", "756.92",
                                "143.00", "188.91", "SAFE (Att)", "OK", "OFF"}));
    const QList<QByteArray> second = rows[2].chopped(1).split(',');
    // Cell 13 is channel 8, the same channel whose text is null for the all-F payload in
    // jsonLines.
    QCOMPARE(second[13], ""); // satellite mode 7 has no text
    // Cell 53 is channel 48.
    QCOMPARE(second[53], "FAST CHARG");
}

void TestOrvanteDecode::everyCellIsTheDecoders_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("texts");
    QTest::newRow("numbers") << QStringList() << false;
    QTest::newRow("texts") << QStringList{"--text"} << true;
}

// Every cell of frames of random payloads, letters for digits among them, is the text of
// the decoder's own value: the shortest that reads back as the same double, or the
// display text.
void TestOrvanteDecode::everyCellIsTheDecoders()
{
    QFETCH(QStringList, options);
    QFETCH(bool, texts);
    // A fixed seed gives the same 300 payloads on every run.
    QRandomGenerator random(10);
    QStringList payloads;
    QByteArray input;
    for (int i = 0; i < 300; ++i) {
        QString payload;
        for (int k = 0; k < PAYLOAD_LENGTH; ++k)
            payload += QLatin1Char("0123456789ABCDEFTOZ"[random.bounded(i % 2 ? 16 : 19)]);
        payloads << payload;
        input += MARKER_BYTES + payload.toLatin1() + "\n";
    }
    const Run run = runDecoder(options, input);
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = csvRows(run.out);
    // Every line has the marker and PAYLOAD_LENGTH characters, so each is a frame. That means one
    // row per line, plus the header.
    QCOMPARE(rows.size(), payloads.size() + 1);
    for (int i = 0; i < payloads.size(); ++i) {
        ChannelValues values;
        // The in-process conversion gives the reference values that every cell must match.
        convertPayload(payloads[i], values);
        const QList<QByteArray> cells = rows[i + 1].chopped(1).split(',');
        QCOMPARE(cells[4], payloads[i].toLatin1());
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            const double value = values[size_t(channel)];
            // In text mode a channel without display text must be an empty cell. Otherwise the
            // cell must be the shortest text that reads back as the same double.
            const QString expected = texts ? renderChannelValue(channel, value).value_or(QString())
                                           : formatShortest(value);
            // Channel columns start after the five leading cells.
            QCOMPARE(QString::fromLatin1(cells[5 + channel]), expected);
        }
    }
}

void TestOrvanteDecode::jsonLines()
{
    // The sample's first 31 characters with 'T' last, so only the final field holds a non-hex
    // digit.
    const QByteArray oddPayload = SAMPLE_BYTES.left(31) + "T";
    // Three lines: an all-F frame, chatter, then a frame after a date and time, with no final line
    // end.
    const Run run = runDecoder({"--format", "jsonl"},
                               MARKER_BYTES + QByteArray(32, 'F') + "\r\nQRM\r\n" +
                                   "2026-12-13 14:02:11 UTC " + MARKER_BYTES + oddPayload);
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QJsonParseError error;
    const QJsonObject first = QJsonDocument::fromJson(lines[0], &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject returns its keys in sorted order, hence the alphabetical list.
    QCOMPARE(first.keys(), (QStringList{"frame", "line", "notes", "payload", "source", "texts",
                                        "time", "values"}));
    QCOMPARE(first["frame"].toInt(), 1);
    QCOMPARE(first["source"].toString(), QString("-"));
    QCOMPARE(first["line"].toInt(), 1);
    // A line with no time before the marker gives JSON null, not an empty string.
    QVERIFY(first["time"].isNull());
    QCOMPARE(first["payload"].toString(), QString(32, 'F'));
    QCOMPARE(first["values"].toArray().size(), 58);
    QCOMPARE(first["values"].toArray()[1].toDouble(), 6640.625);
    QVERIFY(first["texts"].toArray()[8].isNull());
    QCOMPARE(first["texts"].toArray()[1].toString(), QString("6640.63"));
    QCOMPARE(first["notes"].toArray(), QJsonArray());
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(second["frame"].toInt(), 2);
    QCOMPARE(second["line"].toInt(), 3);
    // The "2026-12-13 14:02:11 UTC" form is written back as ISO 8601 with a Z.
    QCOMPARE(second["time"].toString(), QString("2026-12-13T14:02:11Z"));
    QCOMPARE(second["values"].toArray()[7].toDouble(), (124.0 / 255 * 3.3 - 0.424) / 0.00625);
    QCOMPARE(second["values"].toArray()[57].toDouble(), 4.0); // "4T" reads 4
    QCOMPARE(second["notes"].toArray().size(), 1);
    // Positions in the payload are counted from 1, so the last character is position 32.
    QVERIFY(second["notes"].toArray()[0].toString().startsWith(
        "'T' is not a hexadecimal digit (payload position 32)"));
}

void TestOrvanteDecode::lineEnds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("frames");
    const QByteArray line = MARKER_BYTES + SAMPLE_BYTES;
    QTest::newRow("LF") << line + "\n" + line + "\n" << 2;
    QTest::newRow("CR LF") << line + "\r\n" + line + "\r\n" << 2;
    QTest::newRow("no final line end") << line + "\n" + line << 2;
    // Only LF and CR LF end a line. A lone CR joins the two frames into one line, which gives no
    // frame.
    QTest::newRow("lone CR stays in the line") << line + "\r" + line + "\n" << 0;
    // Only the last CR before the LF belongs to the line end. The one before it stays in the line,
    // and the line gives no frame.
    QTest::newRow("CR before the LF only") << line + "\r\r\n" << 0;
    QTest::newRow("empty input") << QByteArray() << 0;
}

void TestOrvanteDecode::lineEnds()
{
    QFETCH(QByteArray, input);
    QFETCH(int, frames);
    // Uses the --format=value form and names standard input as "-". JSON Lines writes one line per
    // frame, so counting LFs counts frames.
    const Run run = runDecoder({"--format=jsonl", "-"}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), frames);
}

void TestOrvanteDecode::payloadsAreQuoted()
{
    // The first four characters of the sample are replaced by "5A,\"". The payload keeps 32
    // characters but now holds a comma and a quote.
    const QByteArray payload = "5A,\"" + SAMPLE_BYTES.mid(4);
    const Run run = runDecoder({}, MARKER_BYTES + payload + "\n");
    QCOMPARE(run.exitCode, 0);
    // CSV wraps the cell in quotes and doubles the quote inside, and the empty time leaves ",,"
    // before it. The first channel still reads 19.3359375, as in csvHeaderAndValues.
    QVERIFY2(run.out.contains("\r\n1,-,1,,\"5A,\"\"" + SAMPLE_BYTES.mid(4) + "\",19.3359375,"),
             run.out.constData());
    const Run json = runDecoder({"--format", "jsonl"}, MARKER_BYTES + payload + "\n");
    QCOMPARE(QJsonDocument::fromJson(json.out).object()["payload"].toString(),
             QString::fromLatin1(payload));
}

void TestOrvanteDecode::invalidUtf8BecomesReplacementCharacter()
{
    // 0xFF cannot occur in UTF-8, so the first payload character is invalid.
    const Run run =
        runDecoder({"--format", "jsonl"}, MARKER_BYTES + "\xff" + SAMPLE_BYTES.mid(1) + "\n");
    QCOMPARE(run.exitCode, 0);
    const QString payload = QJsonDocument::fromJson(run.out).object()["payload"].toString();
    QCOMPARE(payload, QChar(0xFFFD) + QString::fromLatin1(SAMPLE_BYTES.mid(1)));
}

// Lines longer than the decoder reads at once, with the marker, a character or the
// payload across the places where it cuts them: each line's frame is the one the whole
// line holds.
void TestOrvanteDecode::longLinesDecodeAsWhole()
{
    // 26 bytes repeated 12000 times gives 312000 bytes of chatter to cut lines from.
    const QByteArray chatter = QByteArray("12:00:03 cq cq de qm2px k ").repeated(12000);
    // ß and ı take two bytes in UTF-8 and the emoji four, so cutting by bytes can split a
    // character.
    const QByteArray unicode = QString::fromUtf8("Stra\u00dfe \u0131 \U0001F600 ").toUtf8();
    QList<QByteArray> lines;
    // Lengths around 65536 bytes and its double put the marker or payload at different places
    // relative to those sizes.
    for (int length : {65500, 65530, 65535, 65536, 131060, 300000})
        lines << chatter.left(length) + MARKER_BYTES + SAMPLE_BYTES;
    for (int length : {65530, 65533, 65534})
        lines << unicode.repeated(6000).left(length) + MARKER_BYTES + "\xc3\x9f" +
                     SAMPLE_BYTES.left(30);
    lines << chatter + "hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 e7 40";
    lines << MARKER_BYTES + chatter + MARKER_BYTES + SAMPLE_BYTES; // the first marker counts
    lines << chatter + MARKER_BYTES + SAMPLE_BYTES + "0";          // 33 characters
    lines << chatter.left(65534) + "\xe2\x82" + MARKER_BYTES +
                 SAMPLE_BYTES; // broken UTF-8 at a cut

    // The reference comes from extractPayload on each whole line in memory. The program's output
    // must match it however it reads the lines in pieces.
    QStringList expected;
    for (const QByteArray &line : lines) {
        QString payload;
        if (extractPayload(QString::fromUtf8(line), &payload))
            expected << payload;
    }
    // 11 of the 13 lines hold a frame by the in-process decoder.
    QCOMPARE(expected.size(), 11);
    // Lines are joined with CR LF, and the last line has no line end.
    const Run run = runDecoder({"--format", "jsonl"}, lines.join("\r\n"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(jsonPayloads(run.out), expected);
}

void TestOrvanteDecode::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("input");
    const QString text = QString::fromLatin1("QRM\r\n" + MARKER_BYTES + SAMPLE_BYTES +
                                             "\r\n14:02:11 " + MARKER_BYTES + SAMPLE_BYTES);
    // The same text with a byte-order mark, in UTF-8, UTF-16 little-endian and big-endian. Each
    // must give the same two frames.
    QTest::newRow("UTF-8") << "\xEF\xBB\xBF" + text.toUtf8();
    QTest::newRow("UTF-16 LE") << utf16(QChar(0xFEFF) + text, true);
    QTest::newRow("UTF-16 BE") << utf16(QChar(0xFEFF) + text, false);
}

void TestOrvanteDecode::byteOrderMarks()
{
    QFETCH(QByteArray, input);
    const Run run = runDecoder({"--format", "jsonl"}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(jsonPayloads(run.out), (QStringList{SAMPLE_BYTES, SAMPLE_BYTES}));
    // A byte-order mark at the start gives no warning or error.
    QVERIFY(run.err.isEmpty());
}

void TestOrvanteDecode::stopsAtFirstFailedWrite_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("fullDisk"); // else a pipe whose reader is gone, SIGPIPE ignored
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("full disk, csv") << "csv" << true << QByteArray("No space left on device");
    QTest::newRow("full disk, jsonl") << "jsonl" << true << QByteArray("No space left on device");
    QTest::newRow("closed pipe, csv") << "csv" << false << QByteArray("Broken pipe");
    QTest::newRow("closed pipe, jsonl") << "jsonl" << false << QByteArray("Broken pipe");
}

// The decoder gives up at the first write that fails, while input is still offered.
void TestOrvanteDecode::stopsAtFirstFailedWrite()
{
    QFETCH(QString, format);
    QFETCH(bool, fullDisk);
    QFETCH(QByteArray, reason);

    int output = -1, pipeEnds[2];
    if (fullDisk) {
        // Every write to /dev/full fails with ENOSPC, "No space left on device".
        output = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (output < 0)
            QSKIP("no /dev/full here");
    } else {
        QVERIFY(pipe2(pipeEnds, O_CLOEXEC) == 0);
        // With the only reader closed, the decoder's first write fails with EPIPE. Its SIGPIPE is
        // ignored in the child, so the failure is reported rather than fatal.
        close(pipeEnds[0]); // the reader is gone before the decoder starts
        output = pipeEnds[1];
    }
    // Far more input than the decoder reads before its output fails.
    constexpr qint64 offer = 64ll << 20;
    const Feed feed = feedUntilExit(format.toLatin1(), output, offer);
    // The parent's copy of the output end is no longer needed once the decoder has exited.
    close(output);

    // Fewer bytes than offered shows the decoder exited without reading its whole input.
    QVERIFY2(feed.offered < offer, "the whole input was read");
    QCOMPARE(feed.exitCode, 1);
    QCOMPARE(feed.err, "orvante-decode: cannot write the output: " + reason + "\n");
}

// Frames are numbered across the inputs, lines within each; each frame names its input as
// given, quoted as CSV needs.
void TestOrvanteDecode::framesNumberedAcrossFiles()
{
    QTemporaryDir dir;
    // The second file's name holds a comma, spaces and quotes, which the CSV source cell must
    // quote.
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b, \"with\" comma.txt");
    for (const QString &path : {a, b}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(MARKER_BYTES + SAMPLE_BYTES + "\nQRM\n" + MARKER_BYTES + SAMPLE_BYTES + "\n");
    }
    const Run run =
        runDecoder({"--format", "jsonl", a, "-", b}, "\n" + MARKER_BYTES + SAMPLE_BYTES + "\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 5);
    QStringList seen;
    for (const QByteArray &line : lines) {
        const QJsonObject frame = QJsonDocument::fromJson(line).object();
        seen << QStringLiteral("%1 %2:%3")
                    .arg(frame["frame"].toInt())
                    .arg(frame["source"].toString())
                    .arg(frame["line"].toInt());
    }
    QCOMPARE(seen, (QStringList{"1 " + a + ":1", "2 " + a + ":3", "3 -:2", "4 " + b + ":1",
                                "5 " + b + ":3"}));

    const Run csv = runDecoder({b});
    QVERIFY2(
        csv.out.contains("\r\n2,\"" + dir.path().toUtf8() + "/b, \"\"with\"\" comma.txt\",3,,"),
        csv.out.constData());
}

void TestOrvanteDecode::report_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("warnings"); // each begins so

    // Character 7 of the sample becomes 'T'.
    const QByteArray T = SAMPLE_BYTES.left(6) + "T" + SAMPLE_BYTES.mid(7);
    QTest::newRow("frame") << "14:02:11 " + MARKER_BYTES + SAMPLE_BYTES << QByteArrayList();
    QTest::newRow("chatter") << QByteArray("CQ CQ DE QM2PX K") << QByteArrayList();
    QTest::newRow("non-hex digit")
        << "14:02:11 " + MARKER_BYTES + T
        << QByteArrayList{"-:1:35: warning: 'T' is not a hexadecimal digit"};
    QTest::newRow("columns count characters, not bytes")
        << "\xc3\xa9t\xc3\xa9 " + MARKER_BYTES + T
        << QByteArrayList{"-:1:30: warning: 'T' is not a hexadecimal digit"};
    QTest::newRow("two non-hex digits, a warning each")
        << MARKER_BYTES + "ZZ" + SAMPLE_BYTES.mid(2)
        << QByteArrayList{"-:1:20: warning: 'Z' is not a hexadecimal digit (payload position 1)",
                          "-:1:21: warning: 'Z' is not a hexadecimal digit (payload position 2)"};
    QTest::newRow("without the marker")
        << "12:00 QRM QRM QRM QRM K " + SAMPLE_BYTES
        << QByteArrayList{"-:1:25: warning: taken as a frame: 50 characters without the marker"};
    QTest::newRow("without the marker, a non-hex digit")
        << "QRM QRM QRM QRM QRM QRM " + SAMPLE_BYTES.left(31) + "O"
        << QByteArrayList{"-:1:25: warning: taken as a frame: 50 characters without the marker",
                          "-:1:56: warning: 'O' is not a hexadecimal digit"};
    QTest::newRow("heard unsure")
        << "2026-12-13T14:02:11.250Z [unsure 7,19] " + MARKER_BYTES + SAMPLE_BYTES
        << QByteArrayList{"-:1:26: warning: heard unsure: payload positions 7 and 19"};
    QTest::newRow("wrong length")
        << "14:02:11 hi hi de qq2sat orvante " + SAMPLE_BYTES.left(31)
        << QByteArrayList{"-:1:10: warning: 31 characters after the marker, 32 needed"};
    QTest::newRow("misread marker")
        << "14:02:11 HIHIDEQQ2SATORVANTF " + SAMPLE_BYTES
        << QByteArrayList{"-:1:10: warning: marker misread as 'HIHIDEQQ2SATORVANTF'"};
    QTest::newRow("marker lost")
        << "06:21:56Z E E " + SAMPLE_BYTES
        << QByteArrayList{"-:1:11: warning: 34 hexadecimal digits without the marker"};
    // A CR written raw would send the terminal's cursor back over "-:1:…".
    QTest::newRow("CR in the payload, escaped")
        << "\r\r" + MARKER_BYTES + "\r" + SAMPLE_BYTES.mid(1)
        << QByteArrayList{"-:1:22: warning: U+000D is not a hexadecimal digit (payload position "
                          "1): field \"\\rA\" reads"};
    QTest::newRow("escape and U+009B in a misread marker, escaped")
        << "14:02:11 HIHIDEQQ2SAT\x1b\xc2\x9bVANTE " + SAMPLE_BYTES
        << QByteArrayList{"-:1:10: warning: marker misread as 'HIHIDEQQ2SAT\\x1b\\u009bVANTE'"};
}

// One warning per note, in the form editors jump to; the output and the exit status stay as
// without --report.
void TestOrvanteDecode::report()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, warnings);
    const Run run = runDecoder({"--report"}, line + "\n");
    QCOMPARE(run.exitCode, 0);
    // --report must not change standard output.
    QCOMPARE(run.out, runDecoder({}, line + "\n").out);
    QList<QByteArray> err = run.err.split('\n');
    // Standard error ends with a line feed, so the split ends with an empty piece.
    QCOMPARE(err.takeLast(), QByteArray());
    const QString text = QString::fromUtf8(run.err.chopped(1));
    // Every character but the line feed must be printable, which checks that control characters
    // are escaped.
    for (const char32_t c : text.toUcs4())
        QVERIFY2(c == U'\n' || QChar::isPrint(c), run.err.constData());
    // One line per expected warning, then the per-source summary.
    QCOMPARE(err.size(), warnings.size() + 1);
    for (qsizetype i = 0; i < warnings.size(); ++i)
        QVERIFY2(err[i].startsWith(warnings[i]), err[i].constData());
    QVERIFY2(err.last().startsWith("-: 1 lines,"), err.last().constData());
}

void TestOrvanteDecode::laterMarksCountInColumns_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("utf16");
    QTest::newRow("UTF-8") << false << false;
    QTest::newRow("UTF-16") << false << true;
    QTest::newRow("UTF-8, following") << true << false;
    QTest::newRow("UTF-16, following") << true << true;
}

// Files joined on leave their byte-order marks at the start of later lines. The mark is
// dropped, so the frames are those of the files apart, but columns count it: an editor
// shows it as a character of the line.
void TestOrvanteDecode::laterMarksCountInColumns()
{
    QFETCH(bool, follow);
    QFETCH(bool, utf16);
    // Character 7 of the sample becomes 'T'.
    const QString T = SAMPLE_PAYLOAD.left(6) + "T" + SAMPLE_PAYLOAD.mid(7);
    const QString mark(QChar(0xFEFF));
    // Each of the three lines starts with U+FEFF. With the mark counted, the second line's 'T' is
    // at 1 + 3 + 19 + 7 = 30, and the third line's payload starts at 1 + 24 + 1 = 26.
    const QString joined = mark + "QRM\r\n" + mark + "de " + MARKER + T + "\n" + mark +
                           "12:00 QRM QRM QRM QRM K " + SAMPLE_PAYLOAD + "\n";
    QString apart = joined;
    apart.remove(mark);
    const auto bytes = [utf16](const QString &text) {
        return utf16 ? ::utf16(text, true) : text.toUtf8();
    };
    // Each row but for its source, which names the file as it was given.
    const auto frames = [](const QByteArray &csv) {
        // Drops the header and the frame and source cells by keeping each row from its second
        // comma on.
        QList<QByteArray> rows = csv.split('\n').mid(1);
        for (QByteArray &row : rows)
            row = row.mid(row.indexOf(',', row.indexOf(',') + 1));
        return rows;
    };
    const QByteArray expected = "pass.txt:2:30: warning: 'T' is not a hexadecimal digit";
    const QByteArray expectedUnmarked = "pass.txt:3:26: warning: taken as a frame";

    QTemporaryDir dir;
    QFile file(dir.filePath("pass.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes(joined));
    file.close();
    QByteArray out, err;
    if (follow) {
        QProcess decoder;
        decoder.setWorkingDirectory(dir.path());
        decoder.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"),
                      {"--report", "--follow", "pass.txt"});
        QVERIFY(decoder.waitForStarted());
        // Following does not end by itself. The test waits until the last warning has arrived,
        // then sends SIGTERM.
        QTRY_VERIFY((err += decoder.readAllStandardError()).contains(expectedUnmarked));
        QCOMPARE(::kill(pid_t(decoder.processId()), SIGTERM), 0);
        QVERIFY(decoder.waitForFinished(10000));
        out = decoder.readAllStandardOutput();
        err += decoder.readAllStandardError();
    } else {
        const Run run = runDecoder({"--report", dir.filePath("pass.txt")});
        QCOMPARE(run.exitCode, 0);
        out = run.out;
        // The batch decoder names the file by its full path, so the path is replaced to match the
        // same expected prefix as in following.
        err = QByteArray(run.err).replace(QFile::encodeName(dir.filePath("pass.txt")), "pass.txt");
    }
    const QList<QByteArray> warnings = err.split('\n');
    QVERIFY2(warnings.size() >= 2, err.constData());
    QVERIFY2(warnings[0].startsWith(expected), err.constData());
    QVERIFY2(warnings[1].startsWith(expectedUnmarked), err.constData());

    // The frames are those of the lines without their marks.
    QFile plain(dir.filePath("pass.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // The same lines with only one mark, at the start of the file, for the batch decoder to
    // compare against.
    plain.write(bytes(mark + apart));
    plain.close();
    // Header and two frame rows.
    QCOMPARE(out.count('\n'), 3);
    QCOMPARE(frames(out), frames(runDecoder({dir.filePath("pass.txt")}).out));
}

void TestOrvanteDecode::reportSummaryPerSource()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("pass.log");
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Seven lines: a frame, a frame with "ZZ", a frame without the marker that starts with 'T',
    // chatter, a marker alone, a misread marker, and the payload after "QRM ".
    file.write(MARKER_BYTES + SAMPLE_BYTES + "\r\n" + MARKER_BYTES + "ZZ" + SAMPLE_BYTES.mid(2) +
               "\r\nQRM QRM QRM QRM QRM QRM T" + SAMPLE_BYTES.mid(1) + "\r\nQRZ?\r\n" +
               MARKER_BYTES + "\r\n14:02 HIHIDEQ2SATORVANTF " + SAMPLE_BYTES + "\r\nQRM " +
               SAMPLE_BYTES + "\r\n");
    file.close();
    const QString missing = dir.filePath("missing.log");

    // The missing file makes the exit status 1, but the file before it and standard input are
    // still decoded.
    const Run run = runDecoder({"--report", log, missing, "-"}, "QRM\n");
    QCOMPARE(run.exitCode, 1);
    const QList<QByteArray> err = run.err.trimmed().split('\n');
    // Seven warnings and the log's summary, the error for the missing file, and the summary for
    // standard input. The missing file has no summary.
    QCOMPARE(err.size(), 10);
    QVERIFY(err[0].startsWith(log.toUtf8() + ":2:20: warning: 'Z'"));
    QVERIFY(err[1].startsWith(log.toUtf8() + ":2:21: warning: 'Z'"));
    QVERIFY(err[2].startsWith(log.toUtf8() + ":3:25: warning: taken as a frame"));
    QVERIFY(err[3].startsWith(log.toUtf8() + ":3:25: warning: 'T'"));
    QVERIFY(err[4].startsWith(log.toUtf8() + ":5:1: warning: 0 characters after the marker"));
    QVERIFY(err[5].startsWith(log.toUtf8() + ":6:7: warning: marker misread as"));
    QVERIFY(err[6].startsWith(log.toUtf8() + ":7:5: warning: 32 hexadecimal digits without"));
    QCOMPARE(err[7], log.toUtf8() + ": 7 lines, 3 frames (2 with non-hexadecimal characters, 1 "
                                    "without the marker), 3 near misses");
    QVERIFY(err[8].startsWith("orvante-decode: cannot read '" + missing.toUtf8()));
    QCOMPARE(err[9], "-: 1 lines, 0 frames (0 with non-hexadecimal characters, 0 without the "
                     "marker), 0 near misses");
}

// The CSV notes column and the warnings of --report against the batch decoder's own verdicts,
// line by line, on a log of CW copy with misread digits, lost and garbled markers and beacons
// split over two lines: each note is a warning at its own column, and a frame's notes stand
// in its row, joined by "; ".
void TestOrvanteDecode::notesAreTheDecodersVerdicts()
{
    // A fixed seed keeps the 400-line log the same on every run.
    QRandomGenerator random(17);
    QByteArray log;
    for (int i = 0; i < 400; ++i) {
        QByteArray payload = SAMPLE_BYTES;
        // Up to five payload characters become letters that are not hex digits.
        for (int n = random.bounded(6); n > 0; --n)
            payload[random.bounded(PAYLOAD_LENGTH)] = "TOUVNZ"[random.bounded(6)];
        // Case 3 splits the payload at this cut over two lines, with an empty line between.
        const int cut = random.bounded(1, PAYLOAD_LENGTH);
        switch (random.bounded(6)) {
        case 0:
            log += "14:02:" + QByteArray::number(10 + i % 50) + " " + MARKER_BYTES + " " + payload;
            break;
        case 1:
            log += "QRM QRM QRM QRM QRM QRM " + payload;
            break;
        case 2:
            log += "06:21:56Z E E " + payload;
            break;
        case 3:
            log += MARKER_BYTES + payload.left(cut) + "\n\n06:22:03 " + payload.mid(cut);
            break;
        case 4:
            for (int k = 0; k < PAYLOAD_LENGTH; k += 2)
                payload.insert(PAYLOAD_LENGTH - k, ' ');
            log += "hi hi de qq2sat orvante" + payload.remove(random.bounded(payload.size()), 1);
            break;
        default:
            log += "CQ CQ DE QM2PX K";
        }
        log += "\n";
    }

    QByteArrayList warnings;
    QStringList frameNotes;
    QByteArray unread = log;
    // Hands readBeaconLogLines at most the size it asks for, taken from the front of the log. Once
    // the log is used up it returns 0.
    const auto source = [&unread](char *data, qint64 size) {
        const qint64 n = std::min<qint64>(size, unread.size());
        std::memcpy(data, unread.constData(), size_t(n));
        unread.remove(0, n);
        return n;
    };
    // Builds the expected warnings and each frame's notes line by line from the in-process
    // decoder. Returning true goes on to the next line.
    QVERIFY(readBeaconLogLines(source, [&](qint64 line, const LineVerdict &verdict) {
        for (const LineNote &note : verdict.notes)
            warnings << "-:" + QByteArray::number(line) + ":" + QByteArray::number(note.column) +
                            ": warning: " + note.text.toUtf8();
        if (verdict.isFrame())
            frameNotes << verdict.diagnostic();
        return true;
    }));
    // More than one warning per line on average, so the log holds many kinds of notes.
    QVERIFY(warnings.size() > 400); // of every kind, five to a line at most
    // Some frames have no notes, which must give an empty notes cell.
    QVERIFY(frameNotes.contains(QString()));
    QVERIFY(std::count_if(frameNotes.begin(), frameNotes.end(),
                          [](const QString &notes) { return notes.contains("; "); }) > 20);

    const Run run = runDecoder({"--report"}, log);
    QCOMPARE(run.exitCode, 0);
    QByteArrayList err = run.err.split('\n');
    QCOMPARE(err.takeLast(), QByteArray());
    // Every log line ends with LF, so the summary's line count equals the LF count.
    QVERIFY(err.takeLast().startsWith("-: " + QByteArray::number(log.count('\n')) + " lines, "));
    QCOMPARE(err, warnings);

    QStringList csvNotes;
    for (const QByteArray &row : csvRows(run.out).mid(1)) {
        // The notes are the last cell; no cell before them holds a comma.
        qsizetype at = -1;
        // Stepping over 5 + CHANNEL_COUNT commas reaches the one before the notes cell. Payloads
        // here hold only letters and digits, and the source is "-".
        for (int cells = 0; cells < 5 + CHANNEL_COUNT; ++cells)
            at = row.indexOf(',', at + 1);
        QByteArray notes = row.mid(at + 1).chopped(1);
        // A quoted notes cell has its outer quotes removed and its doubled quotes undone.
        if (notes.startsWith('"'))
            notes = notes.mid(1).chopped(1).replace("\"\"", "\"");
        csvNotes << QString::fromUtf8(notes);
    }
    QCOMPARE(csvNotes, frameNotes);
}

void TestOrvanteDecode::unreadableFileIsReportedAndOthersDecoded()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.txt");
    QFile file(good);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(MARKER_BYTES + SAMPLE_BYTES + "\n");
    file.close();
    const QString missing = dir.filePath("x.txt");

    // A missing file and a directory are each reported, and the good file still gives its one
    // frame. Any unreadable input makes the exit status 1.
    const Run run = runDecoder({"--format", "jsonl", missing, dir.path(), good});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.count('\n'), 1);
    QVERIFY2(run.err.contains("orvante-decode: cannot read '" + missing.toUtf8() +
                              "': No such file or directory"),
             run.err.constData());
    QVERIFY2(run.err.contains("cannot read '" + dir.path().toUtf8() + "': Is a directory"),
             run.err.constData());
}

void TestOrvanteDecode::followWritesEachFrameAsItsLineEnds_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("ended by SIGINT") << int(SIGINT);
    QTest::newRow("ended by SIGTERM") << int(SIGTERM);
}

// A test writes the log as a CW decoder does, with line ends cut between its writes: each
// frame comes out as its line ends, through a pipe, as a reader of the output would see it.
// A log replaced by another file starts over at its line 1, the frames numbered on; the
// signal ends the decoder with the last line, ended or not, written.
void TestOrvanteDecode::followWritesEachFrameAsItsLineEnds()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString log = dir.filePath("pass.txt");
    const auto write = [](const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        QVERIFY(file.open(mode));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    const QByteArray f1 = MARKER_BYTES + "01" + QByteArray(30, '0'),
                     f2 = MARKER_BYTES + "02" + QByteArray(30, '0');
    const QByteArray f3 = MARKER_BYTES + "03" + QByteArray(30, '0'),
                     f4 = MARKER_BYTES + "04" + QByteArray(30, '0');
    write(log, "14:02:11 " + f1 + "\r", QIODevice::WriteOnly);

    QProcess decoder;
    decoder.setWorkingDirectory(dir.path());
    decoder.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"), {"--follow", "pass.txt"});
    QVERIFY(decoder.waitForStarted());
    QByteArray out;
    const auto rows = [&] {
        out += decoder.readAllStandardOutput();
        QStringList starts; // frame, source, line and time of each row
        for (const QByteArray &row : out.split('\n').mid(1)) {
            if (!row.isEmpty())
                starts << QString::fromUtf8(row).section(QLatin1Char(','), 0, 3);
        }
        return starts;
    };
    QTRY_VERIFY(rows().isEmpty() && out.startsWith("frame,source,line,time,payload"));

    write(log, "\n" + f2.left(20), QIODevice::Append);
    QTRY_COMPARE(rows(), (QStringList{"1,pass.txt,1,14:02:11"}));
    write(log, f2.mid(20) + "\r\n", QIODevice::Append);
    // The second line ends with CR LF and has no time.
    QTRY_COMPARE(rows(), (QStringList{"1,pass.txt,1,14:02:11", "2,pass.txt,2,"}));

    write(dir.filePath("next.txt"), "QRM\n" + f3 + "\n", QIODevice::WriteOnly);
    QCOMPARE(std::rename(QFile::encodeName(dir.filePath("next.txt")).constData(),
                         QFile::encodeName(log).constData()),
             0);
    QTRY_COMPARE(rows().size(), 3);
    QCOMPARE(rows().last(), QStringLiteral("3,pass.txt,2,"));

    // No row may come while this line lacks its end.
    write(log, f4, QIODevice::Append); // no line end yet
    QTest::qWait(500);
    QCOMPARE(rows().size(), 3);
    QCOMPARE(::kill(pid_t(decoder.processId()), signal), 0);
    QVERIFY(decoder.waitForFinished(10000));
    QCOMPARE(decoder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(decoder.exitCode(), 0);
    QCOMPARE(rows().size(), 4);
    QCOMPARE(rows().last(), QStringLiteral("4,pass.txt,3,"));
    QCOMPARE(decoder.readAllStandardError(), QByteArray());
}

// Following, a line with too few characters after the marker is reported once the next line
// that holds more than blanks tells whether it holds the rest, or once the following ends; the
// frames do not wait for it.
void TestOrvanteDecode::followHintsASplitBeacon()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("pass.txt");
    writeLog(log, "14:02:11 " + MARKER_BYTES + " " + SAMPLE_BYTES.left(22) + "\n",
             QIODevice::WriteOnly);
    QProcess decoder;
    decoder.setWorkingDirectory(dir.path());
    decoder.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"),
                  {"--report", "--follow", "pass.txt"});
    QVERIFY(decoder.waitForStarted());
    QByteArray out, err;
    QTRY_VERIFY((out += decoder.readAllStandardOutput()).startsWith("frame,"));
    // An empty line and a line of two spaces: neither says whether the beacon goes on, so no
    // warning may come yet.
    writeLog(log, "\n  \n", QIODevice::Append);
    QTest::qWait(500);
    QCOMPARE(err += decoder.readAllStandardError(), QByteArray());

    writeLog(log, "14:02:13 " + SAMPLE_BYTES.mid(22) + "\n" + MARKER_BYTES + SAMPLE_BYTES + "\n",
             QIODevice::Append);
    QTRY_COMPARE((out += decoder.readAllStandardOutput()).count('\n'), 2);
    QTRY_COMPARE((err += decoder.readAllStandardError()).count('\n'), 2);
    QCOMPARE(err, "pass.txt:1:10: warning: 22 characters after the marker, 32 needed; with line 4, "
                  "32 characters after the marker\n"
                  "pass.txt:4:10: warning: the rest of a beacon split over two lines: with line 1, "
                  "32 characters after the marker\n");

    writeLog(log, MARKER_BYTES + "5A1E\n", QIODevice::Append);
    QTest::qWait(500);
    QCOMPARE(decoder.readAllStandardError(), QByteArray());
    // Ending the following gives the pending warning, then the summary of six lines.
    QCOMPARE(::kill(pid_t(decoder.processId()), SIGTERM), 0);
    QVERIFY(decoder.waitForFinished(10000));
    QVERIFY(decoder.readAllStandardError().startsWith(
        "pass.txt:6:1: warning: 4 characters after the marker, 32 needed\npass.txt: 6 lines, 1 "
        "frames"));
}

void TestOrvanteDecode::followReadsEachLogWhole_data()
{
    QTest::addColumn<QByteArray>("before");   // the log as following starts
    QTest::addColumn<QByteArray>("appended"); // to it, just before the change
    QTest::addColumn<QString>("how");         // the change
    QTest::addColumn<QByteArray>("after");    // the log then
    QTest::addColumn<QStringList>("rows");

    const QByteArray f1 = followedFrames({1});
    QTest::newRow("renamed onto: the old log to its end, its last line unended")
        << f1 << followedFrames({2}) + followedFrame(3) << "renamed" << followedFrames({4})
        << QStringList{"1:01", "2:02", "3:03", "1:04"};
    QTest::newRow("rewritten whole and renamed onto, as editors save")
        << f1 << QByteArray() << "renamed" << followedFrames({1, 2}) << QStringList{"1:01", "2:02"};
    QTest::newRow("renamed onto by another text")
        << followedFrames({1, 2}) << QByteArray() << "renamed" << followedFrames({1, 3})
        << QStringList{"1:01", "2:02", "1:01", "2:03"};
    // Cut and written longer than before within one poll. The new text does not start with the
    // bytes read, so it starts over.
    QTest::newRow("cut and written longer within a poll")
        << followedFrames({1, 2}) << QByteArray() << "truncated" << followedFrames({4, 5, 6})
        << QStringList{"1:01", "2:02", "1:04", "2:05", "3:06"};
    QTest::newRow("cut, then written whole again")
        << followedFrames({1, 2}) << QByteArray() << "truncated, a pause"
        << followedFrames({1, 2, 3}) << QStringList{"1:01", "2:02", "3:03"};
}

// A log that another file replaces, or that is written anew in place, goes on where it was
// read when it starts with the bytes read, and starts over at line 1 otherwise; the old
// log is read to its end first, and its last line counts even without its line end.
void TestOrvanteDecode::followReadsEachLogWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, appended);
    QFETCH(QString, how);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    const QString log = dir.filePath("rot.txt");
    writeLog(log, before, QIODevice::WriteOnly);
    FollowingDecoder decoder;
    decoder.start(dir.path(), "rot.txt");
    // Waits for one row per ended line of the starting log.
    QTRY_COMPARE(decoder.rows(), rows.mid(0, before.count('\n')));

    writeLog(log, appended, QIODevice::Append);
    if (how == QLatin1String("renamed")) {
        writeLog(dir.filePath("rot.new"), after, QIODevice::WriteOnly);
        QCOMPARE(std::rename(QFile::encodeName(dir.filePath("rot.new")).constData(),
                             QFile::encodeName(log).constData()),
                 0);
    } else {
        // An empty write with Truncate cuts the log to nothing.
        writeLog(log, {}, QIODevice::WriteOnly | QIODevice::Truncate);
        if (how.endsWith(QLatin1String("pause")))
            QTest::qWait(1000);
        writeLog(log, after, QIODevice::Append);
    }
    // Waits for at least the expected rows. The extra pause then gives any further rows time to
    // appear before the exact comparison.
    QTRY_VERIFY(decoder.rows().size() >= rows.size());
    QTest::qWait(600);
    QVERIFY(decoder.ends(SIGTERM));
    QCOMPARE(decoder.rows(), rows);
}

void TestOrvanteDecode::followReadsAPipeAsAStream_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("signal"); // 0: the writer closes the pipe
    QTest::newRow("a FIFO, to its end") << "fifo" << 0;
    QTest::newRow("standard input, a pipe, to its end") << "/dev/stdin" << 0;
    QTest::newRow("a FIFO renamed onto the log, to its end") << "log" << 0;
    QTest::newRow("a FIFO without a writer, ended by SIGINT") << "fifo" << int(SIGINT);
    QTest::newRow("a FIFO without a writer, ended by SIGTERM") << "fifo" << int(SIGTERM);
}

// A pipe is read as it comes, up to its end, which ends the following; a signal ends it
// at any time, also while no writer has opened the FIFO yet.
void TestOrvanteDecode::followReadsAPipeAsAStream()
{
    QFETCH(QString, file);
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    // The FIFO is made before every row, but only some rows use it.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // Frame 1 is ended and frame 2 is not. Both must come out once the pipe ends.
    const QByteArray text = followedFrames({1}) + followedFrame(2);
    QStringList rows{"1:01", "2:02"};
    // A regular log with frame 3, which the FIFO later replaces by rename.
    if (file == QLatin1String("log"))
        writeLog(dir.filePath("log"), followedFrames({3}), QIODevice::WriteOnly);
    FollowingDecoder decoder;
    decoder.start(dir.path(), file);
    QTRY_VERIFY(decoder.headerWritten());

    if (signal != 0) {
        // The decoder is waiting to open a FIFO that no writer has opened. A signal must still end
        // it with status 0 and no rows.
        QTest::qWait(300);
        QVERIFY(decoder.ends(signal));
        QCOMPARE(decoder.rows(), QStringList());
        return;
    }
    if (file == QLatin1String("/dev/stdin")) {
        decoder.process().write(text);
        // Closing the write channel gives end of file on the decoder's standard input, which ends
        // the following.
        decoder.process().closeWriteChannel();
    } else {
        if (file == QLatin1String("log")) {
            QTRY_COMPARE(decoder.rows(), QStringList{"1:03"});
            rows.prepend("1:03");
            QCOMPARE(
                std::rename(fifo.constData(), QFile::encodeName(dir.filePath("log")).constData()),
                0);
        }
        const QByteArray path = QFile::encodeName(dir.filePath(file));
        // A FIFO opens for writing once its reader has it open.
        int fd = -1;
        const auto opened = [&] {
            // On a FIFO, a non-blocking open for writing fails with ENXIO while no reader has it
            // open, so this is retried until the decoder opens it.
            fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        };
        // Once fd is set, it is not opened again on a later try.
        QTRY_VERIFY(fd >= 0 || opened());
        QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        // Closing the only writer gives the decoder end of file, which ends the following.
        QCOMPARE(::close(fd), 0);
    }
    // No signal is sent: the decoder must exit by itself with status 0.
    QVERIFY(decoder.ends());
    QCOMPARE(decoder.rows(), rows);
}

void TestOrvanteDecode::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    QTest::newRow("unknown short option") << QStringList{"-x"};
    QTest::newRow("bad format") << QStringList{"--format", "xml"};
    QTest::newRow("bad format with =") << QStringList{"--format=CSV"};
    QTest::newRow("format without name") << QStringList{"--format"};
    QTest::newRow("follow without a file") << QStringList{"--follow"};
    QTest::newRow("follow of two files") << QStringList{"--follow", "a.txt", "b.txt"};
    // Standard input cannot be followed when named "-", unlike /dev/stdin in
    // followReadsAPipeAsAStream.
    QTest::newRow("follow of standard input") << QStringList{"--follow", "-"};
}

void TestOrvanteDecode::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = runDecoder(arguments);
    // Each command-line error exits with 2, writes nothing to standard output and prints the usage
    // on standard error.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage: orvante-decode"));
}

void TestOrvanteDecode::help()
{
    const Run run = runDecoder({"--help"});
    QCOMPARE(run.exitCode, 0);
    // --help prints the usage on standard output and exits 0.
    QVERIFY(run.out.startsWith(
        "Usage: orvante-decode [--format csv|jsonl] [--text] [--report] [FILE...]"));
    QVERIFY(run.err.isEmpty());
}

// A test main without a GUI application, since these tests only run the command-line program.
QTEST_GUILESS_MAIN(TestOrvanteDecode)
#include "tst_orvante_decode.moc"
