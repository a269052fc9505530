// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/beacon_listener.h"

#include "audio/reading/listener_steps.h"

#include <algorithm>
#include <cmath>

namespace {

// Units from 40 WPM to 10 WPM (a unit lasts 1.2 / WPM seconds), looked at 1.2% apart: the
// marker's end then lies within a unit of where it is keyed. The slowest is reached despite
// the rounding of the steps' product.
constexpr double FASTEST_UNIT_S = 1.2 / 40;
constexpr double SLOWEST_UNIT_S = 1.2 / 10;
constexpr double SPEED_STEP = 1.012;
constexpr double SPEED_STEPS_SLACK = 1.0001;
// A line is read once the levels reach past its longest keying by this many units, room for
// the reading's slips past its last digit.
constexpr double LINE_END_SPARE_UNITS = 8;
// Levels are let go once TRIM_SAMPLES (five minutes) of them lie behind the scan, all but the
// last TRIM_KEEP_SAMPLES, which the marker's fits and its line's lead may look back at.
constexpr long TRIM_SAMPLES = 30000;
constexpr long TRIM_KEEP_SAMPLES = 100;

} // namespace

BeaconListener::BeaconListener(double hopS, FrameHandler onFrame)
    : m_sampleS(hopS * SAMPLE_HOPS), m_onFrame(std::move(onFrame))
{
    const Keying &marker = markerKeying();
    for (double unitS = FASTEST_UNIT_S; unitS <= SLOWEST_UNIT_S * SPEED_STEPS_SLACK;
         unitS *= SPEED_STEP) {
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

void BeaconListener::push(float level, const ToneTracker::HopBaseband &baseband)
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
            const long needed = m_candidate + std::lround((markerKeying().length + WORD_GAP_UNITS +
                                                           PAYLOAD_LENGTH * LONGEST_DIGIT_APART +
                                                           LINE_END_SPARE_UNITS) *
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
    const long keep =
        (m_candidate >= 0 ? std::min(m_candidate, m_scanned) : m_scanned) - TRIM_KEEP_SAMPLES;
    if (keep - m_begin < TRIM_SAMPLES)
        return;
    const size_t cut = size_t(keep - m_begin);
    m_levels.erase(m_levels.begin(), m_levels.begin() + long(cut));
    m_baseband.erase(m_baseband.begin(), m_baseband.begin() + long(SAMPLE_HOPS * cut));
    m_begin = keep;
    m_sums.assign(1, 0);
    for (float level : m_levels)
        m_sums.push_back(m_sums.back() + double(level));
}

bool BeaconListener::markerMayBeHeard(LineTiming timing, double hopsASecond) const
{
    const LineBaseband marker =
        lineBaseband(m_baseband, SAMPLE_HOPS * m_begin, timing, hopsASecond, LineSpan::Marker);
    HopLikelihoods hops(marker);
    if (!fitMarkerInLine(timing, marker, hops, marker.hopCount))
        return false;
    return mayBeMarker(readMarker(timing, marker, hops), timing.unit);
}

bool BeaconListener::decode(long start, double unit, HeardFrame &frame) const
{
    // The marker's start and speed, to a sample and a quarter percent, and the keying's
    // weight to a tenth of a unit, then its start and weight again by the levels' middle.
    LineTiming timing;
    if (!findMarker(start, unit, timing))
        return false;
    settleMarker(timing);
    // The marker read alone first, in a baseband of its own: most keyed text that is not
    // the marker is turned away there, before the whole line's baseband is steadied and read.
    const double hopsASecond = SAMPLE_HOPS / m_sampleS;
    if (!markerMayBeHeard(timing, hopsASecond))
        return false;
    // The tone's phase and amplitude in the line's baseband, the marker's key-downs leading.
    const LineBaseband line = lineBaseband(m_baseband, SAMPLE_HOPS * m_begin, timing, hopsASecond);
    HopLikelihoods hops(line);
    if (!fitMarkerInLine(timing, line, hops, lineEndHop(timing, line)))
        return false;
    // The signs read, the speed with them, and read again with the amplitude along the line;
    // then the digits and their doubts.
    LineReading reading = readLine(timing, line, hops, hopsASecond);
    if (!heardAsMarker(reading, timing.unit))
        return false;
    // The hop after the last one heard.
    const long heardEnd = SAMPLE_HOPS * m_begin + long(m_baseband.size());
    if (!readDigits(reading, timing, hops, m_finished, heardEnd, frame))
        return false;
    frame.startS = double(timing.start) * m_sampleS;
    frame.endS = double(reading.base + reading.end() - std::lround(SIGN_GAP_UNITS * timing.unit)) *
                 m_sampleS;
    return true;
}
