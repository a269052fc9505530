// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/listener_steps.h"

#include <algorithm>
#include <cmath>

namespace {

// How far a sign's start strays from where the one before it ends, in units: as a spread,
// and at most (a sign keyed by hand with a few percent of jitter in each element and gap
// is often half a unit long or short; within a sign, its edges stray too, below).
constexpr double SLIP_SPREAD = 1.0;
constexpr double SLIP_REACH = 0.7;
// The first sign may start this far (half a unit, and at least FIRST_SLIP_MIN_SAMPLES)
// either side of where the marker's fits put it.
constexpr double FIRST_SLIP_UNITS = 0.5;
constexpr long FIRST_SLIP_MIN_SAMPLES = 2;
// Readings of a line: each after the first at the speed the one before measured, until the
// speed holds (a reading at a wrong speed slips, and the slips pull its measure back
// towards the speed it was read at): until the speed it measures is within SPEED_HOLDS of
// the one it was read at.
constexpr int SPEED_ATTEMPTS = 4;
constexpr double SPEED_HOLDS = 0.003;
// How far an edge of a key-down strays from where its sign's timing puts it, in units: as a
// spread, and at most.
constexpr double EDGE_SPREAD = 0.1;
constexpr double EDGE_REACH = 0.25;
// The tone fades, with a spin of a few seconds too: once a line has been read, its amplitude
// is measured again along it, from the key-downs of that reading within LOCAL_REACH_S either
// side of each hop (as if the line's own amplitude had been seen over LOCAL_PRIOR_HOPS
// more), and the line read once more with it. Only the middle of each key-down counts,
// EDGE_MARGIN_HOPS in from either edge (the edges may stray); and the amplitude along the line is
// at least LOCAL_AMPLITUDE_FLOOR of the line's, so that a fade to nothing does not make every hop
// of noise there sound keyed.
constexpr double LOCAL_REACH_S = 1;
constexpr double LOCAL_PRIOR_HOPS = 30;
constexpr long EDGE_MARGIN_HOPS = 2;
constexpr double LOCAL_AMPLITUDE_FLOOR = 0.2;
// The mean power of noise alone in a hop's part in phase (the baseband's noise has a mean
// power of 1).
constexpr double NOISE_IN_PHASE_POWER = 0.5;
// The key-downs' spread is measured from this many hops at least.
constexpr long MIN_SPREAD_HOPS = 50;

// The likelihood of a key-down ending, or starting, about each hop: each edge weighed over
// where it may lie.
struct EdgeLikelihoods
{
    std::vector<double> rises;
    std::vector<double> falls;
};

EdgeLikelihoods edgeLikelihoods(const std::vector<double> &likely, long hopCount, double hopUnit)
{
    const long edgeReach = std::max(1L, std::lround(EDGE_REACH * hopUnit));
    // A normal distribution's log, normalized.
    std::vector<double> edgeWeights;
    for (long d = -edgeReach; d <= edgeReach; ++d)
        edgeWeights.push_back(-0.5 * std::pow(double(d) / (EDGE_SPREAD * hopUnit), 2));
    {
        double total = 0;
        for (double w : edgeWeights)
            total += std::exp(w);
        for (double &w : edgeWeights)
            w -= std::log(total);
    }
    EdgeLikelihoods edges{std::vector<double>(size_t(hopCount) + 1),
                          std::vector<double>(size_t(hopCount) + 1)};
    for (long h = 0; h <= hopCount; ++h) {
        double up = 0, down = 0;
        const double here = likely[size_t(h)];
        for (long d = -edgeReach; d <= edgeReach; ++d) {
            const double at = likely[size_t(std::clamp(h + d, 0L, hopCount))] - here;
            up += std::exp(edgeWeights[size_t(d + edgeReach)] +
                           std::clamp(at, -EXP_LIMIT, EXP_LIMIT));
            down += std::exp(edgeWeights[size_t(d + edgeReach)] +
                             std::clamp(-at, -EXP_LIMIT, EXP_LIMIT));
        }
        edges.falls[size_t(h)] = here + std::log(up);    // a key-down ending about here
        edges.rises[size_t(h)] = -here + std::log(down); // one starting about here
    }
    return edges;
}

// Each sign's likelihood at each start: only the key-downs count, each hop's likelihood of
// being one over that of a key-up, so that every reading covers the same hops. Over the
// whole line, or the marker alone when only its steps are read.
void scoreSigns(LineReading &r, const LineTiming &timing, const LineBaseband &line,
                const HopLikelihoods &hops, size_t stepsRead = lineSteps().size())
{
    const std::vector<Keying> &signs = signKeyings();
    const double unit = timing.unit;
    const long firstHop = line.firstHop, hopCount = line.hopCount;
    r.firstSlip = std::max(FIRST_SLIP_MIN_SAMPLES, std::lround(FIRST_SLIP_UNITS * unit));
    r.slip = std::max(1L, std::lround(SLIP_REACH * unit));
    // A sign's length wavers a little, seldom much: a slip costs as much more the further it
    // goes, so that a reading one element too long or too short cannot catch up with the
    // keying for free over the signs after it.
    r.slipCost.resize(size_t(2 * r.slip + 1));
    for (long d = -r.slip; d <= r.slip; ++d)
        r.slipCost[size_t(d + r.slip)] = std::pow(double(d) / (SLIP_SPREAD * unit), 2);
    r.base = timing.start - r.firstSlip;
    // The first sign's slips either side, the longest line (or the marker) and every sign's
    // slip.
    const double units = markerKeying().length + WORD_GAP_UNITS +
                         (stepsRead > MARKER_SIGNS ? PAYLOAD_LENGTH * LONGEST_DIGIT_APART : 0);
    r.region = std::lround(units * unit) + 2 * r.firstSlip + long(stepsRead) * r.slip;
    r.width = size_t(r.region);
    r.advance.assign(signs.size(), 0);
    r.elementHops.assign(signs.size(), {});
    r.signScore.assign(signs.size() * r.width, 0);
    const double hopUnit = SAMPLE_HOPS * unit;
    const EdgeLikelihoods edges = edgeLikelihoods(hops.likely, hopCount, hopUnit);
    const auto element = [&](long a, long b) {
        a = std::clamp(a - firstHop, 0L, hopCount);
        b = std::clamp(b - firstHop, a, hopCount);
        return edges.rises[size_t(a)] + edges.falls[size_t(b)];
    };
    for (size_t c = 0; c < signs.size(); ++c) {
        r.advance[c] = std::lround(signs[c].length * unit);
        for (const auto &[from, to] : signs[c].on)
            r.elementHops[c].emplace_back(std::lround(from * hopUnit),
                                          std::lround((to + timing.weight) * hopUnit));
        for (long p = 0; p < r.region; ++p) {
            const long at = r.signHop(p);
            double s = 0;
            for (const auto &[from, to] : r.elementHops[c])
                s += element(at + from, at + to);
            r.signScore[c * r.width + size_t(p)] = s;
        }
    }
}

// Forward: the best score of the first k signs with the next starting at p, and the sign
// that led there.
void readForward(LineReading &r, double unit, size_t stepCount = lineSteps().size())
{
    const std::vector<Step> &steps = lineSteps();
    const size_t width = r.width;
    r.forward.assign((stepCount + 1) * width, NEVER);
    r.came.assign((stepCount + 1) * width, {0, 0});
    // The first sign starts within firstSlip either side of the marker's start.
    for (long p = 0; p <= 2 * r.firstSlip && p < r.region; ++p)
        r.forward[size_t(p)] = 0;
    // Where the next sign would start without a slip: of the signs read to end there, the
    // best, and the first of those in the order of their starts and the step's signs (the
    // reading keeps the first of equals). Only places within a slip of the region count.
    const long places = r.region + r.slip;
    std::vector<double> bestEnding(static_cast<size_t>(places));
    std::vector<std::pair<long, int>> endingKey(static_cast<size_t>(places)); // start, sign
    for (size_t k = 0; k < stepCount; ++k) {
        const double *from = r.forward.data() + k * width;
        double *to = r.forward.data() + (k + 1) * width;
        const std::vector<int> &signs = steps[k].signs;
        for (const double gapUnits : {steps[k].gapAfter, steps[k].otherGap}) {
            if (gapUnits == 0)
                continue;
            const long gap = std::lround(gapUnits * unit);
            const double gapCost = gapUnits == steps[k].gapAfter ? 0.0 : OTHER_GAP_COST;
            std::fill(bestEnding.begin(), bestEnding.end(), NEVER);
            // The places some sign ends at lie within [firstEnd, lastEnd].
            long firstEnd = places, lastEnd = -1;
            for (long p = 0; p < r.region; ++p) {
                if (from[p] == NEVER)
                    continue;
                for (size_t i = 0; i < signs.size(); ++i) {
                    const int c = signs[i];
                    const long next = p + r.advance[size_t(c)] + gap;
                    if (next >= places)
                        continue;
                    const double s = from[p] + r.sign(size_t(c), p) - gapCost;
                    if (s > bestEnding[size_t(next)]) {
                        bestEnding[size_t(next)] = s;
                        endingKey[size_t(next)] = {p, int(i)};
                        firstEnd = std::min(firstEnd, next);
                        lastEnd = std::max(lastEnd, next);
                    }
                }
            }
            // Each start takes the best of the places within a slip of it, the first of
            // equals as above; it keeps what an earlier gap gave it unless this one is better.
            // Only starts within a slip of a place some sign ends at can take anything.
            for (long q = std::max(0L, firstEnd - r.slip);
                 q < std::min(r.region, lastEnd + r.slip + 1); ++q) {
                double best = NEVER;
                long bestPlace = -1;
                for (long next = std::max(0L, q - r.slip); next <= q + r.slip && next < places;
                     ++next) {
                    if (bestEnding[size_t(next)] == NEVER)
                        continue;
                    const double slipped =
                        bestEnding[size_t(next)] - r.slipCost[size_t(q - next + r.slip)];
                    if (slipped > best || (slipped == best && endingKey[size_t(next)] <
                                                                  endingKey[size_t(bestPlace)])) {
                        best = slipped;
                        bestPlace = next;
                    }
                }
                if (bestPlace >= 0 && best > to[q]) {
                    to[q] = best;
                    const auto &[p, i] = endingKey[size_t(bestPlace)];
                    r.came[(k + 1) * width + size_t(q)] = {p, signs[size_t(i)]};
                }
            }
        }
    }
}

// The best reading, sign by sign from the last: where each starts, and which it is; and the
// speed it measures (samples a unit), its length over the units it keys.
std::vector<std::pair<long, int>> bestReading(const LineReading &r, double unit, double &measured)
{
    const std::vector<Step> &steps = lineSteps();
    const std::vector<Keying> &signs = signKeyings();
    const size_t stepCount = steps.size();
    const long end = r.end();
    std::vector<std::pair<long, int>> reading;
    double nominal = 0;
    for (size_t k = stepCount, at = size_t(end); k > 0; --k) {
        reading.push_back(r.came[k * r.width + at]);
        const auto &[p, c] = reading.back();
        // The gap the reading took: the step's own, or its other where that is nearer.
        const Step &step = steps[k - 1];
        const long gap = long(at) - p - r.advance[size_t(c)];
        const bool other =
            step.otherGap > 0 && std::abs(gap - std::lround(step.otherGap * unit)) <
                                     std::abs(gap - std::lround(step.gapAfter * unit));
        nominal += signs[size_t(c)].length + (other ? step.otherGap : step.gapAfter);
        at = size_t(p);
    }
    measured = double(end - reading.back().first) / nominal;
    return reading;
}

// The amplitude measured along the line from the key-downs of a reading of it.
void measureAmplitudeAlong(HopLikelihoods &hops, const LineReading &r,
                           const std::vector<std::pair<long, int>> &reading, double hopsASecond)
{
    const LineBaseband &line = hops.line;
    const long hopCount = line.hopCount;
    std::vector<double> inPhaseSums(size_t(hopCount) + 1, 0.0), downSums(size_t(hopCount) + 1, 0.0);
    std::vector<char> down(size_t(hopCount), 0);
    for (const auto &[from, c] : reading) {
        const long signStart = r.signHop(from) - line.firstHop;
        for (const auto &[a, b] : r.elementHops[size_t(c)]) {
            for (long h = std::max(0L, signStart + a + EDGE_MARGIN_HOPS);
                 h < std::min(hopCount, signStart + b - EDGE_MARGIN_HOPS); ++h)
                down[size_t(h)] = 1;
        }
    }
    // Each key-down's part is the amplitude it shows plus noise: least squares.
    for (long h = 0; h < hopCount; ++h) {
        const double shown = down[size_t(h)] ? line.shown(h) : 0.0;
        inPhaseSums[size_t(h) + 1] = inPhaseSums[size_t(h)] + shown * line.inPhase[size_t(h)];
        downSums[size_t(h) + 1] = downSums[size_t(h)] + shown * shown;
    }
    const long reach = std::lround(LOCAL_REACH_S * hopsASecond);
    const double amplitude = hops.amplitude;
    hops.localAmplitude.resize(size_t(hopCount));
    for (long h = 0; h < hopCount; ++h) {
        const size_t a = size_t(std::max(0L, h - reach));
        const size_t b = size_t(std::min(hopCount, h + reach + 1));
        hops.localAmplitude[size_t(h)] =
            std::max(LOCAL_AMPLITUDE_FLOOR * amplitude,
                     (inPhaseSums[b] - inPhaseSums[a] + LOCAL_PRIOR_HOPS * amplitude) /
                         (downSums[b] - downSums[a] + LOCAL_PRIOR_HOPS));
    }
    // The key-downs' spread about that amplitude, against noise alone's, from the
    // reading's first sign up to where its last starts. Only hops where the tone is weak enough for
    // a key-down's likelihood to stay within its limit count: where it is strong, the limit already
    // keeps a dip from deciding, and the codec's or the receiver's ripple on the tone would count
    // as spread.
    const auto [first, last] = std::minmax(reading.front().first, reading.back().first);
    double squares = 0;
    long downs = 0;
    for (long h = std::max(0L, r.signHop(first) - line.firstHop);
         h < std::min(hopCount, r.signHop(last) - line.firstHop); ++h) {
        const double a = hops.localAmplitude[size_t(h)] * line.shown(h),
                     x = line.inPhase[size_t(h)];
        if (down[size_t(h)] && a * a < LEVEL_LIKELIHOOD_LIMIT) {
            squares += (x - a) * (x - a);
            ++downs;
        }
    }
    hops.spreadExcess = downs >= MIN_SPREAD_HOPS
                            ? std::max(1.0, squares / double(downs) / NOISE_IN_PHASE_POWER)
                            : 1.0;
}

} // namespace

