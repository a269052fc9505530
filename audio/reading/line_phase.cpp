// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/listener_steps.h"

#include "audio/tracking/hann_window.h"

#include <algorithm>
#include <cmath>

namespace {

// The line's baseband runs past the longest line that can follow the marker, with
// LINE_SPARE_DIGITS more of the longest digit, read up to LINE_SLOWDOWN slower than the
// marker (the readings measure the speed again), and LINE_TAIL_SAMPLES more.
constexpr int LINE_SPARE_DIGITS = 2;
constexpr double LINE_SLOWDOWN = 1.1;
constexpr long LINE_TAIL_SAMPLES = 64;
// The phase of the tone at a hop is that of the baseband this many units either side,
// summed at the oscillator's frequency or up to PHASE_OFFSETS steps of PHASE_OFFSET_HZ
// either side of it, where it stands out most.
constexpr double PHASE_REACH_UNITS = 3;
constexpr int PHASE_OFFSETS = 6;
constexpr double PHASE_OFFSET_HZ = 2;
// The noise's power in each of a hop's two parts, the baseband being scaled to a noise power
// of 1; the median of a square of such a normal part, as a share of its power; the fewest
// hops heard for the noise's power to be measured.
constexpr double NOISE_PART_POWER = 0.5;
constexpr double CHI_SQUARE_1_MEDIAN = 0.4549;
constexpr size_t MIN_NOISE_HOPS = 200;
constexpr double NOISE_EXCESS_TAKEN = 10;
// A hop's own noise is taken for a crash only beyond this share of the noise about it (a hop's
// floor, a median of some 90 bins, wavers by some 15% in noise alone), and the band's smoothed
// floor for one raised by a crash only beyond this share of that noise.
constexpr double CRASH_MARGIN = 1.5;
// Frequencies stepped through by adding a step are looked at up to the last one, though the
// sum of the steps may fall a rounding short of it.
constexpr double HZ_LOOP_SLACK = 1e-9;

// The tone's frequency as the tracker follows it is off by a few hertz here and there, enough
// to turn a sign's phase round: what is left is measured over blocks of BLOCK_HOPS hops, a
// block every BLOCK_STEP, as the frequency where the block's baseband sums up most, and taken
// out. A block where nothing stands out (a pause) takes its neighbours' measure.
constexpr long BLOCK_HOPS = 256;
constexpr long BLOCK_STEP = 32;
constexpr double RESIDUAL_REACH_HZ = 30;
constexpr double RESIDUAL_COARSE_HZ = 1;
constexpr double RESIDUAL_FINE_HZ = 0.1;
// A block's peak must stand this far above its mean power to measure the frequency.
constexpr double RESIDUAL_PEAK = 8;

// The frequencies of the coarse search, RESIDUAL_COARSE_HZ apart.
std::vector<double> coarseFrequencies()
{
    std::vector<double> frequencies;
    for (double hz = -RESIDUAL_REACH_HZ; hz <= RESIDUAL_REACH_HZ + HZ_LOOP_SLACK;
         hz += RESIDUAL_COARSE_HZ)
        frequencies.push_back(hz);
    return frequencies;
}

// The power of each block of BLOCK_HOPS hops, a block every BLOCK_STEP, Hann-windowed, at each
// of the frequencies: [frequency][block]. A Hann window is three plain sums, at the
// frequency and a bin either side, and a plain sum over any block is a difference of two
// running sums: each frequency costs three passes over the line, not one a block.
std::vector<std::vector<double>> blockPowers(const std::vector<std::complex<float>> &z,
                                             double hopsASecond,
                                             const std::vector<double> &frequencies)
{
    const long count = long(z.size());
    const double binHz = hopsASecond / BLOCK_HOPS;
    // The window's middle weighing (each hop at its middle) turns its two side sums by half
    // a bin's step.
    const std::complex<double> halfStep = std::polar(1.0, M_PI / BLOCK_HOPS);
    std::vector<std::vector<std::complex<double>>> running(
        3, std::vector<std::complex<double>>(size_t(count) + 1));
    std::vector<std::vector<double>> powers;
    for (const double hz : frequencies) {
        for (int side = 0; side < 3; ++side) {
            const double at = hz + (side - 1) * binHz;
            const std::complex<double> step = std::polar(1.0, -2 * M_PI * at / hopsASecond);
            std::complex<double> phasor = 1;
            std::vector<std::complex<double>> &sums = running[size_t(side)];
            for (long h = 0; h < count; ++h) {
                sums[size_t(h) + 1] = sums[size_t(h)] + std::complex<double>(z[size_t(h)]) * phasor;
                phasor *= step;
            }
        }
        std::vector<double> atHz;
        for (long c = 0; c < count + BLOCK_STEP; c += BLOCK_STEP) {
            const long from = c - BLOCK_HOPS / 2;
            const size_t a = size_t(std::clamp(from, 0L, count));
            const size_t b = size_t(std::clamp(from + BLOCK_HOPS, 0L, count));
            // Each side's sum from the block's start, against the middle one's.
            const std::complex<double> turn =
                std::polar(1.0, 2 * M_PI * binHz * double(from) / hopsASecond);
            const std::complex<double> sum =
                0.5 * (running[1][b] - running[1][a]) -
                0.25 * halfStep * std::conj(turn) * (running[0][b] - running[0][a]) -
                0.25 * std::conj(halfStep) * turn * (running[2][b] - running[2][a]);
            atHz.push_back(std::norm(sum));
        }
        powers.push_back(std::move(atHz));
    }
    return powers;
}

std::vector<std::complex<float>> steadied(const std::vector<std::complex<float>> &z,
                                          double hopsASecond)
{
    const long count = long(z.size());
    const std::vector<float> window = hannWindow(BLOCK_HOPS);
    const auto power = [&](long from, double hz) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / hopsASecond);
        std::complex<double> phasor = 1, sum = 0;
        for (long i = 0; i < BLOCK_HOPS; ++i) {
            const long h = from + i;
            if (h >= 0 && h < count)
                sum += std::complex<double>(z[size_t(h)]) * double(window[size_t(i)]) * phasor;
            phasor *= step;
        }
        return std::norm(sum);
    };
    const std::vector<double> frequencies = coarseFrequencies();
    const std::vector<std::vector<double>> coarsePowers = blockPowers(z, hopsASecond, frequencies);
    std::vector<double> residuals;
    std::vector<bool> measured;
    for (long c = 0, block = 0; c < count + BLOCK_STEP; c += BLOCK_STEP, ++block) {
        const long from = c - BLOCK_HOPS / 2;
        double best = -1, bestHz = 0, total = 0;
        for (size_t k = 0; k < frequencies.size(); ++k) {
            const double p = coarsePowers[k][size_t(block)];
            total += p;
            if (p > best) {
                best = p;
                bestHz = frequencies[k];
            }
        }
        const double coarse = bestHz;
        for (double hz = coarse - RESIDUAL_COARSE_HZ;
             hz <= coarse + RESIDUAL_COARSE_HZ + HZ_LOOP_SLACK; hz += RESIDUAL_FINE_HZ) {
            const double p = power(from, hz);
            if (p > best) {
                best = p;
                bestHz = hz;
            }
        }
        residuals.push_back(bestHz);
        measured.push_back(best > RESIDUAL_PEAK * total / double(frequencies.size()));
    }
    // Blocks without a measure take the nearest one's; with none at all, nothing is taken out.
    const size_t blocks = residuals.size();
    long last = -1;
    for (size_t k = 0; k < blocks; ++k) {
        if (measured[k]) {
            for (size_t j = size_t(last + 1); j < k; ++j)
                residuals[j] =
                    last >= 0 && k - j > j - size_t(last) ? residuals[size_t(last)] : residuals[k];
            last = long(k);
        }
    }
    for (size_t j = size_t(last + 1); j < blocks; ++j)
        residuals[j] = last >= 0 ? residuals[size_t(last)] : 0;
    std::vector<double> smooth = residuals;
    for (size_t k = 1; k + 1 < blocks; ++k) {
        double three[] = {residuals[k - 1], residuals[k], residuals[k + 1]};
        std::sort(three, three + 3);
        smooth[k] = three[1];
    }
    std::vector<std::complex<float>> out(static_cast<size_t>(count));
    double turns = 0;
    for (long h = 0; h < count; ++h) {
        const size_t k = size_t(h / BLOCK_STEP);
        const double share = double(h % BLOCK_STEP) / BLOCK_STEP;
        const double hz = smooth[k] + (k + 1 < blocks ? share * (smooth[k + 1] - smooth[k]) : 0.0);
        out[size_t(h)] = z[size_t(h)] * std::complex<float>(std::polar(1.0, -2 * M_PI * turns));
        turns += hz / hopsASecond;
        turns -= std::floor(turns);
    }
    return out;
}

