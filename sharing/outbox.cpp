// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/outbox.h"

#include "sharing/share_reply.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The states as the database writes them, in the order of OutboxState.
const char *const STATE_NAMES[] = {"waiting", "sending", "sent", "refused"};

// Reads a state back from the text the database holds, by its position in STATE_NAMES. A name
// missing from the table comes back as Waiting, so counts() counts it with the waiting frames and
// standings() weighs it as a wait.
OutboxState stateFromName(const QString &name)
{
    // The 4 here is the number of entries in STATE_NAMES, which must match OutboxState one for
    // one.
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(STATE_NAMES[i]))
            return OutboxState(i);
    }
    return OutboxState::Waiting;
}

// The UNIQUE key on server, norad, frame and timestamp lets INSERT OR IGNORE in beginQueue drop a
// frame queued twice for one server, and it is the key standings() looks frames up by. claim_until
// and next_try hold milliseconds since the epoch, compared directly with nowMs().
const char SCHEMA[] = R"(
CREATE TABLE IF NOT EXISTS frames (
  id INTEGER PRIMARY KEY,
  server TEXT NOT NULL,
  norad INTEGER NOT NULL,
  frame TEXT NOT NULL,
  timestamp TEXT NOT NULL,
  body BLOB NOT NULL,
  state TEXT NOT NULL DEFAULT 'waiting',
  attempts INTEGER NOT NULL DEFAULT 0,
  possible_duplicate INTEGER NOT NULL DEFAULT 0,
  reply TEXT NOT NULL DEFAULT '',
  queued_at TEXT NOT NULL,
  claimed_by INTEGER,
  claim_until INTEGER NOT NULL DEFAULT 0,
  next_try INTEGER NOT NULL DEFAULT 0,
  UNIQUE (server, norad, frame, timestamp)
))";

// Columns added since the first outboxes were written, with how they are added to those.
const char *const ADDED_COLUMNS[][2] = {
    {"claimed_by", "ALTER TABLE frames ADD COLUMN claimed_by INTEGER"},
    {"claim_until", "ALTER TABLE frames ADD COLUMN claim_until INTEGER NOT NULL DEFAULT 0"},
    {"next_try", "ALTER TABLE frames ADD COLUMN next_try INTEGER NOT NULL DEFAULT 0"},
};

// SQLite's result codes for a file that is not a whole database.
const char SQLITE_CORRUPT_CODE[] = "11";
// Both codes are compared as text with QSqlError::nativeErrorCode() in fail().
const char SQLITE_NOTADB_CODE[] = "26";

// Milliseconds since the epoch: the unit of claim_until, next_try and the leases given to
// claimNext.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The id written to claimed_by, which recoverInterrupted later checks with processRuns.
qint64 thisProcess()
{
    return QCoreApplication::applicationPid();
}

