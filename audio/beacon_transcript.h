// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/beacon_listener.h"
#include "audio/morse_keying.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Turns what the CW decoder heard into beacon text lines, each opening with its UTC
// reception time ("2026-12-13T14:02:11.250Z"), so that they read as a typed log does.
// A beacon line heard for sure (the marker, then a word of 32 hexadecimal digits) is one
// frame line: the time, the marker as it is keyed (KEYED_MARKER) and the digits, the marker
// written as it is sent also when it was misheard by up to MAX_MARKER_EDITS characters.
// Everything else, also a beacon line with an element or gap in doubt, is plain CW text wrapped at
// PLAIN_LINE_CHARACTERS characters without blanks, so that with its time it stays well below the 50
// characters that the line rule takes for a frame without the marker: junk copied from noise never
// becomes a frame.
struct TranscriptLine
{
    QString text;
    double timeS = 0; // in the recording
};

inline constexpr int PLAIN_LINE_CHARACTERS = 20;

QList<TranscriptLine> transcriptLines(const HeardLine &line, const QDateTime &recordingStart);

// A beacon line the listener heard: the time, the keyed marker and the digits, and with
// "[unsure 7,19]" after the time when digits of the payload (counted from 1) are in doubt.
// Nothing follows the digits: the line stays a frame by the line rule.
TranscriptLine frameLine(const HeardFrame &frame, const QDateTime &recordingStart);

// The keyed marker with a blank either side, as a frame line holds it.
const QString &frameLineMarker();

// The time a line opens with: the recording's start plus seconds, in UTC to the millisecond.
QString receptionTime(const QDateTime &recordingStart, double seconds);
