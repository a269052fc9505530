// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tracking/tone_tracker.h"

#include "audio/tracking/hann_window.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <mutex>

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
// The tone's level is handed on over the floor smoothed over some half a second instead. Where
// the receiver's filter is narrower than the band, the median bin lies outside it, in what a
// lossy codec left there, and that floor jumps by orders of magnitude from hop to hop, with
// the keying: over the faster floor a keyed tone's levels are as ragged as its noise.
constexpr float LEVEL_NOISE_SMOOTHING = 0.01f;
// The noise about a hop is the median of the hops' own floors this many hops either side (some
// 0.2 s in all): longer than a static crash, shorter than the AGC's recovery from one.
constexpr int NOISE_AROUND_HOPS = 20;
// A hinted tone is looked for some bins either side of where it was last (HINT_REACH_BINS,
// some 125 Hz, unless told otherwise); the bins beyond stay this far behind the best. Where it was
// last moves with the best bin in reach only while that bin's level over a step (a hop's, on
// average) shows a tone: noise alone reaches it hardly ever, so that between the tone's elements
// and before it starts the search stays where the operator put it.
constexpr float HINT_OUTSIDE = 1e6f;
constexpr float HINT_TONE_LEVEL = 3;
// The tone's frequency at a step is the straight line that best fits the path over this
// many steps either side (some half a second): the path wavers by a bin where the tone is
// weak, while the tone itself drifts smoothly.
constexpr int SMOOTHING_STEPS = 10;
// A step's weight in that fit: its hops' levels in the path's bin beyond this share of the
// noise each (the path rides on the highest noise where there is no tone).
constexpr double FIT_NOISE_SHARE = 1.5;
// Steps this far off the first line fitted are left out of the second.
constexpr double OUTLIER_BINS = 1.0;

// A step of the path, for the line fitted through the tone's frequency.
struct FitPoint
{
    double x; // steps from the one handed on
    double y; // bin
    double weight;
};

// The weighted least-squares line through the points: its value at x = 0, and its slope. A
// single step, or several at one x, gives a level line; no weight at all, none.
bool fitLine(const std::vector<FitPoint> &points, double &at0, double &slope)
{
    double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const FitPoint &p : points) {
        n += p.weight;
        sumX += p.weight * p.x;
        sumY += p.weight * p.y;
        sumXX += p.weight * p.x * p.x;
        sumXY += p.weight * p.x * p.y;
    }
    if (!(n > 0))
        return false;
    const double spread = n * sumXX - sumX * sumX;
    slope = spread > 1e-9 * n * n ? (n * sumXY - sumX * sumY) / spread : 0;
    at0 = (sumY - slope * sumX) / n;
    return true;
}

// FFTW's planner keeps tables of its own: only one thread at a time may make or destroy a
// plan, while any may run one. Hearings start and end on several threads at once.
std::mutex &planning()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

struct ToneTracker::State
{
    float *in = nullptr;
    fftwf_complex *out = nullptr;
    fftwf_plan plan = nullptr;
    std::vector<float> window;
    std::vector<float> samples; // from the oldest hop still held on; samples[0] is sample erased
    size_t samplesBegin = 0;    // the next hop's first sample
    long erased = 0;
    float noise = 0;
    std::deque<float> noises; // each held row's noise
    float levelNoise = 0;
    std::deque<float> levelNoises; // each held row's noise for the tone's level
    // Each hop's own floor: the last NOISE_AROUND_HOPS handed on (pastFloors of them), then
    // each held row's.
    std::deque<float> floors;
    int pastFloors = 0;
    std::vector<float> around;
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
    long emittedHops = 0;
    int lastBin = BINS / 2;
    int hintBin = -1; // the middle of the bins the search keeps to, or -1 for the whole band
    int hintReach = ToneTracker::HINT_REACH_BINS;
    int hintStep = ToneTracker::HINT_REACH_BINS;    // the most it moves in a step
    std::deque<std::pair<double, double>> pastBins; // the last steps' tone (bins), and weights
    double mixerPhase = 0;                          // the baseband oscillator's phase, in turns
};

