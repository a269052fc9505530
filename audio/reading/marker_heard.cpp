// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/listener_steps.h"

#include "audio/keying/morse_code.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// How much likelier (natural log) than the marker's own keying a free reading of a line's
// opening may be, when it does not read as the marker, for the line to be read on. Measured:
// what noise makes of a real marker at -10 and -12 dB stays under some 70; keyed text that
// is not the marker (another callsign, telemetry, a QSO, from -14 to 20 dB), and a line's
// own digits taken for a marker, lead it by 200 and more, read as what they are.
constexpr double MARKER_READING_LEAD = 100;

// A free reading of the line's opening, up to where the reading of the whole line puts the
// payload: the best signs of every Morse sign, each followed by a sign's or a word's gap.
struct FreeReading
{
    std::string text;
    double lead = 0; // how much likelier it is than the marker's keying
};

FreeReading readFreely(const LineReading &r, double unit)
{
    const std::vector<Keying> &signs = signKeyings();
    // Where the payload starts in the reading of the whole line.
    const size_t steps = lineSteps().size();
    long payloadStart = r.end();
    for (size_t k = steps; k > MARKER_SIGNS; --k)
        payloadStart = r.came[k * r.width + size_t(payloadStart)].first;
    const long limit = std::min(r.region - 1, payloadStart + r.slip);
    std::vector<double> best(size_t(limit) + 1, NEVER);
    std::vector<std::pair<long, size_t>> came(size_t(limit) + 1, {-1, 0});
    for (long p = 0; p <= 2 * r.firstSlip && p <= limit; ++p)
        best[size_t(p)] = 0;
    for (long p = 0; p <= limit; ++p) {
        if (best[size_t(p)] == NEVER)
            continue;
        for (size_t c = firstFreeSign(); c < signs.size(); ++c) {
            const double s = best[size_t(p)] + r.sign(c, p);
            for (const int gapUnits : {SIGN_GAP_UNITS, WORD_GAP_UNITS}) {
                const long next = p + r.advance[c] + std::lround(gapUnits * unit);
                for (long q = std::max(p + 1, next - r.slip); q <= next + r.slip && q <= limit;
                     ++q) {
                    const double slipped = s - r.slipCost[size_t(q - next + r.slip)];
                    if (slipped > best[size_t(q)]) {
                        best[size_t(q)] = slipped;
                        came[size_t(q)] = {p, c - firstFreeSign()};
                    }
                }
            }
        }
    }
    long end = -1;
    for (long q = std::max(0L, payloadStart - r.slip); q <= limit; ++q) {
        if (best[size_t(q)] != NEVER && (end < 0 || best[size_t(q)] > best[size_t(end)]))
            end = q;
    }
    FreeReading reading;
    if (end < 0)
        return reading;
    for (long q = end; came[size_t(q)].first >= 0; q = came[size_t(q)].first)
        reading.text.insert(reading.text.begin(), MORSE_SIGNS[came[size_t(q)].second].character);
    reading.lead = best[size_t(end)] - r.forward[MARKER_SIGNS * r.width + size_t(payloadStart)];
    return reading;
}

} // namespace

bool heardAsMarker(const LineReading &reading, double unit)
{
    const FreeReading free = readFreely(reading, unit);
    return markerEdits(free.text, true) <= MAX_MARKER_EDITS || free.lead <= MARKER_READING_LEAD;
}
