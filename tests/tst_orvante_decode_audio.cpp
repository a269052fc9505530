// SPDX-License-Identifier: GPL-3.0-or-later
// orvante-decode on recordings: told by their content (MP3 too, and a binary file refused as a
// log), frames with their reception times, --transcript, --report with the place in the
// recording, raw audio on standard input ended by a signal as by its end, a WAV whose sizes
// were never written, and bad files refused with exit status 1.
#include "tests/support/beacon_synth.h"
#include "tests/support/decoder_run.h"
#include "tests/support/file_bytes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Hearing a recording takes longer than reading a log.
Run runOnRecording(const QStringList &arguments, const QByteArray &input = {})
{
    return runDecoder(arguments, input, 60000);
}

QByteArray utf16le(const QString &text)
{
    return QByteArray("\xff\xfe", 2) +
           QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QList<QByteArray> rows(const QByteArray &out)
{
    QList<QByteArray> lines = out.split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

class TestOrvanteDecodeAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordingToldByContent();
    void transcriptAndReport();
    void rawAudioOnStandardInput();
    void startPastTheYear9999IsRefused_data();
    void startPastTheYear9999IsRefused();
    void sharingLeavesGuessedTimesOut_data();
    void sharingLeavesGuessedTimesOut();
    void signalEndsRawAudioAsItsEnd_data();
    void signalEndsRawAudioAsItsEnd();
    void sizesNeverWritten();
    void fileKinds_data();
    void fileKinds();
    void badFiles_data();
    void badFiles();
    void commandLineErrors_data();
    void commandLineErrors();

private:
    QTemporaryDir m_dir;
    std::vector<float> m_samples;
    QByteArray m_payload;
    QByteArray m_startLine; // the frame's time, as the recording's name gives its start
    QString m_recording;
};

void TestOrvanteDecodeAudio::initTestCase()
{
    // A CQ, then one beacon line, on a recording whose name says when it began.
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 12;
    settings.seed = 31;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.key("CQ DE QQ2SAT", 2);
    synth.keyBeacon(synth.randomPayload(), 2);
    m_samples = synth.render();
    m_payload = QByteArray::fromStdString(synth.sent().back().payload);
    const qint64 ms = qint64(synth.sent().back().startS * 1000);
    m_startLine = QDateTime(QDate(2026, 12, 13), QTime(14, 2), Qt::UTC)
                      .addMSecs(ms)
                      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                      .toLatin1();
    m_recording = m_dir.filePath(QStringLiteral("20261213_140200Z_pass.txt"));
    QVERIFY(writeSound(m_recording.toStdString(), m_samples, settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
}

void TestOrvanteDecodeAudio::recordingToldByContent()
{
    // A recording named .txt is heard; a log named .wav is read as text.
    const QString log = m_dir.filePath(QStringLiteral("log.wav"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("14:05:00 HIHIDEQQ2SATORVANTE5A1E6B4C3D2A8F7CB5A3C96E9BD2E740\n");
    file.close();

    const Run run =
        runOnRecording({QStringLiteral("--format"), QStringLiteral("jsonl"), m_recording, log});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = rows(run.out);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains("\"payload\":\"" + m_payload + "\""), lines[0]);
    QVERIFY2(lines[0].contains("\"time\":\"" + m_startLine), lines[0]);
    QVERIFY2(lines[0].contains("\"line\":2"), lines[0]); // the transcript's line, after the CQ
    QVERIFY2(lines[1].contains("\"frame\":2") && lines[1].contains("\"time\":\"14:05:00\""),
             lines[1]);
    QVERIFY2(run.err.contains("20261213_140200Z_pass.txt: the recording starts "
                              "2026-12-13T14:02:00.000Z, from its file name\n"),
             run.err);

    // --start wins over the name.
    const Run started =
        runOnRecording({QStringLiteral("--format=jsonl"),
                        QStringLiteral("--start=2026-12-13T15:00:00+01:00"), m_recording});
    QVERIFY2(started.out.contains("\"time\":\"2026-12-13T14:00:"), started.out);
    QVERIFY2(started.err.contains(", as --start gives it"), started.err);
}

void TestOrvanteDecodeAudio::transcriptAndReport()
{
    const Run transcript = runOnRecording({QStringLiteral("--transcript"), m_recording});
    QCOMPARE(transcript.exitCode, 0);
    const QList<QByteArray> lines = rows(transcript.out);
    QCOMPARE(lines.size(), 2);
    // Each line opens with its time: the CQ's first key-down, a second in.
    const QDateTime cq =
        QDateTime::fromString(QString::fromLatin1(lines[0].left(24)), Qt::ISODateWithMs);
    QVERIFY2(std::abs(cq.toMSecsSinceEpoch() % 60000 - 1000) < 50, lines[0]);
    // Then the tone it was heard on.
    QCOMPARE(lines[0].mid(24), " [800 Hz] CQ DE QQ2SAT");
    QCOMPARE(lines[1].mid(24), " [800 Hz] HI HI DE QQ2SAT ORVANTE " + m_payload);

    // A recording's notes tell where in it they are: here, a beacon line cut short.
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 20;
    settings.seed = 32;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.key("HI HI DE QQ2SAT ORVANTE 0123", 2);
    const QString nearMiss = m_dir.filePath(QStringLiteral("near.wav"));
    QVERIFY(writeSound(nearMiss.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Run report = runOnRecording({QStringLiteral("--report"), QStringLiteral("--start"),
                                       QStringLiteral("2026-12-13T14:02:00Z"), nearMiss});
    QCOMPARE(report.exitCode, 0);
    // Its marker and digits go on two short lines: the first is the near miss.
    QVERIFY2(report.err.contains("near.wav:1:35: warning: 0 characters after the marker, 32 "
                                 "needed (at 0:00:0"),
             report.err);
    QVERIFY2(report.err.contains(" in the recording, 800 Hz)\n"), report.err);
    QVERIFY2(report.err.contains("near.wav: 2 lines, 0 frames"), report.err);
}

void TestOrvanteDecodeAudio::rawAudioOnStandardInput()
{
    const std::vector<char> raw = rawS16(m_samples);
    const Run run = runOnRecording(
        {QStringLiteral("--audio"), QStringLiteral("-"), QStringLiteral("--rate"),
         QStringLiteral("8000"), QStringLiteral("--start"), QStringLiteral("2026-12-13T14:02:00Z")},
        QByteArray(raw.data(), qsizetype(raw.size())));
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = rows(run.out);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].contains(m_startLine) && lines[1].contains(m_payload), lines[1]);
}

void TestOrvanteDecodeAudio::startPastTheYear9999IsRefused_data()
{
    QTest::addColumn<bool>("stream"); // raw audio on standard input, of no length known before
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a file that would end past it") << false << "9999-12-31T23:59:59Z" << 1;
    QTest::newRow("a stream whose beacon line would come past it")
        << true << "9999-12-31T23:59:58Z" << 1;
    QTest::newRow("a file that ends before it") << false << "9999-12-31T23:59:00Z" << 0;
}

// Times are written with four digits of year: a frame after 9999 would lose its date.
void TestOrvanteDecodeAudio::startPastTheYear9999IsRefused()
{
    QFETCH(bool, stream);
    QFETCH(QString, start);
    QFETCH(int, exitCode);
    const std::vector<char> raw = rawS16(m_samples);
    const Run run = stream ? runOnRecording({QStringLiteral("--audio"), QStringLiteral("-"),
                                             QStringLiteral("--rate"), QStringLiteral("8000"),
                                             QStringLiteral("--start"), start},
                                            QByteArray(raw.data(), qsizetype(raw.size())))
                           : runOnRecording({QStringLiteral("--start"), start, m_recording});
    QCOMPARE(run.exitCode, exitCode);
    const QList<QByteArray> lines = rows(run.out);
    if (exitCode == 0) {
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].contains(",9999-12-31T23:59:"), lines[1]);
        return;
    }
    QCOMPARE(lines.size(), 1); // the header alone
    QVERIFY2(run.err.contains("its frames would pass the year 9999"), run.err);
}

void TestOrvanteDecodeAudio::sharingLeavesGuessedTimesOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("timestamp"); // as the request carries it; empty: not shared
    QTest::newRow("a time in its name")
        << "20261213_140200Z_pass.wav" << QStringList() << QByteArray("2026-12-13T14%3A02%3A");
    QTest::newRow("a copy without one") << "pass.wav" << QStringList() << QByteArray();
    QTest::newRow("a copy with --start")
        << "pass.wav" << QStringList{"--start", "2026-12-13T15:00:00Z"}
        << QByteArray("2026-12-13T15%3A00%3A");
}

// A file's age (its modification time less its length) is no reception time: a copied
// recording's would put wrong times into the servers' databases.
void TestOrvanteDecodeAudio::sharingLeavesGuessedTimesOut()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, timestamp);
    const QString copy = m_dir.filePath(name);
    QFile::remove(copy);
    QVERIFY(QFile::copy(m_recording, copy));
    const Run run =
        runOnRecording(QStringList{"--share-dry-run", "--callsign", "QM2PX", "--locator", "JO31LK",
                                   "--norad", "99999", "--server", "http://127.0.0.1:9/"} +
                       options + QStringList{copy});
    QCOMPARE(run.exitCode, 0);
    if (timestamp.isEmpty()) {
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains("1 of 1 frames not shared: 1 a time guessed from the recording "
                                  "file's age"),
                 run.err);
        QVERIFY2(run.err.contains("--start, or a time in the recording's file name"), run.err);
    } else {
        QCOMPARE(run.out.count("POST "), 1);
        QVERIFY2(run.out.contains("timestamp=" + timestamp), run.out);
        QVERIFY2(!run.err.contains("not shared"), run.err);
    }
}

