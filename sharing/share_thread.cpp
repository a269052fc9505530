// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/share_thread.h"

#include "sharing/frame_choice.h"
#include "sharing/share_sender.h"

#include <QThread>

#include <memory>

// What runs on the thread: the outbox's database connection belongs to the thread that
// opened it, and the sender's network replies come to the thread it was made on.
class ShareThread::Worker : public QObject
{
public:
    explicit Worker(ShareThread *owner) : m_owner(owner) {}

    // Runs on the thread as the first queued call, so the outbox's connection belongs to it;
    // m_outbox stays set even when it failed to open, which is why each later call checks ok().
    void open(const QString &path)
    {
        m_outbox = std::make_unique<Outbox>(path);
        if (!m_outbox->ok())
            emit m_owner->problem(m_outbox->error());
        else
            emitCounts(m_outbox->counts());
    }

    void queue(const QList<SharedFrame> &frames, const ShareSettings &settings)
    {
        // An outbox that failed to open already told its problem in open(); frames queued
        // afterwards are dropped.
        if (!m_outbox || !m_outbox->ok())
            return;
        const qint64 added = m_outbox->queue(frames, settings);
        if (added < 0) {
            emit m_owner->problem(m_outbox->error());
            return;
        }
        emit m_owner->queued(added);
        // A running sender reads the counts itself and goes on to the new frames; without one, the
        // counts are read here so the window still sees them grow.
        if (m_sender)
            m_sender->wake();
        else
            emitCounts(m_outbox->counts());
    }

    void setSending(bool sending)
    {
        // Turning sending off destroys the sender; frames it had claimed stay in the outbox for a
        // later start() to take over once their claims expire.
        if (!sending || !m_outbox || !m_outbox->ok()) {
            m_sender.reset();
            return;
        }
        if (m_sender)
            return;
        m_sender = std::make_unique<ShareSender>(*m_outbox);
        connect(m_sender.get(), &ShareSender::countsChanged, this,
                [this](const OutboxCounts &counts) { emitCounts(counts); });
        connect(m_sender.get(), &ShareSender::serverProblem, this,
                [this](const QUrl &server, const QString &text) {
                    // RemovePassword keeps a password written in a server URL out of the status
                    // line.
                    emit m_owner->problem(server.toString(QUrl::RemovePassword) +
                                          QStringLiteral(": ") + text);
                });
        connect(m_sender.get(), &ShareSender::outboxProblem, this,
                [this](const QString &text) { emit m_owner->problem(text); });
        // Connected before start(), so that the first counts and problems it signals reach the
        // window.
        m_sender->start();
    }

    void lookUpLines(const QString &text, ReceptionClock clock, const ShareSettings &settings)
    {
        LineStandings standings;
        if (m_outbox && m_outbox->ok()) {
            QList<SharedFrame> frames;
            QList<qsizetype> lines;
            // Every line passes the filter; only lines with a chosen frame are kept, lines[i]
            // being the text line of frames[i].
            forEachFrameChoice(
                textVerdicts(text), clock, [](qsizetype, const LineVerdict &) { return true; },
                [&](qsizetype line, const FrameChoice &chosen) {
                    if (chosen.frame) {
                        frames.append(*chosen.frame);
                        lines.append(line);
                    }
                });
            QList<std::optional<FrameStanding>> found;
            // found comes back in the order of frames, so found[i] belongs to line lines[i]; a
            // frame never queued has no standing and its line is left out.
            if (!m_outbox->standings(frames, settings.noradId, settings.servers, found)) {
                emit m_owner->problem(m_outbox->error());
            } else {
                for (qsizetype i = 0; i < found.size(); ++i) {
                    if (found[i])
                        standings.insert(lines[i], *found[i]);
                }
            }
        }
        // Emitted even when the outbox is not open or the lookup failed, then empty, so every
        // lookUpLines call gets an answer.
        emit m_owner->linesLookedUp(standings);
    }

private:
    // The owner's signals are emitted from this thread: they reach the window queued.
    // Counts that could not be read are not shown: the problem says why.
    void emitCounts(const OutboxCounts &counts)
    {
        if (counts.waiting < 0)
            emit m_owner->problem(m_outbox->error());
        else
            emit m_owner->countsChanged(counts);
    }

    ShareThread *m_owner;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<ShareSender> m_sender; // goes before the outbox it uses
};

ShareThread::ShareThread(const QString &outboxPath, QObject *parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new Worker(this))
{
    qRegisterMetaType<OutboxCounts>();
    qRegisterMetaType<LineStandings>();
    m_worker->moveToThread(m_thread);
    // The worker is deleted on its own thread as that ends, so the outbox's connection is closed
    // where it was opened.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // Queued like every call below; calls to one receiver run in the order they were posted, so
    // open() comes before any queue() or lookup.
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, outboxPath] { worker->open(outboxPath); });
}

ShareThread::~ShareThread()
{
    m_thread->quit();
    m_thread->wait();
}

void ShareThread::queue(const QList<SharedFrame> &frames, const ShareSettings &settings)
{
    // frames and settings are captured by value, since the lambda runs later on the worker's
    // thread.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, frames, settings] { worker->queue(frames, settings); });
}

void ShareThread::setSending(bool sending)
{
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, sending] { worker->setSending(sending); });
}

void ShareThread::lookUpLines(const QString &text, const ReceptionClock &clock,
                              const ShareSettings &settings)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, text, clock, settings] {
        worker->lookUpLines(text, clock, settings);
    });
}
