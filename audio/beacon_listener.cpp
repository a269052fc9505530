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
// A digit whose reading is this much likelier (natural log) than any other is sure; one
// under WRITTEN_MARGIN makes the line no frame, nor do more than MAX_UNSURE digits in doubt.
constexpr double SURE_MARGIN = 9;
constexpr double WRITTEN_MARGIN = 4;
constexpr int MAX_UNSURE = 4;
constexpr int PAYLOAD_DIGITS = 32;
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr double NEVER = -std::numeric_limits<double>::infinity();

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

// How far the key-down levels stand above the key-up ones over a stretch, given their sums
// and counts: in units of noise's spread, for as many levels as are independent.
double score(double downSum, long downs, double allSum, long all)
{
    const long ups = all - downs;
    if (downs <= 0 || ups <= 0)
        return 0;
    const double difference = downSum / double(downs) - (allSum - downSum) / double(ups);
    return difference * std::sqrt(double(downs) * double(ups) / double(all) / SAMPLES_A_LEVEL);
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
    const float logLevel = std::log(std::max(level, 1e-6f));
    if (!m_halfSample) {
        m_pendingHop = logLevel;
        m_halfSample = true;
        return;
    }
    m_halfSample = false;
    m_levels.push_back((m_pendingHop + logLevel) / 2);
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
    // The levels of key-down and key-up, and their spread, from the marker: of the levels
    // away from the edges, which the spectrum's window blurs.
    const long span = std::lround(marker.length * unit);
    std::vector<char> keyedDown(size_t(span), 0);
    for (const auto &[from, to] : marker.on) {
        for (long i = std::lround(from * unit);
             i < std::min(span, std::lround((to + weight) * unit)); ++i)
            keyedDown[size_t(i)] = 1;
    }
    double sums[2] = {0, 0}, squares[2] = {0, 0};
    long counts[2] = {0, 0};
    for (long i = 1; i + 1 < span; ++i) {
        const int down = keyedDown[size_t(i)];
        if (keyedDown[size_t(i - 1)] != down || keyedDown[size_t(i + 1)] != down)
            continue;
        const double level = m_levels[size_t(markerStart + i - m_begin)];
        sums[down] += level;
        squares[down] += level * level;
        ++counts[down];
    }
    if (counts[0] < 2 || counts[1] < 2)
        return false;
    const double up = sums[0] / double(counts[0]), down = sums[1] / double(counts[1]);
    const double variance = (squares[0] - sums[0] * up + squares[1] - sums[1] * down) /
                            double(counts[0] + counts[1] - 2);
    if (down <= up || variance <= 0)
        return false;
    // Each level's log-likelihood of key-down over key-up, as if the levels were Gaussian.
    const double scale = (down - up) / variance / SAMPLES_A_LEVEL;
    const double middle = (up + down) / 2;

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
    std::vector<std::pair<long, int>> came; // the best reading's last sign: where, which
    const auto sign = [&](size_t c, long p) { return signScore[c * width + size_t(p)]; };
    for (int attempt = 0;; ++attempt) {
        firstSlip = std::max(2L, std::lround(0.5 * unit));
        slip = std::max(1L, std::lround(0.35 * unit));
        base = markerStart - firstSlip;
        region = std::lround((marker.length + 7 + PAYLOAD_DIGITS * LONGEST_DIGIT) * unit) +
                 2 * firstSlip + long(steps.size()) * slip;
        const long reach = region + std::lround(LONGEST_DIGIT * unit) + 2;
        likely.assign(size_t(reach) + 1, 0);
        for (long i = 0; i < reach; ++i)
            likely[size_t(i) + 1] =
                likely[size_t(i)] + scale * (double(levelAt(base + i, float(up))) - middle);
        width = size_t(region);
        advance.assign(signs.size(), 0);
        signScore.assign(signs.size() * width, 0);
        for (size_t c = 0; c < signs.size(); ++c) {
            advance[c] = std::lround(signs[c].length * unit);
            std::vector<std::pair<long, long>> on;
            for (const auto &[from, to] : signs[c].on)
                on.emplace_back(std::lround(from * unit), std::lround((to + weight) * unit));
            for (long p = 0; p < region; ++p) {
                double s = 0;
                for (const auto &[from, to] : on)
                    s += likely[size_t(p + to)] - likely[size_t(p + from)];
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
                        if (s > to[q]) {
                            to[q] = s;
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
        if (attempt > 0 || std::abs(measured / unit - 1) < 0.003)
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
            best = std::max(best, next[q]);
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
        // Each of its key-downs must sound keyed and each gap between them not: the best
        // reading of a pause (or of the line's end) is the sign with the fewest, and a
        // reading that lost its way in the timing puts elements where there are none.
        long previousEnd = -1;
        for (const auto &[from, to] : signs[chosen].on) {
            const long a = at[chosen] + std::lround(from * unit);
            const long b = at[chosen] + std::lround((to + weight) * unit);
            if (!(likely[size_t(b)] - likely[size_t(a)] > 0))
                return false;
            if (previousEnd >= 0 && previousEnd < a &&
                !(likely[size_t(a)] - likely[size_t(previousEnd)] < 0))
                return false;
            previousEnd = b;
        }
        double second = NEVER;
        for (size_t c = 0; c < 16; ++c) {
            if (c != chosen)
                second = std::max(second, best[c]);
        }
        const double margin = best[chosen] - second;
        const int position = int(k - MARKER_SIGNS) + 1;
        if (!(margin >= WRITTEN_MARGIN))
            return false;
        if (margin < SURE_MARGIN)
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
