// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/cw_decoder.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace {

// Stop-band attenuation of the resampler: what lies above the tracker's band is kept 60 dB
// down, well under any noise.
constexpr float RESAMPLER_ATTENUATION_DB = 60;

} // namespace

struct CwDecoder::Resampler
{
    msresamp_rrrf resampler = nullptr;
    // Samples the filter delays, in seconds: the times of the levels are moved back by it.
    double delayS = 0;
};

CwDecoder::CwDecoder(double sampleRate, MorseKeying::LineHandler onLine)
    : m_resampler(std::make_unique<Resampler>()),
      m_keying(ToneTracker::HOP_S,
               [this, onLine = std::move(onLine)](const HeardLine &line) {
                   HeardLine moved = line;
                   // Times count from the middle of the first window, less the filter delay.
                   const double offset =
                       ToneTracker::WINDOW / 2.0 / ToneTracker::TONE_RATE - m_resampler->delayS;
                   for (HeardCharacter &c : moved.characters)
                       c.timeS = std::max(0.0, c.timeS + offset);
                   onLine(moved);
               }),
      m_tracker([this](float level, float) { m_keying.push(level); })
{
    if (std::abs(sampleRate - ToneTracker::TONE_RATE) > 0.5) {
        const float rate = float(ToneTracker::TONE_RATE / sampleRate);
        m_resampler->resampler = msresamp_rrrf_create(rate, RESAMPLER_ATTENUATION_DB);
        m_resampler->delayS =
            double(msresamp_rrrf_get_delay(m_resampler->resampler)) / ToneTracker::TONE_RATE;
    }
}

CwDecoder::~CwDecoder()
{
    if (m_resampler->resampler)
        msresamp_rrrf_destroy(m_resampler->resampler);
}

void CwDecoder::push(const float *samples, size_t count)
{
    msresamp_rrrf resampler = m_resampler->resampler;
    if (!resampler) {
        m_tracker.push(samples, count);
        return;
    }
    constexpr size_t BLOCK = 8192;
    for (size_t at = 0; at < count; at += BLOCK) {
        const unsigned n = unsigned(std::min(BLOCK, count - at));
        m_resampled.resize(msresamp_rrrf_get_num_output(resampler, n) + 8);
        unsigned produced = 0;
        msresamp_rrrf_execute(resampler, const_cast<float *>(samples + at), n, m_resampled.data(),
                              &produced);
        m_tracker.push(m_resampled.data(), produced);
    }
}

void CwDecoder::finish()
{
    m_tracker.finish();
    m_keying.finish();
}
