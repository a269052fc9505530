// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/transcript_line.h"
#include "decoding/line_verdict.h"

// The verdict on a line heard on the air, taken from what was heard: a frame's payload, time
// and doubts as they are, its note of doubt placed where its written form holds it. Plain CW
// is read by the line rule as a typed line is. The same verdict as the line's written form
// gets, so that a transcript read back decodes to the same frames.
LineVerdict heardLineVerdict(const TranscriptLine &line);