// Whether a process of this machine with that id still runs.
bool processRuns(qint64 pid)
{
    // Signal 0 sends nothing and only checks the process. Success, or EPERM (the process exists
    // but may not be signalled by this user), both mean it exists. A pid of 0 or less never counts
    // as running, because kill would then address a group of processes instead of one.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Made readable by its owner only before SQLite opens it: its journal files take the same
// mode. Frames and station details are the operator's own.
void keepPrivate(const QString &path)
{
    // The open with O_CREAT and mode 0600 only creates a missing file with owner-only rights; its
    // descriptor is closed at once. The chmod then narrows a file that already existed. The
    // results are not checked, so missing -wal and -shm files pass silently.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    ::chmod(name.constData(), 0600);
    for (const char *suffix : {"-wal", "-shm"})
        ::chmod((name + suffix).constData(), 0600);
}

const char STATE_INDEX[] =
    "CREATE INDEX IF NOT EXISTS frames_by_state ON frames (state, server, id)";

QString serverKey(const QUrl &server)
{
    return server.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

} // namespace

// Indexes STATE_NAMES by the enum's value, so the value must be one of its four entries.
QString outboxStateName(OutboxState state)
{
    return QLatin1String(STATE_NAMES[int(state)]);
}

// For example, 5 sent, 2 waiting, 0 refused and no duplicates give "5 shared, 2 waiting, 0
// refused". The duplicates part is added when Always is asked for or at least one frame is
// flagged, e.g. ", 1 possible duplicates".
QString outboxCountsText(const OutboxCounts &counts, DuplicateCount duplicates)
{
    QString text = QStringLiteral("%1 shared, %2 waiting, %3 refused")
                       .arg(counts.sent)
                       .arg(counts.waiting)
                       .arg(counts.refused);
    if (duplicates == DuplicateCount::Always || counts.possibleDuplicates > 0)
        text += QStringLiteral(", %1 possible duplicates").arg(counts.possibleDuplicates);
    return text;
}

Outbox::Outbox(const QString &path) : m_path(path)
{
    // Qt registers connections by name within the process. The atomic counter gives every Outbox a
    // name of its own, even when outboxes are made on several threads or on one path.
    static QAtomicInteger<int> s_connections;
    m_connection = QStringLiteral("outbox-%1").arg(s_connections.fetchAndAddRelaxed(1));
    // On each failure below, m_ok stays false and error() keeps the reason; beginQueue checks m_ok
    // before writing anything.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        fail(QStringLiteral("create the folder"), QStringLiteral("it cannot be made"));
        return;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!database.isValid()) {
        fail(QStringLiteral("open"),
             QStringLiteral("Qt's SQLite driver is missing (package libqt6sql6-sqlite)"));
        return;
    }
    // Runs before the database is opened, so the file already exists with mode 0600 when SQLite
    // first opens it.
    keepPrivate(path);
    database.setDatabaseName(path);
    // Another process (the window and orvante-decode) may be writing: wait for it a while.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.open()) {
        fail(QStringLiteral("open"), database.lastError());
        return;
    }
    // The && chain stops at the first failing step, leaving that step's error. The table is
    // created before upgrade() reads its columns, and m_ok is true only when every step succeeded.
    m_ok = execute(QStringLiteral("PRAGMA journal_mode=WAL")) &&
           execute(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
           execute(QString::fromLatin1(SCHEMA)) && upgrade() &&
           execute(QString::fromLatin1(STATE_INDEX));
}

bool Outbox::upgrade()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA table_info(frames)")))
        return fail(QStringLiteral("read"), query.lastError());
    QStringList columns;
    while (query.next())
        columns << query.value(1).toString();
    bool added = false;
    for (const auto &[column, statement] : ADDED_COLUMNS) {
        if (columns.contains(QLatin1String(column)))
            continue;
        if (!execute(QLatin1String(statement)))
            return false;
        added = true;
    }
    // A table that already had every column has been through this step before, so it is not
    // repeated at each open.
    if (!added)
        return true;
    // Addresses with a password, queued before they were refused: never sent, and the
    // password no longer kept.
    if (!query.exec(QStringLiteral("SELECT DISTINCT server FROM frames WHERE server LIKE '%@%'")))
        return fail(QStringLiteral("read"), query.lastError());
    QStringList withUser;
    while (query.next())
        withUser << query.value(0).toString();
    // Each stored address whose parsed URL has user info is rewritten without its password. Its
    // unsent rows become refused with the text serverRefusal gives, while sent rows keep their
    // state and reply. With OR REPLACE, a rewritten row that now clashes with an existing row on
    // the UNIQUE key replaces that row instead of failing the update.
    for (const QString &server : std::as_const(withUser)) {
        const QUrl url(server);
        if (url.userInfo().isEmpty())
            continue;
        QSqlQuery update(QSqlDatabase::database(m_connection, false));
        update.prepare(QStringLiteral(
            "UPDATE OR REPLACE frames SET server = ?, state = CASE state WHEN 'sent' THEN "
            "'sent' ELSE 'refused' END, reply = CASE state WHEN 'sent' THEN reply ELSE ? END "
            "WHERE server = ?"));
        update.addBindValue(url.toString(QUrl::RemovePassword | QUrl::FullyEncoded));
        update.addBindValue(serverRefusal(url));
        update.addBindValue(server);
        if (!update.exec())
            return fail(QStringLiteral("write"), update.lastError());
    }
    return true;
}

