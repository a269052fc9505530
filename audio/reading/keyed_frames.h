// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/keying/morse_keying.h"

#include <cstddef>
#include <string>
#include <vector>

// A beacon line as the keying heard it: the marker as heard, or text within
// MAX_MARKER_EDITS of it (the marker is known, so a dot lost at a line's start costs no
// frame), then 32 digits heard for sure, a word of their own. A digit added or lost would
// not leave 32 in a word.
struct KeyedFrame
{
    size_t opening = 0; // the marker's first character, in the line's characters
    size_t last = 0;    // the payload's last character
    std::string payload;
};

// The frames of a line, in the order they were keyed.
std::vector<KeyedFrame> keyedFrames(const HeardLine &line);
