// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The chart's axes worked out without widgets: round ticks for values and for times, and
// the place of each frame on a time axis.

// Ticks from min to max, step apart; decimals is how many a label needs to tell them apart.
struct AxisTicks
{
    double min = 0;
    double max = 1;
    double step = 1;
    int decimals = 0;

    int count() const;
    bool operator==(const AxisTicks &other) const;
};

// The most ticks a value axis carries: about five to eight, readable at the chart's height.
constexpr int MAX_VALUE_TICKS = 8;

// Round ticks that cover low to high: 1, 2 or 5 times a power of ten apart, the smallest
// such step that needs no more than maxTicks. A single value (low equal to high, or but
// for its last digits) stands inside its own power of ten to either side of it, 0 inside
// -1 to 1, so that it is read against round numbers of its own size.
AxisTicks niceTicks(double low, double high, int maxTicks = MAX_VALUE_TICKS);

// Round ticks for a time axis, on seconds: 1, 2, 5, 10, 15 and 30 seconds or minutes, then
// hours; days when the times span weeks.
AxisTicks niceTimeTicks(double lowSeconds, double highSeconds, int maxTicks = MAX_VALUE_TICKS);

// The label of a tick on a time axis: "14:02:30", "14:05" when the step is whole minutes,
// the date for whole days.
QString timeTickLabel(double seconds, double step);

// The place of each time on a time axis, in seconds, from ISO 8601 texts as the line
// verdicts give them ("2026-12-13T14:02:11Z", "14:02:11", "14:02:11.250"). Times are taken
// as written, without a time zone. A time without a date takes the day of the time before
// it, and the next day when it lies more than twelve hours before that time: a pass over
// midnight goes on. The leap second 23:59:60 stands where the next day begins. Empty when
// any text is no time.
QList<double> timePositions(const QStringList &times);
