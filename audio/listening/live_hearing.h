// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/transcript/beacon_transcript.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class BandHearing;
class FlacRecording;
class ReceiverMonitor;

// The listening pipeline, fed samples as a sound card delivers them: the beacon heard in them
// as transcript lines timed from the listening's start in UTC, the peak level for a meter,
// and, when asked, the audio kept in a FLAC recording. The sound card's capture feeds it on
// its worker thread, and the benchmarks feed it an hour at a time.
class LiveHearing
{
public:
    using LineHandler = std::function<void(const TranscriptLine &line)>;

    LiveHearing(double sampleRate, const QDateTime &startUtc, LineHandler onLine);
    ~LiveHearing();
    LiveHearing(const LiveHearing &) = delete;
    LiveHearing &operator=(const LiveHearing &) = delete;

    // Records from now on into a file named by the start time in folder; false, with *error
    // telling why, when the file cannot be made. Listening goes on either way.
    bool recordTo(const QString &folder, QString *error);
    QString recordingPath() const;
    // Why the recording stopped short (a failed write), empty while it is fine. The lines
    // heard go on coming.
    QString recordingError() const { return m_recordingError; }

    // Lets monitor show what the hearing hears (see ReceiverMonitor): before the first push.
    void watch(ReceiverMonitor &monitor);

    // Mono samples, full scale 1.
    void push(const float *samples, size_t count);
    // The lines still held back are handed on, and the recording is completed.
    void finish();

    // The highest absolute sample since the last call, for a level meter.
    float takePeak();
    double sampleRate() const { return m_sampleRate; }
    QDateTime startUtc() const { return m_startUtc; }
    double heardS() const { return double(m_samples) / m_sampleRate; }

private:
    double m_sampleRate;
    QDateTime m_startUtc;
    std::unique_ptr<BandHearing> m_hearing;
    std::unique_ptr<FlacRecording> m_recording;
    QString m_recordingError;
    qint64 m_samples = 0;
    float m_peak = 0;
    bool m_finished = false;
};
