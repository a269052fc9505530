// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/listener_steps.h"

#include "beacon/transcript_line.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A digit's doubt: the chance that another reading is the right one, from how much likelier
// (natural log) its reading is than the next best, counting the readings near it as a
// couple of rivals. Where the key-downs spread more than noise alone would (a fade within a
// sign, lossy audio, another signal), the hops' likelihoods were surer than they are: the
// margin counts for that much less. The digits at a line's ends are read with the keying on one
// side only: a reading that drops or adds an element there costs only that element, so their
// margins count for less. A line is a frame while its digits' doubts add up to at most MAX_DOUBT; a
// digit is in doubt from UNSURE_DOUBT on, and more than MAX_UNSURE_DIGITS of those make the line no
// frame.
constexpr double RIVALS = 1.65;
constexpr double FIRST_DIGIT_DISCOUNT = 4;
constexpr double LAST_DIGIT_DISCOUNT = 6;
constexpr double MAX_DOUBT = 1;
// A digit whose key-downs do not sound keyed, or whose gaps do, is one the reading may have
// lost its way at; where more than MAX_UNKEYED_DIGITS are, the reading of the line as a whole
// cannot be trusted, and it is no frame.
constexpr int MAX_UNKEYED_DIGITS = 1;
// A digit's key-downs sound keyed when they come to at least this share of what the tone's
// amplitude there gives them on average. A reading that lost its way puts its signs in the
// pauses and at the edges of the tone, where even a strong line's key-downs show little of it:
// in a strong line through a lossy codec, read with signs added, three of its misread digits
// showed 2% to 14% of it, most of the digits read right two thirds and more. A quarter turned
// away a tenth of the lines read right in the air's fades, where the amplitude along the line
// runs ahead of the tone.
constexpr double KEYED_SHARE = 0.15;
// Weighed against the lines sent, through fading with spin, lossy audio, crashes and a second
// signal, digits read with a margin m proved wrong about as often as the likelihoods say of a
// margin m / MARGIN_CALIBRATION: the tone's amplitude and the keying's timing are known less
// well than the hops' likelihoods take them to be. A margin counts for that much less.
constexpr double MARGIN_CALIBRATION = 2;

// The best of the rest of a line after a sign of step k, by the backward scores: for each
// place where the next sign would start without a slip (the sign's end and one of the
// step's gaps), the best start within a slip of it, less the slip's cost and the gap's.
// Worked out once a step, as every sign of the step at every start asks for it.
class RestOfLine
{
public:
    RestOfLine(const LineReading &r, size_t k, double unit)
    {
        const double *next = r.backward.data() + (k + 1) * r.width;
        const Step &step = lineSteps()[k];
        for (const double gapUnits : {step.gapAfter, step.otherGap}) {
            if (gapUnits == 0)
                continue;
            Gap &gap = m_gaps[m_count++];
            gap.samples = std::lround(gapUnits * unit);
            const double gapCost = gapUnits == step.gapAfter ? 0.0 : OTHER_GAP_COST;
            // Past region + slip no start is within reach.
            gap.best.assign(size_t(r.region + r.slip), NEVER);
            for (long at = 0; at < r.region + r.slip; ++at) {
                double best = NEVER;
                for (long q = std::max(0L, at - r.slip); q <= at + r.slip && q < r.region; ++q)
                    best = std::max(best, next[q] - r.slipCost[size_t(q - at + r.slip)] - gapCost);
                gap.best[size_t(at)] = best;
            }
        }
    }

    // After sign c read at p.
    double after(const LineReading &r, int c, long p) const
    {
        double best = NEVER;
        for (int g = 0; g < m_count; ++g) {
            const long at = p + r.advance[size_t(c)] + m_gaps[size_t(g)].samples;
            if (at >= 0 && at < long(m_gaps[size_t(g)].best.size()))
                best = std::max(best, m_gaps[size_t(g)].best[size_t(at)]);
        }
        return best;
    }

private:
    struct Gap
    {
        long samples = 0;
        std::vector<double> best;
    };
    std::array<Gap, 2> m_gaps;
    int m_count = 0;
};

