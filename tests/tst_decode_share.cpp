// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/beacon_texts.h"
#include "tests/support/sids_stand_in.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A log of the kinds of frame lines sharing tells apart.
const QByteArray LOG = "2026-12-13 14:02:11Z " + frameLine(SAMPLE_PAYLOAD).toLatin1() +
                       "\n"
                       "14:03:12.5 UTC " +
                       frameLine(payloadWith({{1, "11"}})).toLatin1() +
                       "\n"
                       "14:04:00 " + // no zone
                       frameLine(payloadWith({{1, "22"}})).toLatin1() +
                       "\n"
                       "14:05:00Z " + // a misread character: doubtful copy
                       frameLine(payloadWith({{1, "3T"}})).toLatin1() +
                       "\n";

QString field(const ShareForm &form, const QString &name)
{
    for (const auto &[key, value] : form) {
        if (key == name)
            return value;
    }
    return QString();
}

} // namespace

class TestDecodeShare : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void dryRunPrintsTheRequests_data();
    void dryRunPrintsTheRequests();
    void missingSettingsAreNamed_data();
    void missingSettingsAreNamed();
    void pastedTextTakesTheReceptionTimeGiven();
    void sharingOptionsNeedShare();
    void sharesOnceAndWaits();
    void refusalsAreListed();
    void serverDownLeavesFramesWaiting();
    void followingSharesEachFrameAsItComes();
    void followingGoesOnPastAServerThatNeverEnds();

private:
    // Runs orvante-decode, answering the stand-in server while it does.
    Run run(const QStringList &arguments);
    void start(QProcess &process, const QStringList &arguments);
    // What the process gave once it ended, the stand-in server answering meanwhile.
    Run ended(QProcess &process);
    void writeConfiguration(const QByteArray &text);

    std::optional<QTemporaryDir> m_home;
    QString m_log;
};

void TestDecodeShare::init()
{
    m_home.emplace();
    QVERIFY(m_home->isValid());
    m_log = m_home->filePath("pass.log");
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(LOG);
    if (QFile::exists(ORVANTE_BIN_DIR "/conf.ini"))
        QSKIP("a conf.ini beside the programs would be read in place of the test's");
}

void TestDecodeShare::start(QProcess &process, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_home->path());
    environment.insert("XDG_CONFIG_HOME", m_home->filePath("config"));
    environment.insert("XDG_CONFIG_DIRS", m_home->filePath("system"));
    environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
    environment.insert("ORVANTE_SHARE_LOOPBACK_ONLY", "1");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"), arguments);
}

