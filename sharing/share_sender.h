// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/outbox.h"
#include "sharing/share_reply.h"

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
// order they were queued. A frame is marked Sending before its POST and Sent only after a
// 2xx; a refusal is kept with the server's text; a server that does not answer is tried
// again after a wait that doubles from seconds up to about ten minutes. The window and
// orvante-decode --share both drive it, and show its counts.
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

    // Takes back the frames a run left Sending, then sends what waits. Returns false when
    // the outbox cannot be written.
    bool start();
    // Looks again for frames waiting: after more were queued.
    void wake();

    OutboxCounts counts() const { return m_counts; }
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
        QHash<FormPoster *, qint64> inFlight;
        QList<OutboxItem> pending; // fetched, not yet posted
        qint64 lastId = 0;
        int failures = 0;
        bool blocked = false;   // serverRefusal() said no
        bool exhausted = false; // nothing waits for it
        QTimer *retry = nullptr;
    };

    void addServer(const QUrl &url);
    void pump(Server &server);
    void onFinished(Server &server, FormPoster *poster, const ShareReply &reply);
    void outboxFailed();
    void refreshCounts();
    void checkDrained();

    Outbox &m_outbox;
    std::vector<std::unique_ptr<Server>> m_servers;
    int m_parallel = 4;
    std::chrono::milliseconds m_timeout{30000};
    std::chrono::milliseconds m_firstRetry{5000};
    std::chrono::milliseconds m_longestRetry{600000};
    OutboxCounts m_counts;
    // The frames in flight, and whether each was a possible duplicate before.
    QHash<qint64, bool> m_inFlightItems;
    bool m_drained = false;
};