// Each hop's part in the phase of the tone, whose key-downs lead the baseband summed around
// the hop (reach hops either side, without the hop itself, whose own noise would lean the
// phase towards it). The tone keeps its phase from element to element, but the oscillator's
// frequency may step by a few hertz where the tracker's path moves to the next bin: the sum is
// taken at the frequency, of a few near the oscillator's, where it stands out most.
std::vector<double> inPhaseParts(const std::vector<std::complex<float>> &line, long reach,
                                 double hopsASecond, std::vector<double> &quadrature)
{
    const long count = long(line.size());
    std::vector<std::complex<double>> best(line.size());
    std::vector<double> bestSize(line.size(), -1);
    std::vector<std::complex<double>> sums(line.size() + 1), back(line.size());
    for (int k = -PHASE_OFFSETS; k <= PHASE_OFFSETS; ++k) {
        const std::complex<double> turn =
            std::polar(1.0, -2 * M_PI * k * PHASE_OFFSET_HZ / hopsASecond);
        std::complex<double> phasor = 1;
        for (long h = 0; h < count; ++h) {
            back[size_t(h)] = std::conj(phasor);
            sums[size_t(h) + 1] = sums[size_t(h)] + std::complex<double>(line[size_t(h)]) * phasor;
            phasor *= turn;
        }
        for (long h = 0; h < count; ++h) {
            const std::complex<double> around = (sums[size_t(std::min(count, h + reach + 1))] -
                                                 sums[size_t(std::max(0L, h - reach))]) *
                                                    back[size_t(h)] -
                                                std::complex<double>(line[size_t(h)]);
            const double size = std::abs(around);
            if (size > bestSize[size_t(h)]) {
                bestSize[size_t(h)] = size;
                best[size_t(h)] = around;
            }
        }
    }
    std::vector<double> parts(line.size(), 0.0);
    quadrature.assign(line.size(), 0.0);
    for (long h = 0; h < count; ++h) {
        if (bestSize[size_t(h)] > 0) {
            const std::complex<double> turned = std::complex<double>(line[size_t(h)]) *
                                                std::conj(best[size_t(h)]) / bestSize[size_t(h)];
            parts[size_t(h)] = turned.real();
            quadrature[size_t(h)] = turned.imag();
        }
    }
    return parts;
}

