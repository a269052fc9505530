// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/outbox.h"
#include "sharing/share_sender.h"
#include "tests/support/fault_scope.h"
#include "tests/support/sids_stand_in.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SidsStandIn::Answer)

namespace {

ShareSettings settingsFor(const QList<QUrl> &servers)
{
    ShareSettings settings;
    settings.enabled = true;
    settings.callsign = QStringLiteral("QM2PX");
    settings.position = Position{49.73145, 8.95564};
    settings.noradId = 99999;
    settings.servers = servers;
    return settings;
}

QList<SharedFrame> numberedFrames(int count, int from = 0)
{
    QList<SharedFrame> frames;
    for (int i = from; i < from + count; ++i)
        frames.append({QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper(),
                       QStringLiteral("2026-12-13T14:%1:00.000Z").arg(i % 60, 2, 10, QChar('0'))});
    return frames;
}

// Runs the event loop until the sender has nothing left to send, or the time is up.
bool waitDrained(ShareSender &sender, int milliseconds = 10000)
{
    return QTest::qWaitFor([&] { return sender.isDrained(); }, milliseconds);
}

// Reads a column of every row straight from the file, as another program would.
QStringList column(const QString &path, const QString &select)
{
    QStringList values;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "check");
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            query.exec(select);
            while (query.next())
                values << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("check");
    return values;
}

} // namespace

class TestOutbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void followsXdgDataHome();
    void queuesEachFrameOnce();
    void standingsOfFrames();
    void recordsEachAnswer_data();
    void recordsEachAnswer();
    void serverDownAndBack();
    void interruptedSendIsSentAgain();
    void blockedServerIsToldAndSkipped();
    void fullDiskLosesNothing();
    void fullDiskWhileSendingLosesNothing();
    void killedSenderLosesNothingAndSendsNothingTwiceUncounted();
    void twoSendersOnOneOutboxSendEachFrameOnce();
    void failedFormWaitsWhileTheRestGo();
    void serverFailingEveryFormWaitsAsAWhole();
    void damagedOutboxIsNamedAndNotCounted();
    void outboxIsPrivateAndKeepsNoPassword();
    void countsText_data();
    void countsText();

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

void TestOutbox::initTestCase()
{
    qRegisterMetaType<OutboxCounts>();
    qputenv(LOOPBACK_ONLY_VARIABLE, "1");
}

void TestOutbox::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("data/orvante-cw/outbox.sqlite");
}

void TestOutbox::followsXdgDataHome()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath("data")));
    QCOMPARE(Outbox::defaultPath(), m_path);
    Outbox outbox(Outbox::defaultPath());
    QVERIFY2(outbox.ok(), qPrintable(outbox.error()));
    QVERIFY(QFileInfo::exists(m_path));
    QCOMPARE(column(m_path, "PRAGMA journal_mode"), QStringList{"wal"});
    qunsetenv("XDG_DATA_HOME");
}

void TestOutbox::queuesEachFrameOnce()
{
    const QList<QUrl> servers = {QUrl("http://127.0.0.1:1/a/"), QUrl("http://127.0.0.1:2/b/")};
    {
        Outbox outbox(m_path);
        QVERIFY(outbox.ok());
        QCOMPARE(outbox.queue(numberedFrames(3), settingsFor(servers)), 6);
        QCOMPARE(outbox.queue(numberedFrames(3), settingsFor(servers)), 0);
    }
    // Opened again, as when the same log is shared again after a restart.
    Outbox outbox(m_path);
    QCOMPARE(outbox.queue(numberedFrames(4), settingsFor(servers)), 2);
    ShareSettings otherSatellite = settingsFor(servers);
    otherSatellite.noradId = 12345;
    QCOMPARE(outbox.queue(numberedFrames(1), otherSatellite), 2);
    QCOMPARE(outbox.counts(), (OutboxCounts{10, 0, 0, 0}));
}