void TestOrvanteDecodeAudio::signalEndsRawAudioAsItsEnd_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("frames written") << QStringList();
    // The requests are printed as the frames are queued.
    QTest::newRow("frames shared, dry run")
        << QStringList{"--share-dry-run", "--callsign=QM2PX", "--locator=JO31LK", "--norad=99999",
                       "--server=http://127.0.0.1:9/"};
}

// SIGTERM while the pipe is still open: the line the listener still holds is decoded,
// written and queued for sharing, as at the end of the input, and the exit status is 0.
void TestOrvanteDecodeAudio::signalEndsRawAudioAsItsEnd()
{
    QFETCH(QStringList, options);
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 15;
    settings.seed = 33;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.keyBeacon(synth.randomPayload(), 2);
    synth.keyBeacon(synth.randomPayload(), 2);
    const std::vector<char> raw = rawS16(synth.render());
    const QByteArray first = QByteArray::fromStdString(synth.sent()[0].payload);
    const QByteArray held = QByteArray::fromStdString(synth.sent()[1].payload);

    int pipeEnds[2];
    QVERIFY(pipe2(pipeEnds, O_CLOEXEC) == 0);
    QProcess process;
    process.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(pipeEnds[0]));
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"),
                  QStringList{QStringLiteral("--audio"), QStringLiteral("-"),
                              QStringLiteral("--rate=8000"),
                              QStringLiteral("--start=2026-12-13T14:02:00Z")} +
                      options);
    QVERIFY(process.waitForStarted());
    close(pipeEnds[0]);
    for (size_t at = 0; at < raw.size();) {
        const ssize_t wrote = write(pipeEnds[1], raw.data() + at, raw.size() - at);
        QVERIFY(wrote > 0 || errno == EINTR);
        at += size_t(std::max<ssize_t>(wrote, 0));
    }
    // Every sample taken, the first frame out, the second still held back.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int unread = 0;
            return ioctl(pipeEnds[1], FIONREAD, &unread) == 0 && unread == 0;
        }(),
        60000);
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains(first), 60000);
    QVERIFY(!out.contains(held));

    process.terminate();
    const bool finished = process.waitForFinished(60000);
    close(pipeEnds[1]);
    QVERIFY(finished);
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QList<QByteArray> lines = rows(out);
    QCOMPARE(lines.size(), options.isEmpty() ? 3 : 2); // a header above the frames
    QVERIFY2(lines.back().contains(held), lines.back());
}

