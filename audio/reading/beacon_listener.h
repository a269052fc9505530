// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/tracking/tone_tracker.h"

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

// A beacon line heard by what it can be: the marker, then 32 hexadecimal digits.
struct HeardFrame
{
    double startS = 0; // the marker's first key-down, seconds from the first level
    double endS = 0;   // the payload's last key-up
    std::string payload;
    // Each digit's chance of being wrong (see TranscriptLine::doubts).
    std::vector<double> doubts;
    float toneHz = NAN; // the tone it was heard on, once known
};

struct LineTiming;
struct LineBaseband;

// Listens for beacon lines in the tone's level and baseband, without first cutting them into
// dots and dashes. The known marker is looked for at every start and speed (10 to 40 WPM) by
// how far the levels where it keys down stand above those where it keys up; where it stands
// out clearly, its keying gives the line's start, speed and weight. The line is then read in
// the baseband: the tone keeps its phase from element to element, so each 5 ms hop is
// weighed by its part in the phase of the baseband around it, against the amplitude the
// marker's key-downs show. The 32 digits after the marker are the most likely of the 16
// hexadecimal signs each, weighed by a Viterbi search over where each one starts (the timing
// may slip a little from sign to sign, and each edge within a sign); the tone fades, so the
// line is read again with the amplitude the first reading's key-downs show along it. Each
// digit's doubt is the chance that another sign is the right one, from how much less likely
// the best reading is with it in its place; a digit the audio's end may have cut is in doubt
// whatever its reading. A line whose digits' doubts add up to more than a little is not
// handed on: the hard decoder's reading of it stands.
class BeaconListener
{
public:
    using FrameHandler = std::function<void(const HeardFrame &frame)>;

    BeaconListener(double hopS, FrameHandler onFrame);

    // level: the tone's power over a bin's noise; baseband: the hop's audio mixed down by the
    // tone's frequency, as the tracker hands it on.
    void push(float level, const ToneTracker::HopBaseband &baseband);
    void finish();

    // Every beacon line starting before this time (seconds) has been handed on.
    double settledS() const;

    // The marker keyed at one speed: where it keys down, in samples from its start.
    struct MarkerPlan
    {
        double unit = 0; // samples a unit
        long span = 0;   // its first key-down to its last key-up
        long downs = 0;  // samples keyed down
        std::vector<std::pair<long, long>> on;
    };

private:
    void scan(bool ending);
    double bestStart(long at, int &speed) const;
    // How clearly the marker keyed to plan stands out in the levels from sample at on.
    double markerScore(const MarkerPlan &plan, long at) const;
    // Reads the line whose marker the scan found at start, at unit samples a unit; false
    // when it is no frame. Its steps are in listener_steps.h.
    bool decode(long start, double unit, HeardFrame &frame) const;
    // The marker found again in the levels around start; false when it does not stand out.
    bool findMarker(long start, double unit, LineTiming &timing) const;
    void settleMarker(LineTiming &timing) const;
    // Whether the marker, read alone in a baseband of its own, may be the marker.
    bool markerMayBeHeard(LineTiming timing, double hopsASecond) const;
    // The hop of line where the next beacon line's marker ends this one, else its end.
    long lineEndHop(const LineTiming &timing, const LineBaseband &line) const;
    void trim();

    double m_sampleS;
    FrameHandler m_onFrame;
    std::vector<MarkerPlan> m_plans; // from the fastest speed to the slowest
    float m_pendingHop = 0;
    bool m_halfSample = false;
    std::vector<float> m_levels; // the tone's power over the noise, one a sample, from m_begin on
    std::vector<double> m_sums;  // m_sums[i]: the sum of m_levels[0, i)
    std::vector<ToneTracker::HopBaseband> m_baseband; // two a sample, from hop 2 * m_begin on
    long m_begin = 0;
    long m_scanned = 0;      // marker starts looked at
    bool m_finished = false; // the audio has ended: a line may be cut short
    // The best marker start found and not yet decoded; -1 when none.
    long m_candidate = -1;
    int m_candidateSpeed = 0;
    double m_candidateScore = 0;
};