void TestOutbox::standingsOfFrames()
{
    const QList<QUrl> servers = {QUrl("http://127.0.0.1:1/a/"), QUrl("http://127.0.0.1:2/b/")};
    Outbox outbox(m_path);
    QVERIFY(outbox.ok());
    const QList<SharedFrame> frames = numberedFrames(4);
    QCOMPARE(outbox.queue(frames.first(3), settingsFor(servers)), 6);
    // Rows in queue order: frame 0 to a and b, frame 1 to a and b, frame 2 to a and b.
    QVERIFY(outbox.markSent(1) && outbox.markSent(2));
    QVERIFY(outbox.markSent(3) && outbox.markRefused(4, "Error: bad frame"));
    std::optional<OutboxItem> claimed;
    QVERIFY(outbox.claimNext(servers[1], 1h, claimed));
    QCOMPARE(claimed->id, 6);
    QVERIFY(outbox.markSent(5));

    QList<std::optional<FrameStanding>> found;
    QVERIFY(outbox.standings(frames, 99999, servers, found));
    QCOMPARE(found.size(), 4);
    QVERIFY(found[0] && found[0]->state == OutboxState::Sent);
    // One server's refusal outweighs another's taking it, and a frame being sent still waits.
    QVERIFY(found[1] && found[1]->state == OutboxState::Refused);
    QCOMPARE(found[1]->reply, QStringLiteral("Error: bad frame"));
    QVERIFY(found[2] && found[2]->state == OutboxState::Waiting);
    QVERIFY(!found[3]); // never queued

    // Only the NORAD ID and servers asked about count; the same frame at another time is
    // another frame.
    QVERIFY(outbox.standings(frames, 12345, servers, found));
    QVERIFY(!found[0] && !found[1] && !found[2]);
    QVERIFY(outbox.standings(frames, 99999, {QUrl("http://127.0.0.1:2/b/")}, found));
    QVERIFY(found[0] && found[0]->state == OutboxState::Sent);
    QVERIFY(found[1] && found[1]->state == OutboxState::Refused);
    QVERIFY(outbox.standings({{frames[0].frameHex, "2026-12-14T14:00:00.000Z"}}, 99999, servers,
                             found));
    QVERIFY(!found[0]);
}

void TestOutbox::recordsEachAnswer_data()
{
    QTest::addColumn<SidsStandIn::Answer>("answer");
    QTest::addColumn<OutboxCounts>("counts");
    QTest::addColumn<QString>("reply"); // as --outbox lists it

    using A = SidsStandIn::Answer;
    QTest::newRow("200 OK") << A::Ok << OutboxCounts{0, 1, 0, 0} << "";
    QTest::newRow("201 empty") << A::Created << OutboxCounts{0, 1, 0, 0} << "";
    QTest::newRow("400 refusal") << A::Refuse << OutboxCounts{0, 0, 1, 0}
                                 << "Error: frames of this satellite are not taken";
    QTest::newRow("500") << A::ServerError << OutboxCounts{1, 0, 0, 0}
                         << "HTTP 500: Internal Server Error";
    QTest::newRow("dropped after reading") << A::DropAfterRead << OutboxCounts{1, 0, 0, 1}
                                           << "the server closed the connection without an answer";
}

void TestOutbox::recordsEachAnswer()
{
    QFETCH(SidsStandIn::Answer, answer);
    QFETCH(OutboxCounts, counts);
    QFETCH(QString, reply);
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setAnswer(answer);
    Outbox outbox(m_path);
    QCOMPARE(outbox.queue(numberedFrames(1), settingsFor({server.url()})), 1);
    ShareSender sender(outbox);
    sender.setRetryDelays(1h, 1h); // one attempt only
    QSignalSpy changed(&sender, &ShareSender::countsChanged);
    QVERIFY(sender.start());
    // One count at the start, one after the answer.
    QVERIFY(QTest::qWaitFor([&] { return changed.size() == 2; }));
    QCOMPARE(sender.counts(), counts);
    QCOMPARE(server.requests(), 1);
    // The outbox holds what the sender counted.
    QCOMPARE(outbox.counts(), counts);
    QList<OutboxEntry> entries;
    outbox.listUnsent([&](const OutboxEntry &entry) {
        entries << entry;
        return true;
    });
    QCOMPARE(entries.size(), counts.sent == 1 ? 0 : 1);
    if (!entries.isEmpty()) {
        QCOMPARE(entries.first().reply, reply);
        QCOMPARE(entries.first().attempts, 1);
        QCOMPARE(entries.first().possibleDuplicate, counts.possibleDuplicates == 1);
    }
}

