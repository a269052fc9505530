// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/share_sender.h"

#include "sharing/form_poster.h"

namespace {

// Frames read from the outbox at a time: memory stays flat however many wait.
constexpr int FETCH_SIZE = 64;

} // namespace

ShareSender::ShareSender(Outbox &outbox, QObject *parent) : QObject(parent), m_outbox(outbox) {}

ShareSender::~ShareSender() = default;

void ShareSender::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    m_firstRetry = first;
    m_longestRetry = longest;
}

bool ShareSender::start()
{
    if (m_outbox.recoverInterrupted() < 0) {
        emit outboxProblem(m_outbox.error());
        return false;
    }
    wake();
    return true;
}

void ShareSender::wake()
{
    refreshCounts();
    for (const QUrl &url : m_outbox.serversWithWaiting())
        addServer(url);
    for (const auto &server : m_servers) {
        server->exhausted = false;
        if (!server->retry->isActive())
            pump(*server);
    }
    checkDrained();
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
    server->retry = new QTimer(this);
    server->retry->setSingleShot(true);
    Server *raw = server.get();
    connect(server->retry, &QTimer::timeout, this, [this, raw] {
        raw->lastId = 0; // what failed waits again, before what was fetched after it
        raw->pending.clear();
        pump(*raw);
    });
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
    if (server.blocked || server.retry->isActive())
        return;
    for (FormPoster *poster : std::as_const(server.posters)) {
        if (poster->isBusy())
            continue;
        if (server.pending.isEmpty()) {
            if (!m_outbox.nextWaiting(server.url, FETCH_SIZE, server.lastId, server.pending)) {
                outboxFailed();
                return;
            }
            if (server.pending.isEmpty()) {
                server.exhausted = true;
                break;
            }
            server.lastId = server.pending.last().id;
        }
        const OutboxItem item = server.pending.takeFirst();
        if (!m_outbox.markSending(item.id)) {
            server.pending.prepend(item);
            outboxFailed();
            return;
        }
        server.inFlight.insert(poster, item.id);
        m_inFlightItems.insert(item.id, item.possibleDuplicate);
        poster->post(item.body);
    }
    checkDrained();
}

void ShareSender::onFinished(Server &server, FormPoster *poster, const ShareReply &reply)
{
    const qint64 id = server.inFlight.take(poster);
    const bool wasPossibleDuplicate = m_inFlightItems.take(id);
    bool recorded = true;
    switch (reply.outcome) {
    case ShareOutcome::Sent:
        server.failures = 0;
        recorded = m_outbox.markSent(id);
        --m_counts.waiting;
        ++m_counts.sent;
        break;
    case ShareOutcome::Refused:
        server.failures = 0;
        recorded = m_outbox.markRefused(id, reply.text);
        --m_counts.waiting;
        ++m_counts.refused;
        break;
    case ShareOutcome::RetryLater:
        recorded = m_outbox.markWaiting(id, reply.text, reply.possiblyTaken);
        if (reply.possiblyTaken && !wasPossibleDuplicate)
            ++m_counts.possibleDuplicates;
        if (!server.retry->isActive()) {
            ++server.failures;
            server.retry->start(retryDelay(server.failures, m_firstRetry, m_longestRetry));
            emit serverProblem(server.url, reply.text);
        }
        break;
    }
    emit countsChanged(m_counts);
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
    // is sent again at the next start, counted as a possible duplicate.
    for (const auto &server : m_servers) {
        if (!server->retry->isActive()) {
            ++server->failures;
            server->retry->start(retryDelay(server->failures, m_firstRetry, m_longestRetry));
        }
    }
}

void ShareSender::refreshCounts()
{
    const OutboxCounts counts = m_outbox.counts();
    if (counts.waiting < 0) {
        emit outboxProblem(m_outbox.error());
        return;
    }
    m_counts = counts;
    emit countsChanged(m_counts);
}

void ShareSender::checkDrained()
{
    const bool drainedNow = isDrained();
    if (drainedNow && !m_drained)
        emit drained();
    m_drained = drainedNow;
}
