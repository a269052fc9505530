#include "decoding/beacon_decoder.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Characters dropped in front of the payload of a line without the marker.
constexpr qsizetype UNMARKED_PREFIX = 18;
constexpr qsizetype MIN_FRAME_LINE = UNMARKED_PREFIX + PAYLOAD_LENGTH;

template <typename Char> qsizetype findMarker(const Char *s, qsizetype n)
{
    for (qsizetype i = 0; i + BEACON_MARKER_LENGTH <= n; ++i) {
        if (s[i] != Char('H'))
            continue;
        int k = 1;
        while (k < BEACON_MARKER_LENGTH && s[i + k] == Char(BEACON_MARKER[k]))
            ++k;
        if (k == BEACON_MARKER_LENGTH)
            return i;
    }
    return -1;
}

// s holds the line upper-cased and without blanks. Returns the index where the
// payload starts, or -1 when the line is not a frame.
template <typename Char> qsizetype payloadStart(const Char *s, qsizetype n)
{
    if (n < MIN_FRAME_LINE)
        return -1;
    const qsizetype marker = findMarker(s, n);
    const qsizetype start = marker < 0 ? UNMARKED_PREFIX : marker + BEACON_MARKER_LENGTH;
    return n - start == PAYLOAD_LENGTH ? start : -1;
}

bool extractAscii(QStringView line, QString *payload)
{
    thread_local std::u16string buffer;
    buffer.resize(size_t(line.size()));
    qsizetype n = 0;
    for (QChar qc : line) {
        char16_t c = qc.unicode();
        if (c == u' ')
            continue;
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        buffer[size_t(n++)] = c;
    }
    const qsizetype start = payloadStart(buffer.data(), n);
    if (start < 0)
        return false;
    if (payload) {
        payload->resize(PAYLOAD_LENGTH);
        std::copy_n(buffer.data() + start, PAYLOAD_LENGTH, payload->data());
    }
    return true;
}

// Lines with characters outside ASCII: full Unicode upper-casing can change a line's
// length ("ß" becomes "SS") and turn letters into marker or hex characters ("ı" into
// "I"), so the line is upper-cased as a whole and counted in code points.
bool extractUnicode(QStringView line, QString *payload)
{
    QList<uint> codePoints = line.toString().toUpper().toUcs4();
    codePoints.removeAll(uint(' '));
    const qsizetype start = payloadStart(codePoints.constData(), codePoints.size());
    if (start < 0)
        return false;
    if (payload) {
        *payload = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()) +
                                         start,
                                     PAYLOAD_LENGTH);
    }
    return true;
}

// Lines end at CR LF only; a lone CR or LF stays inside its line.
qsizetype findCrLf(QStringView text, qsizetype from)
{
    for (qsizetype lf = text.indexOf(u'\n', from); lf >= 0; lf = text.indexOf(u'\n', lf + 1)) {
        if (lf > from && text[lf - 1] == u'\r')
            return lf - 1;
    }
    return -1;
}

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

constexpr int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

bool extractPayload(QStringView line, QString *payload)
{
    qsizetype nonBlank = 0;
    char16_t seen = 0;
    for (QChar qc : line) {
        const char16_t c = qc.unicode();
        nonBlank += c != u' ';
        seen |= c;
    }
    if (seen >= 0x80)
        return extractUnicode(line, payload);
    if (nonBlank < MIN_FRAME_LINE)
        return false;
    return extractAscii(line, payload);
}

void convertPayload(QStringView payload, ChannelValues &values)
{
    // Fields are addressed by code point. Only ASCII characters can be hex digits or
    // prefixes, so every other code point stands in as U+FFFD.
    std::array<char16_t, PAYLOAD_LENGTH> fields;
    fields.fill(u'\uFFFD');
    size_t position = 0;
    for (qsizetype k = 0; k < payload.size() && position < fields.size(); ++k, ++position) {
        const char16_t c = payload[k].unicode();
        if (c < 0x80)
            fields[position] = c;
        else if (QChar::isHighSurrogate(c) && k + 1 < payload.size() &&
                 QChar::isLowSurrogate(payload[k + 1].unicode()))
            ++k;
    }

    const auto &channels = channelDefinitions();
    for (size_t i = 0; i < channels.size(); ++i) {
        const ChannelDefinition &channel = channels[i];
        const QStringView field(fields.data() + channel.position - 1, channel.digits);
        values[i] = convert(readHexField(field), channel);
    }
}

std::int32_t readHexField(QStringView field)
{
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

void decodeBeaconText(QStringView text, FrameStore &store)
{
    store.m_frameCount = 0;
    store.m_framesBeyondCapacity = 0;
    if (text.isEmpty())
        return; // an empty text has no line at all, not one empty line
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype crLf = findCrLf(text, lineStart);
        const qsizetype lineEnd = crLf < 0 ? text.size() : crLf;
        const QStringView line = text.mid(lineStart, lineEnd - lineStart);

        if (store.m_frameCount < FRAME_STORE_CAPACITY) {
            TelemetryFrame &frame = store.m_slots[size_t(store.m_frameCount)];
            if (extractPayload(line, &frame.payload)) {
                convertPayload(frame.payload, frame.value);
                ++store.m_frameCount;
            }
        } else if (extractPayload(line, nullptr)) {
            ++store.m_framesBeyondCapacity;
        }

        if (crLf < 0)
            break;
        lineStart = crLf + 2;
    }
}