void TestOutbox::serverDownAndBack()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    const quint16 port = server.port();
    const QUrl url = server.url();
    server.close();
    Outbox outbox(m_path);
    QCOMPARE(outbox.queue(numberedFrames(20), settingsFor({url})), 20);
    ShareSender sender(outbox);
    sender.setRetryDelays(50ms, 200ms);
    QSignalSpy problems(&sender, &ShareSender::serverProblem);
    QVERIFY(sender.start());
    QVERIFY(problems.wait());
    QCOMPARE(sender.counts().waiting, 20);
    QVERIFY(!sender.isDrained());
    QVERIFY(server.listen(port));
    QVERIFY(waitDrained(sender));
    QCOMPARE(outbox.counts(), (OutboxCounts{0, 20, 0, 0}));
    QCOMPARE(server.taken(), 20);
    QCOMPARE(server.takenCounts().size(), 20);
}

void TestOutbox::interruptedSendIsSentAgain()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    {
        Outbox outbox(m_path);
        QCOMPARE(outbox.queue(numberedFrames(3), settingsFor({server.url()})), 3);
        std::optional<OutboxItem> claimed;
        QVERIFY(outbox.claimNext(server.url(), 1h, claimed)); // then the program ended
        QVERIFY(claimed);
    }
    Outbox outbox(m_path);
    ShareSender sender(outbox);
    QVERIFY(sender.start());
    QCOMPARE(sender.counts(), (OutboxCounts{3, 0, 0, 1}));
    QVERIFY(waitDrained(sender));
    QCOMPARE(outbox.counts(), (OutboxCounts{0, 3, 0, 1}));
    QCOMPARE(server.taken(), 3);
}

void TestOutbox::blockedServerIsToldAndSkipped()
{
    Outbox outbox(m_path);
    QCOMPARE(outbox.queue(numberedFrames(2), settingsFor({QUrl("http://192.0.2.1/api/")})), 2);
    ShareSender sender(outbox);
    QSignalSpy problems(&sender, &ShareSender::serverProblem);
    QVERIFY(sender.start());
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.first().at(1).toString().contains("ORVANTE_SHARE_LOOPBACK_ONLY=1"));
    QVERIFY(sender.isDrained());
    QCOMPARE(outbox.counts(), (OutboxCounts{2, 0, 0, 0}));
}

void TestOutbox::fullDiskLosesNothing()
{
    if (!FaultScope::loaded())
        QSKIP("needs the fault injection preloaded, as ctest runs it");
    const QUrl server("http://127.0.0.1:1/api/");
    {
        Outbox outbox(m_path);
        QCOMPARE(outbox.queue(numberedFrames(50), settingsFor({server})), 50);
    }
    for (const qint64 room : {0, 4096, 20000}) {
        {
            // Armed first: the library watches the files opened while it is.
            FaultScope full(m_path, FaultAt::Write, room);
            Outbox outbox(m_path);
            QCOMPARE(outbox.queue(numberedFrames(500, 50), settingsFor({server})), -1);
            QVERIFY2(outbox.error().contains(m_path), qPrintable(outbox.error()));
        }
        // The file is whole and holds what was committed before, nothing of the failed part.
        QCOMPARE(column(m_path, "PRAGMA integrity_check"), QStringList{"ok"});
        QCOMPARE(column(m_path, "SELECT count(*) FROM frames"), QStringList{"50"});
    }
    // With room again, the frames go in.
    Outbox outbox(m_path);
    QCOMPARE(outbox.queue(numberedFrames(500, 50), settingsFor({server})), 500);
    QCOMPARE(outbox.counts().waiting, 550);
}

