// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/beacon_listener.h"

#include "audio/morse_code.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Levels are listened to two hops (10 ms) a sample: finer than a unit at 40 WPM, and half
// the work of looking for the marker at every start.
constexpr int SAMPLE_HOPS = 2;
// Units from 40 WPM to 10 WPM, looked at 1.2% apart: the marker's end then lies within
// a unit of where it is keyed.
constexpr double FASTEST_UNIT_S = 1.2 / 40;
constexpr double SLOWEST_UNIT_S = 1.2 / 10;
constexpr double SPEED_STEP = 1.012;
// How far the marker's key-down levels must stand above its key-up ones, as a share of the
// spread of noise alone (about 1 at random), for a line to be read. Keyed text that is not
// the marker reaches it too; its reading is then turned away by the digits' checks.
constexpr double MARKER_SCORE = 6.5;
// Levels of neighbouring samples are alike (the spectrum's window spans three): they count
// as one for the likelihoods.
constexpr double SAMPLES_A_LEVEL = 3;
// How far a sign's start strays from where the one before it ends, in units: as a spread,
// and at most (a sign keyed by hand with a few percent of jitter in each element and gap
// is often half a unit long or short).
constexpr double SLIP_SPREAD = 0.5;
constexpr double SLIP_REACH = 0.7;
// A level in noise alone (two hops of the tone's power over the noise, much alike) has
// about this median and spread (squared), as shares of its mean; a steady tone's level lies
// this much above its median, and the fading spreads it by this share.
constexpr double NOISE_MEDIAN = 0.74;
constexpr double NOISE_SPREAD_SQUARED = 0.83;
constexpr double TONE_MEDIAN_SHORT = 0.3;
constexpr double FADING_SPREAD = 0.15;
// Readings of a line: each after the first at the speed the one before measured, until the
// speed holds (a reading at a wrong speed slips, and the slips pull its measure back
// towards the speed it was read at).
constexpr int SPEED_ATTEMPTS = 4;
// No one level's likelihood counts for more than this (natural log): where the tone is
// strong, a level at an edge the keying moved, or in a dip of the tone, would otherwise
// outweigh a whole sign.
constexpr double LEVEL_LIKELIHOOD_LIMIT = 4;
// Levels this close to a key-down's edge hold some of it and some of the key-up beside it.
constexpr long EDGE_LEVELS = 2;
// The spread of a level in noise alone as a share of its mean.
constexpr double NOISE_SPREAD = 0.6;
// A digit whose reading is this much likelier (natural log) than any other is sure; one
// under WRITTEN_MARGIN makes the line no frame, nor do more than MAX_UNSURE digits in doubt.
constexpr double SURE_MARGIN = 9;
constexpr double WRITTEN_MARGIN = 6;
constexpr int MAX_UNSURE = 4;
constexpr int PAYLOAD_DIGITS = 32;
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr double NEVER = -std::numeric_limits<double>::infinity();
// Levels are taken as at least this (over a bin's noise): the likelihoods keep finite.
constexpr double MIN_LEVEL = 1e-3;

// A gamma distribution by its mean and variance, for the log-likelihood of a level.
struct Gamma
{
    Gamma() = default;
    Gamma(double m, double variance)
        : mean(m), shape(m * m / variance), rate(m / variance),
          norm(shape * std::log(rate) - std::lgamma(shape))
    {
    }
    double logDensity(double x) const { return norm + (shape - 1) * std::log(x) - rate * x; }
    double mean = 1, shape = 1, rate = 1, norm = 0;
};

// Keying in units: the key-downs of a text, signs 3 units apart, words 7.
struct Keying
{
    std::vector<std::pair<double, double>> on;
    double length = 0; // its first key-down to its last key-up
};

Keying keyingOf(std::string_view text)
{
    Keying keying;
    double at = 0;
    bool first = true;
    for (char c : text) {
        if (c == ' ') {
            at += 4; // to 7 after the sign's 3
            continue;
        }
        if (!first)
            at += 3;
        first = false;
        bool firstElement = true;
        for (char element : morseCode(c)) {
            if (!firstElement)
                at += 1;
            firstElement = false;
            const double length = element == '-' ? 3 : 1;
            keying.on.emplace_back(at, at + length);
            at += length;
        }
    }
    keying.length = at;
    return keying;
}