Run TestDecodeShare::ended(QProcess &process)
{
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

Run TestDecodeShare::run(const QStringList &arguments)
{
    QProcess process;
    start(process, arguments);
    return ended(process);
}

void TestDecodeShare::writeConfiguration(const QByteArray &text)
{
    QVERIFY(QDir().mkpath(m_home->filePath("config/orvante-cw")));
    QFile file(m_home->filePath("config/orvante-cw/conf.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestDecodeShare::dryRunPrintsTheRequests_data()
{
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("servers"); // each frame goes to each, in this order
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QStringList>("timestamps");

    const QByteArray conf = "IMAGE_PATH=/shots/\n[Sharing]\nSHARE=YES\ncallsign = QM2PX\n"
                            "LOCATOR=JO31LK\nNORAD_ID=99999\nSERVER=http://127.0.0.1:9/a/\n";
    // A time of day in UTC takes the date written on a line before it.
    const QStringList utcOnly = {"2026-12-13T14:02:11.000Z", "2026-12-13T14:03:12.500Z"};
    QTest::newRow("conf.ini") << conf << QStringList() << QStringList{"http://127.0.0.1:9/a/"}
                              << "QM2PX"
                              << "51.43750N" << utcOnly;
    QTest::newRow("options over conf.ini")
        << conf
        << QStringList{"--callsign",
                       "QM2PX/P",
                       "--position=49.73145N,8.95564E",
                       "--server",
                       "http://127.0.0.1:8/b/",
                       "--server=http://localhost:7/c/"}
        << QStringList{"http://127.0.0.1:8/b/", "http://localhost:7/c/"} << "QM2PX/P"
        << "49.73145N" << utcOnly;
    QTest::newRow("keys outside [Sharing] do not count")
        << QByteArray("CALLSIGN=XX1XX\n[Sharing]\nLOCATOR=JO31LK\n[Other]\nNORAD_ID=1\n")
        << QStringList{"--callsign", "QM2PX",    "--norad",
                       "99999",      "--server", "http://127.0.0.1:9/a/"}
        << QStringList{"http://127.0.0.1:9/a/"} << "QM2PX"
        << "51.43750N" << utcOnly;
    QTest::newRow("the log's date and zone confirmed")
        << conf << QStringList{"--log-date", "2026-12-13", "--log-zone", "+01:00"}
        << QStringList{"http://127.0.0.1:9/a/"} << "QM2PX"
        << "51.43750N"
        << QStringList{"2026-12-13T14:02:11.000Z", "2026-12-13T14:03:12.500Z",
                       "2026-12-13T13:04:00.000Z"};
}

void TestDecodeShare::dryRunPrintsTheRequests()
{
    QFETCH(QByteArray, configuration);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, servers);
    QFETCH(QString, source);
    QFETCH(QString, latitude);
    QFETCH(QStringList, timestamps);
    writeConfiguration(configuration);
    const Run result = run(QStringList{"--share-dry-run"} + arguments + QStringList{m_log});
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), servers.size() * timestamps.size());
    QStringList gotServers, gotTimestamps;
    for (const QString &line : lines) {
        const QStringList parts = line.split(' ');
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], QStringLiteral("POST"));
        gotServers << parts[1];
        const ShareForm form = parseShareForm(parts[2].toLatin1());
        QCOMPARE(shareFormProblem(form), QString());
        QCOMPARE(field(form, "source"), source);
        QCOMPARE(field(form, "latitude"), latitude);
        gotTimestamps << field(form, "timestamp");
    }
    gotServers.removeDuplicates();
    QCOMPARE(gotServers, servers);
    gotTimestamps.removeDuplicates();
    QCOMPARE(gotTimestamps, timestamps);
    // What was left out, and why; nothing went into an outbox.
    QVERIFY2(result.err.contains("doubtful copy"), qPrintable(result.err));
    QVERIFY(!QFile::exists(m_home->filePath("data/orvante-cw/outbox.sqlite")));
}

void TestDecodeShare::missingSettingsAreNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    const QStringList complete = {"--callsign", "QM2PX", "--locator", "JO31LK",
                                  "--norad",    "99999", "--server",  "http://127.0.0.1:9/"};
    QTest::newRow("nothing") << QStringList() << "no callsign; no station position";
    QTest::newRow("bad locator") << complete + QStringList{"--locator", "JO3"}
                                 << "the locator 'JO3' is not a Maidenhead locator";
    QTest::newRow("bad NORAD ID") << complete + QStringList{"--norad", "ORVANTE"}
                                  << "the NORAD ID 'ORVANTE' is not a catalogue number";
    QTest::newRow("a server beyond this machine")
        << QStringList{"--callsign", "QM2PX", "--locator", "JO31LK",
                       "--norad",    "99999", "--server",  "https://db.satnogs.org/api/telemetry/"}
        << "ORVANTE_SHARE_LOOPBACK_ONLY=1 is set";
    QTest::newRow("a server address with a password")
        << complete + QStringList{"--server", "http://qm2px:s3cret@127.0.0.1:9/"}
        << "'http://127.0.0.1:9/' has a user name or password in it";
}

