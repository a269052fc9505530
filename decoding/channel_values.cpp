// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/channel_values.h"

#include "decoding/line_rule.h"

#include <algorithm>

namespace {

double convert(std::int32_t field, const ChannelDefinition &channel)
{
    double value = double(field & channel.mask);
    for (int i = 0; i < channel.stepCount; ++i) {
        const ConversionStep &step = channel.steps[size_t(i)];
        switch (step.operation) {
        case Operation::Multiply:
            value = value * step.operand;
            break;
        case Operation::Divide:
            value = value / step.operand;
            break;
        case Operation::Subtract:
            value = value - step.operand;
            break;
        }
    }
    return value;
}

// The value of each ASCII character as a hex digit, -1 for the others. A table, for the
// digits of a payload are random and branches on them mispredict.
constexpr std::array<signed char, 128> HEX_DIGITS = [] {
    std::array<signed char, 128> digits{};
    for (int c = 0; c < 128; ++c) {
        digits[size_t(c)] = c >= '0' && c <= '9'   ? char(c - '0')
                            : c >= 'A' && c <= 'F' ? char(c - 'A' + 10)
                            : c >= 'a' && c <= 'f' ? char(c - 'a' + 10)
                                                   : -1;
    }
    return digits;
}();

constexpr int hexDigit(char16_t c)
{
    return c < 128 ? HEX_DIGITS[c] : -1;
}

// readHexField for the one- and two-digit fields of a payload, read many times a frame:
// a digit, or two, or one before a character that is none ("0X" and "&H" included).
inline std::int32_t readShortField(const char16_t *s, int digits)
{
    const int first = hexDigit(s[0]);
    if (first < 0 || digits == 1)
        return std::max(first, 0);
    const int second = hexDigit(s[1]);
    return second < 0 ? first : first * 16 + second;
}

} // namespace

namespace {

// Calls f(channel index, its definition, its field) for every channel of a payload. Fields
// are addressed by code point. Only ASCII characters can be hex digits or prefixes, so
// every other code point stands in as U+FFFD.
template <typename F> void forEachField(QStringView payload, F &&f)
{
    std::array<char16_t, PAYLOAD_LENGTH> characters;
    characters.fill(u'\uFFFD');
    size_t position = 0;
    for (qsizetype k = 0; k < payload.size() && position < characters.size(); ++k, ++position) {
        const char16_t c = payload[k].unicode();
        if (c < 0x80)
            characters[position] = c;
        else if (QChar::isHighSurrogate(c) && k + 1 < payload.size() &&
                 QChar::isLowSurrogate(payload[k + 1].unicode()))
            ++k;
    }

    const auto &channels = channelDefinitions();
    for (size_t i = 0; i < channels.size(); ++i) {
        const ChannelDefinition &channel = channels[i];
        f(i, channel, readShortField(characters.data() + channel.position - 1, channel.digits));
    }
}

} // namespace

void convertPayload(QStringView payload, ChannelValues &values)
{
    forEachField(payload, [&values](size_t i, const ChannelDefinition &channel,
                                    std::int32_t field) { values[i] = convert(field, channel); });
}

void readChannelFields(QStringView payload, ChannelFields &fields)
{
    forEachField(payload, [&fields](size_t i, const ChannelDefinition &, std::int32_t field) {
        fields[i] = field;
    });
}

double channelValue(int channel, std::int32_t field)
{
    return convert(field, channelDefinitions()[size_t(channel)]);
}

std::int32_t readHexField(QStringView field)
{
    if (field.size() == 1 || field.size() == 2)
        return readShortField(field.utf16(), int(field.size()));
    qsizetype start = 0;
    if (field.size() >= 2) {
        const char16_t first = field[0].unicode();
        const char16_t second = field[1].unicode();
        if ((first == u'0' && (second == u'x' || second == u'X')) ||
            (first == u'&' && (second == u'h' || second == u'H')))
            start = 2;
    }
    std::uint64_t value = 0;
    for (qsizetype i = start; i < field.size(); ++i) {
        const int digit = hexDigit(field[i].unicode());
        if (digit < 0)
            break;
        value = value * 16 + std::uint64_t(digit);
        if (value > 0xFFFFFFFFu)
            return 0; // does not fit in 32 bits: the read fails
    }
    return std::int32_t(std::uint32_t(value));
}
