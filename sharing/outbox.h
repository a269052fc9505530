// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/share_form.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSqlError;
class QSqlQuery;

// Where a frame in the outbox stands.
enum class OutboxState
{
    Waiting, // to be sent, now or after a server's backoff
    Sending, // claimed by a sender and posted, no answer yet: once the claim has expired
             // (or its process is gone) it is sent again, as a possible duplicate
    Sent,    // the server answered 2xx
    Refused  // the server answered 4xx; its text is kept and it is not sent again
};

struct OutboxCounts
{
    qint64 waiting = 0; // sending included
    qint64 sent = 0;
    qint64 refused = 0;
    // Frames sent again after a POST that got no answer (a dropped connection, a timeout,
    // a crash): the server may hold them twice.
    qint64 possibleDuplicates = 0;

    bool operator==(const OutboxCounts &other) const
    {
        return waiting == other.waiting && sent == other.sent && refused == other.refused &&
               possibleDuplicates == other.possibleDuplicates;
    }
};

Q_DECLARE_METATYPE(OutboxCounts)

// A frame to post: its row and form.
struct OutboxItem
{
    qint64 id = 0;
    QByteArray body;
    bool possibleDuplicate = false;
    int attempts = 0; // this one included
};

// A frame as --outbox and the window list it.
struct OutboxEntry
{
    QString server;
    int noradId = 0;
    QString timestamp;
    QString frameHex;
    OutboxState state = OutboxState::Waiting;
    int attempts = 0;
    bool possibleDuplicate = false;
    QString reply; // a refusal's text, or why the last attempt failed
};

// Where one frame stands with the servers it was queued for: refused by any of them, else
// waiting for any, else sent.
struct FrameStanding
{
    OutboxState state = OutboxState::Waiting; // never Sending: that is still waiting
    QString reply;                            // a refusal's text, or why the last attempt failed
};

Q_DECLARE_METATYPE(FrameStanding)

// The frames to share, kept in SQLite (Qt's QSQLITE driver) so that none is lost and none is
// queued twice: by a crash, kill -9 or a full disk, at any moment. The database runs in
// WAL mode with synchronous=NORMAL: a transaction once committed survives the program's
// end, and one cut short leaves nothing. Each change is one transaction. Several senders
// (the window and orvante-decode runs) may share one outbox: each claims a frame, with its
// process id and a lease, in the same statement that marks it Sending, and leaves the
// frames others hold alone. The file is readable by its owner only.
class Outbox
{
public:
    // Opens (or creates) the outbox at path; ok() tells whether it worked.
    explicit Outbox(const QString &path);
    ~Outbox();
    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    // $XDG_DATA_HOME/orvante-cw/outbox.sqlite (~/.local/share by default).
    static QString defaultPath();

    bool ok() const { return m_ok; }
    // What failed last, for the operator: the file and SQLite's reason.
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    // Frames left Sending by a sender whose claim has expired, or whose process is gone,
    // go back to Waiting, marked as possible duplicates; live claims are left alone. With
    // ownClaimsToo, this process's claims count as gone: no other sender of it is running.
    // Done once at start; returns how many, or -1.
    qint64 recoverInterrupted(bool ownClaimsToo);

    // Queues each frame for each server of the settings, in one transaction: all or none.
    // A frame already there (same server, NORAD ID, frame and timestamp) is left as it is.
    // Returns how many were new, or -1 when the transaction failed.
    qint64 queue(const QList<SharedFrame> &frames, const ShareSettings &settings);

    // queue() for frames handed over one at a time, as a log is read, still in one
    // transaction: begin, add each, then commit (or rollback). Memory stays flat.
    bool beginQueue(const ShareSettings &settings);
    bool addToQueue(const SharedFrame &frame);
    // How many were new, or -1 when the transaction failed and left nothing.
    qint64 commitQueue();
    void rollbackQueue();

    // The servers with frames waiting.
    QList<QUrl> serversWithWaiting();
    // Claims the oldest frame waiting for the server whose time to be tried has come, for
    // this process until lease from now, marking it Sending; item is empty when none is
    // due. False when the outbox cannot be written.
    bool claimNext(const QUrl &server, std::chrono::milliseconds lease,
                   std::optional<OutboxItem> &item);
    // When the first frame waiting for the server is due (now or later), or nothing when
    // none waits; false when the outbox cannot be read.
    bool nextDue(const QUrl &server, std::optional<QDateTime> &due);
    // Frames of the server waiting longer than until are due at until instead.
    bool bringForward(const QUrl &server, const QDateTime &until);

    // The marks of a frame this process claimed; a claim another sender took over after it
    // expired is left to that sender.
    bool markSent(qint64 id);
    bool markRefused(qint64 id, const QString &text);
    // Back to waiting after an attempt without an answer, due again at retryAt;
    // possiblyTaken marks the frame as a possible duplicate.
    bool markWaiting(qint64 id, const QString &why, bool possiblyTaken,
                     const QDateTime &retryAt = {});

    // -1 in every field when the outbox cannot be read, or is damaged.
    OutboxCounts counts();
    // Where each of the frames stands for the NORAD ID and the servers, in the frames' order;
    // none for a frame queued for none of them. Each frame is found by the outbox's key, so
    // the time taken grows with the frames asked about, not with the outbox. False when the
    // outbox cannot be read.
    bool standings(const QList<SharedFrame> &frames, int noradId, const QList<QUrl> &servers,
                   QList<std::optional<FrameStanding>> &found);
    // Frames waiting or refused, oldest first, until onEntry returns false.
    bool listUnsent(const std::function<bool(const OutboxEntry &)> &onEntry);

private:
    bool fail(const QString &what, const QString &reason);
    // SQLite's reason, naming a damaged file as such.
    bool fail(const QString &what, const QSqlError &error);
    bool upgrade();
    bool execute(const QString &statement);
    bool setState(qint64 id, const QString &statement, const QString &text = QString(),
                  bool flag = false);

    QString m_path;
    QString m_connection;
    // The queue being filled: its settings, statement and count of new frames.
    ShareSettings m_queueSettings;
    QStringList m_queueServers;
    std::unique_ptr<QSqlQuery> m_insert;
    qint64 m_added = 0;
    QString m_queuedAt;
    bool m_ok = false;
    QString m_error;
};

// How the outbox names a state, and the state of a name.
QString outboxStateName(OutboxState state);

// Whether the counts' text names the possible duplicates when there are none.
enum class DuplicateCount
{
    Always, // a fixed form, for the command line's output
    WhenAny
};

// The counts for the operator: "3 shared, 1 waiting, 0 refused, 2 possible duplicates".
QString outboxCountsText(const OutboxCounts &counts, DuplicateCount duplicates);
