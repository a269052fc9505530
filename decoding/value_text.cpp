// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/value_text.h"

#include "decoding/channel_table.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The texts of the named kinds: the value 0 names the first text, 1 the second and so
// on, compared exactly; any other value gets `otherwise`, or no text where it is null.
struct DisplayRule
{
    DisplayKind kind;
    std::array<const char *, 7> names;
    const char *otherwise;
};

constexpr std::array<DisplayRule, 7> DISPLAY_RULES = {{
    {DisplayKind::SatMode,
     {"INIT OPS", "MTQ DRIVE", "GRB DRIVE", "SAFE (DOD)", "SAFE (Temp)", "SAFE (Att)",
      "SAFE (Man)"},
     nullptr},
    {DisplayKind::Deployment, {"UNDPL", "OK"}, nullptr},
    {DisplayKind::Switch, {"OFF"}, "ON"},
    {DisplayKind::Permission, {"ALLOWED"}, "DISALLOWED"},
    {DisplayKind::EpsMode, {"NORMAL"}, "PLANT"},
    {DisplayKind::ChargerState,
     {"CHARG STOP", "TOPOFF CHRG", "PULSE CHARG", "FAST CHARG"},
     nullptr},
    {DisplayKind::LimiterState, {"NORMAL"}, "ABNORMAL"},
}};

std::optional<QString> namedText(DisplayKind kind, double reading)
{
    for (const DisplayRule &rule : DISPLAY_RULES) {
        if (rule.kind != kind)
            continue;
        for (size_t i = 0; i < rule.names.size() && rule.names[i]; ++i) {
            if (reading == double(i))
                return QString::fromLatin1(rule.names[i]);
        }
        if (rule.otherwise)
            return QString::fromLatin1(rule.otherwise);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> renderChannelValue(int channel, double reading, QChar decimalSeparator)
{
    if (channel < 0 || channel >= CHANNEL_COUNT)
        return std::nullopt;
    const DisplayKind kind = channelDefinitions()[size_t(channel)].display;
    if (kind == DisplayKind::Number)
        return formatTwoDecimals(reading, decimalSeparator);
    return namedText(kind, reading);
}

QString formatTwoDecimals(double value, QChar decimalSeparator)
{
    if (!std::isfinite(value))
        return QString::number(value);

    // The value to 15 significant digits first, as d.dddddddddddddd e±x, so that a double
    // a hair below a half (23.724999999999994) rounds as the half it stands for.
    char scientific[40];
    std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(value));
    QByteArray digits;
    const char *p = scientific;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            digits.append(*p);
    }
    const int exponent = std::atoi(p + 1);

    // Rounded to hundredths on those decimal digits, never on the double: a dropped part
    // that begins with 5 or more rounds the magnitude up, so halves go away from zero.
    const int integerDigits = exponent + 1;
    const int keep = integerDigits + 2;
    if (keep < 0) {
        digits.clear(); // below 0.001: nothing survives the rounding
    } else if (keep >= digits.size()) {
        digits.append(QByteArray(keep - digits.size(), '0'));
    } else {
        const bool roundUp = digits[keep] >= '5';
        digits.truncate(keep);
        for (int i = keep - 1; roundUp && i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            digits[i] = char(digits[i] + 1);
            break;
        }
        if (roundUp && digits.count('0') == digits.size())
            digits.prepend('1');
    }

    // digits now holds the magnitude in hundredths: at least one digit before the
    // separator, exactly two after it, and a minus only when something is left.
    if (digits.size() < 3)
        digits.prepend(QByteArray(3 - digits.size(), '0'));
    qsizetype firstNonZero = 0;
    while (firstNonZero < digits.size() - 3 && digits[firstNonZero] == '0')
        ++firstNonZero;
    const QByteArray integerPart = digits.mid(firstNonZero, digits.size() - 2 - firstNonZero);
    const QByteArray decimals = digits.right(2);
    const bool negative = value < 0 && (digits.count('0') != digits.size());

    QString text;
    if (negative)
        text += QLatin1Char('-');
    text += QLatin1String(integerPart);
    text += decimalSeparator;
    text += QLatin1String(decimals);
    return text;
}

QString formatGeneralNumber(double value)
{
    return QString::number(value, 'g', 15);
}

QString formatShortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