// The prepared insert and the local QSqlDatabase copy must be gone before removeDatabase; the
// inner block ends the copy first.
Outbox::~Outbox()
{
    m_insert.reset();
    {
        QSqlDatabase database = QSqlDatabase::database(m_connection, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString Outbox::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvante-cw/outbox.sqlite");
}

// Always returns false, so callers can write "return fail(...)". The message reads "cannot open
// the outbox <path>: <reason>", with the path in native separators.
bool Outbox::fail(const QString &what, const QString &reason)
{
    m_error = QStringLiteral("cannot %1 the outbox %2: %3")
                  .arg(what, QDir::toNativeSeparators(m_path), reason);
    return false;
}

// The two codes for a damaged file get a message of their own that says nothing in it is counted;
// any other error passes its own text on.
bool Outbox::fail(const QString &what, const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String(SQLITE_CORRUPT_CODE) || code == QLatin1String(SQLITE_NOTADB_CODE))
        return fail(what, QStringLiteral("the file is damaged (%1); nothing of it is counted")
                              .arg(error.databaseText()));
    return fail(what, error.text());
}

bool Outbox::execute(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(statement))
        return fail(QStringLiteral("write"), query.lastError());
    return true;
}

// Returns the number of frames given back, or -1 with error() set. A frame in 'sending' goes back
// to 'waiting' when no process holds it, its lease has run out, or its holder no longer runs (or
// is this process, when ownClaimsToo is set). Each is flagged possible_duplicate, since its post
// may have reached the server before the sender stopped. next_try 0 makes it due at once.
qint64 Outbox::recoverInterrupted(bool ownClaimsToo)
{
    // Which claims are dead is read before they are taken over: no other sender may claim
    // or mark in between, so the write lock is taken first.
    if (!execute(QStringLiteral("BEGIN IMMEDIATE")))
        return -1;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    QStringList gone;
    if (!query.exec(QStringLiteral("SELECT DISTINCT claimed_by FROM frames WHERE state = "
                                   "'sending' AND claimed_by IS NOT NULL"))) {
        fail(QStringLiteral("read"), query.lastError());
        execute(QStringLiteral("ROLLBACK"));
        return -1;
    }
    while (query.next()) {
        const qint64 pid = query.value(0).toLongLong();
        if (!processRuns(pid) || (ownClaimsToo && pid == thisProcess()))
            gone << QString::number(pid);
    }
    // With no ended holders the list would be empty; "IN (NULL)" matches no row, so only unheld or
    // expired claims are taken back. The list holds only numbers made by QString::number.
    const QString goneList = gone.isEmpty() ? QStringLiteral("NULL") : gone.join(QLatin1Char(','));
    query.prepare(QStringLiteral("UPDATE frames SET state = 'waiting', possible_duplicate = 1, "
                                 "claimed_by = NULL, next_try = 0 WHERE state = 'sending' AND "
                                 "(claimed_by IS NULL OR claim_until <= ? OR claimed_by IN (%1))")
                      .arg(goneList));
    query.addBindValue(nowMs());
    if (!query.exec()) {
        fail(QStringLiteral("write"), query.lastError());
        execute(QStringLiteral("ROLLBACK"));
        return -1;
    }
    // Read before COMMIT: it belongs to the UPDATE just run.
    const qint64 taken = query.numRowsAffected();
    if (!execute(QStringLiteral("COMMIT"))) {
        execute(QStringLiteral("ROLLBACK"));
        return -1;
    }
    return taken;
}

// All or nothing: one failing frame rolls back the whole call. Returns the number of new rows, one
// per frame and server. For example, 3 frames for 2 servers, with one pair already queued, give 5.
qint64 Outbox::queue(const QList<SharedFrame> &frames, const ShareSettings &settings)
{
    if (!beginQueue(settings))
        return -1;
    for (const SharedFrame &frame : frames) {
        if (!addToQueue(frame)) {
            rollbackQueue();
            return -1;
        }
    }
    return commitQueue();
}

