// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/outbox.h"
#include "sharing/share_reply.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

class FormPoster;

// Sends what waits in the outbox to its servers, a few forms at a time to each, in the
// order they were queued. Each frame is claimed in the outbox just before its POST, so that
// other senders on the same outbox (another run, the window) leave it alone, and marked
// Sent only after a 2xx; a refusal is kept with the server's text. A form that gets no
// answer waits on its own schedule, from seconds and doubling up to about ten minutes,
// while the rest go on; a success brings those waits back to their shortest. When every
// form to a server fails in a row, the server as a whole waits. The window and
// orvante-decode --share both drive it, and show its counts, read again from the outbox at
// most twice a second.
class ShareSender : public QObject
{
    Q_OBJECT

public:
    // The outbox must outlive the sender.
    explicit ShareSender(Outbox &outbox, QObject *parent = nullptr);
    ~ShareSender() override;

    // Forms in flight to one server at a time.
    void setParallel(int forms) { m_parallel = std::max(1, forms); }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The first wait after a failure; it doubles up to longest.
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // Takes over the frames whose claims expired (a run that ended before their answer),
    // then sends what waits. Returns false when the outbox cannot be written.
    bool start();
    // Looks again for frames waiting: after more were queued.
    void wake();

    // The counts as last read from the outbox.
    OutboxCounts counts() const { return m_counts; }
    // Reads the counts now; false (and outboxProblem) when the outbox cannot be read.
    bool readCounts();
    // Whether nothing waits for a server that may be sent to (waits in backoff count).
    bool isDrained() const;

signals:
    void countsChanged(const OutboxCounts &counts);
    // A server that failed or may not be sent to, with why; the frames wait.
    void serverProblem(const QUrl &server, const QString &text);
    void drained();
    // The outbox could not be written (a full disk): what is not recorded is sent again.
    void outboxProblem(const QString &text);

private:
    struct Server
    {
        QUrl url;
        QList<FormPoster *> posters;
        QHash<FormPoster *, OutboxItem> inFlight; // bodies dropped
        int failuresInRow = 0;                    // forms failed since the last success
        int backoffs = 0;          // waits of the server as a whole since the last success
        bool blocked = false;      // serverRefusal() said no
        bool exhausted = false;    // nothing waits for it, now or later
        QTimer *backoff = nullptr; // the server as a whole waits
        QTimer *due = nullptr;     // the first form waiting on its own schedule
    };

    void addServer(const QUrl &url);
    void pump(Server &server);
    // Whether a frame waits for the server later, with the timer set for it.
    bool scheduleNextDue(Server &server);
    void onFinished(Server &server, FormPoster *poster, const ShareReply &reply);
    void outboxFailed();
    // The server as a whole waits, each time in a row twice as long.
    void backOff(Server &server);
    // Reads the counts now, or when half a second has passed since the last reading.
    void countsMayHaveChanged();
    void checkDrained();

    Outbox &m_outbox;
    std::vector<std::unique_ptr<Server>> m_servers;
    int m_parallel = 4;
    std::chrono::milliseconds m_timeout{30000};
    std::chrono::milliseconds m_firstRetry{5000};
    std::chrono::milliseconds m_longestRetry{600000};
    OutboxCounts m_counts;
    QTimer m_countsTimer;
    QElapsedTimer m_sinceCounts;
    bool m_drained = false;
};
