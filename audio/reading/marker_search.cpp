// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/listener_steps.h"

#include <algorithm>
#include <cmath>

namespace {

// Levels of neighbouring samples are alike (the spectrum's window spans three): they count
// as one for the likelihoods.
constexpr double SAMPLES_A_LEVEL = 3;
// The spread of a level in noise alone as a share of its mean.
constexpr double NOISE_SPREAD = 0.6;
// The marker is found again within this many samples of the start the scan gave: the scan
// weighs no weight, and a weight moves where the keying fits best by a sample or two.
constexpr long MARKER_START_REACH = 2;
// The speed, to a quarter percent, from SPEED_FIT_STEPS steps slower to as many faster than
// the scan's: past the scan's own steps (1.2%) either side.
constexpr double SPEED_FIT_STEP = 0.0025;
constexpr int SPEED_FIT_STEPS = 5;
// The keying's weight in tenths of a unit, from LIGHTEST_TENTHS to HEAVIEST_TENTHS: key-downs
// are lengthened (by filters' and AGC's tails) more often than shortened.
constexpr double WEIGHT_STEP = 0.1;
constexpr int LIGHTEST_TENTHS = -2;
constexpr int HEAVIEST_TENTHS = 5;
// The weight set again by the middle between the levels, over a wider span: that fit does
// not draw it towards half a unit.
constexpr int SETTLED_LIGHTEST_TENTHS = -5;
constexpr int SETTLED_HEAVIEST_TENTHS = 8;
// A marker after a line is taken for the next line's where it stands out at least this share
// as clearly as the line's own.
constexpr double NEXT_MARKER_SHARE = 0.3;
// Times the marker's keying is fitted to the likelihoods, each with the amplitude of the
// fit before.
constexpr int MARKER_FITS = 2;
// The fit to the hops: the speed within HOP_FIT_SPEED_STEPS quarter percents either side,
// the weight in twentieths of a unit from HOP_FIT_LIGHTEST to HOP_FIT_HEAVIEST, the start
// within MARKER_SHIFT_HOPS hops (60 ms) either side: the levels' fit is a sample (two hops)
// coarse, and their weight a tenth of a unit.
constexpr int HOP_FIT_SPEED_STEPS = 6;
constexpr double HOP_FIT_WEIGHT_STEP = 0.05;
constexpr int HOP_FIT_LIGHTEST = -4;
constexpr int HOP_FIT_HEAVIEST = 6;
constexpr long MARKER_SHIFT_HOPS = 12;
// The keying's weight is seldom far from none: as a spread, in units.
constexpr double WEIGHT_SPREAD = 0.15;

} // namespace

double score(double downSum, long downs, double allSum, long all)
{
    const long ups = all - downs;
    if (downs <= 0 || ups <= 0)
        return 0;
    const double up = (allSum - downSum) / double(ups);
    if (!(up > 0))
        return 0;
    const double difference = downSum / double(downs) - up;
    return difference / (NOISE_SPREAD * up) *
           std::sqrt(double(downs) * double(ups) / double(all) / SAMPLES_A_LEVEL);
}

bool BeaconListener::findMarker(long start, double unit, LineTiming &timing) const
{
    const long available = m_begin + long(m_levels.size());
    const Keying &marker = markerKeying();
    double bestScore = -1;
    long markerStart = start;
    double markerUnit = unit;
    double weight = 0;
    for (int tenths = LIGHTEST_TENTHS; tenths <= HEAVIEST_TENTHS; ++tenths)
        for (int step = -SPEED_FIT_STEPS; step <= SPEED_FIT_STEPS; ++step) {
            const double u = unit * (1 + SPEED_FIT_STEP * step);
            const long span = std::lround(marker.length * u);
            for (long at = std::max(m_begin, start - MARKER_START_REACH);
                 at <= start + MARKER_START_REACH; ++at) {
                if (at + span > available)
                    continue;
                double down = 0;
                long downs = 0;
                for (const auto &[from, to] : marker.on) {
                    const long a = at + std::lround(from * u),
                               b = at + std::lround((to + WEIGHT_STEP * tenths) * u);
                    down += m_sums[size_t(b - m_begin)] - m_sums[size_t(a - m_begin)];
                    downs += b - a;
                }
                const double s =
                    score(down, downs,
                          m_sums[size_t(at + span - m_begin)] - m_sums[size_t(at - m_begin)], span);
                if (s > bestScore) {
                    bestScore = s;
                    markerStart = at;
                    markerUnit = u;
                    weight = WEIGHT_STEP * tenths;
                }
            }
        }
    timing.start = markerStart;
    timing.unit = markerUnit;
    timing.weight = weight;
    timing.score = bestScore;
    return bestScore >= MARKER_SCORE;
}

