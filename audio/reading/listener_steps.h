// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The steps the beacon listener reads a line in, once its scan has found where the marker
// stands out: the marker found again to a sample and the keying's weight (marker_search), the
// line's baseband steadied and the tone's phase and amplitude taken from the marker
// (line_phase), the marker's timing fitted to the hops and the speed with it
// (marker_search), the signs read by a Viterbi search and read again with the amplitude
// measured along the line (payload_reading), and each digit's doubt (digit_doubts). Private
// to audio/reading.

#include "audio/reading/beacon_listener.h"
#include "audio/reading/line_keying.h"
#include "audio/tracking/tone_tracker.h"

#include <complex>
#include <limits>
#include <utility>
#include <vector>

// Levels are listened to two hops (10 ms) a sample: finer than a unit at 40 WPM, and half
// the work of looking for the marker at every start.
constexpr int SAMPLE_HOPS = 2;
// How far the marker's key-down levels must stand above its key-up ones, as a share of the
// spread of noise alone (about 1 at random), for a line to be read. Keyed text that is not
// the marker reaches it too; it is then turned away when its opening is not heard as the
// marker (heardAsMarker), or by the digits' checks.
constexpr double MARKER_SCORE = 6.5;
// The line's baseband starts this far before the marker (units, then samples), and ends the
// same distance before the next line's: room for the marker's start to move in the fits to
// the hops and for the first sign's slip.
constexpr double LINE_LEAD_UNITS = 2;
constexpr long LINE_LEAD_SAMPLES = 4;
// exp() is taken of no more than this: a sum of a few such terms stays far from overflowing,
// and a margin this large is certain already.
constexpr double EXP_LIMIT = 50;
constexpr double NEVER = -std::numeric_limits<double>::infinity();
// No one hop's likelihood counts for more than this (natural log): where the tone is
// strong, a hop at an edge the keying moved, or in a dip of the tone, would otherwise
// outweigh a whole sign.
constexpr double LEVEL_LIKELIHOOD_LIMIT = 4;

// How far the key-down levels stand above the key-up ones over a stretch, given their sums
// and counts: in units of noise's spread, for as many levels as are independent.
double score(double downSum, long downs, double allSum, long all);

// Where a line's marker starts and how it is keyed.
struct LineTiming
{
    long start = 0;    // the marker's first key-down, in samples
    double unit = 0;   // samples a unit
    double weight = 0; // units added to each key-down, taken from the key-up after it
    long hopShift = 0; // hops after SAMPLE_HOPS * start where the marker starts
    double score = -1; // how clearly the marker stood out in the levels
};

// The line's baseband, steadied, from a little before the marker to past the longest line
// that can follow it (hops not heard yet hold nothing), and each hop's part in the tone's
// phase.
struct LineBaseband
{
    long firstHop = 0;
    long hopCount = 0;
    std::vector<double> inPhase;
    // How much of the tone's amplitude each hop's part shows, where a static crash makes the
    // hop louder than the noise about it (the part is scaled by the hop's own noise); empty
    // where every hop shows all of it.
    std::vector<double> toneShown;

    double shown(long h) const { return toneShown.empty() ? 1.0 : toneShown[size_t(h)]; }
    // The tone's amplitude (noise's being 1) from the marker's key-downs, the marker starting
    // shift hops after SAMPLE_HOPS * timing.start.
    double markerAmplitude(const LineTiming &timing, long shift) const;
};

// How much of a line a baseband covers: all of it, or the marker (and a little more) alone.
enum class LineSpan
{
    Whole,
    Marker
};

// heard: the listener's baseband, from hop heardFrom on.
LineBaseband lineBaseband(const std::vector<ToneTracker::HopBaseband> &heard, long heardFrom,
                          const LineTiming &timing, double hopsASecond,
                          LineSpan span = LineSpan::Whole);

// Each hop's log-likelihood of the key down over up: the part in phase is the amplitude (the
// line's, or once measured along the line, the one there) plus noise of spread 1/2, or the
// noise alone; from endHop on, up.
struct HopLikelihoods
{
    explicit HopLikelihoods(const LineBaseband &line);

