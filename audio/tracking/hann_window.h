// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <vector>

// A Hann window over a block of size samples, each weighed at its middle, so that the block
// ends fade to nothing before a Fourier transform or a frequency's sum.
inline std::vector<float> hannWindow(long size)
{
    std::vector<float> window(static_cast<size_t>(size));
    for (long i = 0; i < size; ++i)
        window[size_t(i)] =
            float(0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(size)));
    return window;
}