// Opens the transaction that addToQueue then writes into; commitQueue or rollbackQueue must
// follow. An address with user info is refused before anything is written, so no address with a
// password is stored.
bool Outbox::beginQueue(const ShareSettings &settings)
{
    if (!m_ok)
        return false; // error() tells why it did not open
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    if (!database.transaction())
        return fail(QStringLiteral("write"), database.lastError());
    m_queueSettings = settings;
    m_queueServers.clear();
    for (const QUrl &server : settings.servers) {
        if (!server.userInfo().isEmpty()) {
            database.rollback();
            return fail(QStringLiteral("write"), serverRefusal(server));
        }
        m_queueServers.append(serverKey(server));
    }
    // Kept as a member so that the statement is prepared once per batch and addToQueue only binds
    // and runs it.
    m_insert = std::make_unique<QSqlQuery>(database);
    m_added = 0;
    // One queued_at for the whole batch.
    m_queuedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (!m_insert->prepare(QStringLiteral(
            "INSERT OR IGNORE INTO frames (server, norad, frame, timestamp, body, queued_at) "
            "VALUES (?, ?, ?, ?, ?, ?)"))) {
        fail(QStringLiteral("write"), m_insert->lastError());
        rollbackQueue();
        return false;
    }
    return true;
}

// Builds the form body once per frame and inserts it once per server. m_added grows by 1 for a new
// row and by 0 when INSERT OR IGNORE drops a row already present.
bool Outbox::addToQueue(const SharedFrame &frame)
{
    const QByteArray body = shareFormBody(frame, m_queueSettings);
    for (const QString &server : std::as_const(m_queueServers)) {
        m_insert->bindValue(0, server);
        m_insert->bindValue(1, m_queueSettings.noradId);
        m_insert->bindValue(2, frame.frameHex);
        m_insert->bindValue(3, frame.timestamp);
        m_insert->bindValue(4, body);
        m_insert->bindValue(5, m_queuedAt);
        if (!m_insert->exec())
            return fail(QStringLiteral("write"), m_insert->lastError());
        m_added += m_insert->numRowsAffected();
    }
    return true;
}

// The prepared insert is let go before the commit, so no statement of the batch stays on the
// connection.
qint64 Outbox::commitQueue()
{
    m_insert.reset();
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    if (!database.commit()) {
        fail(QStringLiteral("write"), database.lastError());
        database.rollback();
        return -1;
    }
    return m_added;
}

void Outbox::rollbackQueue()
{
    m_insert.reset();
    QSqlDatabase::database(m_connection, false).rollback();
}

// Only 'waiting' rows count, so a server whose frames are all in 'sending' is not listed. The
// address is rebuilt from the stored key text. On a read error the list is empty and error() says
// why.
QList<QUrl> Outbox::serversWithWaiting()
{
    QList<QUrl> servers;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT DISTINCT server FROM frames WHERE state = 'waiting'"))) {
        fail(QStringLiteral("read"), query.lastError());
        return servers;
    }
    while (query.next())
        servers.append(QUrl(query.value(0).toString()));
    return servers;
}

// Returns false only on a database error; true with an empty item means no frame is due for that
// server now. The oldest due frame by id is taken. With now at 1,000,000 ms and a 60 s lease,
// claim_until is 1,060,000; after that, recoverInterrupted may take the frame back even while this
// process runs. attempts already includes this claim.
bool Outbox::claimNext(const QUrl &server, std::chrono::milliseconds lease,
                       std::optional<OutboxItem> &item)
{
    item.reset();
    const qint64 now = nowMs();
    // One statement: it takes the write lock before it looks, so no two senders claim one
    // frame.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "UPDATE frames SET state = 'sending', attempts = attempts + 1, claimed_by = ?, "
        "claim_until = ? WHERE id = (SELECT id FROM frames WHERE state = 'waiting' AND "
        "server = ? AND next_try <= ? ORDER BY id LIMIT 1) "
        "RETURNING id, body, possible_duplicate, attempts"));
    query.addBindValue(thisProcess());
    query.addBindValue(now + qint64(lease.count()));
    query.addBindValue(serverKey(server));
    query.addBindValue(now);
    if (!query.exec())
        return fail(QStringLiteral("write"), query.lastError());
    std::optional<OutboxItem> claimed;
    if (query.next())
        claimed = OutboxItem{query.value(0).toLongLong(), query.value(1).toByteArray(),
                             query.value(2).toBool(), query.value(3).toInt()};
    // The claim is committed only as the statement ends: a frame is posted only once its
    // claim is on the disk.
    while (query.next()) {
    }
    // An error met while stepping through the rows, after exec succeeded, still fails the claim.
    if (query.lastError().isValid())
        return fail(QStringLiteral("write"), query.lastError());
    item = std::move(claimed);
    return true;
}