void BeaconListener::settleMarker(LineTiming &timing) const
{
    // The score weighs how evenly the marker splits into key-down and key-up as well as how
    // far apart they stand, which draws the weight towards half a unit. The start and the
    // weight are set again by how many levels of each key-down stand above the middle
    // between the two kinds' levels, and of each key-up below it.
    const long available = m_begin + long(m_levels.size());
    const Keying &marker = markerKeying();
    const double unit = timing.unit;
    long markerStart = timing.start;
    double weight = timing.weight;
    const long span = std::lround(marker.length * unit);
    const double all =
        m_sums[size_t(markerStart + span - m_begin)] - m_sums[size_t(markerStart - m_begin)];
    double down = 0;
    long downs = 0;
    for (const auto &[from, to] : marker.on) {
        const long a = markerStart + std::lround(from * unit),
                   b = markerStart + std::lround((to + weight) * unit);
        down += m_sums[size_t(b - m_begin)] - m_sums[size_t(a - m_begin)];
        downs += b - a;
    }
    const double middle =
        (down / double(downs) + (all - down) / double(std::max(1L, span - downs))) / 2;
    double best = NEVER;
    const long around = markerStart;
    for (int tenths = SETTLED_LIGHTEST_TENTHS; tenths <= SETTLED_HEAVIEST_TENTHS; ++tenths)
        for (long at = std::max(m_begin, around - MARKER_START_REACH);
             at <= around + MARKER_START_REACH; ++at) {
            if (at + span > available)
                continue;
            double fit = 0;
            for (const auto &[from, to] : marker.on) {
                const long a = at + std::lround(from * unit),
                           b = at + std::lround((to + WEIGHT_STEP * tenths) * unit);
                fit += m_sums[size_t(b - m_begin)] - m_sums[size_t(a - m_begin)] -
                       middle * double(b - a);
            }
            if (fit > best) {
                best = fit;
                markerStart = at;
                weight = WEIGHT_STEP * tenths;
            }
        }
    timing.start = markerStart;
    timing.weight = weight;
}

long BeaconListener::lineEndHop(const LineTiming &timing, const LineBaseband &line) const
{
    // The next beacon line, where one starts within reach, ends this one: a reading that ran
    // on into its marker would take that marker's keying for digits. No line is shorter than
    // the marker and the payload's shortest digits.
    const long available = m_begin + long(m_levels.size());
    const double unit = timing.unit;
    const size_t nearest =
        size_t(std::min_element(m_plans.begin(), m_plans.end(),
                                [&](const MarkerPlan &a, const MarkerPlan &b) {
                                    return std::abs(a.unit - unit) < std::abs(b.unit - unit);
                                }) -
               m_plans.begin());
    const MarkerPlan &plan = m_plans[nearest];
    const long from =
        timing.start +
        std::lround((markerKeying().length + WORD_GAP_UNITS + PAYLOAD_LENGTH * SHORTEST_DIGIT) *
                    unit);
    const long to =
        std::min(available - plan.span, line.firstHop / SAMPLE_HOPS + line.hopCount / SAMPLE_HOPS);
    double best = 0;
    long next = -1;
    for (long at = from; at < to; ++at) {
        const double s = markerScore(plan, at);
        if (s >= std::max(MARKER_SCORE, NEXT_MARKER_SHARE * timing.score) && s > best) {
            best = s;
            next = at;
        }
    }
    if (next < 0)
        return line.hopCount;
    return std::clamp(SAMPLE_HOPS * (next - std::lround(LINE_LEAD_UNITS * unit)) - line.firstHop,
                      0L, line.hopCount);
}

bool fitMarkerToHops(LineTiming &timing, const LineBaseband &line, HopLikelihoods &hops)
{
    const Keying &marker = markerKeying();
    const long markerStart = timing.start;
    for (int round = 0; round < MARKER_FITS; ++round) {
        double best = NEVER;
        const double around = timing.unit;
        double bestUnit = timing.unit, bestWeight = timing.weight;
        const long hopShift = timing.hopShift;
        long bestShift = hopShift;
        for (int step = -HOP_FIT_SPEED_STEPS; step <= HOP_FIT_SPEED_STEPS; ++step) {
            const double u = around * (1 + SPEED_FIT_STEP * step);
            for (int twentieths = HOP_FIT_LIGHTEST; twentieths <= HOP_FIT_HEAVIEST; ++twentieths) {
                const double w = HOP_FIT_WEIGHT_STEP * twentieths;
                for (long shift = hopShift - MARKER_SHIFT_HOPS;
                     shift <= hopShift + MARKER_SHIFT_HOPS; ++shift) {
                    double fit = 0;
                    for (const auto &[from, to] : marker.on)
                        fit += hops.keyedDown(SAMPLE_HOPS * markerStart + shift +
                                                  std::lround(from * SAMPLE_HOPS * u),
                                              SAMPLE_HOPS * markerStart + shift +
                                                  std::lround((to + w) * SAMPLE_HOPS * u));
                    // The weight's prior, a normal distribution's log.
                    fit -= 0.5 * (w / WEIGHT_SPREAD) * (w / WEIGHT_SPREAD);
                    if (fit > best) {
                        best = fit;
                        bestUnit = u;
                        bestWeight = w;
                        bestShift = shift;
                    }
                }
            }
        }
        timing.unit = bestUnit;
        timing.weight = bestWeight;
        timing.hopShift = bestShift;
        hops.amplitude = line.markerAmplitude(timing, timing.hopShift);
        if (!(hops.amplitude > 0))
            return false;
        hops.sum();
    }
    return true;
}

bool fitMarkerInLine(LineTiming &timing, const LineBaseband &line, HopLikelihoods &hops,
                     long endHop)
{
    hops.amplitude = line.markerAmplitude(timing, 0);
    if (!(hops.amplitude > 0))
        return false;
    hops.endHop = endHop;
    hops.sum();
    // The marker's start to a hop, and the speed and weight, by the likelihoods.
    if (!fitMarkerToHops(timing, line, hops))
        return false;
    // The shift in whole samples goes to the marker's start.
    timing.start += timing.hopShift / SAMPLE_HOPS;
    timing.hopShift %= SAMPLE_HOPS;
    return true;
}
