// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tone_tracker.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

namespace {

constexpr double BIN_HZ = double(ToneTracker::TONE_RATE) / ToneTracker::WINDOW;
constexpr int FIRST_BIN = 7; // 218 Hz
constexpr int LAST_BIN = 96; // 3000 Hz
constexpr int BINS = LAST_BIN - FIRST_BIN + 1;
static_assert(BINS == ToneTracker::BAND_BINS && FIRST_BIN * BIN_HZ == ToneTracker::BAND_FIRST_HZ);
// What a step of one bin costs the path, against a bin's level summed over a step (about
// TRACK_STEP_HOPS in noise): the tone drifts smoothly, noise peaks jump about.
constexpr float MOVE_PENALTY = 3.0f;
// Noise floor: the median bin of a hop over ln 2 is its mean power, smoothed over some
// 100 ms so that it follows the receiver's gain.
constexpr float NOISE_SMOOTHING = 0.05f;
// A hinted tone is looked for this many bins either side of where it was last (some 125 Hz);
// the bins beyond stay this far behind the best. Where it was last moves with the best bin in
// reach only while that bin's level over a step (a hop's, on average) shows a tone: noise
// alone reaches it hardly ever, so that between the tone's elements and before it starts the
// search stays where the operator put it.
constexpr int HINT_REACH = 4;
constexpr float HINT_OUTSIDE = 1e6f;
constexpr float HINT_TONE_LEVEL = 3;

} // namespace

struct ToneTracker::State
{
    float *in = nullptr;
    fftwf_complex *out = nullptr;
    fftwf_plan plan = nullptr;
    std::vector<float> window;
    std::vector<float> samples; // not yet consumed by a hop, from samplesBegin on
    size_t samplesBegin = 0;
    float noise = 0;
    std::vector<float> power = std::vector<float>(BINS);
    std::vector<float> scratch = std::vector<float>(BINS);

    std::deque<std::vector<float>> rows; // each hop's bins over the noise, not yet handed on
    int hopsInStep = 0;
    std::vector<float> stepSum = std::vector<float>(BINS, 0.0f);
    std::vector<float> score = std::vector<float>(BINS, 0.0f);
    std::vector<float> nextScore = std::vector<float>(BINS, 0.0f);
    // Each step's move into each bin (-1, 0 or +1), for the last TRACK_LAG_STEPS + 1 steps.
    std::vector<std::vector<std::int8_t>> moves;
    long steps = 0;
    long emittedSteps = 0;
    int lastBin = BINS / 2;
    int hintBin = -1; // the middle of the bins the search keeps to, or -1 for the whole band
};

ToneTracker::ToneTracker(LevelHandler onLevel)
    : m_state(std::make_unique<State>()), m_onLevel(std::move(onLevel))
{
    State &s = *m_state;
    s.in = fftwf_alloc_real(WINDOW);
    s.out = fftwf_alloc_complex(WINDOW / 2 + 1);
    s.plan = fftwf_plan_dft_r2c_1d(WINDOW, s.in, s.out, FFTW_ESTIMATE);
    s.window.resize(WINDOW);
    for (int i = 0; i < WINDOW; ++i)
        s.window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / WINDOW));
    s.moves.assign(TRACK_LAG_STEPS + 1, std::vector<std::int8_t>(BINS, 0));
}

ToneTracker::~ToneTracker()
{
    fftwf_destroy_plan(m_state->plan);
    fftwf_free(m_state->in);
    fftwf_free(m_state->out);
}

void ToneTracker::push(const float *samples, size_t count)
{
    State &s = *m_state;
    s.samples.insert(s.samples.end(), samples, samples + count);
    while (s.samples.size() - s.samplesBegin >= size_t(WINDOW)) {
        hop();
        s.samplesBegin += HOP;
    }
    if (s.samplesBegin > 1 << 16) {
        s.samples.erase(s.samples.begin(), s.samples.begin() + long(s.samplesBegin));
        s.samplesBegin = 0;
    }
}

void ToneTracker::hop()
{
    State &s = *m_state;
    const float *from = s.samples.data() + s.samplesBegin;
    for (int i = 0; i < WINDOW; ++i)
        s.in[i] = from[i] * s.window[size_t(i)];
    fftwf_execute(s.plan);
    for (int k = 0; k < BINS; ++k) {
        const fftwf_complex &c = s.out[FIRST_BIN + k];
        s.power[size_t(k)] = c[0] * c[0] + c[1] * c[1];
    }
    s.scratch = s.power;
    std::nth_element(s.scratch.begin(), s.scratch.begin() + BINS / 2, s.scratch.end());
    const float floor = std::max(s.scratch[BINS / 2] / float(M_LN2), 1e-20f);
    s.noise = s.noise == 0 ? floor : s.noise + NOISE_SMOOTHING * (floor - s.noise);

    std::vector<float> row(BINS);
    for (int k = 0; k < BINS; ++k) {
        row[size_t(k)] = s.power[size_t(k)] / s.noise;
        s.stepSum[size_t(k)] += row[size_t(k)];
    }
    if (m_onSpectrum)
        m_onSpectrum(row.data(), BINS);
    s.rows.push_back(std::move(row));
    if (++s.hopsInStep == TRACK_STEP_HOPS)
        trackStep();
}

