// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QThread>

// Runs a worker's long task in a thread of its own, so that the window stays usable: the
// worker is moved there, and it and the thread are deleted once the task ends. The worker
// tells its results by signals, which reach the window's objects queued. The thread is
// owner's child: owner's destructor must call waitForBackground, after telling its
// workers to stop.
template <typename Worker>
QThread *runInBackground(QObject *owner, Worker *worker, void (Worker::*task)())
{
    auto *thread = new QThread(owner);
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, [worker, task, thread] {
        (worker->*task)();
        thread->quit();
    });
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

// Waits for the tasks that runInBackground started for owner to end.
inline void waitForBackground(QObject *owner)
{
    for (QThread *thread : owner->findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        thread->wait();
}
