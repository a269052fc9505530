#include "decoding/beacon_decoder.h"

#include <QList>

#include <algorithm>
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

constexpr char16_t upperAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

void storePayload(const char16_t *characters, QString *payload)
{
    if (payload) {
        payload->resize(PAYLOAD_LENGTH);
        std::copy_n(characters, PAYLOAD_LENGTH, payload->data());
    }
}

// The marker somewhere in the ASCII text s[0, n), blanks skipped and upper-cased.
bool containsMarker(const char16_t *s, qsizetype n)
{
    if (n < BEACON_MARKER_LENGTH)
        return false;
    thread_local std::u16string buffer;
    buffer.clear();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != u' ')
            buffer += upperAscii(s[i]);
    }
    return findMarker(buffer.data(), qsizetype(buffer.size())) >= 0;
}

// An ASCII line with nonBlank characters other than blanks, read from its end: the
// payload is the last 32 of them, and a longer line than 50 needs the marker right
// before the payload, as the first marker of the line. Most lines are rejected after
// a few characters, which keeps the decode of a long text close to a plain copy.
bool extractAscii(QStringView line, qsizetype nonBlank, QString *payload)
{
    const char16_t *s = line.utf16();
    qsizetype i = line.size();
    // nonBlank says how many characters are left, so this never runs off the start.
    auto previous = [&] {
        while (s[--i] == u' ') {
        }
        return upperAscii(s[i]);
    };

    if (nonBlank == MIN_FRAME_LINE) {
        std::array<char16_t, MIN_FRAME_LINE> whole;
        for (qsizetype k = MIN_FRAME_LINE; k-- > 0;)
            whole[size_t(k)] = previous();
        if (findMarker(whole.data(), MIN_FRAME_LINE) >= 0)
            return false;
        storePayload(whole.data() + UNMARKED_PREFIX, payload);
        return true;
    }

    std::array<char16_t, PAYLOAD_LENGTH> characters;
    for (qsizetype k = PAYLOAD_LENGTH; k-- > 0;)
        characters[size_t(k)] = previous();
    for (qsizetype k = BEACON_MARKER_LENGTH; k-- > 0;) {
        if (previous() != BEACON_MARKER[k])
            return false;
    }
    if (containsMarker(s, i))
        return false;
    storePayload(characters.data(), payload);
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
        *payload = QString::fromUcs4(
            reinterpret_cast<const char32_t *>(codePoints.constData()) + start, PAYLOAD_LENGTH);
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
    const char16_t *s = line.utf16();
    const qsizetype n = line.size();

    // Most lines end in 51 plain characters without blanks: then the marker can only
    // stand right before the last 32, and one compare rejects almost every other line.
    constexpr qsizetype TAIL = BEACON_MARKER_LENGTH + PAYLOAD_LENGTH;
    if (n >= TAIL) {
        const char16_t *tail = s + n - TAIL;
        char16_t seen = 0;
        int blanks = 0;
        for (qsizetype k = 0; k < TAIL; ++k) {
            seen |= tail[k];
            blanks += tail[k] == u' ';
        }
        if (seen < 0x80 && blanks == 0) {
            for (qsizetype k = BEACON_MARKER_LENGTH; k-- > 0;) {
                if (upperAscii(tail[k]) != BEACON_MARKER[k])
                    return false;
            }
            // Upper-casing of what precedes the tail can only lengthen it, so the
            // marker found is the first one unless that part holds another.
            const qsizetype head = n - TAIL;
            char16_t headSeen = 0;
            for (qsizetype k = 0; k < head; ++k)
                headSeen |= s[k];
            if (headSeen >= 0x80)
                return extractUnicode(line, payload);
            if (containsMarker(s, head))
                return false;
            if (payload) {
                payload->resize(PAYLOAD_LENGTH);
                std::transform(tail + BEACON_MARKER_LENGTH, s + n, payload->data(), upperAscii);
            }
            return true;
        }
    }

    qsizetype blanks = 0;
    char16_t seen = 0;
    for (qsizetype i = 0; i < n; ++i) {
        blanks += s[i] == u' ';
        seen |= s[i];
    }
    if (seen >= 0x80)
        return extractUnicode(line, payload);
    const qsizetype nonBlank = n - blanks;
    if (nonBlank < MIN_FRAME_LINE)
        return false;
    return extractAscii(line, nonBlank, payload);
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
