// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The receiving station's place, in degrees: north and east positive.
struct Position
{
    double latitude = 0;
    double longitude = 0;
};

// The centre of a Maidenhead locator's smallest square: 2, 4, 6 or 8 characters, in any
// case ("JO31", "JO31LK", "jo31lk42"). None for anything else.
std::optional<Position> positionFromLocator(QStringView locator);

// "49.73145N,8.95564E": latitude then longitude, each with a '.' and its hemisphere letter,
// or signed without one ("49.73145,-8.95564"). None when a part is missing, out of range or
// written otherwise (a decimal comma included, which would be ambiguous here).
std::optional<Position> positionFromText(QStringView text);

// The position as the form carries it: five decimals after a '.', whatever the regional
// settings, then the hemisphere: "8.95564E", "49.73145N", "0.50000W".
QString latitudeText(double latitude);
QString longitudeText(double longitude);