const Keying &markerKeying()
{
    static const Keying keying = keyingOf("HI HI DE QQ2SAT ORVANTE");
    return keying;
}

const std::array<Keying, 16> &digitKeyings()
{
    static const std::array<Keying, 16> keyings = [] {
        std::array<Keying, 16> all;
        for (size_t c = 0; c < all.size(); ++c)
            all[c] = keyingOf(std::string_view(HEX_DIGITS + c, 1));
        return all;
    }();
    return keyings;
}

// The signs a beacon line is keyed with: the 16 hexadecimal digits first, then the
// marker's own letters.
const std::vector<Keying> &signKeyings()
{
    static const std::vector<Keying> keyings = [] {
        std::vector<Keying> all(digitKeyings().begin(), digitKeyings().end());
        for (char c : std::string_view("HIDEQ2SATORVN"))
            all.push_back(keyingOf(std::string_view(&c, 1)));
        return all;
    }();
    return keyings;
}

// One sign of a beacon line: what it can be, and the gap after it in units.
struct Step
{
    std::vector<int> signs; // into signKeyings()
    double gapAfter = 3;
};

constexpr size_t MARKER_SIGNS = 19;

const std::vector<Step> &lineSteps()
{
    static const std::vector<Step> steps = [] {
        std::vector<Step> all;
        const std::string_view marker = "HI HI DE QQ2SAT ORVANTE";
        const std::string_view letters = "HIDEQ2SATORVN";
        for (size_t i = 0; i < marker.size(); ++i) {
            if (marker[i] == ' ') {
                all.back().gapAfter = 7;
                continue;
            }
            all.push_back({{16 + int(letters.find(marker[i]))}, 3});
        }
        all.back().gapAfter = 7;
        for (int k = 0; k < PAYLOAD_DIGITS; ++k) {
            Step digit;
            for (int c = 0; c < 16; ++c)
                digit.signs.push_back(c);
            all.push_back(digit);
        }
        return all;
    }();
    return steps;
}

// The longest digit and the gap after it, in units.
constexpr double LONGEST_DIGIT = 19 + 3;

// How much of each level a sign keys: the spectrum's window (WINDOW_SAMPLES long, in
// levels) sees the tone over part of its span, and a level's power grows with the square
// of the share of the window's weight that the tone fills. A gap between two elements
// thus shows as a dip, not as key-up through and through, and the levels at the edges
// count by how much of the element they hold.
struct SignShape
{
    long offset = 0;          // of the first level, from the sign's start
    std::vector<float> share; // 0 (key-up) to 1 (key-down), a level apart
};

// The Hann window's weight from its start to a share x of its length.
double hannMass(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x - std::sin(2 * M_PI * x) / (2 * M_PI);
}

SignShape shapeOf(const Keying &keying, double unit, double weight)
{
    constexpr double WINDOW_SAMPLES = 256.0 / 8000 / 0.01;
    const double half = WINDOW_SAMPLES / 2;
    SignShape shape;
    shape.offset = -long(std::ceil(half)) - 1;
    const double end = (keying.length + weight) * unit + half;
    // The tone's share of the window centred at t.
    const auto filled = [&](double t) {
        double mass = 0;
        for (const auto &[from, to] : keying.on) {
            const double a = from * unit, b = (to + weight) * unit;
            mass += hannMass((b - t + half) / WINDOW_SAMPLES) -
                    hannMass((a - t + half) / WINDOW_SAMPLES);
        }
        return std::min(1.0, mass);
    };
    for (long i = shape.offset; double(i) < end + 1; ++i) {
        // A level is two hops, a quarter of a level either side of its middle.
        const double a = filled(double(i) + 0.25), b = filled(double(i) + 0.75);
        shape.share.push_back(float((a * a + b * b) / 2));
    }
    return shape;
}

// How far the key-down levels stand above the key-up ones over a stretch, given their sums
// and counts: in units of noise's spread, for as many levels as are independent.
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

} // namespace

