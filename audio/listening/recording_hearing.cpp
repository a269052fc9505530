// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/listening/recording_hearing.h"

#include "audio/input/start_time.h"
#include "audio/transcript/audio_hearing.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The recording's samples as they are read: counted for the progress, and cut off once the
// hearing is cancelled.
class WatchedInput : public SoundInput
{
public:
    using Progress = std::function<void(qint64 samplesRead)>;

    // Forwards reads to input and counts the samples. It holds input and cancelled by reference,
    // so both must outlive it.
    WatchedInput(SoundInput &input, const std::atomic<bool> &cancelled, qint64 step,
                 Progress progress)
        : m_input(input), m_cancelled(cancelled), m_step(step), m_progress(std::move(progress))
    {
    }

    double sampleRate() const override { return m_input.sampleRate(); }
    double lengthS() const override { return m_input.lengthS(); }
    qint64 read(float *out, qint64 count) override
    {
        // Cancellation is checked before each read. It fails the read like a read error, so the
        // hearing stops at its next piece of samples.
        if (m_cancelled) {
            m_error = QStringLiteral("cancelled");
            return -1;
        }
        const qint64 got = m_input.read(out, count);
        if (got < 0) {
            m_error = m_input.error();
            return got;
        }
        m_read += got;
        // Progress is told once at least m_step samples have been read since the last report. With
        // a step of 32768 and reads of 4096, it is told at 32768, then 65536, and so on.
        if (m_read >= m_told + m_step) {
            m_told = m_read;
            m_progress(m_read);
        }
        return got;
    }

private:
    SoundInput &m_input;
    const std::atomic<bool> &m_cancelled;
    qint64 m_step;
    Progress m_progress;
    qint64 m_read = 0;
    qint64 m_told = 0;
};

// Progress is told some hundreds of times over a recording, and at least every few seconds
// of audio, without flooding the window's event queue.
constexpr qint64 PROGRESS_TIMES = 500;
// This is the floor on the step. One hour at 8000 Hz is 28,800,000 samples, which gives a step of
// 57,600. A 60 s recording gives 960, which is raised to 32768, about 4 s of audio.
constexpr qint64 MIN_PROGRESS_STEP = 1 << 15;

} // namespace

RecordingHearing::RecordingHearing(const QString &path, Cancellation cancelled)
    : m_path(path), m_cancelled(std::move(cancelled))
{
}

void RecordingHearing::hear()
{
    QString error;
    const std::unique_ptr<SoundInput> input = openSoundFile(m_path, 0, &error);
    // This check comes before failed is emitted, so a hearing cancelled while opening tells
    // nothing.
    if (*m_cancelled)
        return;
    if (!input) {
        emit failed(error);
        return;
    }
    const RecordingStart start = recordingStart(QDateTime(), m_path, input->lengthS());
    // The length is in samples, rounded: 60.5 s at 8000 Hz is 484000.
    const qint64 length = std::llround(input->lengthS() * input->sampleRate());
    WatchedInput watched(*input, *m_cancelled, std::max(length / PROGRESS_TIMES, MIN_PROGRESS_STEP),
                         [this, length](qint64 samplesRead) {
                             // The count is clamped so progress never passes length, even when
                             // more samples are read than the length promised.
                             emit progress(std::min(samplesRead, length), length);
                         });
    QString text;
    const bool heard = hearAudio(watched, start.time, [&text](const TranscriptLine &line) {
        text += QString::fromStdString(line.written()) + QLatin1Char('\n');
        return true;
    });
    // Checked again, so a cancel during the hearing emits neither finished nor failed.
    if (*m_cancelled)
        return;
    if (!heard) {
        // The reason is the one the wrapper kept: "cancelled" or the input's own error.
        emit failed(watched.error());
        return;
    }
    QString described = start.describe();
    if (!input->notice().isEmpty())
        described += QStringLiteral("; ") + input->notice();
    // guessedStart is set only when the start came from the modification time; otherwise it is an
    // invalid QDateTime.
    emit finished(text, described,
                  start.source == RecordingStart::Source::ModificationTime ? start.time
                                                                           : QDateTime());
}
