// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioDevice>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class CaptureWorker;
class ReceiverMonitor;
class QThread;

// Listens to a sound input: its samples are taken on a worker thread, which decodes them
// (LiveHearing) and records them when asked, so that the thread that owns this object only
// receives the lines heard, each opening with its UTC reception time, and the level.
class SoundCapture : public QObject
{
    Q_OBJECT

public:
    explicit SoundCapture(QObject *parent = nullptr);
    ~SoundCapture() override;

    // Starts listening to device, recording into recordingFolder unless it is empty. What
    // goes wrong is told by failed().
    void start(const QAudioDevice &device, const QString &recordingFolder);
    // Ends the listening: the lines still held back by the hearing come first, then stopped().
    void stop();
    bool isListening() const { return m_thread != nullptr; }
    // What is heard, for a waterfall: it watches each listening's hearing.
    ReceiverMonitor *monitor() const { return m_monitor; }

signals:
    // The first samples came: the listening's start, and the recording's file if there is one.
    void started(const QDateTime &startUtc, const QString &recordingPath);
    void linesHeard(const QStringList &lines);
    // The highest absolute sample (full scale 1) over the last tenth of a second or so.
    void levelMeasured(float peak);
    // The listening ended on its own: the input could not be opened or went away.
    void failed(const QString &reason);
    // The recording could not be made or written; the listening goes on without it.
    void recordingFailed(const QString &reason);
    void stopped();

private:
    void end();

    ReceiverMonitor *m_monitor;
    QThread *m_thread = nullptr;
    CaptureWorker *m_worker = nullptr;
};
