// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/outbox.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

// The states as the database writes them, in the order of OutboxState.
const char *const STATE_NAMES[] = {"waiting", "sending", "sent", "refused"};

OutboxState stateFromName(const QString &name)
{
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(STATE_NAMES[i]))
            return OutboxState(i);
    }
    return OutboxState::Waiting;
}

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
  UNIQUE (server, norad, frame, timestamp)
))";

const char STATE_INDEX[] =
    "CREATE INDEX IF NOT EXISTS frames_by_state ON frames (state, server, id)";

QString serverKey(const QUrl &server)
{
    return server.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

} // namespace

QString outboxStateName(OutboxState state)
{
    return QLatin1String(STATE_NAMES[int(state)]);
}

Outbox::Outbox(const QString &path) : m_path(path)
{
    static QAtomicInteger<int> s_connections;
    m_connection = QStringLiteral("outbox-%1").arg(s_connections.fetchAndAddRelaxed(1));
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
    database.setDatabaseName(path);
    // Another process (the window and orvante-decode) may be writing: wait for it a while.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.open()) {
        fail(QStringLiteral("open"), database.lastError().text());
        return;
    }
    m_ok = execute(QStringLiteral("PRAGMA journal_mode=WAL")) &&
           execute(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
           execute(QString::fromLatin1(SCHEMA)) && execute(QString::fromLatin1(STATE_INDEX));
}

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

bool Outbox::fail(const QString &what, const QString &reason)
{
    m_error = QStringLiteral("cannot %1 the outbox %2: %3")
                  .arg(what, QDir::toNativeSeparators(m_path), reason);
    return false;
}

bool Outbox::execute(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(statement))
        return fail(QStringLiteral("write"), query.lastError().text());
    return true;
}

qint64 Outbox::recoverInterrupted()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("UPDATE frames SET state = 'waiting', possible_duplicate = 1 "
                                   "WHERE state = 'sending'"))) {
        fail(QStringLiteral("write"), query.lastError().text());
        return -1;
    }
    return query.numRowsAffected();
}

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

bool Outbox::beginQueue(const ShareSettings &settings)
{
    if (!m_ok)
        return false; // error() tells why it did not open
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    if (!database.transaction())
        return fail(QStringLiteral("write"), database.lastError().text());
    m_queueSettings = settings;
    m_queueServers.clear();
    for (const QUrl &server : settings.servers)
        m_queueServers.append(serverKey(server));
    m_insert = std::make_unique<QSqlQuery>(database);
    m_added = 0;
    m_queuedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (!m_insert->prepare(QStringLiteral(
            "INSERT OR IGNORE INTO frames (server, norad, frame, timestamp, body, queued_at) "
            "VALUES (?, ?, ?, ?, ?, ?)"))) {
        fail(QStringLiteral("write"), m_insert->lastError().text());
        rollbackQueue();
        return false;
    }
    return true;
}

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
            return fail(QStringLiteral("write"), m_insert->lastError().text());
        m_added += m_insert->numRowsAffected();
    }
    return true;
}

qint64 Outbox::commitQueue()
{
    m_insert.reset();
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    if (!database.commit()) {
        fail(QStringLiteral("write"), database.lastError().text());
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

QList<QUrl> Outbox::serversWithWaiting()
{
    QList<QUrl> servers;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT DISTINCT server FROM frames WHERE state = 'waiting'"))) {
        fail(QStringLiteral("read"), query.lastError().text());
        return servers;
    }
    while (query.next())
        servers.append(QUrl(query.value(0).toString()));
    return servers;
}

bool Outbox::nextWaiting(const QUrl &server, int limit, qint64 afterId, QList<OutboxItem> &items)
{
    items.clear();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT id, body, possible_duplicate FROM frames WHERE state = 'waiting' AND "
        "server = ? AND id > ? ORDER BY id LIMIT ?"));
    query.addBindValue(serverKey(server));
    query.addBindValue(afterId);
    query.addBindValue(limit);
    if (!query.exec())
        return fail(QStringLiteral("read"), query.lastError().text());
    while (query.next())
        items.append(
            {query.value(0).toLongLong(), query.value(1).toByteArray(), query.value(2).toBool()});
    return true;
}

bool Outbox::setState(qint64 id, const QString &statement, const QString &text, bool flag)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(statement);
    if (statement.contains(QLatin1String(":text")))
        query.bindValue(QStringLiteral(":text"), text);
    if (statement.contains(QLatin1String(":flag")))
        query.bindValue(QStringLiteral(":flag"), int(flag));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec())
        return fail(QStringLiteral("write"), query.lastError().text());
    return true;
}

bool Outbox::markSending(qint64 id)
{
    return setState(id, QStringLiteral("UPDATE frames SET state = 'sending', attempts = attempts "
                                       "+ 1 WHERE id = :id"));
}

bool Outbox::markSent(qint64 id)
{
    return setState(id, QStringLiteral("UPDATE frames SET state = 'sent', reply = '' "
                                       "WHERE id = :id"));
}

bool Outbox::markRefused(qint64 id, const QString &text)
{
    return setState(id,
                    QStringLiteral("UPDATE frames SET state = 'refused', reply = :text "
                                   "WHERE id = :id"),
                    text);
}

bool Outbox::markWaiting(qint64 id, const QString &why, bool possiblyTaken)
{
    return setState(id,
                    QStringLiteral("UPDATE frames SET state = 'waiting', reply = :text, "
                                   "possible_duplicate = max(possible_duplicate, :flag) "
                                   "WHERE id = :id"),
                    why, possiblyTaken);
}

OutboxCounts Outbox::counts()
{
    OutboxCounts counts;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT state, count(*), total(possible_duplicate) FROM frames GROUP BY state"))) {
        fail(QStringLiteral("read"), query.lastError().text());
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
    return counts;
}

bool Outbox::standings(const QList<SharedFrame> &frames, int noradId, const QList<QUrl> &servers,
                       QList<std::optional<FrameStanding>> &found)
{
    found.clear();
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    // One read transaction: one snapshot of the outbox, and no lock taken per frame.
    if (!database.transaction())
        return fail(QStringLiteral("read"), database.lastError().text());
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // All four columns of the UNIQUE key: SQLite looks each frame up in its index.
    if (!query.prepare(QStringLiteral("SELECT state, reply FROM frames WHERE server = ? AND "
                                      "norad = ? AND frame = ? AND timestamp = ?"))) {
        fail(QStringLiteral("read"), query.lastError().text());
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
                fail(QStringLiteral("read"), query.lastError().text());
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
            query.finish();
        }
        found.append(standing);
    }
    database.commit();
    return true;
}

bool Outbox::listUnsent(const std::function<bool(const OutboxEntry &)> &onEntry)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT server, norad, timestamp, frame, state, attempts, possible_duplicate, reply "
            "FROM frames WHERE state <> 'sent' ORDER BY id")))
        return fail(QStringLiteral("read"), query.lastError().text());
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
            break;
    }
    return true;
}