// How much more noise the line holds than the baseband's scale says, from the parts out of
// the tone's phase, which hold noise alone: where the receiver's filter is narrower than the
// band, the band's floor lies outside it and far below the noise about the tone (some 58 dB
// behind a 300 Hz filter), and every hop's likelihood would be far surer than it is. Their
// median square is taken, not their mean, so that the tone's own part where its phase is
// taken a little off counts little. 1 where the excess is within ten times, as a tone's
// wavering phase, a codec or signals beside it leave it: weighing such lines at their own
// scale changed nothing measured in the air, and slowed the reading among ten signals by a
// tenth.
double noiseExcess(const std::vector<double> &quadrature)
{
    std::vector<double> squares;
    squares.reserve(quadrature.size());
    for (double q : quadrature) {
        if (q != 0)
            squares.push_back(q * q);
    }
    if (squares.size() < MIN_NOISE_HOPS)
        return 1;
    const auto middle = squares.begin() + long(squares.size() / 2);
    std::nth_element(squares.begin(), middle, squares.end());
    const double excess = *middle / (NOISE_PART_POWER * CHI_SQUARE_1_MEDIAN);
    return excess > NOISE_EXCESS_TAKEN ? excess : 1;
}

} // namespace

double LineBaseband::markerAmplitude(const LineTiming &timing, long shift) const
{
    // Each hop's part is the amplitude it shows plus noise: the least-squares amplitude.
    double sum = 0, shownSquares = 0;
    for (const auto &[from, to] : markerKeying().on) {
        const long a = SAMPLE_HOPS * timing.start + shift +
                       std::lround(from * SAMPLE_HOPS * timing.unit),
                   b = SAMPLE_HOPS * timing.start + shift +
                       std::lround((to + timing.weight) * SAMPLE_HOPS * timing.unit);
        for (long h = std::max(a - firstHop, 0L); h < std::min(b - firstHop, hopCount); ++h) {
            sum += shown(h) * inPhase[size_t(h)];
            shownSquares += shown(h) * shown(h);
        }
    }
    return shownSquares > 0 ? sum / shownSquares : 0.0;
}