// The marks before and after each POST fail once the disk is full: no form goes without its
// Sending mark, and one whose Sent mark was lost goes again, counted, after a restart.
void TestOutbox::fullDiskWhileSendingLosesNothing()
{
    if (!FaultScope::loaded())
        QSKIP("needs the fault injection preloaded, as ctest runs it");
    constexpr int FRAMES = 40;
    SidsStandIn server;
    QVERIFY(server.listen());
    {
        Outbox outbox(m_path);
        QCOMPARE(outbox.queue(numberedFrames(FRAMES), settingsFor({server.url()})), FRAMES);
    }
    {
        FaultScope full(m_path, FaultAt::Write, 60000);
        Outbox outbox(m_path);
        QVERIFY2(outbox.ok(), qPrintable(outbox.error()));
        ShareSender sender(outbox);
        sender.setRetryDelays(10ms, 50ms);
        QSignalSpy problems(&sender, &ShareSender::outboxProblem);
        QVERIFY(sender.start());
        QVERIFY(problems.wait());
        QVERIFY2(problems.first().first().toString().contains("full"),
                 qPrintable(problems.first().first().toString()));
        QTest::qWait(100); // tried again, and failing again
        QVERIFY(server.taken() < FRAMES);
    }
    QCOMPARE(column(m_path, "PRAGMA integrity_check"), QStringList{"ok"});
    Outbox outbox(m_path);
    ShareSender sender(outbox);
    QVERIFY(sender.start());
    QVERIFY(waitDrained(sender));
    QCOMPARE(outbox.counts().sent, FRAMES);
    QCOMPARE(server.takenCounts().size(), FRAMES);
    const QStringList possibleDuplicates =
        column(m_path, "SELECT frame || ' ' || timestamp FROM frames WHERE possible_duplicate = 1");
    for (auto it = server.takenCounts().cbegin(); it != server.takenCounts().cend(); ++it) {
        if (it.value() > 1)
            QVERIFY2(possibleDuplicates.contains(it.key()), qPrintable(it.key()));
    }
}

