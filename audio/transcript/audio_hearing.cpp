// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/transcript/audio_hearing.h"

#include "audio/reading/band_hearing.h"

#include <vector>

// Each lambda holds its own copies of onLine and start, so the hearing can go on using them after
// this function returns.
std::unique_ptr<BandHearing> transcriptHearing(double sampleRate, const QDateTime &start,
                                               std::function<void(const TranscriptLine &)> onLine)
{
    return std::make_unique<BandHearing>(
        sampleRate,
        [onLine, start](const HeardLine &heard) {
            for (const TranscriptLine &line : transcriptLines(heard, start))
                onLine(line);
        },
        [onLine, start](const HeardFrame &frame) { onLine(frameLine(frame, start)); });
}

bool hearAudio(SoundInput &input, const QDateTime &start, const TranscriptHandler &onLine)
{
    bool stopped = false;
    const std::unique_ptr<BandHearing> hearing =
        transcriptHearing(input.sampleRate(), start, [&](const TranscriptLine &line) {
            // Once the handler returns false, stopped stays true: later lines from the same push
            // are dropped, and no further read is made.
            if (!stopped && !onLine(line))
                stopped = true;
        });
    // Some 85 ms at 48 kHz: a stream's samples are heard as they come.
    std::vector<float> samples(4096);
    qint64 got;
    while (!stopped && (got = input.read(samples.data(), qint64(samples.size()))) > 0)
        hearing->push(samples.data(), size_t(got));
    // Skipped after a stop, so no held-back lines reach a handler that has already refused.
    if (!stopped)
        hearing->finish();
    // got holds the last read's result: 0 at the input's end, negative when it failed. A stop
    // counts as success whatever that read gave.
    return got >= 0 || stopped;
}