void ToneTracker::trackStep()
{
    State &s = *m_state;
    std::vector<std::int8_t> &moves = s.moves[size_t(s.steps % (TRACK_LAG_STEPS + 1))];
    float best = -1e30f;
    for (int k = 0; k < BINS; ++k) {
        float from = s.score[size_t(k)];
        std::int8_t move = 0;
        if (k > 0 && s.score[size_t(k - 1)] - MOVE_PENALTY > from) {
            from = s.score[size_t(k - 1)] - MOVE_PENALTY;
            move = -1;
        }
        if (k + 1 < BINS && s.score[size_t(k + 1)] - MOVE_PENALTY > from) {
            from = s.score[size_t(k + 1)] - MOVE_PENALTY;
            move = 1;
        }
        s.nextScore[size_t(k)] = from + s.stepSum[size_t(k)];
        moves[size_t(k)] = move;
        best = std::max(best, s.nextScore[size_t(k)]);
    }
    if (s.hintBin >= 0)
        best = keepNearHint();
    for (int k = 0; k < BINS; ++k)
        s.score[size_t(k)] = s.nextScore[size_t(k)] - best; // kept near 0
    std::fill(s.stepSum.begin(), s.stepSum.end(), 0.0f);
    s.hopsInStep = 0;
    ++s.steps;

    if (s.steps > TRACK_LAG_STEPS) {
        // The path into the best bin now, followed back to the step it settles.
        int bin = int(std::max_element(s.score.begin(), s.score.end()) - s.score.begin());
        for (long step = s.steps - 1; step > s.emittedSteps; --step)
            bin += s.moves[size_t(step % (TRACK_LAG_STEPS + 1))][size_t(bin)];
        emitStep(bin);
    }
}

float ToneTracker::keepNearHint()
{
    // The bins out of reach fall far behind, so that no path comes from them; the reach then
    // follows the tone as it drifts.
    State &s = *m_state;
    const int from = std::max(0, s.hintBin - HINT_REACH);
    const int to = std::min(BINS - 1, s.hintBin + HINT_REACH);
    const auto begin = s.nextScore.begin();
    const int bestBin = int(std::max_element(begin + from, begin + to + 1) - begin);
    const float best = s.nextScore[size_t(bestBin)];
    for (int k = 0; k < BINS; ++k) {
        if (k < from || k > to)
            s.nextScore[size_t(k)] = best - HINT_OUTSIDE;
    }
    if (s.stepSum[size_t(bestBin)] >= HINT_TONE_LEVEL * float(s.hopsInStep))
        s.hintBin = bestBin;
    return best;
}

void ToneTracker::setSpectrumHandler(SpectrumHandler onSpectrum)
{
    m_onSpectrum = std::move(onSpectrum);
}

void ToneTracker::hintTone(float frequencyHz)
{
    m_state->hintBin =
        std::isfinite(frequencyHz)
            ? std::clamp(int(std::lround(frequencyHz / BIN_HZ)) - FIRST_BIN, 0, BINS - 1)
            : -1;
}

void ToneTracker::emitStep(int bin)
{
    State &s = *m_state;
    for (int i = 0; i < TRACK_STEP_HOPS && !s.rows.empty(); ++i) {
        const std::vector<float> &row = s.rows.front();
        const float side = std::max(bin > 0 ? row[size_t(bin - 1)] : 0.0f,
                                    bin + 1 < BINS ? row[size_t(bin + 1)] : 0.0f);
        m_onLevel(row[size_t(bin)] + side, float((FIRST_BIN + bin) * BIN_HZ));
        s.rows.pop_front();
    }
    s.lastBin = bin;
    ++s.emittedSteps;
}

void ToneTracker::finish()
{
    State &s = *m_state;
    if (s.hopsInStep > 0)
        trackStep(); // a last, partial step
    // The steps still unsettled: the path back from the best bin at the end.
    const long undecided = s.steps - s.emittedSteps;
    std::vector<int> bins(size_t(std::max(0L, undecided)));
    int bin = int(std::max_element(s.score.begin(), s.score.end()) - s.score.begin());
    for (long i = undecided - 1; i >= 0; --i) {
        bins[size_t(i)] = bin;
        bin += s.moves[size_t((s.emittedSteps + i) % (TRACK_LAG_STEPS + 1))][size_t(bin)];
    }
    for (int b : bins)
        emitStep(b);
}
