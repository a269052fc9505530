// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/outbox.h"
#include "sharing/reception_clock.h"
#include "sharing/share_form.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QThread;

// Where the frames of a text stand in the outbox, by the index of their line from 0; lines
// whose frame was never queued have none.
using LineStandings = QHash<qsizetype, FrameStanding>;

// The outbox and its sender on a thread of their own, for the window: SQLite's writes and
// the sender's reading of the outbox never hold up the window. Every call returns at once;
// what comes of it is told by the signals, on the caller's thread.
class ShareThread : public QObject
{
    Q_OBJECT

public:
    // Opens the outbox at path on the thread.
    explicit ShareThread(const QString &outboxPath, QObject *parent = nullptr);
    // Waits for the thread to end; what waits stays in the outbox for the next run.
    ~ShareThread() override;

    // Queues the frames for the settings' servers, in one transaction.
    void queue(const QList<SharedFrame> &frames, const ShareSettings &settings);
    // Whether what waits is sent: while sharing is on.
    void setSending(bool sending);
    // Looks up where the frames of text stand for the settings' NORAD ID and servers, each
    // with the time the clock gives it, doubtful frames as if ticked; linesLookedUp tells.
    void lookUpLines(const QString &text, const ReceptionClock &clock,
                     const ShareSettings &settings);

signals:
    void countsChanged(const OutboxCounts &counts);
    // How many of the frames queued were new (those already there are left as they were).
    void queued(qint64 added);
    void linesLookedUp(const LineStandings &standings);
    // What went wrong, for the status line: a server's problem or the outbox's.
    void problem(const QString &text);

private:
    class Worker;
    QThread *m_thread;
    Worker *m_worker; // lives on m_thread, deleted there as it ends
};