void TestDecodeShare::missingSettingsAreNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const Run result = run(QStringList{"--share"} + arguments + QStringList{m_log});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(problem), qPrintable(result.err));
    QVERIFY2(!result.err.contains("s3cret"), qPrintable(result.err));
    QCOMPARE(result.out, QString()); // nothing decoded, nothing queued
}

void TestDecodeShare::pastedTextTakesTheReceptionTimeGiven()
{
    const QString pasted = m_home->filePath("pasted.txt");
    QFile file(pasted);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(framesText({SAMPLE_PAYLOAD, payloadWith({{1, "11"}})}).toLatin1());
    file.close();
    const QStringList settings = {"--callsign", "QM2PX", "--locator", "JO31LK",
                                  "--norad",    "99999", "--server",  "http://127.0.0.1:9/"};
    const Run without = run(QStringList{"--share-dry-run"} + settings + QStringList{pasted});
    QCOMPARE(without.exitCode, 0);
    QCOMPARE(without.out, QString());
    QVERIFY2(without.err.contains("2 of 2 frames not shared: 2 no reception time"),
             qPrintable(without.err));
    const Run with =
        run(QStringList{"--share-dry-run", "--reception-time", "2026-12-13T14:02:11.5Z"} +
            settings + QStringList{pasted});
    QCOMPARE(with.exitCode, 0);
    QCOMPARE(with.out.count("timestamp=2026-12-13T14%3A02%3A11.500Z"), 2);
    QCOMPARE(run(QStringList{"--share-dry-run", "--reception-time", "14:02:11"} + settings +
                 QStringList{pasted})
                 .exitCode,
             2);
}

void TestDecodeShare::sharingOptionsNeedShare()
{
    const Run result = run({"--callsign", "QM2PX", m_log});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains("--callsign goes with --share or --share-dry-run"),
             qPrintable(result.err));
    QCOMPARE(run({"--outbox", "--share"}).exitCode, 2);
}

void TestDecodeShare::sharesOnceAndWaits()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    const QStringList arguments = {"--share",   "--callsign", "QM2PX",
                                   "--locator", "JO31LK",     "--norad",
                                   "99999",     "--server",   server.url().toString(),
                                   m_log};
    const Run first = run(arguments);
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.out.count('\n'), 5); // the CSV header and the four frames
    QCOMPARE(server.taken(), 2);
    QVERIFY2(first.err.contains("2 frames queued for sharing in " +
                                m_home->filePath("data/orvante-cw/outbox.sqlite")),
             qPrintable(first.err));
    QVERIFY2(first.err.contains("outbox: 2 shared, 0 waiting, 0 refused, 0 possible duplicates"),
             qPrintable(first.err));
    // The same log again: nothing new is queued, nothing is sent twice.
    const Run second = run(arguments);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.err.contains("0 frames queued"), qPrintable(second.err));
    QCOMPARE(server.taken(), 2);
    QCOMPARE(server.requests(), 2);
}

void TestDecodeShare::refusalsAreListed()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setAnswer(SidsStandIn::Answer::Refuse);
    const Run shared = run({"--share", "--callsign", "QM2PX", "--locator", "JO31LK", "--norad",
                            "99999", "--server", server.url().toString(), m_log});
    QCOMPARE(shared.exitCode, 0);
    QVERIFY2(shared.err.contains("outbox: 0 shared, 0 waiting, 2 refused"), qPrintable(shared.err));
    const Run listed = run({"--outbox"});
    QCOMPARE(listed.exitCode, 0);
    const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QStringList first = lines[0].split('\t');
    QCOMPARE(first.value(0), QStringLiteral("refused"));
    QCOMPARE(first.value(1), QStringLiteral("2026-12-13T14:02:11.000Z"));
    QCOMPARE(first.value(2), SAMPLE_PAYLOAD);
    QCOMPARE(first.value(7), QStringLiteral("Error: frames of this satellite are not taken"));
    QCOMPARE(lines[2], QStringLiteral("0 shared, 0 waiting, 2 refused, 0 possible duplicates"));
}