ToneTracker::ToneTracker(LevelHandler onLevel) : ToneTracker(std::move(onLevel), {}) {}

ToneTracker::ToneTracker(LevelHandler onLevel, ToneLevelHandler onToneLevel)
    : m_state(std::make_unique<State>()), m_onLevel(std::move(onLevel)),
      m_onToneLevel(std::move(onToneLevel))
{
    State &s = *m_state;
    s.in = fftwf_alloc_real(WINDOW);
    s.out = fftwf_alloc_complex(WINDOW / 2 + 1);
    {
        const std::lock_guard<std::mutex> lock(planning());
        s.plan = fftwf_plan_dft_r2c_1d(WINDOW, s.in, s.out, FFTW_ESTIMATE);
    }
    s.window = hannWindow(WINDOW);
    s.moves.assign(TRACK_LAG_STEPS + 1, std::vector<std::int8_t>(BINS, 0));
}

ToneTracker::~ToneTracker()
{
    {
        const std::lock_guard<std::mutex> lock(planning());
        fftwf_destroy_plan(m_state->plan);
    }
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
    // Samples are kept from the first hop not yet handed on: its tone level is measured
    // once the path through it has settled.
    const long keep = std::min(long(s.samplesBegin), s.emittedHops * HOP - s.erased);
    if (keep > 1 << 16) {
        s.samples.erase(s.samples.begin(), s.samples.begin() + keep);
        s.samplesBegin -= size_t(keep);
        s.erased += keep;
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
    s.levelNoise =
        s.levelNoise == 0 ? floor : s.levelNoise + LEVEL_NOISE_SMOOTHING * (floor - s.levelNoise);

    std::vector<float> row(BINS);
    for (int k = 0; k < BINS; ++k) {
        row[size_t(k)] = s.power[size_t(k)] / s.noise;
        s.stepSum[size_t(k)] += row[size_t(k)];
    }
    if (m_onSpectrum)
        m_onSpectrum(row.data(), BINS);
    s.rows.push_back(std::move(row));
    s.noises.push_back(s.noise);
    s.levelNoises.push_back(s.levelNoise);
    s.floors.push_back(floor);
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
        std::vector<int> ahead(size_t(s.steps - s.emittedSteps));
        ahead.back() = bin;
        for (long step = s.steps - 1; step > s.emittedSteps; --step) {
            bin += s.moves[size_t(step % (TRACK_LAG_STEPS + 1))][size_t(bin)];
            ahead[size_t(step - 1 - s.emittedSteps)] = bin;
        }
        emitStep(bin, ahead);
    }
}

float ToneTracker::keepNearHint()
{
    // The bins out of reach fall far behind, so that no path comes from them; the reach then
    // follows the tone as it drifts.
    State &s = *m_state;
    const int from = std::max(0, s.hintBin - s.hintReach);
    const int to = std::min(BINS - 1, s.hintBin + s.hintReach);
    const auto begin = s.nextScore.begin();
    const int bestBin = int(std::max_element(begin + from, begin + to + 1) - begin);
    const float best = s.nextScore[size_t(bestBin)];
    for (int k = 0; k < BINS; ++k) {
        if (k < from || k > to)
            s.nextScore[size_t(k)] = best - HINT_OUTSIDE;
    }
    // It moves towards a tone, never onto the skirt of one beside it: the bin it moves to
    // stands above its neighbours in the step's levels, those out of reach too.
    const int moveTo = std::clamp(bestBin, s.hintBin - s.hintStep, s.hintBin + s.hintStep);
    const float level = s.stepSum[size_t(moveTo)];
    const bool peak = (moveTo == 0 || level >= s.stepSum[size_t(moveTo - 1)]) &&
                      (moveTo + 1 == BINS || level >= s.stepSum[size_t(moveTo + 1)]);
    if (peak && level >= HINT_TONE_LEVEL * float(s.hopsInStep))
        s.hintBin = moveTo;
    return best;
}

