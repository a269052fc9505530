#pragma once

#include <QString>
#include <QStringView>

// The time stamp written in text, in ISO 8601 form: the first of "HH:MM", "HH:MM:SS" and
// "HH:MM:SS.fff" (hour in one or two digits), optionally after a date "YYYY-MM-DD",
// "YYYY/MM/DD" or "DD.MM.YYYY" (blanks or "T" between) and optionally followed by "Z" or
// "UTC": "2026-12-13T14:02:11Z", "14:02:00", "14:02:11.250". Empty when there is none;
// an impossible date or time (25:61, 2026-02-30) is none, and the search goes on after it.
QString findTimeStamp(QStringView text);
