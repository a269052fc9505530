// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/chart/chart_axes.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double SECONDS_PER_DAY = 86400;
constexpr double HALF_A_DAY = SECONDS_PER_DAY / 2;

// Quotients a hair off a whole number are taken as that number: 0.3 / 0.1 is a tick.
constexpr double WHOLE_TOLERANCE = 1e-9;

// Steps of a time axis up to a day, each a divisor of a day, so that ticks fall on round
// times of every day.
constexpr std::array<double, 18> TIME_STEPS = {
    1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

int decimalsOf(double step)
{
    return std::max(0, int(std::ceil(-std::log10(step) - WHOLE_TOLERANCE)));
}

// The ticks of one step that cover low to high, or none when they are more than maxTicks.
bool ticksOfStep(double low, double high, double step, int maxTicks, AxisTicks *ticks)
{
    const double first = std::floor(low / step + WHOLE_TOLERANCE);
    const double last = std::ceil(high / step - WHOLE_TOLERANCE);
    if (last - first + 1 > maxTicks)
        return false;
    // Rounded to the step's decimals: 3 * 0.1 is 0.30000000000000004.
    const int decimals = decimalsOf(step);
    const double scale = std::pow(10.0, decimals);
    *ticks = {std::round(first * step * scale) / scale, std::round(last * step * scale) / scale,
              step, decimals};
    return true;
}

} // namespace

int AxisTicks::count() const
{
    return int(std::lround((max - min) / step)) + 1;
}

bool AxisTicks::operator==(const AxisTicks &other) const
{
    return min == other.min && max == other.max && step == other.step && decimals == other.decimals;
}

AxisTicks niceTicks(double low, double high, int maxTicks)
{
    if (!std::isfinite(low) || !std::isfinite(high) || maxTicks < 2)
        return {};
    if (low > high)
        std::swap(low, high);
    // Values that differ only in their last digits are one value.
    if (high - low <= 1e-12 * std::max(std::fabs(low), std::fabs(high)) || high == low) {
        const double pad = low == 0 ? 1.0 : std::pow(10.0, std::floor(std::log10(std::fabs(low))));
        low -= pad;
        high += pad;
    }
    double power = std::pow(10.0, std::floor(std::log10((high - low) / (maxTicks - 1))));
    AxisTicks ticks;
    for (;;) {
        for (double multiple : {1.0, 2.0, 5.0}) {
            if (ticksOfStep(low, high, multiple * power, maxTicks, &ticks))
                return ticks;
        }
        power *= 10;
    }
}

AxisTicks niceTimeTicks(double lowSeconds, double highSeconds, int maxTicks)
{
    if (!std::isfinite(lowSeconds) || !std::isfinite(highSeconds) || maxTicks < 2)
        return {};
    if (lowSeconds > highSeconds)
        std::swap(lowSeconds, highSeconds);
    // A single time, or times within a second: half a minute to either side.
    if (highSeconds - lowSeconds < 1) {
        lowSeconds -= 30;
        highSeconds += 30;
    }
    AxisTicks ticks;
    for (double step : TIME_STEPS) {
        if (ticksOfStep(lowSeconds, highSeconds, step, maxTicks, &ticks))
            return ticks;
    }
    // Weeks and more: round numbers of days.
    const AxisTicks days =
        niceTicks(lowSeconds / SECONDS_PER_DAY, highSeconds / SECONDS_PER_DAY, maxTicks);
    return {days.min * SECONDS_PER_DAY, days.max * SECONDS_PER_DAY, days.step * SECONDS_PER_DAY, 0};
}

QString timeTickLabel(double seconds, double step)
{
    const double day = std::floor(seconds / SECONDS_PER_DAY);
    if (step >= SECONDS_PER_DAY)
        return QDate::fromJulianDay(qint64(day)).toString(Qt::ISODate);
    const auto millisecond = int(std::llround((seconds - day * SECONDS_PER_DAY) * 1000));
    const QTime time = QTime::fromMSecsSinceStartOfDay(millisecond % (1000 * 86400));
    return time.toString(step >= 60 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

QList<double> timePositions(const QStringList &times)
{
    QList<double> positions;
    positions.reserve(times.size());
    double day = 0;
    for (const QString &text : times) {
        QString written = text.trimmed();
        if (written.endsWith(QLatin1Char('Z')))
            written.chop(1);
        const qsizetype dateEnd = written.indexOf(QLatin1Char('T'));
        QString clock = written.mid(dateEnd + 1); // all of it: -1
        // QTime knows no leap second: 23:59:60 stands a second after 23:59:59, where the
        // next day begins.
        const bool leapSecond = clock.mid(5, 3) == QLatin1String(":60");
        if (leapSecond)
            clock.replace(6, 2, QLatin1String("59"));
        const QTime time = QTime::fromString(clock, Qt::ISODateWithMs);
        if (!time.isValid())
            return {};
        const double secondOfDay = time.msecsSinceStartOfDay() / 1000.0 + (leapSecond ? 1 : 0);
        if (dateEnd >= 0) {
            const QDate date = QDate::fromString(written.left(dateEnd), Qt::ISODate);
            if (!date.isValid())
                return {};
            day = double(date.toJulianDay());
        } else if (!positions.isEmpty() &&
                   day * SECONDS_PER_DAY + secondOfDay < positions.last() - HALF_A_DAY) {
            day += 1;
        }
        positions.append(day * SECONDS_PER_DAY + secondOfDay);
    }
    return positions;
}