BeaconListener::BeaconListener(double hopS, FrameHandler onFrame)
    : m_sampleS(hopS * SAMPLE_HOPS), m_onFrame(std::move(onFrame))
{
    const Keying &marker = markerKeying();
    for (double unitS = FASTEST_UNIT_S; unitS <= SLOWEST_UNIT_S * 1.0001; unitS *= SPEED_STEP) {
        MarkerPlan plan;
        plan.unit = unitS / m_sampleS;
        plan.span = std::lround(marker.length * plan.unit);
        for (const auto &[from, to] : marker.on) {
            plan.on.emplace_back(std::lround(from * plan.unit), std::lround(to * plan.unit));
            plan.downs += plan.on.back().second - plan.on.back().first;
        }
        m_plans.push_back(std::move(plan));
    }
    m_sums.push_back(0);
}

void BeaconListener::push(float level)
{
    if (!m_halfSample) {
        m_pendingHop = level;
        m_halfSample = true;
        return;
    }
    m_halfSample = false;
    m_levels.push_back((m_pendingHop + level) / 2);
    m_sums.push_back(m_sums.back() + double(m_levels.back()));
    scan(false);
}

void BeaconListener::finish()
{
    scan(true);
}

double BeaconListener::settledS() const
{
    const long settled = m_candidate >= 0 ? std::min(m_candidate, m_scanned) : m_scanned;
    return double(settled) * m_sampleS;
}

double BeaconListener::bestStart(long at, int &speed) const
{
    const long available = m_begin + long(m_levels.size()) - at;
    const double *sums = m_sums.data() + (at - m_begin);
    double best = 0;
    for (size_t k = 0; k < m_plans.size(); ++k) {
        const MarkerPlan &plan = m_plans[k];
        if (plan.span > available)
            break;
        double down = 0;
        for (const auto &[from, to] : plan.on)
            down += sums[to] - sums[from];
        const double s = score(down, plan.downs, sums[plan.span] - sums[0], plan.span);
        if (s > best) {
            best = s;
            speed = int(k);
        }
    }
    return best;
}

void BeaconListener::scan(bool ending)
{
    const long end = m_begin + long(m_levels.size());
    for (;;) {
        if (m_candidate >= 0) {
            const MarkerPlan &plan = m_plans[size_t(m_candidateSpeed)];
            // A better start may lie a little later; once past, the line is decoded when
            // all of it can have been heard.
            const bool settled = m_scanned > m_candidate + plan.span || m_scanned >= end;
            const long needed =
                m_candidate +
                std::lround((markerKeying().length + 7 + 32 * LONGEST_DIGIT + 8) * plan.unit);
            if (settled && (end >= needed || ending)) {
                HeardFrame frame;
                if (decode(m_candidate, plan.unit, frame)) {
                    m_onFrame(frame);
                    m_scanned = std::max(m_scanned, long(frame.endS / m_sampleS));
                }
                m_candidate = -1;
                continue;
            }
            if (settled)
                return;
        }
        if (m_scanned >= end || (!ending && m_scanned + m_plans.back().span > end))
            break;
        int speed = 0;
        const double s = bestStart(m_scanned, speed);
        if (s >= MARKER_SCORE && (m_candidate < 0 || s > m_candidateScore)) {
            m_candidate = m_scanned;
            m_candidateSpeed = speed;
            m_candidateScore = s;
        }
        ++m_scanned;
    }
    trim();
}

void BeaconListener::trim()
{
    const long keep = (m_candidate >= 0 ? std::min(m_candidate, m_scanned) : m_scanned) - 100;
    if (keep - m_begin < 30000)
        return;
    const size_t cut = size_t(keep - m_begin);
    m_levels.erase(m_levels.begin(), m_levels.begin() + long(cut));
    m_begin = keep;
    m_sums.assign(1, 0);
    for (float level : m_levels)
        m_sums.push_back(m_sums.back() + double(level));
}

