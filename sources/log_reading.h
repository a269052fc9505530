// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// A log's text read off the interface thread: moved to a thread of its own, it reads the
// log when that thread starts (readLogText) and hands the text back by a queued signal.
class LogReading : public QObject
{
    Q_OBJECT

public:
    // Setting *cancelled, from any thread, stops the reading at its next piece, and it
    // tells nothing more.
    using Cancellation = std::shared_ptr<std::atomic<bool>>;

    LogReading(const QString &path, Cancellation cancelled);

    void read();

signals:
    // Now and then: how far the reading got, in bytes of the file's size.
    void progress(qint64 bytesRead, qint64 size);
    // The log's text, and whether it is plainly binary (looksPlainlyBinary), so no log.
    void finished(const QString &text, bool plainlyBinary);
    void failed(const QString &reason);

private:
    QString m_path;
    Cancellation m_cancelled;
};