// A recorder that did not close its WAV leaves RIFF's size at 36 and the data chunk's at 0:
// its samples are read to the end of the file, and standard error says so.
void TestOrvanteDecodeAudio::sizesNeverWritten()
{
    QByteArray bytes = readAll(m_recording);
    QVERIFY(bytes.startsWith("RIFF"));
    const qsizetype data = bytes.indexOf("data");
    bytes.replace(4, 4, QByteArray("\x24\0\0\0", 4));
    bytes.replace(data + 4, 4, QByteArray(4, '\0'));
    const QString unclosed = m_dir.filePath(QStringLiteral("20261213_140200Z_unclosed.wav"));
    QVERIFY(writeAll(unclosed, bytes));

    const Run run = runOnRecording({unclosed});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(m_payload), run.out);
    QVERIFY2(run.err.contains("unclosed.wav: its header gives no size for its samples"), run.err);
}

void TestOrvanteDecodeAudio::fileKinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("payload"); // of the frame written; empty for none
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("options");

    const QString mp3 = m_dir.filePath(QStringLiteral("pass.mp3"));
    QVERIFY(
        writeSound(mp3.toStdString(), m_samples, 8000, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    QTest::newRow("MP3") << readAll(mp3) << 0 << m_payload
                         << QByteArray("the recording starts 2026-12-13T14:02:00.000Z")
                         << QStringList();
    const QByteArray frame = "14:05:00 HIHIDEQQ2SATORVANTE" + m_payload + "\n";
    QByteArray program("\x7f"
                       "ELF\2\1\1",
                       7);
    for (int i = 0; i < 3000; ++i)
        program += char(i % 5 == 0 ? 'A' + i % 26 : i % 32);
    const QByteArray refusal("is a binary file, no beacon log");
    QTest::newRow("binary") << program + frame << 1 << QByteArray() << refusal << QStringList();
    QTest::newRow("binary, followed")
        << program + frame << 1 << QByteArray() << refusal << QStringList{"--follow"};
    QTest::newRow("a log with a few NUL bytes") << frame + QByteArray(4, '\0') + "\n"
                                                << 0 << m_payload << QByteArray() << QStringList();
    QTest::newRow("UTF-16 log, FF FE")
        << utf16le(QString::fromLatin1(frame)) << 0 << m_payload << QByteArray() << QStringList();
}

// Recordings are told by their first bytes, MP3 among them; a binary file is no log, and is
// refused with exit status 1, but FF FE opens a UTF-16 log.
void TestOrvanteDecodeAudio::fileKinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, message);
    QFETCH(QStringList, options);
    const QString path = m_dir.filePath(QStringLiteral("20261213_140200Z_kind.txt"));
    QVERIFY(writeAll(path, bytes));

    const Run run = runOnRecording(options + QStringList{path});
    QCOMPARE(run.exitCode, exitCode);
    const QList<QByteArray> lines = rows(run.out);
    QCOMPARE(lines.size(), payload.isEmpty() ? 1 : 2);
    if (!payload.isEmpty())
        QVERIFY2(lines[1].contains(payload), lines[1]);
    QVERIFY2(run.err.contains(message), run.err);
}