LineReading readMarker(const LineTiming &timing, const LineBaseband &line,
                       const HopLikelihoods &hops)
{
    LineReading reading;
    reading.hopShift = timing.hopShift;
    scoreSigns(reading, timing, line, hops, MARKER_SIGNS);
    readForward(reading, timing.unit, MARKER_SIGNS);
    return reading;
}

long LineReading::end() const
{
    const double *last = forward.data() + lineSteps().size() * width;
    return long(std::max_element(last, last + region) - last);
}

LineReading readLine(LineTiming &timing, const LineBaseband &line, HopLikelihoods &hops,
                     double hopsASecond)
{
    LineReading reading;
    reading.hopShift = timing.hopShift;
    for (int attempt = 0;; ++attempt) {
        scoreSigns(reading, timing, line, hops);
        readForward(reading, timing.unit);
        // The whole line read sign by sign tells the speed better than the marker's keying
        // (each element's length wavers): read again at that speed when it differs.
        double measured = 0;
        const std::vector<std::pair<long, int>> best = bestReading(reading, timing.unit, measured);
        if (attempt + 1 >= SPEED_ATTEMPTS || std::abs(measured / timing.unit - 1) < SPEED_HOLDS) {
            if (!hops.localAmplitude.empty())
                break;
            // Read once more with the amplitude measured along the line, from the middle of
            // this reading's key-downs (their edges may stray).
            measureAmplitudeAlong(hops, reading, best, hopsASecond);
            hops.sum();
            continue;
        }
        timing.unit = measured;
    }
    return reading;
}
