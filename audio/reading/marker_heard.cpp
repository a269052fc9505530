// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/listener_steps.h"

#include <algorithm>
#include <cmath>

namespace {

// How much likelier (natural log) than the marker's own keying a free reading of a line's
// opening may be for the line to be read on. Measured:
// what noise makes of a real marker at -10 and -12 dB stays under some 70; keyed text that
// is not the marker (another callsign, telemetry, a QSO, from -14 to 20 dB), and a line's
// own digits taken for a marker, lead it by 200 and more, read as what they are.
constexpr double MARKER_READING_LEAD = 100;
// The same, for the marker read alone before the whole line: a looser bound, as that first
// reading is at the marker's speed and amplitude, not yet at those the line measures.
// Measured: candidates the whole line's reading went on to hear as the marker (true
// markers at -10 and -12 dB, and other CW later turned away by its digits) led by at most
// 117; of those it turned away, all but one by 165 and more.
constexpr double MARKER_FIRST_READING_LEAD = 150;

// How much likelier a free reading of the line's opening is than the marker's keying: the
// best signs of every Morse sign, each followed by a sign's or a word's gap, up to where the
// reading puts the payload.
double freeReadingLead(const LineReading &r, double unit, long payloadStart)
{
    const std::vector<Keying> &signs = signKeyings();
    const long limit = std::min(r.region - 1, payloadStart + r.slip);
    std::vector<double> best(size_t(limit) + 1, NEVER);
    for (long p = 0; p <= 2 * r.firstSlip && p <= limit; ++p)
        best[size_t(p)] = 0;
    for (long p = 0; p <= limit; ++p) {
        if (best[size_t(p)] == NEVER)
            continue;
        for (size_t c = firstFreeSign(); c < signs.size(); ++c) {
            const double s = best[size_t(p)] + r.sign(c, p);
            for (const int gapUnits : {SIGN_GAP_UNITS, WORD_GAP_UNITS}) {
                const long next = p + r.advance[c] + std::lround(gapUnits * unit);
                for (long q = std::max(p + 1, next - r.slip); q <= next + r.slip && q <= limit; ++q)
                    best[size_t(q)] =
                        std::max(best[size_t(q)], s - r.slipCost[size_t(q - next + r.slip)]);
            }
        }
    }
    double free = NEVER;
    for (long q = std::max(0L, payloadStart - r.slip); q <= limit; ++q)
        free = std::max(free, best[size_t(q)]);
    return free - r.forward[MARKER_SIGNS * r.width + size_t(payloadStart)];
}

} // namespace

bool heardAsMarker(const LineReading &reading, double unit)
{
    // Where the payload starts in the reading of the whole line.
    long payloadStart = reading.end();
    for (size_t k = lineSteps().size(); k > MARKER_SIGNS; --k)
        payloadStart = reading.came[k * reading.width + size_t(payloadStart)].first;
    return freeReadingLead(reading, unit, payloadStart) <= MARKER_READING_LEAD;
}

bool mayBeMarker(const LineReading &markerReading, double unit)
{
    const double *last = markerReading.forward.data() + MARKER_SIGNS * markerReading.width;
    const long payloadStart = long(std::max_element(last, last + markerReading.region) - last);
    return freeReadingLead(markerReading, unit, payloadStart) <= MARKER_FIRST_READING_LEAD;
}