    const LineBaseband &line;
    long endHop;
    double amplitude = 0;
    std::vector<double> localAmplitude; // empty until measured along the line
    // How much more the key-downs' parts in phase spread about the amplitude along the line
    // than noise alone does, once measured (at least 1): a tone that fades within a sign, or
    // audio that is not noise alone, makes the hops' likelihoods surer than they are.
    double spreadExcess = 1;
    // likely[h]: the hops' log-likelihoods summed up to hop h, summed again by sum()
    // whenever the amplitude is measured anew.
    std::vector<double> likely;

    // The tone's part in phase at hop h where it is keyed down, as the likelihoods take it.
    double downAmplitude(long h) const;
    void sum();
    // How much likelier the hops [a, b) are with the tone keyed down through them than up.
    double keyedDown(long a, long b) const;
    // What keyedDown(a, b) comes to on average where the tone is keyed down through them.
    double expectedDown(long a, long b) const;
};

// The marker's start (to a hop), speed and weight once more, as the keying that the
// likelihoods favour most; then the amplitude and the likelihoods again. False when the
// marker's key-downs show no amplitude.
bool fitMarkerToHops(LineTiming &timing, const LineBaseband &line, HopLikelihoods &hops);
// The tone's amplitude from the marker's key-downs, the likelihoods of the line's hops up to
// endHop with it, and the marker fitted to them (fitMarkerToHops), the shift's whole samples
// moved to its start. False when the marker shows no amplitude or does not fit.
bool fitMarkerInLine(LineTiming &timing, const LineBaseband &line, HopLikelihoods &hops,
                     long endHop);

// A line read sign by sign from the marker's start (less firstSlip samples): the marker's
// own signs, then a digit of 16 at each step.
struct LineReading
{
    long hopShift = 0;
    long firstSlip = 0; // how far the first sign may start from the marker's start, samples
    long slip = 0;      // how far a sign may start from where the one before it ends
    long base = 0;      // the sample that starts count from
    long region = 0;    // starts looked at, in samples from base
    size_t width = 0;
    std::vector<double> signScore; // each sign's likelihood at each start
    std::vector<double> forward, backward;
    std::vector<long> advance;                                   // each sign's length, samples
    std::vector<std::vector<std::pair<long, long>>> elementHops; // each sign's key-downs, hops
    std::vector<double> slipCost; // by how far a sign starts from where the one before ends
    std::vector<std::pair<long, int>> came; // the best reading's last sign: where, which

    double sign(size_t c, long p) const { return signScore[c * width + size_t(p)]; }
    // The hop where a sign read as starting at p (in samples from base) starts.
    long signHop(long p) const { return SAMPLE_HOPS * (base + p) + hopShift; }
    // Where the best reading of the whole line ends, in samples from base.
    long end() const;
};

// The line read, again at the speed each reading measures until it holds (timing.unit ends
// as the last reading's), then once more with the amplitude measured along the line.
LineReading readLine(LineTiming &timing, const LineBaseband &line, HopLikelihoods &hops,
                     double hopsASecond);

// Whether the line opens with the marker as it was heard, not only as the marker's keying
// stands out in the levels: read freely, sign by sign of every Morse sign, up to where the
// reading puts the payload, no reading is much likelier than the marker's. A weak marker
// seldom reads whole, but no other reading explains it much better; keyed text that only
// looks like the marker (another callsign, telemetry, the marker with letters changed) is
// read far likelier as what it is.
bool heardAsMarker(const LineReading &reading, double unit);

// The marker's signs alone read, where the marker's keying puts them: a first, cheap reading.
LineReading readMarker(const LineTiming &timing, const LineBaseband &line,
                       const HopLikelihoods &hops);
// Whether the marker read alone may be the marker: no free reading of it is far likelier.
// A line that may be is read whole, and heardAsMarker decides.
bool mayBeMarker(const LineReading &markerReading, double unit);

// The payload's digits of the best reading, each with its doubt; false when they add up to
// too much doubt for a frame. finished: the audio ended at hop heardEnd, so that the last
// digits may have been cut.
bool readDigits(LineReading &reading, const LineTiming &timing, const HopLikelihoods &hops,
                bool finished, long heardEnd, HeardFrame &frame);
