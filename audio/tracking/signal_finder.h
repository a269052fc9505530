// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <vector>

// Finds the tones that stand out in the band, each a signal to be followed on its own: fed
// each hop's spectrum as the tone tracker computes it (every bin's power over the noise
// floor, about 1 in noise alone), it keeps each bin's mean over the last FIND_WINDOW_HOPS
// hops, and every FIND_EVERY_HOPS hops takes the bins that stand above every bin within
// PEAK_REACH_BINS of them, and FOUND_LEVEL times above the noise: the band's, or where the
// receiver's passband lifts it, that of the bins around (the lowest FLOOR_SHARE of those
// within FLOOR_REACH_BINS, beyond the peak's reach). A keyed tone is down part of the time,
// so its mean stands lower than its level when keyed: at -14 dB in 2500 Hz, keyed half the
// time, some 2 against the noise's 1 and its spread of about 0.13.
class SignalFinder
{
public:
    static constexpr int FIND_WINDOW_HOPS = 400; // 2 s
    static constexpr int FIND_EVERY_HOPS = 50;   // 0.25 s
    static constexpr float FOUND_LEVEL = 1.7f;
    static constexpr int PEAK_REACH_BINS = 3;
    static constexpr int FLOOR_REACH_BINS = 12;
    static constexpr double FLOOR_SHARE = 0.3;

    // A tone found: its bin of the band's spectrum, between bins where it lies between them,
    // and its mean level.
    struct Found
    {
        double bin = 0;
        float level = 0;
    };

    explicit SignalFinder(int bins);

    // One hop's spectrum; true when the tones found were looked for again after it.
    bool push(const float *levels);
    const std::vector<Found> &found() const { return m_found; }

private:
    void find();

    int m_bins;
    std::deque<std::vector<float>> m_rows;
    std::vector<double> m_sums;
    std::vector<Found> m_found;
    long m_hops = 0;
};
