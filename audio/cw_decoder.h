// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/beacon_listener.h"
#include "audio/morse_keying.h"
#include "audio/tone_tracker.h"

#include <memory>
#include <utility>
#include <vector>

// Hears CW in audio of any sample rate: the audio is brought to the tone tracker's rate,
// the tone found and followed, its level turned into the key's ups and downs and those into
// lines of characters, each handed on as its pause ends it (or at finish()). Beside them
// the beacon listener hears beacon lines by what they can be; the text lines are held back
// until it has had its say, and what it heard as a frame is taken out of them.
class CwDecoder
{
public:
    CwDecoder(double sampleRate, MorseKeying::LineHandler onLine,
              BeaconListener::FrameHandler onFrame);
    ~CwDecoder();
    CwDecoder(const CwDecoder &) = delete;
    CwDecoder &operator=(const CwDecoder &) = delete;

    void push(const float *samples, size_t count);
    void finish();

private:
    void heardLine(HeardLine line);
    void heardFrame(HeardFrame frame);
    void flush(double openSinceS, double settledS);
    void handOnFrame(const HeardFrame &frame);
    void release(double settledS);
    void handOn(const HeardLine &line);
    double timeOffsetS() const;

    struct Resampler;
    std::unique_ptr<Resampler> m_resampler;
    MorseKeying::LineHandler m_onLine;
    BeaconListener::FrameHandler m_onFrame;
    MorseKeying m_keying;
    BeaconListener m_listener;
    std::vector<HeardLine> m_held;                    // text lines not yet handed on
    std::vector<HeardFrame> m_frames;                 // frames heard, not yet handed on
    std::vector<std::pair<double, double>> m_framesS; // the spans of frames heard, in order
    ToneTracker m_tracker;
    std::vector<float> m_resampled;
};
