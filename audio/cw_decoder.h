// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/morse_keying.h"
#include "audio/tone_tracker.h"

#include <memory>

// Hears CW in audio of any sample rate: the audio is brought to the tone tracker's rate,
// the tone found and followed, its level turned into the key's ups and downs and those into
// lines of characters, each handed on as its pause ends it (or at finish()).
class CwDecoder
{
public:
    CwDecoder(double sampleRate, MorseKeying::LineHandler onLine);
    ~CwDecoder();
    CwDecoder(const CwDecoder &) = delete;
    CwDecoder &operator=(const CwDecoder &) = delete;

    void push(const float *samples, size_t count);
    void finish();

private:
    struct Resampler;
    std::unique_ptr<Resampler> m_resampler;
    MorseKeying m_keying;
    ToneTracker m_tracker;
    std::vector<float> m_resampled;
};
