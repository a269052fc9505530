#include "decoding/beacon_decoder.h"

#include "decoding/line_scan.h"

#include <QList>

#include <algorithm>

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
        std::transform(characters, characters + PAYLOAD_LENGTH, payload->data(), upperAscii);
    }
}

// The marker somewhere in the ASCII text s[0, n), blanks skipped and upper-cased. Most
// texts hold no H at all, so they are passed over in one quick look.
bool containsMarker(const char16_t *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (upperAscii(s[i]) != u'H')
            continue;
        int k = 0;
        for (qsizetype j = i; j < n && k < BEACON_MARKER_LENGTH; ++j) {
            if (s[j] == u' ')
                continue;
            if (upperAscii(s[j]) != BEACON_MARKER[k])
                break;
            ++k;
        }
        if (k == BEACON_MARKER_LENGTH)
            return true;
    }
    return false;
}

// An ASCII line whose last 51 characters hold no blank: the marker can only stand right
// before the last 32, and one compare rejects almost every other line.
bool extractPlainTail(const char16_t *s, qsizetype n, qsizetype letterH, QString *payload)
{
    const char16_t *tail = s + n - BEACON_MARKER_LENGTH - PAYLOAD_LENGTH;
    for (qsizetype k = BEACON_MARKER_LENGTH; k-- > 0;) {
        if (upperAscii(tail[k]) != BEACON_MARKER[k])
            return false;
    }
    // The marker found must be the line's first. It holds two of the line's H, so an
    // earlier marker needs two more.
    if (letterH >= 4 && containsMarker(s, tail - s))
        return false;
    storePayload(tail + BEACON_MARKER_LENGTH, payload);
    return true;
}

// Any other ASCII line with nonBlank characters other than blanks, read from its end:
// the payload is the last 32 of them, and a line of more than 50 needs the marker right
// before the payload, as the first marker of the line.
bool extractAscii(const char16_t *s, qsizetype n, qsizetype nonBlank, qsizetype letterH,
                  QString *payload)
{
    qsizetype i = n;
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
    if (letterH >= 4 && containsMarker(s, i))
        return false;
    storePayload(characters.data(), payload);
    return true;
}

// The payload's code points as text. Not by QString::fromUcs4, which drops a U+FEFF at
// the start as a byte-order mark: it is the payload's first character.
template <typename CodePoint> void storeCodePoints(const CodePoint *codePoints, QString *payload)
{
    payload->clear();
    for (qsizetype i = 0; i < PAYLOAD_LENGTH; ++i) {
        const char32_t c = codePoints[i];
        if (QChar::requiresSurrogates(c))
            payload->append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        else
            payload->append(QChar(char16_t(c)));
    }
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
    if (payload)
        storeCodePoints(codePoints.constData() + start, payload);
    return true;
}

// The frame rule for a line of which scan has been made.
bool judgeLine(QStringView line, const LineScan &scan, QString *payload)
{
    if (!scan.ascii)
        return extractUnicode(line, payload);
    const qsizetype n = line.size();
    const qsizetype nonBlank = n - scan.blanks;
    if (nonBlank < MIN_FRAME_LINE)
        return false;
    // Without the marker, only a line of exactly 50 characters can be a frame.
    if (nonBlank > MIN_FRAME_LINE && scan.letterH < 2)
        return false;
    const char16_t *s = line.utf16();
    if (nonBlank > MIN_FRAME_LINE && !containsBlank(s + n - BEACON_MARKER_LENGTH - PAYLOAD_LENGTH,
                                                    BEACON_MARKER_LENGTH + PAYLOAD_LENGTH))
        return extractPlainTail(s, n, scan.letterH, payload);
    return extractAscii(s, n, nonBlank, scan.letterH, payload);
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

bool extractPayload(QStringView line, QString *payload)
{
    return judgeLine(line, scanLine(line, 0, LineEnds::None), payload);
}

void LineJudge::add(QStringView piece)
{
    if (m_ruledOut || piece.isEmpty())
        return;
    // A high surrogate waits for the piece that may hold its partner.
    QString joined;
    if (m_pendingHigh) {
        joined.reserve(piece.size() + 1);
        joined.append(QChar(m_pendingHigh)).append(piece);
        piece = joined;
        m_pendingHigh = 0;
    }
    if (piece.back().isHighSurrogate()) {
        m_pendingHigh = piece.back().unicode();
        piece.chop(1);
    }
    addCharacters(piece);
}

void LineJudge::addCharacters(QStringView text)
{
    const size_t kept = m_window.size();
    // Upper-casing maps each character on its own, so a run at a time is the same as the
    // whole line at once. Runs stay short: a run that grows ("ß" into "SS") is moved
    // along as it grows.
    constexpr qsizetype RUN = 64;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (c != u' ')
                m_window.push_back(upperAscii(c));
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && end - i < RUN && text[end].unicode() >= 0x80)
            ++end;
        if (end < text.size() && QChar::isHighSurrogate(text[end - 1].unicode()) && end - i > 1)
            --end; // keeps a surrogate pair together
        for (const uint upper : text.mid(i, end - i).toString().toUpper().toUcs4())
            m_window.push_back(upper); // no character upper-cases to a blank
        i = end;
    }
    // The characters kept from before hold no marker, or it would have been found then.
    const qint64 windowStart = m_count - qint64(kept);
    m_count += qint64(m_window.size() - kept);
    if (m_markerEnd < 0) {
        const qsizetype marker = findMarker(m_window.data(), qsizetype(m_window.size()));
        if (marker >= 0)
            m_markerEnd = windowStart + marker + BEACON_MARKER_LENGTH;
    }
    if (m_markerEnd >= 0 && m_count - m_markerEnd > PAYLOAD_LENGTH) {
        m_ruledOut = true;
        m_window.clear();
    } else if (m_window.size() > size_t(MIN_FRAME_LINE)) {
        m_window.erase(m_window.begin(), m_window.end() - MIN_FRAME_LINE);
    }
}

bool LineJudge::finish(QString *payload)
{
    if (m_pendingHigh && !m_ruledOut)
        addCharacters(QStringView(&m_pendingHigh, 1)); // alone, it stands for U+FFFD
    const qint64 start = m_markerEnd >= 0 ? m_markerEnd : UNMARKED_PREFIX;
    const bool frame =
        !m_ruledOut && m_count >= MIN_FRAME_LINE && m_count - start == PAYLOAD_LENGTH;
    if (frame && payload)
        storeCodePoints(m_window.data() + m_window.size() - PAYLOAD_LENGTH, payload);
    m_window.clear();
    m_count = 0;
    m_markerEnd = -1;
    m_pendingHigh = 0;
    m_ruledOut = false;
    return frame;
}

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

void decodeBeaconText(QStringView text, FrameStore &store)
{
    store.m_frameCount = 0;
    store.m_framesBeyondCapacity = 0;
    if (text.isEmpty())
        return; // an empty text has no line at all, not one empty line
    for (qsizetype lineStart = 0; lineStart >= 0;) {
        const LineScan scan = scanLine(text, lineStart, LineEnds::CrLf);
        const QStringView line = text.mid(lineStart, scan.end - lineStart);
        if (store.m_frameCount < FRAME_STORE_CAPACITY) {
            TelemetryFrame &frame = store.m_slots[size_t(store.m_frameCount)];
            if (judgeLine(line, scan, &frame.payload)) {
                convertPayload(frame.payload, frame.value);
                ++store.m_frameCount;
            }
        } else if (judgeLine(line, scan, nullptr)) {
            ++store.m_framesBeyondCapacity;
        }
        lineStart = scan.next;
    }
}