LineBaseband lineBaseband(const std::vector<ToneTracker::HopBaseband> &heard, long heardFrom,
                          const LineTiming &timing, double hopsASecond, LineSpan span)
{
    const double unit = timing.unit;
    LineBaseband out;
    out.firstHop =
        SAMPLE_HOPS * (timing.start - std::lround(LINE_LEAD_UNITS * unit) - LINE_LEAD_SAMPLES);
    const int digits =
        span == LineSpan::Whole ? PAYLOAD_LENGTH + LINE_SPARE_DIGITS : LINE_SPARE_DIGITS;
    out.hopCount =
        SAMPLE_HOPS *
        (std::lround((markerKeying().length + WORD_GAP_UNITS + digits * LONGEST_DIGIT_APART) *
                     unit * LINE_SLOWDOWN) +
         LINE_TAIL_SAMPLES);
    const long firstHop = out.firstHop, hopCount = out.hopCount;
    // A static crash raises the band's smoothed floor for some 0.1 s after it, and the
    // receiver's AGC pulls the gain down on it: where the floor stands well above the noise
    // about a hop, the hop is scaled by that noise instead. A hop in a crash, louder than the
    // noise about it, is scaled by its own noise (less the margin, so that the scale moves
    // smoothly from the one to the other), and shows that much less of the tone.
    std::vector<std::complex<float>> line(static_cast<size_t>(hopCount));
    std::vector<double> shown(static_cast<size_t>(hopCount), 1.0);
    const long heardTo = heardFrom + long(heard.size());
    for (long h = std::max(firstHop, heardFrom); h < std::min(firstHop + hopCount, heardTo); ++h) {
        const ToneTracker::HopBaseband &hop = heard[size_t(h - heardFrom)];
        const double around = CRASH_MARGIN * hop.noiseAround < 1 ? hop.noiseAround : 1.0;
        const double noise = std::max(around, hop.ownNoise - (CRASH_MARGIN - 1) * around);
        line[size_t(h - firstHop)] = hop.value / float(std::sqrt(noise));
        shown[size_t(h - firstHop)] = std::sqrt(around / noise);
    }
    const long reach = std::lround(PHASE_REACH_UNITS * SAMPLE_HOPS * unit);
    std::vector<double> quadrature;
    out.inPhase = inPhaseParts(steadied(line, hopsASecond), reach, hopsASecond, quadrature);
    if (noiseExcess(quadrature) == 1) {
        out.toneShown = std::move(shown);
        return out;
    }
    // Behind a narrow filter the hop's own floor is no measure of the noise about the tone,
    // and moves with the keying where a codec left next to nothing beside the filter: the line
    // is read at the band's smoothed floor, weighed against the noise it holds.
    for (long h = std::max(firstHop, heardFrom); h < std::min(firstHop + hopCount, heardTo); ++h)
        line[size_t(h - firstHop)] = heard[size_t(h - heardFrom)].value;
    out.inPhase = inPhaseParts(steadied(line, hopsASecond), reach, hopsASecond, quadrature);
    const double scale = 1 / std::sqrt(noiseExcess(quadrature));
    for (double &part : out.inPhase)
        part *= scale;
    return out;
}

HopLikelihoods::HopLikelihoods(const LineBaseband &line)
    : line(line), endHop(line.hopCount), likely(size_t(line.hopCount) + 1, 0.0)
{
}

double HopLikelihoods::downAmplitude(long h) const
{
    return (localAmplitude.empty() ? amplitude : localAmplitude[size_t(h)]) * line.shown(h);
}

void HopLikelihoods::sum()
{
    const auto hopLikelihood = [&](long h) {
        if (h >= endHop)
            return -LEVEL_LIKELIHOOD_LIMIT;
        const double a = downAmplitude(h);
        return std::clamp(2 * a * line.inPhase[size_t(h)] - a * a, -LEVEL_LIKELIHOOD_LIMIT,
                          LEVEL_LIKELIHOOD_LIMIT);
    };
    for (long h = 0; h < line.hopCount; ++h)
        likely[size_t(h) + 1] = likely[size_t(h)] + hopLikelihood(h);
}

double HopLikelihoods::expectedDown(long a, long b) const
{
    a = std::clamp(a - line.firstHop, 0L, line.hopCount);
    b = std::clamp(b - line.firstHop, a, line.hopCount);
    // A key-down hop's likelihood is normal, of mean A² and variance 2A² for an amplitude A
    // there, taken within the limit either side.
    const double limit = LEVEL_LIKELIHOOD_LIMIT;
    const auto below = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    const auto density = [](double z) { return std::exp(-0.5 * z * z) / std::sqrt(2 * M_PI); };
    double sum = 0;
    for (long h = std::min(a, endHop); h < std::min(b, endHop); ++h) {
        const double down = downAmplitude(h);
        const double mean = down * down, spread = std::sqrt(2.0) * std::abs(down);
        if (!(spread > 0))
            continue;
        const double low = (-limit - mean) / spread, high = (limit - mean) / spread;
        sum += -limit * below(low) + limit * (1 - below(high)) + mean * (below(high) - below(low)) -
               spread * (density(high) - density(low));
    }
    return sum;
}

double HopLikelihoods::keyedDown(long a, long b) const
{
    a = std::clamp(a - line.firstHop, 0L, line.hopCount);
    b = std::clamp(b - line.firstHop, a, line.hopCount);
    return likely[size_t(b)] - likely[size_t(a)];
}
