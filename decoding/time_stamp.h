// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// The time stamp written in text, in ISO 8601 form: the first of "HH:MM", "HH:MM:SS" and
// "HH:MM:SS.fff" (hour in one or two digits), optionally after a date "YYYY-MM-DD",
// "YYYY/MM/DD" or "DD.MM.YYYY" (blanks or "T" between) and optionally followed by its zone:
// "Z" or "UTC", or an offset from UTC: "UTC+2", "UTC-05:00", and after a time with seconds
// also "+02:00" or "+02" right after it and "-0500" or "-05:00" after a blank. A time with
// an offset is given in UTC, marked "Z", as a reader far from the operator needs it:
// "2026-12-13T14:02:11+02:00" is "2026-12-13T12:02:11Z". An offset that takes the time
// across midnight moves a written date by a day; a time without a date wraps to the time of
// day: "01:30:00+02:00" is "23:30:00Z". "2026-12-13T14:02:11Z", "14:02:00", "14:02:11.250".
// A second of 60 is the leap second, kept as written: "23:59:60Z" (in UTC, only the last
// second of a day; without a zone, the last of a minute). Empty when there is none; an
// impossible date, time or offset (25:61, 2026-02-30, UTC+25) is none, and the search goes
// on after it; a sign and digits after a time that no place uses as its offset
// ("14:02:11 -2359", "10:00:00-11:00:00") are no part of it.
QString findTimeStamp(QStringView text);

// findTimeStamp's time, and the day its written offset moved it to: -1 when the time in UTC
// falls on the day before the one written (or, without a date, the one it was written on),
// 1 on the day after, else 0. "01:30:00+02:00" is "23:30:00Z" of the day before.
struct FoundTime
{
    QString iso;
    int dayShift = 0;
};
FoundTime findTime(QStringView text);

// Where the time stamp that opens a line (after blanks) ends, as an index into it; 0 when
// the line does not open with one.
qsizetype timeStampEndAtStart(QStringView line);
