// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

#include <optional>

// The text an operator reads for a channel's value: a two-decimal number, or the name
// of a mode, state or switch position. No text where the value has no name (a
// satellite mode of 7, for one).
std::optional<QString> renderChannelValue(int channel, double reading,
                                          QChar decimalSeparator = QLatin1Char('.'));

// The value taken to 15 significant digits, then rounded to two decimals with halves
// away from zero: 23.724999999999994 gives "23.73", -257.525 gives "-257.53".
QString formatTwoDecimals(double value, QChar decimalSeparator = QLatin1Char('.'));

// At most 15 significant digits and no trailing zeros: "26.0416666666667", "143".
QString formatGeneralNumber(double value);

// The shortest text that reads back as the same double, with "." as separator.
QString formatShortest(double value);
