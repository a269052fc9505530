// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/keying/morse_keying.h"
#include "audio/reading/beacon_listener.h"
#include "beacon/transcript_line.h"

#include <QDateTime>
#include <QString>

// Turns what the CW decoder heard into transcript lines, each with its UTC reception time
// ("2026-12-13T14:02:11.250Z"), so that written they read as a typed log does. A beacon
// line the keying heard (the marker, then 32 hexadecimal digits, see KeyedFrame) is one
// frame, its digits not heard for sure in doubt, also when its marker was misheard by up to
// MAX_MARKER_EDITS characters. Everything else, also a beacon line with too many digits in
// doubt, is plain CW text wrapped at PLAIN_LINE_CHARACTERS characters without blanks, less
// those of its tone's tag ("[1500 Hz]": 8), so that with its time and tag it stays well below
// the 50 characters that the line rule takes for a frame without the marker: junk copied from
// noise never becomes a frame.
inline constexpr int PLAIN_LINE_CHARACTERS = 20;

QList<TranscriptLine> transcriptLines(const HeardLine &line, const QDateTime &recordingStart);

// A beacon line the listener heard, with its digits' doubts.
TranscriptLine frameLine(const HeardFrame &frame, const QDateTime &recordingStart);

// The time a line opens with: the recording's start plus seconds, in UTC to the millisecond.
QString receptionTime(const QDateTime &recordingStart, double seconds);
