// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/verdict_notes.h"

#include "decoding/channel_table.h"
#include "decoding/value_text.h"

#include <mutex>
#include <utility>

namespace {

// A character as the notes name it: 'T', or U+0009 for one that does not print.
QString characterName(char32_t c)
{
    if (QChar::isPrint(c)) {
        QString text = QStringLiteral("'");
        appendCodePoint(text, c);
        return text + QLatin1Char('\'');
    }
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// A character as quotedText writes it.
void appendQuoted(QString &text, char32_t c)
{
    if (QChar::isPrint(c)) {
        appendCodePoint(text, c);
        return;
    }
    switch (c) {
    case U'\t':
        text += QLatin1String("\\t");
        return;
    case U'\n':
        text += QLatin1String("\\n");
        return;
    case U'\r':
        text += QLatin1String("\\r");
        return;
    default:
        break;
    }
    const auto [prefix, digits] = c < 0x80      ? std::pair(QLatin1String("\\x"), 2)
                                  : c < 0x10000 ? std::pair(QLatin1String("\\u"), 4)
                                                : std::pair(QLatin1String("\\U"), 8);
    text += prefix;
    text += QString::number(uint(c), 16).rightJustified(digits, QLatin1Char('0'));
}

// What a channel reads from a field: "Battery Temp reads -273.15 C".
QString makeReadingText(size_t channel, std::int32_t field)
{
    const ChannelDefinition &definition = channelDefinitions()[channel];
    const double value = channelValue(int(channel), field);
    QString text = QLatin1String(definition.name) + QLatin1String(" reads ") +
                   renderChannelValue(int(channel), value).value_or(formatShortest(value));
    if (*definition.unit)
        text += QLatin1Char(' ') + QLatin1String(definition.unit);
    return text;
}

// makeReadingText, each made once: a field of one or two digits reads 0 to 255.
QString readingText(size_t channel, std::int32_t field)
{
    constexpr std::int32_t FIELD_VALUES = 256;
    if (field < 0 || field >= FIELD_VALUES)
        return makeReadingText(channel, field);
    static std::array<std::once_flag, CHANNEL_COUNT> made;
    static std::array<std::array<QString, FIELD_VALUES>, CHANNEL_COUNT> texts;
    std::call_once(made[channel], [channel] {
        for (std::int32_t f = 0; f < FIELD_VALUES; ++f)
            texts[channel][size_t(f)] = makeReadingText(channel, f);
    });
    return texts[channel][size_t(field)];
}

} // namespace

char cwDigit(char32_t c)
{
    switch (c) {
    case U'T':
    case U'O':
        return '0';
    case U'U':
        return '2';
    case U'V':
        return '3';
    case U'N':
        return '9';
    default:
        return 0;
    }
}

QString quotedText(const char32_t *first, qsizetype count)
{
    QString text;
    text.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        appendQuoted(text, first[i]);
    return text;
}

// What a character that is not a hexadecimal digit does to the frame: each field that
// holds it, what the field reads (its first digit alone when only the second is no
// digit), and what its channels read then.
QString nonHexNote(const PayloadCharacters &characters, int position, const ChannelFields &fields)
{
    const char32_t c = characters[size_t(position - 1)];
    QString text;
    text.reserve(200);
    text += characterName(c);
    text += QLatin1String(" is not a hexadecimal digit (payload position ");
    text += QString::number(position);
    text += QLatin1Char(')');
    const auto &channels = channelDefinitions();
    QLatin1String separator(": ");
    for (size_t i = 0; i < channels.size();) {
        const ChannelDefinition &field = channels[i];
        if (position < field.position || position >= field.position + field.digits) {
            ++i;
            continue;
        }
        text += separator;
        separator = QLatin1String("; ");
        text += QLatin1String("field \"");
        text += quotedText(characters.data() + field.position - 1, field.digits);
        text += QLatin1String("\" reads ");
        text += QString::number(fields[i]);
        text += QLatin1String(", so ");
        // The channels of this field are next to each other in channel order.
        for (const size_t first = i;
             i < channels.size() && channels[i].position == field.position &&
             channels[i].digits == field.digits;
             ++i) {
            if (i > first)
                text += QLatin1String(", ");
            text += readingText(i, fields[i]);
        }
    }
    if (const char digit = cwDigit(c)) {
        text += QLatin1String(" (in CW, ");
        appendCodePoint(text, c);
        text += QLatin1String(" is often sent for ");
        text += QLatin1Char(digit);
        text += QLatin1Char(')');
    }
    return text;
}

QString unsureText(const std::vector<int> &positions)
{
    QStringList numbers;
    for (int position : positions)
        numbers << QString::number(position);
    const QString last = numbers.takeLast();
    if (numbers.isEmpty())
        return QStringLiteral("heard unsure: payload position %1").arg(last);
    return QStringLiteral("heard unsure: payload positions %1 and %2")
        .arg(numbers.join(QStringLiteral(", ")), last);
}