void TestOutbox::killedSenderLosesNothingAndSendsNothingTwiceUncounted()
{
    constexpr int FRAMES = 1000;
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setKeepForms(false);
    server.setDropRate(0.1, 1812);
    // Slow enough that each run is killed while frames still wait: at most some 150 frames
    // go in the longest run.
    server.setDelay(8ms);
    QRandomGenerator random(2026);
    const QString program = QStringLiteral(ORVANTE_BIN_DIR "/outbox_sender");
    const QStringList arguments = {m_path, server.url().toString(), QString::number(FRAMES)};
    for (int kill = 0; kill < 5; ++kill) {
        QProcess sender;
        sender.start(program, arguments);
        QVERIFY(sender.waitForStarted());
        QTest::qWait(int(random.bounded(50, 300)));
        QVERIFY2(sender.state() == QProcess::Running, "the sender ended before it was killed");
        sender.kill(); // SIGKILL
        QVERIFY(sender.waitForFinished());
    }
    QVERIFY2(server.taken() < FRAMES, "the kills came after everything was sent");
    qInfo("%lld frames taken before the last start", server.taken());
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    sender.start(program, arguments);
    QVERIFY(QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(sender.exitCode(), 0);

    const QStringList states = column(m_path, "SELECT DISTINCT state FROM frames");
    QCOMPARE(states, QStringList{"sent"});
    QCOMPARE(server.takenCounts().size(), FRAMES);
    const QStringList possibleDuplicates =
        column(m_path, "SELECT frame || ' ' || timestamp FROM frames WHERE possible_duplicate = 1");
    const QSet<QString> counted(possibleDuplicates.begin(), possibleDuplicates.end());
    int twice = 0;
    for (auto it = server.takenCounts().cbegin(); it != server.takenCounts().cend(); ++it) {
        if (it.value() > 1) {
            ++twice;
            QVERIFY2(counted.contains(it.key()), qPrintable(it.key() + " arrived uncounted"));
        }
    }
    qInfo("%d of %d frames arrived twice, %lld counted as possible duplicates", twice, FRAMES,
          qint64(counted.size()));
}

// Two runs on one outbox, started together: each frame is claimed by one of them only.
void TestOutbox::twoSendersOnOneOutboxSendEachFrameOnce()
{
    constexpr int FRAMES = 300;
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setKeepForms(false);
    server.setDelay(2ms);
    {
        Outbox outbox(m_path); // the schema is made before the two race for it
        QVERIFY(outbox.ok());
    }
    const QString program = QStringLiteral(ORVANTE_BIN_DIR "/outbox_sender");
    const QStringList arguments = {m_path, server.url().toString(), QString::number(FRAMES)};
    QProcess first;
    QProcess second;
    for (QProcess *sender : {&first, &second}) {
        sender->setProcessChannelMode(QProcess::ForwardedChannels);
        sender->start(program, arguments);
        QVERIFY(sender->waitForStarted());
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning;
        },
        60000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(server.takenCounts().size(), FRAMES);
    QCOMPARE(server.taken(), FRAMES);
    QCOMPARE(column(m_path, "SELECT DISTINCT state FROM frames"), QStringList{"sent"});
    QCOMPARE(column(m_path, "SELECT count(*) FROM frames WHERE possible_duplicate = 1"),
             QStringList{"0"});
}

// A form that got no answer waits on its own schedule; the others do not wait for it.
void TestOutbox::failedFormWaitsWhileTheRestGo()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setAnswer(SidsStandIn::Answer::DropAfterRead);
    connect(&server, &SidsStandIn::requestHandled, this,
            [&server] { server.setAnswer(SidsStandIn::Answer::Ok); });
    Outbox outbox(m_path);
    QCOMPARE(outbox.queue(numberedFrames(10), settingsFor({server.url()})), 10);
    ShareSender sender(outbox);
    sender.setParallel(1);
    sender.setRetryDelays(1h, 1h);
    QVERIFY(sender.start());
    QVERIFY(QTest::qWaitFor([&] { return outbox.counts().sent == 9; }, 10000));
    QVERIFY2(!sender.isDrained(), "the dropped form still waits for its turn");
    QCOMPARE(outbox.counts(), (OutboxCounts{1, 9, 0, 1}));
    // The dropped form was the first; the server holds it, and the nine after it.
    QCOMPARE(server.takenCounts().size(), 10);
}

// A server that answers no form is not handed the whole queue each round.
void TestOutbox::serverFailingEveryFormWaitsAsAWhole()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setAnswer(SidsStandIn::Answer::ServerError);
    Outbox outbox(m_path);
    QCOMPARE(outbox.queue(numberedFrames(50), settingsFor({server.url()})), 50);
    ShareSender sender(outbox);
    sender.setRetryDelays(1h, 1h);
    QSignalSpy problems(&sender, &ShareSender::serverProblem);
    QVERIFY(sender.start());
    QVERIFY(problems.wait());
    QTest::qWait(300);
    // A round of failures, then the server waits as a whole.
    const qint64 requests = server.requests();
    QVERIFY2(requests <= 8, qPrintable(QString::number(requests)));
    QTest::qWait(500);
    QCOMPARE(server.requests(), requests);
    QVERIFY(sender.readCounts());
    QCOMPARE(sender.counts().waiting, 50);
    QVERIFY(!sender.isDrained());
}

void TestOutbox::damagedOutboxIsNamedAndNotCounted()
{
    {
        Outbox outbox(m_path);
        QList<SharedFrame> frames = numberedFrames(303);
        QCOMPARE(outbox.queue(frames, settingsFor({QUrl("http://127.0.0.1:1/api/")})), 303);
    }
    // The last connection has written everything back into the file: its pages after the
    // schema are overwritten.
    QVERIFY(!QFileInfo::exists(m_path + "-wal") || QFileInfo(m_path + "-wal").size() == 0);
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() > 12 * 4096);
    file.seek(2 * 4096);
    file.write(QByteArray(file.size() - 2 * 4096, '\xA5'));
    file.close();

    Outbox outbox(m_path);
    const OutboxCounts counts = outbox.counts();
    QCOMPARE(counts.waiting, -1);
    QVERIFY2(outbox.error().contains("damaged"), qPrintable(outbox.error()));
    int listed = 0;
    QVERIFY(!outbox.listUnsent([&](const OutboxEntry &) {
        ++listed;
        return true;
    }));
    QVERIFY2(outbox.error().contains("damaged"), qPrintable(outbox.error()));
    ShareSender sender(outbox);
    QSignalSpy problems(&sender, &ShareSender::outboxProblem);
    sender.start();
    QVERIFY(!problems.isEmpty());
    QVERIFY(sender.counts().waiting >= 0); // none read: never a negative count shown
}