// Sets due to the earliest next_try among the server's waiting frames, in UTC. min over no rows is
// NULL, so due stays empty when nothing waits; a next_try of 0 gives the epoch, which is already
// due.
bool Outbox::nextDue(const QUrl &server, std::optional<QDateTime> &due)
{
    due.reset();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(
        QStringLiteral("SELECT min(next_try) FROM frames WHERE state = 'waiting' AND server = ?"));
    query.addBindValue(serverKey(server));
    if (!query.exec() || !query.next())
        return fail(QStringLiteral("read"), query.lastError());
    if (!query.value(0).isNull())
        due = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), Qt::UTC);
    return true;
}

// Every waiting frame set to retry after until is moved to until, and earlier ones are left alone.
// With until at 12:00, frames due at 12:05 and 11:50 end at 12:00 and 11:50.
bool Outbox::bringForward(const QUrl &server, const QDateTime &until)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("UPDATE frames SET next_try = ? WHERE state = 'waiting' AND "
                                 "server = ? AND next_try > ?"));
    query.addBindValue(until.toMSecsSinceEpoch());
    query.addBindValue(serverKey(server));
    query.addBindValue(until.toMSecsSinceEpoch());
    if (!query.exec())
        return fail(QStringLiteral("write"), query.lastError());
    return true;
}

// Binds only the placeholders the statement contains, and :id always. With HELD_HERE, a frame now
// held by another process matches no row, and the call still returns true.
bool Outbox::setState(qint64 id, const QString &statement, const QString &text, bool flag)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(statement);
    if (statement.contains(QLatin1String(":text")))
        query.bindValue(QStringLiteral(":text"), text);
    if (statement.contains(QLatin1String(":flag")))
        query.bindValue(QStringLiteral(":flag"), int(flag));
    if (statement.contains(QLatin1String(":pid")))
        query.bindValue(QStringLiteral(":pid"), thisProcess());
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec())
        return fail(QStringLiteral("write"), query.lastError());
    return true;
}

namespace {

// A frame is marked only while this process holds it (or nobody does).
const QLatin1String HELD_HERE(" WHERE id = :id AND (claimed_by IS NULL OR claimed_by = :pid)");

} // namespace

// A frame that was sent keeps no reply text.
bool Outbox::markSent(qint64 id)
{
    return setState(id, QStringLiteral("UPDATE frames SET state = 'sent', reply = '', "
                                       "claimed_by = NULL") +
                            HELD_HERE);
}

bool Outbox::markRefused(qint64 id, const QString &text)
{
    return setState(id,
                    QStringLiteral("UPDATE frames SET state = 'refused', reply = :text, "
                                   "claimed_by = NULL") +
                        HELD_HERE,
                    text);
}

// max() keeps a possible_duplicate flag once set, so a later wait never clears it. An invalid
// retryAt writes 0, due at once. The number goes into the statement text, not through a bound
// value.
bool Outbox::markWaiting(qint64 id, const QString &why, bool possiblyTaken,
                         const QDateTime &retryAt)
{
    return setState(id,
                    QStringLiteral("UPDATE frames SET state = 'waiting', reply = :text, "
                                   "possible_duplicate = max(possible_duplicate, :flag), "
                                   "claimed_by = NULL, next_try = %1")
                            .arg(retryAt.isValid() ? retryAt.toMSecsSinceEpoch() : 0) +
                        HELD_HERE,
                    why, possiblyTaken);
}

