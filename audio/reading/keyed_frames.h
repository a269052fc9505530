// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/keying/morse_keying.h"
#include "beacon/transcript_line.h"

#include <cstddef>
#include <string>
#include <vector>

// A beacon line as the keying heard it: the marker as heard, or text within
// MAX_MARKER_EDITS of it (the marker is known, so a dot lost at a line's start costs no
// frame), then 32 hexadecimal digits, in one word or in groups, the last ending a word. A
// digit added or lost would not leave 32. The digits not heard for sure (an element or gap
// of them not clearly of its kind) are in doubt; with more than MAX_UNSURE_DIGITS of those
// the line is no frame.
struct KeyedFrame
{
    size_t opening = 0; // the marker's first character, in the line's characters
    size_t last = 0;    // the payload's last character
    std::string payload;
    std::vector<double> doubts; // each digit's: 1 where it was not heard for sure, else 0
    std::vector<size_t> digits; // each digit's character in the line

    bool sure() const;
};

// The frames of a line, in the order they were keyed.
std::vector<KeyedFrame> keyedFrames(const HeardLine &line);
