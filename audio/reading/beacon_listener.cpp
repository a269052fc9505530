// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/beacon_listener.h"

#include "audio/keying/morse_code.h"
#include "audio/tracking/hann_window.h"
#include "beacon/beacon_format.h"
#include "beacon/transcript_line.h"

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
// is often half a unit long or short; within a sign, its edges stray too, below).
constexpr double SLIP_SPREAD = 1.0;
constexpr double SLIP_REACH = 0.7;
// Readings of a line: each after the first at the speed the one before measured, until the
// speed holds (a reading at a wrong speed slips, and the slips pull its measure back
// towards the speed it was read at).
constexpr int SPEED_ATTEMPTS = 4;
// No one hop's likelihood counts for more than this (natural log): where the tone is
// strong, a hop at an edge the keying moved, or in a dip of the tone, would otherwise
// outweigh a whole sign.
constexpr double LEVEL_LIKELIHOOD_LIMIT = 4;
// How far an edge of a key-down strays from where its sign's timing puts it, in units: as a
// spread, and at most.
constexpr double EDGE_SPREAD = 0.1;
constexpr double EDGE_REACH = 0.25;
// Times the marker's keying is fitted to the likelihoods, each with the amplitude of the
// fit before.
constexpr int MARKER_FITS = 2;
// The keying's weight is seldom far from none: as a spread, in units.
constexpr double WEIGHT_SPREAD = 0.15;
// A marker after a line is taken for the next line's where it stands out at least this share
// as clearly as the line's own.
constexpr double NEXT_MARKER_SHARE = 0.3;
// The phase of the tone at a hop is that of the baseband this many units either side,
// summed at the oscillator's frequency or up to PHASE_OFFSETS steps of PHASE_OFFSET_HZ
// either side of it, where it stands out most.
constexpr double PHASE_REACH_UNITS = 3;
constexpr int PHASE_OFFSETS = 6;
constexpr double PHASE_OFFSET_HZ = 2;
// The spread of a level in noise alone as a share of its mean.
constexpr double NOISE_SPREAD = 0.6;
// The tone fades: once a line has been read, its amplitude is measured again along it, from
// the key-downs of that reading within LOCAL_REACH_S either side of each hop (as if the
// line's own amplitude had been seen over LOCAL_PRIOR_HOPS more), and the line read once
// more with it.
constexpr double LOCAL_REACH_S = 2;
constexpr double LOCAL_PRIOR_HOPS = 60;
// A digit's doubt: the chance that another reading is the right one, from how much likelier
// (natural log) its reading is than the next best, counting the readings near it as a
// couple of rivals. The digits at a line's ends are read with the keying on one side only:
// a reading that drops or adds an element there costs only that element, so their margins
// count for less. A line is a frame while its digits' doubts add up to at most
// MAX_DOUBT; a digit is in doubt from UNSURE_DOUBT on, and more than MAX_UNSURE of those make
// the line no frame.
constexpr double RIVALS = 1.65;
constexpr double FIRST_DIGIT_DISCOUNT = 4;
constexpr double LAST_DIGIT_DISCOUNT = 6;
constexpr double MAX_DOUBT = 0.1;
constexpr int MAX_UNSURE = 8;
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
    static const Keying keying = keyingOf(KEYED_MARKER);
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

// The marker's signs, each once, in the order they are first keyed.
std::string markerLetters()
{
    std::string letters;
    for (char c : std::string_view(KEYED_MARKER)) {
        if (c != ' ' && letters.find(c) == std::string::npos)
            letters += c;
    }
    return letters;
}