// Backward: the best score of the signs from k on, the k-th starting at p, for the payload's
// steps.
void readBackward(LineReading &r, double unit)
{
    const std::vector<Step> &steps = lineSteps();
    const size_t stepCount = steps.size();
    r.backward.assign((stepCount + 1) * r.width, NEVER);
    std::fill(r.backward.begin() + long(stepCount * r.width), r.backward.end(), 0.0);
    for (size_t k = stepCount; k-- > MARKER_SIGNS;) {
        const RestOfLine rest(r, k, unit);
        double *here = r.backward.data() + k * r.width;
        for (long p = 0; p < r.region; ++p) {
            for (int c : steps[k].signs)
                here[p] = std::max(here[p], r.sign(size_t(c), p) + rest.after(r, c, p));
        }
    }
}

} // namespace

bool readDigits(LineReading &reading, const LineTiming &timing, const HopLikelihoods &hops,
                bool finished, long heardEnd, HeardFrame &frame)
{
    const std::vector<Step> &steps = lineSteps();
    const size_t stepCount = steps.size();
    const double unit = timing.unit;
    readBackward(reading, unit);
    const LineReading &r = reading;
    frame.payload.clear();
    frame.doubts.clear();
    double doubts = 0;
    int unkeyed = 0;
    for (size_t k = MARKER_SIGNS; k < stepCount; ++k) {
        const RestOfLine rest(r, k, unit);
        const double *reached = r.forward.data() + k * r.width;
        std::array<double, DIGIT_SIGNS> best;
        std::array<long, DIGIT_SIGNS> at{};
        best.fill(NEVER);
        for (long p = 0; p < r.region; ++p) {
            if (reached[p] == NEVER)
                continue;
            for (int c = 0; c < DIGIT_SIGNS; ++c) {
                const double s = reached[p] + r.sign(size_t(c), p) + rest.after(r, c, p);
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
        double keyed = 0, expected = 0, gaps = 0;
        const long signStart = r.signHop(at[chosen]);
        for (const auto &[from, to] : r.elementHops[chosen]) {
            const long a = signStart + from, b = signStart + to;
            keyed += hops.keyedDown(a, b);
            expected += hops.expectedDown(a, b);
            if (previousEnd >= 0 && a > previousEnd)
                gaps += hops.keyedDown(previousEnd, a);
            previousEnd = b;
        }
        // A sign whose key-downs do not sound keyed, or whose gaps sound a little keyed, may
        // be noise in a weak line: it is in doubt.
        const bool keyedAsRead = gaps <= 0 && keyed > 0 && keyed >= KEYED_SHARE * expected;
        double second = NEVER;
        for (size_t c = 0; c < size_t(DIGIT_SIGNS); ++c) {
            if (c != chosen)
                second = std::max(second, best[c]);
        }
        // Where the audio ends before the longest digit starting here and the gap after it
        // would have ended, the digit may have been cut: another, longer one read short, or
        // one the reading placed a little early. It is in doubt.
        const bool cut =
            finished && signStart + std::lround(LONGEST_DIGIT * SAMPLE_HOPS * unit) > heardEnd;
        const int position = int(k - MARKER_SIGNS) + 1;
        const double margin = ((best[chosen] - second) / hops.spreadExcess -
                               (position == 1                ? FIRST_DIGIT_DISCOUNT
                                : position == PAYLOAD_LENGTH ? LAST_DIGIT_DISCOUNT
                                                             : 0)) /
                              MARGIN_CALIBRATION;
        const double doubt = 1 / (1 + std::exp(std::min(margin, EXP_LIMIT)) / RIVALS);
        doubts += doubt;
        if (!(doubts <= MAX_DOUBT))
            return false;
        if (!keyedAsRead && !cut && ++unkeyed > MAX_UNKEYED_DIGITS)
            return false;
        frame.doubts.push_back(keyedAsRead && !cut ? doubt : 1.0);
        frame.payload += HEX_DIGITS[chosen];
    }
    return std::count_if(frame.doubts.begin(), frame.doubts.end(),
                         [](double d) { return d >= UNSURE_DOUBT; }) <= MAX_UNSURE_DIGITS;
}
