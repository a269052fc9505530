// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tracking/signal_finder.h"

#include <algorithm>
#include <cmath>

SignalFinder::SignalFinder(int bins) : m_bins(bins), m_sums(size_t(bins), 0.0) {}

bool SignalFinder::push(const float *levels)
{
    m_rows.emplace_back(levels, levels + m_bins);
    for (int k = 0; k < m_bins; ++k)
        m_sums[size_t(k)] += double(levels[k]);
    if (m_rows.size() > size_t(FIND_WINDOW_HOPS)) {
        const std::vector<float> &oldest = m_rows.front();
        for (int k = 0; k < m_bins; ++k)
            m_sums[size_t(k)] -= double(oldest[size_t(k)]);
        m_rows.pop_front();
    }
    if (++m_hops % FIND_EVERY_HOPS != 0 || m_rows.size() < size_t(FIND_WINDOW_HOPS))
        return false;
    find();
    return true;
}

void SignalFinder::find()
{
    m_found.clear();
    const double hops = double(m_rows.size());
    const auto mean = [&](int k) { return m_sums[size_t(k)] / hops; };
    // Each bin's floor: a low share of the means of the bins around it, so that where the
    // receiver's passband lifts the noise over a stretch of the band, a tone must stand
    // above that stretch.
    std::vector<double> around;
    for (int k = 0; k < m_bins; ++k) {
        const double level = mean(k);
        if (level < double(FOUND_LEVEL))
            continue;
        bool peak = true;
        for (int j = std::max(0, k - PEAK_REACH_BINS);
             peak && j <= std::min(m_bins - 1, k + PEAK_REACH_BINS); ++j)
            peak = j == k || mean(j) < level || (mean(j) == level && j > k);
        if (!peak)
            continue;
        around.clear();
        for (int j = std::max(0, k - FLOOR_REACH_BINS);
             j <= std::min(m_bins - 1, k + FLOOR_REACH_BINS); ++j) {
            if (std::abs(j - k) > PEAK_REACH_BINS)
                around.push_back(mean(j));
        }
        if (!around.empty()) {
            const auto low = around.begin() + long(double(around.size()) * FLOOR_SHARE);
            std::nth_element(around.begin(), low, around.end());
            if (level < double(FOUND_LEVEL) * std::max(1.0, *low))
                continue;
        }
        // Where between the bins: the peak of a parabola through the bin and its neighbours.
        double between = 0;
        if (k > 0 && k + 1 < m_bins) {
            const double left = mean(k - 1), right = mean(k + 1);
            const double curve = left - 2 * level + right;
            if (curve < 0)
                between = std::clamp(0.5 * (left - right) / curve, -0.5, 0.5);
        }
        m_found.push_back({k + between, float(level)});
    }
}