OutboxCounts Outbox::counts()
{
    OutboxCounts counts;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT state, count(*), total(possible_duplicate) FROM frames GROUP BY state"))) {
        fail(QStringLiteral("read"), query.lastError());
        return {-1, -1, -1, -1};
    }
    while (query.next()) {
        const qint64 count = query.value(1).toLongLong();
        switch (stateFromName(query.value(0).toString())) {
        case OutboxState::Waiting:
        case OutboxState::Sending:
            counts.waiting += count;
            break;
        case OutboxState::Sent:
            counts.sent += count;
            break;
        case OutboxState::Refused:
            counts.refused += count;
            break;
        }
        counts.possibleDuplicates += qint64(query.value(2).toDouble());
    }
    // A damaged page ends the reading early: no count is better than a wrong one.
    if (query.lastError().isValid()) {
        fail(QStringLiteral("read"), query.lastError());
        return {-1, -1, -1, -1};
    }
    return counts;
}

// found gets one entry per frame, in the order of frames, and it is empty when no listed server
// has the frame. Across servers the heaviest state wins: sent at one server and refused at another
// gives refused, with that server's reply.
bool Outbox::standings(const QList<SharedFrame> &frames, int noradId, const QList<QUrl> &servers,
                       QList<std::optional<FrameStanding>> &found)
{
    found.clear();
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    // One read transaction: one snapshot of the outbox, and no lock taken per frame.
    if (!database.transaction())
        return fail(QStringLiteral("read"), database.lastError());
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // All four columns of the UNIQUE key: SQLite looks each frame up in its index.
    if (!query.prepare(QStringLiteral("SELECT state, reply FROM frames WHERE server = ? AND "
                                      "norad = ? AND frame = ? AND timestamp = ?"))) {
        fail(QStringLiteral("read"), query.lastError());
        database.rollback();
        return false;
    }
    QStringList keys;
    for (const QUrl &server : servers)
        keys.append(serverKey(server));
    found.reserve(frames.size());
    for (const SharedFrame &frame : frames) {
        std::optional<FrameStanding> standing;
        for (const QString &server : std::as_const(keys)) {
            query.bindValue(0, server);
            query.bindValue(1, noradId);
            query.bindValue(2, frame.frameHex);
            query.bindValue(3, frame.timestamp);
            if (!query.exec()) {
                fail(QStringLiteral("read"), query.lastError());
                database.rollback();
                return false;
            }
            if (!query.next())
                continue;
            OutboxState state = stateFromName(query.value(0).toString());
            if (state == OutboxState::Sending)
                state = OutboxState::Waiting;
            // A refusal outweighs a wait, and a wait a server's taking it.
            const auto weight = [](OutboxState s) {
                return s == OutboxState::Refused ? 2 : s == OutboxState::Waiting ? 1 : 0;
            };
            if (!standing || weight(state) > weight(standing->state))
                standing = FrameStanding{state, query.value(1).toString()};
            // Resets the query before it is bound again for the next server.
            query.finish();
        }
        found.append(standing);
    }
    // Ends the read snapshot; nothing was written.
    database.commit();
    return true;
}

// Every row not sent, those being sent included, in the order they were queued. When onEntry
// returns false the listing stops early and the call returns true.
bool Outbox::listUnsent(const std::function<bool(const OutboxEntry &)> &onEntry)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT server, norad, timestamp, frame, state, attempts, possible_duplicate, reply "
            "FROM frames WHERE state <> 'sent' ORDER BY id")))
        return fail(QStringLiteral("read"), query.lastError());
    while (query.next()) {
        const OutboxEntry entry{query.value(0).toString(),
                                query.value(1).toInt(),
                                query.value(2).toString(),
                                query.value(3).toString(),
                                stateFromName(query.value(4).toString()),
                                query.value(5).toInt(),
                                query.value(6).toBool(),
                                query.value(7).toString()};
        if (!onEntry(entry))
            return true;
    }
    if (query.lastError().isValid())
        return fail(QStringLiteral("read"), query.lastError());
    return true;
}
