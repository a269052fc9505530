// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/audio_decode.h"

#include "audio/cw_decoder.h"

#include <vector>

bool decodeAudio(SoundInput &input, const QDateTime &start, const TranscriptHandler &onLine)
{
    // Once the handler returns false, every later line from the decoder is dropped and reading
    // ends.
    bool stopped = false;
    CwDecoder decoder(
        input.sampleRate(),
        [&](const HeardLine &heard) {
            for (const TranscriptLine &line : transcriptLines(heard, start)) {
                if (!stopped && !onLine(line))
                    stopped = true;
            }
        },
        [&](const HeardFrame &frame) {
            if (!stopped && !onLine(frameLine(frame, start)))
                stopped = true;
        });
    // Some 85 ms at 48 kHz: a stream's samples are heard as they come.
    std::vector<float> samples(4096);
    qint64 got;
    while (!stopped && (got = input.read(samples.data(), qint64(samples.size()))) > 0)
        decoder.push(samples.data(), size_t(got));
    // The decoder hands on what it still holds only when the handler has not asked to stop.
    if (!stopped)
        decoder.finish();
    // The last read gave 0 at the input's end or a negative count on failure; a stop asked by the
    // handler counts as success.
    return got >= 0 || stopped;
}