void ToneTracker::setSpectrumHandler(SpectrumHandler onSpectrum)
{
    m_onSpectrum = std::move(onSpectrum);
}

void ToneTracker::hintTone(float frequencyHz, int reachBins, int stepBins)
{
    m_state->hintReach = reachBins;
    m_state->hintStep = stepBins;
    m_state->hintBin =
        std::isfinite(frequencyHz)
            ? std::clamp(int(std::lround(frequencyHz / BIN_HZ)) - FIRST_BIN, 0, BINS - 1)
            : -1;
}

void ToneTracker::emitStep(int bin, const std::vector<int> &ahead)
{
    State &s = *m_state;
    // The path's bins around this step, ahead[0] being its own, fitted with a line; each
    // step weighs by how far the tone stands above the noise in it, so that the path's
    // wandering through the pauses does not pull the line away from the tone beside them.
    // A bin's level summed over a step's hops.
    const auto stepSum = [&](size_t step, int at) {
        double sum = 0;
        for (size_t h = step * TRACK_STEP_HOPS;
             h < std::min(s.rows.size(), (step + 1) * TRACK_STEP_HOPS); ++h)
            sum += double(s.rows[h][size_t(at)]);
        return sum;
    };
    const auto strength = [&](size_t step, int at) {
        const double above = std::max(0.0, stepSum(step, at) - FIT_NOISE_SHARE * TRACK_STEP_HOPS);
        return above * above;
    };
    // Where between the bins the tone lies in a step: the peak of a parabola through the
    // logs of the bin's power and its neighbours'.
    const auto between = [&](size_t step, int at) {
        if (at <= 0 || at + 1 >= BINS)
            return 0.0;
        const double left = stepSum(step, at - 1), middle = stepSum(step, at),
                     right = stepSum(step, at + 1);
        if (!(left > 0 && right > 0 && middle >= left && middle >= right))
            return 0.0;
        const double a = std::log(left), b = std::log(middle), c = std::log(right);
        const double curve = a - 2 * b + c;
        return curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    };
    double fine = bin, slope = 0;
    const double own = strength(0, bin), ownBetween = between(0, bin);
    if (m_onToneLevel) {
        std::vector<FitPoint> points;
        for (size_t i = 0; i < s.pastBins.size(); ++i)
            points.push_back({double(i) - double(s.pastBins.size()), double(s.pastBins[i].first),
                              s.pastBins[i].second});
        for (size_t i = 0; i < ahead.size() && i <= size_t(SMOOTHING_STEPS); ++i)
            points.push_back({double(i), ahead[i] + (i == 0 ? ownBetween : between(i, ahead[i])),
                              i == 0 ? own : strength(i, ahead[i])});
        // Steps far off the line are noise the path jumped to: fitted again without them.
        double at0 = 0;
        if (fitLine(points, at0, slope)) {
            for (FitPoint &point : points) {
                if (std::abs(point.y - (at0 + slope * point.x)) > OUTLIER_BINS)
                    point.weight = 0;
            }
            fitLine(points, at0, slope);
            fine = std::clamp(at0, 0.0, double(BINS - 1));
        }
    }
    // The noise about the step's hops, taken about its middle: it moves slowly, and a median a
    // hop would cost as much as the rest of the hop.
    const float around = noiseAround();
    for (int i = 0; i < TRACK_STEP_HOPS && !s.rows.empty(); ++i) {
        const std::vector<float> &row = s.rows.front();
        // The hop's tone, between the bins, where the line through the path puts it.
        const double hopBin = fine + slope * (i - 0.5 * (TRACK_STEP_HOPS - 1)) / TRACK_STEP_HOPS;
        if (m_onToneLevel)
            m_onToneLevel(toneLevel(s.emittedHops, fine),
                          baseband(s.emittedHops, hopBin, slope / TRACK_STEP_HOPS, around));
        const float side = std::max(bin > 0 ? row[size_t(bin - 1)] : 0.0f,
                                    bin + 1 < BINS ? row[size_t(bin + 1)] : 0.0f);
        m_onLevel((row[size_t(bin)] + side) * s.noises.front() / s.levelNoises.front(),
                  float((FIRST_BIN + hopBin) * BIN_HZ));
        s.rows.pop_front();
        s.noises.pop_front();
        s.levelNoises.pop_front();
        if (++s.pastFloors > NOISE_AROUND_HOPS) {
            s.floors.pop_front();
            --s.pastFloors;
        }
        ++s.emittedHops;
    }
    s.lastBin = bin;
    s.pastBins.emplace_back(bin + ownBetween, own);
    if (s.pastBins.size() > size_t(SMOOTHING_STEPS))
        s.pastBins.pop_front();
    ++s.emittedSteps;
}