// The signs a beacon line is keyed with: the 16 hexadecimal digits first, then the
// marker's own letters.
const std::vector<Keying> &signKeyings()
{
    static const std::vector<Keying> keyings = [] {
        std::vector<Keying> all(digitKeyings().begin(), digitKeyings().end());
        for (char c : markerLetters())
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

// The marker's signs are the first steps of a line, one a character.
constexpr size_t MARKER_SIGNS = BEACON_MARKER_LENGTH;
static_assert(MARKER_SIGNS == 19);

const std::vector<Step> &lineSteps()
{
    static const std::vector<Step> steps = [] {
        std::vector<Step> all;
        const std::string_view marker = KEYED_MARKER;
        const std::string letters = markerLetters();
        for (size_t i = 0; i < marker.size(); ++i) {
            if (marker[i] == ' ') {
                all.back().gapAfter = 7;
                continue;
            }
            all.push_back({{16 + int(letters.find(marker[i]))}, 3});
        }
        all.back().gapAfter = 7;
        for (int k = 0; k < PAYLOAD_LENGTH; ++k) {
            Step digit;
            for (int c = 0; c < 16; ++c)
                digit.signs.push_back(c);
            all.push_back(digit);
        }
        return all;
    }();
    return steps;
}

// Units a sign is keyed in: a dash 3, a dot 1, with a unit between its elements.
constexpr int signUnits(std::string_view code)
{
    int units = int(code.size()) - 1;
    for (char element : code)
        units += element == '-' ? 3 : 1;
    return units;
}

constexpr int longestDigitUnits()
{
    int longest = 0;
    for (const char *digit = HEX_DIGITS; *digit; ++digit)
        longest = std::max(longest, signUnits(morseCode(*digit)));
    return longest;
}

// The longest digit and the gap after it, in units.
constexpr double LONGEST_DIGIT = longestDigitUnits() + 3;
static_assert(LONGEST_DIGIT == 19 + 3);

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
    std::vector<double> residuals;
    std::vector<bool> measured;
    for (long c = 0; c < count + BLOCK_STEP; c += BLOCK_STEP) {
        const long from = c - BLOCK_HOPS / 2;
        double best = -1, bestHz = 0, total = 0;
        int n = 0;
        for (double hz = -RESIDUAL_REACH_HZ; hz <= RESIDUAL_REACH_HZ + 1e-9;
             hz += RESIDUAL_COARSE_HZ) {
            const double p = power(from, hz);
            total += p;
            ++n;
            if (p > best) {
                best = p;
                bestHz = hz;
            }
        }
        const double coarse = bestHz;
        for (double hz = coarse - RESIDUAL_COARSE_HZ; hz <= coarse + RESIDUAL_COARSE_HZ + 1e-9;
             hz += RESIDUAL_FINE_HZ) {
            const double p = power(from, hz);
            if (p > best) {
                best = p;
                bestHz = hz;
            }
        }
        residuals.push_back(bestHz);
        measured.push_back(best > RESIDUAL_PEAK * total / n);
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
                                 double hopsASecond)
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
    for (long h = 0; h < count; ++h) {
        if (bestSize[size_t(h)] > 0)
            parts[size_t(h)] =
                (std::complex<double>(line[size_t(h)]) * std::conj(best[size_t(h)])).real() /
                bestSize[size_t(h)];
    }
    return parts;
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

void BeaconListener::push(float level, std::complex<float> baseband)
{
    m_baseband.push_back(baseband);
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
    m_finished = true;
    scan(true);
}

double BeaconListener::settledS() const
{
    const long settled = m_candidate >= 0 ? std::min(m_candidate, m_scanned) : m_scanned;
    return double(settled) * m_sampleS;
}

double BeaconListener::markerScore(const MarkerPlan &plan, long at) const
{
    const double *sums = m_sums.data() + (at - m_begin);
    double down = 0;
    for (const auto &[from, to] : plan.on)
        down += sums[to] - sums[from];
    return score(down, plan.downs, sums[plan.span] - sums[0], plan.span);
}

double BeaconListener::bestStart(long at, int &speed) const
{
    const long available = m_begin + long(m_levels.size()) - at;
    double best = 0;
    for (size_t k = 0; k < m_plans.size(); ++k) {
        const MarkerPlan &plan = m_plans[k];
        if (plan.span > available)
            break;
        const double s = markerScore(plan, at);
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
                std::lround((markerKeying().length + 7 + PAYLOAD_LENGTH * LONGEST_DIGIT + 8) *
                            plan.unit);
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
    m_baseband.erase(m_baseband.begin(), m_baseband.begin() + long(2 * cut));
    m_begin = keep;
    m_sums.assign(1, 0);
    for (float level : m_levels)
        m_sums.push_back(m_sums.back() + double(level));
}

bool BeaconListener::decode(long start, double unit, HeardFrame &frame) const
{
    const long available = m_begin + long(m_levels.size());
    const Keying &marker = markerKeying();
    const double hopsASecond = SAMPLE_HOPS / m_sampleS;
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
    // The line's baseband, steadied, from a little before the marker to past the longest line
    // that can follow it; hops not heard (yet) hold nothing.
    const long firstHop = 2 * (markerStart - std::lround(2 * unit) - 4);
    const long hopCount =
        2 *
        (std::lround((marker.length + 7 + (PAYLOAD_LENGTH + 2) * LONGEST_DIGIT) * unit * 1.1) + 64);
    std::vector<std::complex<float>> line(static_cast<size_t>(hopCount));
    {
        const long heardFrom = 2 * m_begin, heardTo = heardFrom + long(m_baseband.size());
        for (long h = std::max(firstHop, heardFrom); h < std::min(firstHop + hopCount, heardTo);
             ++h)
            line[size_t(h - firstHop)] = m_baseband[size_t(h - heardFrom)];
        line = steadied(line, hopsASecond);
    }
    const std::vector<double> inPhase =
        inPhaseParts(line, std::lround(PHASE_REACH_UNITS * 2 * unit), hopsASecond);
    const auto inPhaseOf = [&](long a, long b) {
        double sum = 0;
        for (long h = std::max(a - firstHop, 0L); h < std::min(b - firstHop, hopCount); ++h)
            sum += inPhase[size_t(h)];
        return sum;
    };
    // The tone's amplitude (noise's being 1) from the marker's key-downs, the marker starting
    // shift hops after markerStart.
    const auto markerAmplitude = [&](long shift) {
        double sum = 0;
        long hops = 0;
        for (const auto &[from, to] : marker.on) {
            const long a = 2 * markerStart + shift + std::lround(from * 2 * unit),
                       b = 2 * markerStart + shift + std::lround((to + weight) * 2 * unit);
            sum += inPhaseOf(a, b);
            hops += b - a;
        }
        return sum / double(std::max(1L, hops));
    };
    double amplitude = markerAmplitude(0);
    if (!(amplitude > 0))
        return false;
    // The next beacon line, where one starts within reach, ends this one: a reading that ran
    // on into its marker would take that marker's keying for digits.
    long endHop = hopCount;
    {
        const size_t nearest =
            size_t(std::min_element(m_plans.begin(), m_plans.end(),
                                    [&](const MarkerPlan &a, const MarkerPlan &b) {
                                        return std::abs(a.unit - unit) < std::abs(b.unit - unit);
                                    }) -
                   m_plans.begin());
        const MarkerPlan &plan = m_plans[nearest];
        const long from =
            markerStart + std::lround((marker.length + 7 + PAYLOAD_LENGTH * 4) * unit);
        const long to = std::min(available - plan.span, firstHop / 2 + hopCount / 2);
        double best = 0;
        long next = -1;
        for (long at = from; at < to; ++at) {
            const double s = markerScore(plan, at);
            if (s >= std::max(MARKER_SCORE, NEXT_MARKER_SHARE * bestScore) && s > best) {
                best = s;
                next = at;
            }
        }
        if (next >= 0)
            endHop = std::clamp(2 * (next - std::lround(2 * unit)) - firstHop, 0L, hopCount);
    }
    // Each hop's log-likelihood of the key down over up: the part in phase is the amplitude
    // (the line's, or once measured along the line, the one there) plus noise of spread 1/2,
    // or the noise alone; past the line's end, up.
    std::vector<double> localAmplitude;
    const auto hopLikelihood = [&](long h) {
        if (h >= endHop)
            return -LEVEL_LIKELIHOOD_LIMIT;
        const double a = localAmplitude.empty() ? amplitude : localAmplitude[size_t(h)];
        return std::clamp(2 * a * inPhase[size_t(h)] - a * a, -LEVEL_LIKELIHOOD_LIMIT,
                          LEVEL_LIKELIHOOD_LIMIT);
    };
    // likely[h]: the hops' log-likelihoods summed up to hop h, summed again whenever the
    // amplitude is measured anew.
    std::vector<double> likely(size_t(hopCount) + 1, 0.0);
    const auto sumLikelihoods = [&] {
        for (long h = 0; h < hopCount; ++h)
            likely[size_t(h) + 1] = likely[size_t(h)] + hopLikelihood(h);
    };
    sumLikelihoods();
    // How much likelier the hops [a, b) are with the tone keyed down through them than up.
    const auto keyedDown = [&](long a, long b) {
        a = std::clamp(a - firstHop, 0L, hopCount);
        b = std::clamp(b - firstHop, a, hopCount);
        return likely[size_t(b)] - likely[size_t(a)];
    };
    // The marker's start (to a hop), speed and weight once more, as the keying that the
    // likelihoods favour most; then the amplitude and the likelihoods again.
    long hopShift = 0;
    for (int round = 0; round < MARKER_FITS; ++round) {
        double best = NEVER;
        const double around = unit;
        double bestUnit = unit, bestWeight = weight;
        long bestShift = hopShift;
        for (int step = -6; step <= 6; ++step) {
            const double u = around * (1 + 0.0025 * step);
            for (int twentieths = -4; twentieths <= 6; ++twentieths) {
                const double w = 0.05 * twentieths;
                for (long shift = hopShift - 12; shift <= hopShift + 12; ++shift) {
                    double fit = 0;
                    for (const auto &[from, to] : marker.on)
                        fit += keyedDown(2 * markerStart + shift + std::lround(from * 2 * u),
                                         2 * markerStart + shift + std::lround((to + w) * 2 * u));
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
        unit = bestUnit;
        weight = bestWeight;
        hopShift = bestShift;
        amplitude = markerAmplitude(hopShift);
        if (!(amplitude > 0))
            return false;
        sumLikelihoods();
    }
    // The shift in whole samples goes to the marker's start.
    markerStart += hopShift / 2;
    hopShift %= 2;

    // The line read sign by sign from the marker's start: the marker's own signs, then a
    // digit of 16 at each step. Only the key-downs count, each hop's likelihood of being
    // one over that of a key-up: every reading covers the same hops.
    const std::vector<Step> &steps = lineSteps();
    const std::vector<Keying> &signs = signKeyings();
    const size_t stepCount = steps.size();
    long firstSlip = 0, slip = 0, base = 0, region = 0;
    size_t width = 0;
    std::vector<double> signScore, forward, backward;
    std::vector<long> advance;
    std::vector<std::vector<std::pair<long, long>>> elementHops; // each sign's key-downs, in hops
    std::vector<double> slipCost; // by how far a sign starts from where the one before ends
    std::vector<std::pair<long, int>> came; // the best reading's last sign: where, which
    const auto sign = [&](size_t c, long p) { return signScore[c * width + size_t(p)]; };
    // The hop where a sign read as starting at p (in samples from base) starts.
    const auto signHop = [&](long p) { return 2 * (base + p) + hopShift; };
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
        region = std::lround((marker.length + 7 + PAYLOAD_LENGTH * LONGEST_DIGIT) * unit) +
                 2 * firstSlip + long(steps.size()) * slip;
        width = size_t(region);
        advance.assign(signs.size(), 0);
        elementHops.assign(signs.size(), {});
        signScore.assign(signs.size() * width, 0);
        const double hopUnit = 2 * unit;
        // Each edge of a key-down strays a little from where the sign's timing puts it: the
        // likelihood of an element is that of its edges, each weighed over where it may lie.
        const long edgeReach = std::max(1L, std::lround(EDGE_REACH * hopUnit));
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
        std::vector<double> rises(size_t(hopCount) + 1), falls(size_t(hopCount) + 1);
        for (long h = 0; h <= hopCount; ++h) {
            double up = 0, down = 0;
            const double here = likely[size_t(h)];
            for (long d = -edgeReach; d <= edgeReach; ++d) {
                const double at = likely[size_t(std::clamp(h + d, 0L, hopCount))] - here;
                up += std::exp(edgeWeights[size_t(d + edgeReach)] + std::clamp(at, -50.0, 50.0));
                down += std::exp(edgeWeights[size_t(d + edgeReach)] + std::clamp(-at, -50.0, 50.0));
            }
            falls[size_t(h)] = here + std::log(up);    // a key-down ending about here
            rises[size_t(h)] = -here + std::log(down); // one starting about here
        }
        const auto element = [&](long a, long b) {
            a = std::clamp(a - firstHop, 0L, hopCount);
            b = std::clamp(b - firstHop, a, hopCount);
            return rises[size_t(a)] + falls[size_t(b)];
        };
        for (size_t c = 0; c < signs.size(); ++c) {
            advance[c] = std::lround(signs[c].length * unit);
            for (const auto &[from, to] : signs[c].on)
                elementHops[c].emplace_back(std::lround(from * hopUnit),
                                            std::lround((to + weight) * hopUnit));
            for (long p = 0; p < region; ++p) {
                const long at = signHop(p);
                double s = 0;
                for (const auto &[from, to] : elementHops[c])
                    s += element(at + from, at + to);
                signScore[c * width + size_t(p)] = s;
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
        const long end = long(std::max_element(last, last + region) - last);
        // The best reading, sign by sign from the last: where each starts, and which it is.
        std::vector<std::pair<long, int>> reading;
        double nominal = 0;
        for (size_t k = stepCount, at = size_t(end); k > 0; --k) {
            reading.push_back(came[k * width + at]);
            nominal += signs[size_t(reading.back().second)].length + steps[k - 1].gapAfter;
            at = size_t(reading.back().first);
        }
        const double measured = double(end - reading.back().first) / nominal;
        if (attempt + 1 >= SPEED_ATTEMPTS || std::abs(measured / unit - 1) < 0.003) {
            if (!localAmplitude.empty())
                break;
            // Read once more with the amplitude measured along the line, from the middle of
            // this reading's key-downs (their edges may stray).
            std::vector<double> inPhaseSums(size_t(hopCount) + 1, 0.0),
                downSums(size_t(hopCount) + 1, 0.0);
            std::vector<char> down(size_t(hopCount), 0);
            for (const auto &[from, c] : reading) {
                const long signStart = signHop(from) - firstHop;
                for (const auto &[a, b] : elementHops[size_t(c)]) {
                    for (long h = std::max(0L, signStart + a + 2);
                         h < std::min(hopCount, signStart + b - 2); ++h)
                        down[size_t(h)] = 1;
                }
            }
            for (long h = 0; h < hopCount; ++h) {
                inPhaseSums[size_t(h) + 1] =
                    inPhaseSums[size_t(h)] + (down[size_t(h)] ? inPhase[size_t(h)] : 0.0);
                downSums[size_t(h) + 1] = downSums[size_t(h)] + down[size_t(h)];
            }
            const long reach = std::lround(LOCAL_REACH_S * hopsASecond);
            localAmplitude.resize(size_t(hopCount));
            for (long h = 0; h < hopCount; ++h) {
                const size_t a = size_t(std::max(0L, h - reach));
                const size_t b = size_t(std::min(hopCount, h + reach + 1));
                localAmplitude[size_t(h)] =
                    std::max(0.2 * amplitude,
                             (inPhaseSums[b] - inPhaseSums[a] + LOCAL_PRIOR_HOPS * amplitude) /
                                 (downSums[b] - downSums[a] + LOCAL_PRIOR_HOPS));
            }
            sumLikelihoods();
            continue;
        }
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
    frame.doubts.clear();
    // The hop after the last one heard.
    const long heardEnd = 2 * m_begin + long(m_baseband.size());
    double doubts = 0;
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
        // its way in the timing puts elements where there are none.
        long previousEnd = -1;
        double keyed = 0, gaps = 0;
        const long signStart = signHop(at[chosen]);
        for (const auto &[from, to] : elementHops[chosen]) {
            const long a = signStart + from, b = signStart + to;
            keyed += keyedDown(a, b);
            if (previousEnd >= 0 && a > previousEnd)
                gaps += keyedDown(previousEnd, a);
            previousEnd = b;
        }
        // A sign whose key-downs do not sound keyed, or whose gaps sound a little keyed, may
        // be noise in a weak line: it is in doubt.
        const bool keyedAsRead = gaps <= 0 && keyed > 0;
        double second = NEVER;
        for (size_t c = 0; c < 16; ++c) {
            if (c != chosen)
                second = std::max(second, best[c]);
        }
        // Where the audio ends before the longest digit starting here and the gap after it
        // would have ended, the digit may have been cut: another, longer one read short, or
        // one the reading placed a little early. It is in doubt.
        const bool cut = m_finished && signStart + std::lround(LONGEST_DIGIT * 2 * unit) > heardEnd;
        const int position = int(k - MARKER_SIGNS) + 1;
        const double margin = best[chosen] - second -
                              (position == 1                ? FIRST_DIGIT_DISCOUNT
                               : position == PAYLOAD_LENGTH ? LAST_DIGIT_DISCOUNT
                                                            : 0);
        const double doubt = 1 / (1 + std::exp(std::min(margin, 50.0)) / RIVALS);
        doubts += doubt;
        if (!(doubts <= MAX_DOUBT))
            return false;
        frame.doubts.push_back(keyedAsRead && !cut ? doubt : 1.0);
        frame.payload += HEX_DIGITS[chosen];
    }
    if (std::count_if(frame.doubts.begin(), frame.doubts.end(),
                      [](double d) { return d >= UNSURE_DOUBT; }) > MAX_UNSURE)
        return false;
    const double *last = forward.data() + stepCount * width;
    const long end = long(std::max_element(last, last + region) - last);
    frame.startS = double(markerStart) * m_sampleS;
    frame.endS = double(base + end - std::lround(3 * unit)) * m_sampleS;
    return true;
}
