// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tracking/tone_rate.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace {

// Stop-band attenuation: what lies above the tracker's band is kept 60 dB down, well under
// any noise.
constexpr float RESAMPLER_ATTENUATION_DB = 60;
// Audio within half a hertz of the tracker's rate is taken as it is, not resampled.
constexpr double SAME_RATE_HZ = 0.5;
// Audio is resampled a block at a time, into room for a few samples more than the
// resampler counts on.
constexpr size_t RESAMPLED_BLOCK = 8192;
constexpr unsigned RESAMPLED_SPARE = 8;

} // namespace

ToneRateResampler::ToneRateResampler(double sampleRate)
{
    if (std::abs(sampleRate - ToneTracker::TONE_RATE) <= SAME_RATE_HZ)
        return;
    const float rate = float(ToneTracker::TONE_RATE / sampleRate);
    m_resampler = msresamp_rrrf_create(rate, RESAMPLER_ATTENUATION_DB);
    m_delayS = double(msresamp_rrrf_get_delay(m_resampler)) / ToneTracker::TONE_RATE;
}

ToneRateResampler::~ToneRateResampler()
{
    if (m_resampler)
        msresamp_rrrf_destroy(m_resampler);
}

void ToneRateResampler::push(const float *samples, size_t count,
                             const std::function<void(const float *, size_t)> &onSamples)
{
    if (!m_resampler) {
        onSamples(samples, count);
        return;
    }
    msresamp_rrrf resampler = m_resampler;
    for (size_t at = 0; at < count; at += RESAMPLED_BLOCK) {
        const unsigned n = unsigned(std::min(RESAMPLED_BLOCK, count - at));
        m_resampled.resize(msresamp_rrrf_get_num_output(resampler, n) + RESAMPLED_SPARE);
        unsigned produced = 0;
        msresamp_rrrf_execute(resampler, const_cast<float *>(samples + at), n, m_resampled.data(),
                              &produced);
        onSamples(m_resampled.data(), produced);
    }
}