void TestOutbox::outboxIsPrivateAndKeepsNoPassword()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    {
        // An outbox of an earlier version, which took addresses with a password, readable
        // by all.
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "old");
        database.setDatabaseName(m_path);
        QVERIFY(database.open());
        QSqlQuery query(database);
        QVERIFY(query.exec(
            "CREATE TABLE frames (id INTEGER PRIMARY KEY, server TEXT NOT NULL, norad INTEGER "
            "NOT NULL, frame TEXT NOT NULL, timestamp TEXT NOT NULL, body BLOB NOT NULL, state "
            "TEXT NOT NULL DEFAULT 'waiting', attempts INTEGER NOT NULL DEFAULT 0, "
            "possible_duplicate INTEGER NOT NULL DEFAULT 0, reply TEXT NOT NULL DEFAULT '', "
            "queued_at TEXT NOT NULL, UNIQUE (server, norad, frame, timestamp))"));
        QVERIFY(query.exec("INSERT INTO frames (server, norad, frame, timestamp, body, "
                           "queued_at) VALUES ('http://qm2px:s3cret@127.0.0.1:1/api/', 99999, "
                           "'AB', '2026-12-13T14:00:00.000Z', 'x', '')"));
    }
    QSqlDatabase::removeDatabase("old");
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadOther | QFileDevice::ReadGroup));

    Outbox outbox(m_path);
    QVERIFY2(outbox.ok(), qPrintable(outbox.error()));
    QCOMPARE(QFileInfo(m_path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QCOMPARE(outbox.counts(), (OutboxCounts{0, 0, 1, 0}));
    QList<OutboxEntry> entries;
    QVERIFY(outbox.listUnsent([&](const OutboxEntry &entry) {
        entries << entry;
        return true;
    }));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().server, QStringLiteral("http://qm2px@127.0.0.1:1/api/"));
    QVERIFY2(entries.first().reply.contains("user name or password"),
             qPrintable(entries.first().reply));
    QCOMPARE(column(m_path, "SELECT count(*) FROM frames WHERE server LIKE '%s3cret%'"),
             QStringList{"0"});

    // A new outbox is the owner's only.
    const QString fresh = m_dir->filePath("fresh/outbox.sqlite");
    Outbox created(fresh);
    QVERIFY(created.ok());
    QCOMPARE(QFileInfo(fresh).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
}

Q_DECLARE_METATYPE(DuplicateCount)

void TestOutbox::countsText_data()
{
    QTest::addColumn<qint64>("duplicates");
    QTest::addColumn<DuplicateCount>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("none, always named") << qint64(0) << DuplicateCount::Always
                                        << "3 shared, 2 waiting, 1 refused, 0 possible duplicates";
    QTest::newRow("none, left out")
        << qint64(0) << DuplicateCount::WhenAny << "3 shared, 2 waiting, 1 refused";
    QTest::newRow("some, named") << qint64(4) << DuplicateCount::WhenAny
                                 << "3 shared, 2 waiting, 1 refused, 4 possible duplicates";
}

void TestOutbox::countsText()
{
    QFETCH(qint64, duplicates);
    QFETCH(DuplicateCount, shown);
    QFETCH(QString, text);
    OutboxCounts counts;
    counts.sent = 3;
    counts.waiting = 2;
    counts.refused = 1;
    counts.possibleDuplicates = duplicates;
    QCOMPARE(outboxCountsText(counts, shown), text);
}

QTEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