bool BeaconListener::decode(long start, double unit, HeardFrame &frame) const
{
    const long available = m_begin + long(m_levels.size());
    const Keying &marker = markerKeying();
    // The level at a sample, the key taken up past the end of what was heard.
    const auto levelAt = [&](long at, float past) {
        return at < available && at >= m_begin ? m_levels[size_t(at - m_begin)] : past;
    };
    // The marker's start and speed, to a sample and a quarter percent, and the keying's
    // weight (units added to each key-down, taken from the key-up after it) to a tenth.
    double bestScore = -1;
    long markerStart = start;
    double markerUnit = unit;
    double weight = 0;
    for (int tenths = -2; tenths <= 5; ++tenths)
        for (int step = -5; step <= 5; ++step) {
            const double u = unit * (1 + 0.0025 * step);
            const long span = std::lround(marker.length * u);
            for (long at = std::max(m_begin, start - 2); at <= start + 2; ++at) {
                if (at + span > available)
                    continue;
                double down = 0;
                long downs = 0;
                for (const auto &[from, to] : marker.on) {
                    const long a = at + std::lround(from * u),
                               b = at + std::lround((to + 0.1 * tenths) * u);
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
                    weight = 0.1 * tenths;
                }
            }
        }
    if (bestScore < MARKER_SCORE)
        return false;
    unit = markerUnit;
    // That score weighs how evenly the marker splits into key-down and key-up as well as how
    // far apart they stand, which draws the weight towards half a unit. The start and the
    // weight are set again by how many levels of each key-down stand above the middle
    // between the two kinds' levels, and of each key-up below it.
    {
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
        for (int tenths = -5; tenths <= 8; ++tenths)
            for (long at = std::max(m_begin, around - 2); at <= around + 2; ++at) {
                if (at + span > available)
                    continue;
                double fit = 0;
                for (const auto &[from, to] : marker.on) {
                    const long a = at + std::lround(from * unit),
                               b = at + std::lround((to + 0.1 * tenths) * unit);
                    fit += m_sums[size_t(b - m_begin)] - m_sums[size_t(a - m_begin)] -
                           middle * double(b - a);
                }
                if (fit > best) {
                    best = fit;
                    markerStart = at;
                    weight = 0.1 * tenths;
                }
            }
    }
    // The levels of key-down and key-up, and their spread, from the marker: of the levels
    // away from the edges, which the spectrum's window blurs.
    const long span = std::lround(marker.length * unit);
    std::vector<char> keyedDown(size_t(span), 0);
    for (const auto &[from, to] : marker.on) {
        for (long i = std::lround(from * unit);
             i < std::min(span, std::lround((to + weight) * unit)); ++i)
            keyedDown[size_t(i)] = 1;
    }
    std::vector<double> levels[2];
    for (long i = EDGE_LEVELS; i + EDGE_LEVELS < span; ++i) {
        const int down = keyedDown[size_t(i)];
        bool clear = true;
        for (long j = i - EDGE_LEVELS; j <= i + EDGE_LEVELS; ++j)
            clear = clear && keyedDown[size_t(j)] == down;
        if (clear)
            levels[down].push_back(m_levels[size_t(markerStart + i - m_begin)]);
    }
    if (levels[0].size() < 2 || levels[1].size() < 2)
        return false;
    // Each level's log-likelihood of key-down over key-up. A level is the tone's power over
    // two hops: each kind is taken as gamma-distributed, which weighs a level by its power
    // where the tone is weak and less than that where it is strong. The keying wavers, so
    // that some levels taken for one kind hold the other: the kinds are set by their
    // medians, the noise's spread as noise alone spreads, the tone's as a steady tone in
    // noise does, a little more for the fading.
    for (std::vector<double> &kind : levels)
        std::nth_element(kind.begin(), kind.begin() + long(kind.size() / 2), kind.end());
    const double noise = levels[0][levels[0].size() / 2] / NOISE_MEDIAN;
    const double tone = levels[1][levels[1].size() / 2] / noise - 1 + TONE_MEDIAN_SHORT;
    if (!(noise > 0) || !(tone > 0))
        return false;
    Gamma kinds[2];
    kinds[0] = Gamma(noise, noise * noise * NOISE_SPREAD_SQUARED);
    kinds[1] = Gamma(noise * (1 + tone), noise * noise *
                                             ((1 + 2 * tone) * NOISE_SPREAD_SQUARED +
                                              std::pow(FADING_SPREAD * tone, 2)));
    const double up = kinds[0].mean, down = kinds[1].mean;
    if (down <= up)
        return false;
    const auto llr = [&](double level) {
        level = std::max(level, MIN_LEVEL);
        const double ratio = kinds[1].logDensity(level) - kinds[0].logDensity(level);
        return std::clamp(ratio, -LEVEL_LIKELIHOOD_LIMIT, LEVEL_LIKELIHOOD_LIMIT) / SAMPLES_A_LEVEL;
    };

    // The line read sign by sign from the marker's start: the marker's own signs, then a
    // digit of 16 at each step. Only the key-downs count, each level's likelihood of being
    // one over that of a key-up: every reading covers the same levels.
    const std::vector<Step> &steps = lineSteps();
    const std::vector<Keying> &signs = signKeyings();
    const size_t stepCount = steps.size();
    long firstSlip = 0, slip = 0, base = 0, region = 0;
    size_t width = 0;
    std::vector<double> likely, signScore, forward, backward; // likely: sums of log-likelihoods
    std::vector<long> advance;
    std::vector<double> slipCost; // by how far a sign starts from where the one before ends
    std::vector<double> each;     // each level's log-likelihood
    std::vector<std::pair<long, int>> came; // the best reading's last sign: where, which
    const auto sign = [&](size_t c, long p) { return signScore[c * width + size_t(p)]; };
    for (int attempt = 0;; ++attempt) {
        firstSlip = std::max(2L, std::lround(0.5 * unit));
        slip = std::max(1L, std::lround(SLIP_REACH * unit));
        // A sign's length wavers a little, seldom much: a slip costs as much more the
        // further it goes, so that a reading one element too long or too short cannot
        // catch up with the keying for free over the signs after it.
        slipCost.resize(size_t(2 * slip + 1));
        for (long d = -slip; d <= slip; ++d)
            slipCost[size_t(d + slip)] = std::pow(double(d) / (SLIP_SPREAD * unit), 2);
        base = markerStart - firstSlip;
        region = std::lround((marker.length + 7 + PAYLOAD_DIGITS * LONGEST_DIGIT) * unit) +
                 2 * firstSlip + long(steps.size()) * slip;
        const long reach = region + std::lround(LONGEST_DIGIT * unit) + 2;
        likely.assign(size_t(reach) + 1, 0);
        for (long i = 0; i < reach; ++i)
            likely[size_t(i) + 1] = likely[size_t(i)] + llr(double(levelAt(base + i, float(up))));
        width = size_t(region);
        advance.assign(signs.size(), 0);
        signScore.assign(signs.size() * width, 0);
        each.assign(size_t(reach), 0);
        for (long i = 0; i < reach; ++i)
            each[size_t(i)] = likely[size_t(i) + 1] - likely[size_t(i)];
        for (size_t c = 0; c < signs.size(); ++c) {
            advance[c] = std::lround(signs[c].length * unit);
            const SignShape shape = shapeOf(signs[c], unit, weight);
            for (long p = 0; p < region; ++p) {
                double s = 0;
                const long first = p + shape.offset;
                const size_t from = size_t(std::max(0L, -first));
                const size_t to = std::min(shape.share.size(), size_t(std::max(0L, reach - first)));
                for (size_t i = from; i < to; ++i)
                    s += double(shape.share[i]) * each[size_t(first) + i];
                signScore[c * width + size_t(p)] = 2 * s;
            }
        }
        // Forward: the best score of the first k signs with the next starting at p; backward:
        // of the signs from k on, the k-th starting at p.
        forward.assign((stepCount + 1) * width, NEVER);
        came.assign((stepCount + 1) * width, {0, 0});
        backward.assign((stepCount + 1) * width, NEVER);
        for (long p = 0; p <= 2 * firstSlip && p < region; ++p)
            forward[size_t(p)] = 0;
        for (size_t k = 0; k < stepCount; ++k) {
            const double *from = forward.data() + k * width;
            double *to = forward.data() + (k + 1) * width;
            const long gap = std::lround(steps[k].gapAfter * unit);
            for (long p = 0; p < region; ++p) {
                if (from[p] == NEVER)
                    continue;
                for (int c : steps[k].signs) {
                    const double s = from[p] + sign(size_t(c), p);
                    const long next = p + advance[size_t(c)] + gap;
                    for (long q = std::max(0L, next - slip); q <= next + slip && q < region; ++q) {
                        const double slipped = s - slipCost[size_t(q - next + slip)];
                        if (slipped > to[q]) {
                            to[q] = slipped;
                            came[(k + 1) * width + size_t(q)] = {p, c};
                        }
                    }
                }
            }
        }
        // The whole line read sign by sign tells the speed better than the marker's keying
        // (each element's length wavers): read again at that speed when it differs.
        const double *last = forward.data() + stepCount * width;
        long at = long(std::max_element(last, last + region) - last);
        const long end = at;
        double nominal = 0;
        for (size_t k = stepCount; k > 0; --k) {
            const auto [from, c] = came[k * width + size_t(at)];
            nominal += signs[size_t(c)].length + steps[k - 1].gapAfter;
            at = from;
        }
        const double measured = double(end - at) / nominal;
        if (attempt + 1 >= SPEED_ATTEMPTS || std::abs(measured / unit - 1) < 0.003)
            break;
        unit = measured;
    }
    std::fill(backward.begin() + long(stepCount * width), backward.end(), 0.0);
    // The best of the rest after sign c read at p in step k.
    const auto after = [&](size_t k, int c, long p) {
        const double *next = backward.data() + (k + 1) * width;
        const long at = p + advance[size_t(c)] + std::lround(steps[k].gapAfter * unit);
        double best = NEVER;
        for (long q = std::max(0L, at - slip); q <= at + slip && q < region; ++q)
            best = std::max(best, next[q] - slipCost[size_t(q - at + slip)]);
        return best;
    };
    for (size_t k = stepCount; k-- > MARKER_SIGNS;) {
        double *here = backward.data() + k * width;
        for (long p = 0; p < region; ++p) {
            for (int c : steps[k].signs)
                here[p] = std::max(here[p], sign(size_t(c), p) + after(k, c, p));
        }
    }
    frame.payload.clear();
    frame.unsure.clear();
    for (size_t k = MARKER_SIGNS; k < stepCount; ++k) {
        const double *reached = forward.data() + k * width;
        std::array<double, 16> best;
        std::array<long, 16> at{};
        best.fill(NEVER);
        for (long p = 0; p < region; ++p) {
            if (reached[p] == NEVER)
                continue;
            for (int c = 0; c < 16; ++c) {
                const double s = reached[p] + sign(size_t(c), p) + after(k, c, p);
                if (s > best[size_t(c)]) {
                    best[size_t(c)] = s;
                    at[size_t(c)] = p;
                }
            }
        }
        const size_t chosen = size_t(std::max_element(best.begin(), best.end()) - best.begin());
        // Its key-downs must sound keyed and the gaps between them not: the best reading of
        // a pause (or of the line's end) is the sign with the fewest, and a reading that lost
        // its way in the timing puts elements where there are none. The levels at the edges,
        // which the spectrum's window blurs, are left out.
        long previousEnd = -1;
        double keyed = 0, gaps = 0;
        for (const auto &[from, to] : signs[chosen].on) {
            const long a = at[chosen] + std::lround(from * unit);
            const long b = at[chosen] + std::lround((to + weight) * unit);
            if (b - a > 2)
                keyed += likely[size_t(b - 1)] - likely[size_t(a + 1)];
            if (previousEnd >= 0 && a - previousEnd > 2)
                gaps += likely[size_t(a - 1)] - likely[size_t(previousEnd + 1)];
            previousEnd = b;
        }
        // A sign whose key-downs do not sound keyed at all is no reading; one whose gaps
        // sound a little keyed may be noise in a weak line: it is in doubt.
        if (!(keyed > 0))
            return false;
        const bool gapsClear = gaps <= 0;
        double second = NEVER;
        for (size_t c = 0; c < 16; ++c) {
            if (c != chosen)
                second = std::max(second, best[c]);
        }
        const double margin = best[chosen] - second;
        const int position = int(k - MARKER_SIGNS) + 1;
        if (!(margin >= WRITTEN_MARGIN))
            return false;
        if (margin < SURE_MARGIN || !gapsClear)
            frame.unsure.push_back(position);
        frame.payload += HEX_DIGITS[chosen];
    }
    if (int(frame.unsure.size()) > MAX_UNSURE)
        return false;
    const double *last = forward.data() + stepCount * width;
    const long end = long(std::max_element(last, last + region) - last);
    frame.startS = double(markerStart) * m_sampleS;
    frame.endS = double(base + end - std::lround(3 * unit)) * m_sampleS;
    return true;
}