void TestOrvanteDecodeAudio::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reason");
    const QByteArray header("RIFF\x24\x7d\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x40\x1f\0\0\x80\x3e\0\0\2\0"
                            "\x10\0data\0\x7d\0\0",
                            44);
    QTest::newRow("truncated") << header + QByteArray(1000, '\0') << QByteArray("cut short");
    QByteArray noChannels = header + QByteArray(32000, '\0');
    noChannels[22] = 0;
    QTest::newRow("0 channels") << noChannels << QByteArray("Channel count is zero");
    QByteArray slow = header + QByteArray(32000, '\0');
    slow[24] = 1;
    slow[25] = 0;
    QTest::newRow("absurd sample rate") << slow << QByteArray("a sample rate of 1 Hz");
    QTest::newRow("a header and no audio")
        << header.left(40) + QByteArray(4, '\0') << QByteArray("it holds no audio");
    const QString rf64 = m_dir.filePath(QStringLiteral("whole.rf64"));
    QVERIFY(writeSound(rf64.toStdString(), m_samples, 8000, SF_FORMAT_RF64 | SF_FORMAT_PCM_16));
    const QByteArray whole = readAll(rf64);
    QTest::newRow("RF64 cut short") << whole.left(whole.size() / 2) << QByteArray("cut short");
    QTest::newRow("not audio at all")
        << QByteArray("fLaC this is no FLAC stream at all") << QByteArray("not a recording");
}

void TestOrvanteDecodeAudio::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reason);
    const QString bad = m_dir.filePath(QStringLiteral("bad.wav"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // The error names the file and why; the recording after it is still heard.
    const Run run = runOnRecording({bad, m_recording});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("orvante-decode: cannot read '" + bad.toLocal8Bit() + "': "),
             run.err);
    QVERIFY2(run.err.contains(reason), run.err);
    QVERIFY2(run.out.contains(m_payload), run.out);
}

void TestOrvanteDecodeAudio::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("raw audio without its rate")
        << QStringList{"--audio", "-"} << QByteArray("needs its sample rate: --rate HZ");
    QTest::newRow("absurd rate") << QStringList{"--audio", "--rate", "5"}
                                 << QByteArray("--rate needs a sample rate of 4000 to 768000 Hz");
    QTest::newRow("start without a time") << QStringList{"--start", "2026-12-13", "x.wav"}
                                          << QByteArray("--start needs a date and time");
    QTest::newRow("channel 0") << QStringList{"--channel", "0", "x.wav"}
                               << QByteArray("--channel needs a channel number from 1");
    QTest::newRow("following audio")
        << QStringList{"--follow", "--audio", "x.wav"} << QByteArray("--follow reads a text log");
}

void TestOrvanteDecodeAudio::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const Run run = runOnRecording(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err);
}

QTEST_GUILESS_MAIN(TestOrvanteDecodeAudio)
#include "tst_orvante_decode_audio.moc"
