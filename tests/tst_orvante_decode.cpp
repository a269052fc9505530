#include "decoding/beacon_decoder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray MARKER = "HIHIDEQQ2SATORVANTE";
const QByteArray SAMPLE_PAYLOAD = "5A1E6B4C3D2A8F7CB5A3C96E9BD2E740";

struct Run
{
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Run runDecoder(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return {-1, {}, "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QList<QByteArray> csvRows(const QByteArray &out)
{
    return out.split('\n').mid(0, out.count('\n'));
}

struct Feed
{
    int exitCode = -1; // -1 when the decoder did not exit normally
    qint64 offered = 0;
    QByteArray err;
};

// Starts the decoder with standard output on output and SIGPIPE ignored, then offers it
// frame lines on standard input until it exits or `offer` bytes have gone in.
Feed feedUntilExit(const QByteArray &format, int output, qint64 offer)
{
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return {};
    const QByteArray program = ORVANTE_BIN_DIR "/orvante-decode";
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_IGN);
        dup2(in[0], STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execl(program.constData(), program.constData(), "--format", format.constData(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(err[1]);

    // A write into the pipe of a decoder that has gone fails with EPIPE instead of a signal.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Feed feed;
    const QByteArray chunk = (MARKER + SAMPLE_PAYLOAD + "\n").repeated(2000);
    while (feed.offered < offer) {
        const ssize_t written = write(in[1], chunk.constData(), size_t(chunk.size()));
        if (written < 0)
            break;
        feed.offered += written;
    }
    close(in[1]);
    std::signal(SIGPIPE, previous);

    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        feed.err.append(buffer, n);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    feed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return feed;
}

QStringList jsonPayloads(const QByteArray &out)
{
    QStringList payloads;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            payloads << QJsonDocument::fromJson(line).object()["payload"].toString();
    }
    return payloads;
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes += littleEndian ? QByteArray{&low, 1} + high : QByteArray{&high, 1} + low;
    }
    return bytes;
}

} // namespace

class TestOrvanteDecode : public QObject
{
    Q_OBJECT

private slots:
    void csvHeaderAndValues();
    void csvTexts();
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
    void unreadableFileIsReportedAndOthersDecoded();
    void commandLineErrors_data();
    void commandLineErrors();
    void help();
};

void TestOrvanteDecode::csvHeaderAndValues()
{
    const Run run = runDecoder({}, "QRM\r\n" + MARKER + SAMPLE_PAYLOAD + "\r\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = csvRows(run.out);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith("frame,payload,Bus Volt [V],Bus Curr [mA],"));
    QVERIFY(rows[0].contains(",S-Meter,COMM Temp [C],Sat Mode,"));
    QVERIFY(rows[0].endsWith(",SCIENCE Curr [mA]\r"));
    const QList<QByteArray> cells = rows[1].chopped(1).split(',');
    QCOMPARE(cells.size(), 60);
    QCOMPARE(cells[0], "1");
    QCOMPARE(cells[1], SAMPLE_PAYLOAD);
    QCOMPARE(cells[2], "19.3359375");
    QCOMPARE(cells[5], "-124.7125");
    QCOMPARE(cells[6].toDouble(), 1000 * (61.0 / 255 * 5 / 50 / 0.01318 * 0.74));
    QCOMPARE(cells[10], "5");
    QCOMPARE(cells[59], "64");
}

void TestOrvanteDecode::csvTexts()
{
    const Run run =
        runDecoder({"--text"}, MARKER + SAMPLE_PAYLOAD + "\n" + MARKER + QByteArray(32, 'F') + "\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = csvRows(run.out);
    QCOMPARE(rows.size(), 3);
    const QList<QByteArray> first = rows[1].chopped(1).split(',');
    QCOMPARE(first.mid(2, 11),
             (QList<QByteArray>{"19.34", "781.25", "12.54", "-124.71", "1343.09", "756.92",
                                "143.00", "188.91", "SAFE (Att)", "OK", "OFF"}));
    const QList<QByteArray> second = rows[2].chopped(1).split(',');
    QCOMPARE(second[10], ""); // satellite mode 7 has no text
    QCOMPARE(second[50], "FAST CHARG");
}

void TestOrvanteDecode::jsonLines()
{
    const Run run = runDecoder({"--format", "jsonl"},
                               MARKER + QByteArray(32, 'F') + "\r\n" + MARKER + SAMPLE_PAYLOAD);
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QJsonParseError error;
    const QJsonObject first = QJsonDocument::fromJson(lines[0], &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(first["frame"].toInt(), 1);
    QCOMPARE(first["payload"].toString(), QString(32, 'F'));
    QCOMPARE(first["values"].toArray().size(), 58);
    QCOMPARE(first["values"].toArray()[1].toDouble(), 6640.625);
    QVERIFY(first["texts"].toArray()[8].isNull());
    QCOMPARE(first["texts"].toArray()[1].toString(), QString("6640.63"));
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(second["frame"].toInt(), 2);
    QCOMPARE(second["values"].toArray()[7].toDouble(), (124.0 / 255 * 3.3 - 0.424) / 0.00625);
}

void TestOrvanteDecode::lineEnds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("frames");
    const QByteArray line = MARKER + SAMPLE_PAYLOAD;
    QTest::newRow("LF") << line + "\n" + line + "\n" << 2;
    QTest::newRow("CR LF") << line + "\r\n" + line + "\r\n" << 2;
    QTest::newRow("no final line end") << line + "\n" + line << 2;
    QTest::newRow("lone CR stays in the line") << line + "\r" + line + "\n" << 0;
    QTest::newRow("CR before the LF only") << line + "\r\r\n" << 0;
    QTest::newRow("empty input") << QByteArray() << 0;
}

void TestOrvanteDecode::lineEnds()
{
    QFETCH(QByteArray, input);
    QFETCH(int, frames);
    const Run run = runDecoder({"--format=jsonl", "-"}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), frames);
}

void TestOrvanteDecode::payloadsAreQuoted()
{
    const QByteArray payload = "5A,\"" + SAMPLE_PAYLOAD.mid(4);
    const Run run = runDecoder({}, MARKER + payload + "\n");
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("\r\n1,\"5A,\"\"" + SAMPLE_PAYLOAD.mid(4) + "\",19.3359375,"),
             run.out.constData());
    const Run json = runDecoder({"--format", "jsonl"}, MARKER + payload + "\n");
    QCOMPARE(QJsonDocument::fromJson(json.out).object()["payload"].toString(),
             QString::fromLatin1(payload));
}

void TestOrvanteDecode::invalidUtf8BecomesReplacementCharacter()
{
    const Run run = runDecoder({"--format", "jsonl"}, MARKER + "\xff" + SAMPLE_PAYLOAD.mid(1) + "\n");
    QCOMPARE(run.exitCode, 0);
    const QString payload = QJsonDocument::fromJson(run.out).object()["payload"].toString();
    QCOMPARE(payload, QChar(0xFFFD) + QString::fromLatin1(SAMPLE_PAYLOAD.mid(1)));
}

// Lines longer than the decoder reads at once, with the marker, a character or the
// payload across the places where it cuts them: each line's frame is the one the whole
// line holds.
void TestOrvanteDecode::longLinesDecodeAsWhole()
{
    const QByteArray chatter = QByteArray("12:00:03 cq cq de qm2px k ").repeated(12000);
    const QByteArray unicode = QString::fromUtf8("Stra\u00dfe \u0131 \U0001F600 ").toUtf8();
    QList<QByteArray> lines;
    for (int length : {65500, 65530, 65535, 65536, 131060, 300000})
        lines << chatter.left(length) + MARKER + SAMPLE_PAYLOAD;
    for (int length : {65530, 65533, 65534})
        lines << unicode.repeated(6000).left(length) + MARKER + "\xc3\x9f" + SAMPLE_PAYLOAD.left(30);
    lines << chatter + "hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 e7 40";
    lines << MARKER + chatter + MARKER + SAMPLE_PAYLOAD;                // the first marker counts
    lines << chatter + MARKER + SAMPLE_PAYLOAD + "0";                    // 33 characters
    lines << chatter.left(65534) + "\xe2\x82" + MARKER + SAMPLE_PAYLOAD; // broken UTF-8 at a cut

    QStringList expected;
    for (const QByteArray &line : lines) {
        QString payload;
        if (extractPayload(QString::fromUtf8(line), &payload))
            expected << payload;
    }
    QCOMPARE(expected.size(), 11);
    const Run run = runDecoder({"--format", "jsonl"}, lines.join("\r\n"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(jsonPayloads(run.out), expected);
}

void TestOrvanteDecode::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("input");
    const QString text =
        QString::fromLatin1("QRM\r\n" + MARKER + SAMPLE_PAYLOAD + "\r\n14:02:11 " + MARKER + SAMPLE_PAYLOAD);
    QTest::newRow("UTF-8") << "\xEF\xBB\xBF" + text.toUtf8();
    QTest::newRow("UTF-16 LE") << utf16(QChar(0xFEFF) + text, true);
    QTest::newRow("UTF-16 BE") << utf16(QChar(0xFEFF) + text, false);
}

void TestOrvanteDecode::byteOrderMarks()
{
    QFETCH(QByteArray, input);
    const Run run = runDecoder({"--format", "jsonl"}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(jsonPayloads(run.out), (QStringList{SAMPLE_PAYLOAD, SAMPLE_PAYLOAD}));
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
        output = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (output < 0)
            QSKIP("no /dev/full here");
    } else {
        QVERIFY(pipe2(pipeEnds, O_CLOEXEC) == 0);
        close(pipeEnds[0]); // the reader is gone before the decoder starts
        output = pipeEnds[1];
    }
    // Far more input than the decoder reads before its output fails.
    constexpr qint64 offer = 64ll << 20;
    const Feed feed = feedUntilExit(format.toLatin1(), output, offer);
    close(output);

    QVERIFY2(feed.offered < offer, "the whole input was read");
    QCOMPARE(feed.exitCode, 1);
    QCOMPARE(feed.err, "orvante-decode: cannot write the output: " + reason + "\n");
}

void TestOrvanteDecode::framesNumberedAcrossFiles()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b with blank.txt");
    for (const QString &path : {a, b}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(MARKER + SAMPLE_PAYLOAD + "\n" + MARKER + SAMPLE_PAYLOAD + "\n");
    }
    const Run run = runDecoder({"--format", "jsonl", a, "-", b}, MARKER + SAMPLE_PAYLOAD + "\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(QJsonDocument::fromJson(lines[4]).object()["frame"].toInt(), 5);
}

void TestOrvanteDecode::unreadableFileIsReportedAndOthersDecoded()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.txt");
    QFile file(good);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(MARKER + SAMPLE_PAYLOAD + "\n");
    file.close();
    const QString missing = dir.filePath("x.txt");

    const Run run = runDecoder({"--format", "jsonl", missing, dir.path(), good});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.count('\n'), 1);
    QVERIFY2(run.err.contains("orvante-decode: cannot read '" + missing.toUtf8() +
                              "': No such file or directory"),
             run.err.constData());
    QVERIFY2(run.err.contains("cannot read '" + dir.path().toUtf8() + "': Is a directory"),
             run.err.constData());
}

void TestOrvanteDecode::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    QTest::newRow("unknown short option") << QStringList{"-x"};
    QTest::newRow("bad format") << QStringList{"--format", "xml"};
    QTest::newRow("bad format with =") << QStringList{"--format=CSV"};
    QTest::newRow("format without name") << QStringList{"--format"};
}

void TestOrvanteDecode::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = runDecoder(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage: orvante-decode"));
}

void TestOrvanteDecode::help()
{
    const Run run = runDecoder({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: orvante-decode [--format csv|jsonl] [--text] [FILE...]"));
    QVERIFY(run.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestOrvanteDecode)
#include "tst_orvante_decode.moc"
