// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_verdict.h"

#include <QStringView>

#include <functional>

// A beacon split over two lines: a line with the marker and n < 32 characters after it,
// and the next line that holds more than blanks, which holds the rest: without the time
// stamp it opens with, exactly 32 - n characters, each a hexadecimal digit or a letter CW
// sends for a digit (T for 0), and no marker. Neither line is a frame,
// as the line rule reads each line alone; both get a hint, and the operator may join them.

// Whether the line holds nothing but blanks, which the search for a beacon's rest passes.
bool isBlankLine(QStringView line);

// Whether line, the next after a line with shortAfterMarker characters after the marker
// (blank lines between passed), holds the rest of its beacon.
bool holdsBeaconRest(QStringView line, int shortAfterMarker);

// Adds to the verdict of the line with the marker the hint that line restLine (counted
// from 1) holds the rest.
void addSplitHint(LineVerdict &markerLine, qint64 restLine);

// The verdict of a line that holds the rest of the beacon of line markerLine: its time
// stamp, and the hint over what follows the time stamp.
LineVerdict beaconRestVerdict(QStringView line, qint64 markerLine);

// Hands the lines of a log on in their order, each with its verdict and the hints of split
// beacons. A line with too few characters after the marker waits, with the blank lines
// after it, until the next line tells whether it holds the rest; no other line waits, so a
// frame is handed on as soon as it comes.
class SplitBeaconHints
{
public:
    // Receives each line, its number from 1 and its verdict; false stops the reading.
    using LineHandler = std::function<bool(qint64 lineNumber, const LineVerdict &verdict)>;

    explicit SplitBeaconHints(const LineHandler &onLine) : m_onLine(onLine) {}

    // The next line. whole: line is the whole line (a long line read in pieces is none, and
    // no beacon's rest). markColumn: the line opened with a U+FEFF that the reader dropped
    // and its columns count. False when onLine asks to stop.
    bool add(qint64 lineNumber, QStringView line, bool whole, LineVerdict verdict, bool markColumn);
    // Hands on the line that waits, with its blank lines: the text has ended.
    bool finish();

private:
    bool handOn(qint64 lineNumber, LineVerdict &verdict, bool markColumn);

    const LineHandler &m_onLine;
    bool m_waiting = false;
    qint64 m_waitingLine = 0;
    LineVerdict m_waitingVerdict;
    bool m_waitingMarkColumn = false;
    qint64 m_blankLines = 0; // after the waiting line
};
