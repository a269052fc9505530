// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/share_sender.h"

#include "sharing/form_poster.h"

#include <QAtomicInt>

namespace {

// A claim outlives its form's timeout by this much: another sender takes a frame over only
// once its POST has surely ended.
constexpr std::chrono::seconds CLAIM_MARGIN{30};
// Counts are read from the outbox at most this often: other senders change them too.
constexpr std::chrono::milliseconds COUNTS_INTERVAL{500};
// Forms failed in a row, with no success between, after which the server as a whole waits
// (at least one round of every poster).
constexpr int FAILURES_BEFORE_BACKOFF = 3;

// The senders of this process: when one starts alone, the claims this process holds were
// left by senders that are gone.
QAtomicInt s_senders;

} // namespace

ShareSender::ShareSender(Outbox &outbox, QObject *parent) : QObject(parent), m_outbox(outbox)
{
    s_senders.ref();
    m_countsTimer.setSingleShot(true);
    connect(&m_countsTimer, &QTimer::timeout, this, &ShareSender::readCounts);
}

ShareSender::~ShareSender()
{
    // Forms in flight are dropped with their posters: their frames wait again at once, for
    // any sender, as possibly taken.
    for (const auto &server : m_servers) {
        for (const OutboxItem &item : std::as_const(server->inFlight))
            m_outbox.markWaiting(item.id, QStringLiteral("sending stopped before the answer"),
                                 true);
    }
    s_senders.deref();
}

void ShareSender::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    m_firstRetry = first;
    m_longestRetry = longest;
}

bool ShareSender::start()
{
    if (m_outbox.recoverInterrupted(s_senders.loadRelaxed() == 1) < 0) {
        emit outboxProblem(m_outbox.error());
        return false;
    }
    if (!readCounts())
        return false;
    wake();
    return true;
}

void ShareSender::wake()
{
    countsMayHaveChanged();
    for (const QUrl &url : m_outbox.serversWithWaiting())
        addServer(url);
    for (const auto &server : m_servers) {
        server->exhausted = false;
        pump(*server);
    }
    checkDrained();
}

bool ShareSender::readCounts()
{
    m_countsTimer.stop();
    m_sinceCounts.start();
    const OutboxCounts counts = m_outbox.counts();
    if (counts.waiting < 0) {
        emit outboxProblem(m_outbox.error());
        return false;
    }
    m_counts = counts;
    emit countsChanged(m_counts);
    return true;
}

void ShareSender::countsMayHaveChanged()
{
    if (m_countsTimer.isActive())
        return;
    const auto since = std::chrono::milliseconds(m_sinceCounts.elapsed());
    if (!m_sinceCounts.isValid() || since >= COUNTS_INTERVAL)
        readCounts();
    else
        m_countsTimer.start(COUNTS_INTERVAL - since);
}

bool ShareSender::isDrained() const
{
    for (const auto &server : m_servers) {
        if (!server->blocked && (!server->exhausted || !server->inFlight.isEmpty()))
            return false;
    }
    return true;
}

void ShareSender::addServer(const QUrl &url)
{
    for (const auto &server : m_servers) {
        if (server->url == url)
            return;
    }
    auto server = std::make_unique<Server>();
    server->url = url;
    Server *raw = server.get();
    for (QTimer **timer : {&server->backoff, &server->due}) {
        *timer = new QTimer(this);
        (*timer)->setSingleShot(true);
        connect(*timer, &QTimer::timeout, this, [this, raw] { pump(*raw); });
    }
    if (const QString refusal = serverRefusal(url); !refusal.isEmpty()) {
        server->blocked = true;
        emit serverProblem(url, refusal);
    }
    for (int i = 0; i < m_parallel && !server->blocked; ++i) {
        auto *poster = new FormPoster(url, this);
        poster->setTimeout(m_timeout);
        connect(poster, &FormPoster::finished, this,
                [this, raw, poster](const ShareReply &reply) { onFinished(*raw, poster, reply); });
        server->posters.append(poster);
    }
    m_servers.push_back(std::move(server));
}

void ShareSender::pump(Server &server)
{
    if (server.blocked || server.backoff->isActive())
        return;
    for (FormPoster *poster : std::as_const(server.posters)) {
        if (poster->isBusy())
            continue;
        std::optional<OutboxItem> item;
        if (!m_outbox.claimNext(server.url, m_timeout + CLAIM_MARGIN, item)) {
            outboxFailed();
            return;
        }
        if (!item) {
            server.exhausted = !scheduleNextDue(server);
            break;
        }
        server.exhausted = false;
        poster->post(item->body);
        item->body.clear();
        server.inFlight.insert(poster, *item);
    }
    checkDrained();
}

bool ShareSender::scheduleNextDue(Server &server)
{
    std::optional<QDateTime> due;
    if (!m_outbox.nextDue(server.url, due)) {
        outboxFailed();
        return true;
    }
    if (!due)
        return false;
    const qint64 wait = QDateTime::currentDateTimeUtc().msecsTo(*due);
    server.due->start(std::chrono::milliseconds(std::max<qint64>(wait, 0) + 1));
    return true;
}

void ShareSender::onFinished(Server &server, FormPoster *poster, const ShareReply &reply)
{
    const OutboxItem item = server.inFlight.take(poster);
    bool recorded = true;
    switch (reply.outcome) {
    case ShareOutcome::Sent:
    case ShareOutcome::Refused:
        recorded = reply.outcome == ShareOutcome::Sent ? m_outbox.markSent(item.id)
                                                       : m_outbox.markRefused(item.id, reply.text);
        // The server answers again: what waits after a failure waits no longer than first.
        if (recorded && server.failuresInRow > 0)
            recorded = m_outbox.bringForward(
                server.url, QDateTime::currentDateTimeUtc().addMSecs(qint64(m_firstRetry.count())));
        server.failuresInRow = 0;
        server.backoffs = 0;
        break;
    case ShareOutcome::RetryLater: {
        const QDateTime retryAt = QDateTime::currentDateTimeUtc().addMSecs(
            qint64(retryDelay(item.attempts, m_firstRetry, m_longestRetry).count()));
        recorded = m_outbox.markWaiting(item.id, reply.text, reply.possiblyTaken, retryAt);
        if (++server.failuresInRow == 1)
            emit serverProblem(server.url, reply.text);
        // Every form of a round failed: the server itself is down or overloaded.
        const qsizetype round = std::max<qsizetype>(server.posters.size(), FAILURES_BEFORE_BACKOFF);
        if (server.failuresInRow >= round && !server.backoff->isActive()) {
            backOff(server);
            server.failuresInRow = 0;
            emit serverProblem(server.url, reply.text);
        }
        break;
    }
    }
    countsMayHaveChanged();
    if (!recorded) {
        outboxFailed();
        return;
    }
    server.exhausted = false;
    pump(server);
}

void ShareSender::outboxFailed()
{
    emit outboxProblem(m_outbox.error());
    // The outbox is tried again later; a frame whose Sent mark was lost stays Sending and
    // is sent again once its claim expires, counted as a possible duplicate.
    for (const auto &server : m_servers) {
        if (!server->backoff->isActive())
            backOff(*server);
    }
}

void ShareSender::backOff(Server &server)
{
    ++server.backoffs;
    server.backoff->start(retryDelay(server.backoffs, m_firstRetry, m_longestRetry));
}

void ShareSender::checkDrained()
{
    const bool drainedNow = isDrained();
    if (drainedNow && !m_drained) {
        readCounts();
        emit drained();
    }
    m_drained = drainedNow;
}