float ToneTracker::toneLevel(long hop, double bin) const
{
    // The windowed spectrum at one frequency, on the same scale as the bins.
    const State &s = *m_state;
    const float *from = s.samples.data() + (hop * HOP - s.erased);
    const double turn = 2 * M_PI * (FIRST_BIN + bin) / WINDOW;
    const std::complex<double> step = std::polar(1.0, -turn);
    std::complex<double> phasor = 1, sum = 0;
    for (int i = 0; i < WINDOW; ++i) {
        sum += double(from[i] * s.window[size_t(i)]) * phasor;
        phasor *= step;
    }
    return float(std::norm(sum) / s.noises.front());
}

float ToneTracker::noiseAround()
{
    State &s = *m_state;
    const long middle = s.pastFloors + TRACK_STEP_HOPS / 2;
    const auto from = s.floors.begin() + std::max(0L, middle - NOISE_AROUND_HOPS);
    const auto to =
        s.floors.begin() + std::min(long(s.floors.size()), middle + NOISE_AROUND_HOPS + 1);
    std::vector<float> &around = s.around;
    around.assign(from, to);
    const auto median = around.begin() + long(around.size() / 2);
    std::nth_element(around.begin(), median, around.end());
    return *median;
}

ToneTracker::HopBaseband ToneTracker::baseband(long hop, double bin, double slope, float around)
{
    // The hop's HOP samples around the middle of its window, mixed with an oscillator whose
    // frequency moves along the fitted line from sample to sample. A bin's noise is the
    // window's power gain times a sample's.
    State &s = *m_state;
    constexpr double HANN_POWER_GAIN = 3.0 * WINDOW / 8;
    const float *from = s.samples.data() + (hop * HOP - s.erased) + (WINDOW - HOP) / 2;
    const double perBin = 1.0 / WINDOW, perSample = slope / HOP / WINDOW;
    const double turn = (FIRST_BIN + bin) * perBin - HOP / 2 * perSample;
    std::complex<double> phasor = std::polar(1.0, -2 * M_PI * s.mixerPhase);
    std::complex<double> step = std::polar(1.0, -2 * M_PI * turn);
    const std::complex<double> chirp = std::polar(1.0, -2 * M_PI * perSample);
    std::complex<double> sum = 0;
    for (int i = 0; i < HOP; ++i) {
        sum += double(from[i]) * phasor;
        phasor *= step;
        step *= chirp;
    }
    s.mixerPhase += HOP * turn + HOP * (HOP - 1) / 2.0 * perSample;
    s.mixerPhase -= std::floor(s.mixerPhase);
    const double noise = double(s.noises.front()) / HANN_POWER_GAIN * HOP;
    HopBaseband out;
    out.value = std::complex<float>(sum / std::sqrt(std::max(noise, 1e-30)));
    out.ownNoise = s.floors[size_t(s.pastFloors)] / s.noises.front();
    out.noiseAround = around / s.noises.front();
    return out;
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
    for (size_t i = 0; i < bins.size(); ++i)
        emitStep(bins[i], std::vector<int>(bins.begin() + long(i), bins.end()));
}