void TestDecodeShare::serverDownLeavesFramesWaiting()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    const QString url = server.url().toString();
    server.close();
    QElapsedTimer timer;
    timer.start();
    const Run shared = run({"--share", "--share-wait", "1", "--callsign", "QM2PX", "--locator",
                            "JO31LK", "--norad", "99999", "--server", url, m_log});
    QCOMPARE(shared.exitCode, 0);
    QVERIFY2(timer.elapsed() < 10000, "the wait has its bound");
    QVERIFY2(shared.err.contains("outbox: 0 shared, 2 waiting"), qPrintable(shared.err));
    QVERIFY2(shared.err.contains(url + ": "), qPrintable(shared.err)); // why, once
    const Run listed = run({"--outbox"});
    QVERIFY(listed.out.startsWith("waiting\t2026-12-13T14:02:11.000Z\t"));
}

void TestDecodeShare::followingSharesEachFrameAsItComes()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    QProcess decoder;
    start(decoder, {"--share", "--follow", "--callsign", "QM2PX", "--locator", "JO31LK", "--norad",
                    "99999", "--server", server.url().toString(), m_log});
    // The log's frames so far are sent while it is followed, and so is each new one.
    QTRY_COMPARE_WITH_TIMEOUT(server.taken(), 2, 10000);
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::Append));
    log.write("2026-12-13T14:06:00Z " + frameLine(payloadWith({{1, "44"}})).toLatin1() + "\n");
    log.flush();
    QTRY_COMPARE_WITH_TIMEOUT(server.taken(), 3, 10000);
    QCOMPARE(decoder.state(), QProcess::Running);

    // A frame that comes with the signal to stop is still sent, to a slow server, before
    // the end.
    server.setDelay(std::chrono::milliseconds(300));
    log.write("2026-12-13T14:07:00Z " + frameLine(payloadWith({{1, "55"}})).toLatin1() + "\n");
    log.flush();
    QCOMPARE(::kill(pid_t(decoder.processId()), SIGINT), 0);
    const Run followed = ended(decoder);
    QCOMPARE(followed.exitCode, 0);
    QCOMPARE(server.taken(), 4);
    QCOMPARE(followed.out.count('\n'), 7); // the CSV header and the six frames
    QVERIFY2(followed.err.contains("4 frames queued for sharing"), qPrintable(followed.err));
    QVERIFY2(followed.err.contains("outbox: 4 shared, 0 waiting, 0 refused"),
             qPrintable(followed.err));
    QCOMPARE(server.forms().last().at(2).second, QStringLiteral("2026-12-13T14:07:00.000Z"));
}

// A server whose answer never ends holds up neither the following nor the signal to stop.
void TestDecodeShare::followingGoesOnPastAServerThatNeverEnds()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setRawAnswer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "7fffffffffffffff\r\nOK",
                        false);
    QProcess decoder;
    start(decoder, {"--share", "--follow", "--share-wait", "2", "--callsign", "QM2PX", "--locator",
                    "JO31LK", "--norad", "99999", "--server", server.url().toString(), m_log});
    QTRY_VERIFY_WITH_TIMEOUT(server.requests() >= 1, 10000);
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += decoder.readAllStandardOutput()).count('\n') == 5, 10000);
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::Append));
    log.write("2026-12-13T14:06:00Z " + frameLine(payloadWith({{1, "44"}})).toLatin1() + "\n");
    log.flush();
    QTRY_VERIFY_WITH_TIMEOUT((out += decoder.readAllStandardOutput()).count('\n') == 6, 10000);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(decoder.processId()), SIGTERM), 0);
    const Run followed = ended(decoder);
    QVERIFY2(timer.elapsed() < 20000, "the share wait bounds the end");
    QCOMPARE(followed.exitCode, 0);
    QVERIFY2(followed.err.contains("waiting"), qPrintable(followed.err));
}

QTEST_GUILESS_MAIN(TestDecodeShare)
#include "tst_decode_share.moc"
