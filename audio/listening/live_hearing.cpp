// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/listening/live_hearing.h"

#include "audio/listening/flac_recording.h"
#include "audio/listening/receiver_monitor.h"
#include "audio/reading/band_hearing.h"
#include "audio/transcript/audio_hearing.h"

#include <algorithm>
#include <cmath>

LiveHearing::LiveHearing(double sampleRate, const QDateTime &startUtc, LineHandler onLine)
    : m_sampleRate(sampleRate), m_startUtc(startUtc.toUTC())
{
    m_hearing = transcriptHearing(sampleRate, m_startUtc, std::move(onLine));
}

void LiveHearing::watch(ReceiverMonitor &monitor)
{
    monitor.watch(*m_hearing);
}

LiveHearing::~LiveHearing() = default;

bool LiveHearing::recordTo(const QString &folder, QString *error)
{
    // The rate is rounded to a whole number for the file, so 44100.4 Hz is written as 44100.
    // Calling this again replaces any earlier recording, and clearing the error lets the new file
    // be written to.
    m_recording = FlacRecording::create(folder, m_startUtc, int(std::lround(m_sampleRate)), error);
    m_recordingError.clear();
    return m_recording != nullptr;
}

QString LiveHearing::recordingPath() const
{
    return m_recording ? m_recording->path() : QString();
}

void LiveHearing::push(const float *samples, size_t count)
{
    if (m_finished)
        return;
    // The peak builds up across pushes until takePeak() resets it.
    float peak = m_peak;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    m_peak = peak;
    m_samples += qint64(count);
    // Once a write has failed, the error is non-empty, so no further writes are tried. The hearing
    // is still fed either way.
    if (m_recording && m_recordingError.isEmpty() && !m_recording->write(samples, qint64(count)))
        m_recordingError = m_recording->error();
    m_hearing->push(samples, count);
}

void LiveHearing::finish()
{
    // A second finish() does nothing, and push() ignores samples after finish().
    if (m_finished)
        return;
    m_finished = true;
    m_hearing->finish();
    // An error from an earlier write is kept over the close error, so the first failure is the one
    // reported.
    if (m_recording && !m_recording->close() && m_recordingError.isEmpty())
        m_recordingError = m_recording->error();
}

float LiveHearing::takePeak()
{
    const float peak = m_peak;
    m_peak = 0;
    return peak;
}
