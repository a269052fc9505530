// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/station.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Five decimals are about a metre: more than a locator or a receiver's place needs.
constexpr int POSITION_DECIMALS = 5;

QString coordinateText(double value, QChar positive, QChar negative)
{
    // QString::number always writes a '.', unlike the C library under a regional locale.
    QString text = QString::number(std::fabs(value), 'f', POSITION_DECIMALS);
    const bool isZero = text.count(QLatin1Char('0')) == text.size() - 1;
    return text + (value < 0 && !isZero ? negative : positive);
}

// One coordinate: "49.73145N" (hemisphere from the letters given) or "-8.95564".
std::optional<double> coordinate(QStringView text, QChar positive, QChar negative, double limit)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([+-]?)(\\d{1,3}(?:\\.\\d+)?)\\s*([A-Za-z]?)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const QString letter = match.captured(3).toUpper();
    const bool signedForm = !match.captured(1).isEmpty();
    if (!letter.isEmpty() && (signedForm || (letter != positive && letter != negative)))
        return std::nullopt;
    double value = match.captured(2).toDouble();
    if (value > limit)
        return std::nullopt;
    if (match.captured(1) == QLatin1String("-") || letter == negative)
        value = -value;
    return value;
}

} // namespace

std::optional<Position> positionFromLocator(QStringView locator)
{
    const QString text = locator.trimmed().toString().toUpper();
    if (text.isEmpty() || text.size() % 2 != 0 || text.size() > 8)
        return std::nullopt;
    // Each pair narrows the square: fields of 20 by 10 degrees (A to R), squares of 2 by 1
    // (0 to 9), subsquares of a 24th of that (A to X), extended squares of a tenth (0 to 9).
    struct Pair
    {
        char16_t first;
        int count;
        double longitudeSize, latitudeSize;
    };
    static constexpr Pair pairs[] = {{u'A', 18, 20.0, 10.0},
                                     {u'0', 10, 2.0, 1.0},
                                     {u'A', 24, 2.0 / 24, 1.0 / 24},
                                     {u'0', 10, 2.0 / 240, 1.0 / 240}};
    Position position{-90, -180};
    double longitudeSize = 0, latitudeSize = 0;
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const Pair &pair = pairs[i / 2];
        const int x = text[i].unicode() - pair.first, y = text[i + 1].unicode() - pair.first;
        if (x < 0 || x >= pair.count || y < 0 || y >= pair.count)
            return std::nullopt;
        position.longitude += x * pair.longitudeSize;
        position.latitude += y * pair.latitudeSize;
        longitudeSize = pair.longitudeSize;
        latitudeSize = pair.latitudeSize;
    }
    position.longitude += longitudeSize / 2;
    position.latitude += latitudeSize / 2;
    return position;
}

std::optional<Position> positionFromText(QStringView text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0 || text.indexOf(QLatin1Char(','), comma + 1) >= 0)
        return std::nullopt;
    const auto latitude = coordinate(text.left(comma), QLatin1Char('N'), QLatin1Char('S'), 90);
    const auto longitude = coordinate(text.mid(comma + 1), QLatin1Char('E'), QLatin1Char('W'), 180);
    if (!latitude || !longitude)
        return std::nullopt;
    return Position{*latitude, *longitude};
}

QString latitudeText(double latitude)
{
    return coordinateText(latitude, QLatin1Char('N'), QLatin1Char('S'));
}

QString longitudeText(double longitude)
{
    return coordinateText(longitude, QLatin1Char('E'), QLatin1Char('W'));
}
