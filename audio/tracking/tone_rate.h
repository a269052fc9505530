// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/tracking/tone_tracker.h"

#include <cstddef>
#include <functional>
#include <vector>

struct msresamp_rrrf_s;

// Brings audio of any sample rate to the tone tracker's rate (TONE_RATE). Audio already at
// that rate passes as it is.
class ToneRateResampler
{
public:
    explicit ToneRateResampler(double sampleRate);
    ~ToneRateResampler();
    ToneRateResampler(const ToneRateResampler &) = delete;
    ToneRateResampler &operator=(const ToneRateResampler &) = delete;

    // Calls onSamples with the samples at TONE_RATE, a block at a time.
    void push(const float *samples, size_t count,
              const std::function<void(const float *, size_t)> &onSamples);
    // How far the filter delays the audio, in seconds: times measured on the output are this
    // much late.
    double delayS() const { return m_delayS; }

private:
    msresamp_rrrf_s *m_resampler = nullptr; // none at the tracker's rate
    double m_delayS = 0;
    std::vector<float> m_resampled;
};
