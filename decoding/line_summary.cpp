#include "decoding/line_summary.h"

#include "decoding/beacon_decoder.h"
#include "decoding/line_scan.h"
#include "decoding/line_verdict.h"

#include <algorithm>
#include <array>

namespace {

// Characters a line without the marker holds when the line rule still takes it as a frame.
constexpr qint64 UNMARKED_FRAME_LINE = 50;
// A misread marker is 17 to 21 characters long, and stands before a payload.
constexpr qint64 SHORTEST_MISREAD_LINE = PAYLOAD_LENGTH + BEACON_MARKER_LENGTH - 2;
constexpr int MISREAD_TAIL = PAYLOAD_LENGTH + BEACON_MARKER_LENGTH + 2;
static_assert(MISREAD_TAIL > UNMARKED_FRAME_LINE, "a line's end is never taken as a frame");

// For each length k of a matched start of the marker, the length of the longest proper
// start of the marker that ends its first k characters: where matching goes on after a
// mismatch, so that the marker is found in one pass over the line.
constexpr std::array<int, BEACON_MARKER_LENGTH> markerFallbacks()
{
    std::array<int, BEACON_MARKER_LENGTH> fallback{};
    int k = 0;
    for (int i = 1; i < BEACON_MARKER_LENGTH; ++i) {
        while (k > 0 && BEACON_MARKER[i] != BEACON_MARKER[k])
            k = fallback[size_t(k - 1)];
        if (BEACON_MARKER[i] == BEACON_MARKER[k])
            ++k;
        fallback[size_t(i)] = k;
    }
    return fallback;
}
constexpr std::array<int, BEACON_MARKER_LENGTH> MARKER_FALLBACKS = markerFallbacks();

constexpr char32_t upperAscii(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

constexpr bool isHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F');
}

// The end of a line that holds its last MISREAD_TAIL characters other than blanks. No
// character upper-cases to a blank or to nothing, so the end holds as many of the rule's
// characters at least, and never the 50 of a frame without the marker.
QStringView lineEnd(QStringView line)
{
    qsizetype start = line.size();
    for (int kept = 0; kept < MISREAD_TAIL && start > 0;) {
        --start;
        if (start > 0 && line[start].isLowSurrogate() && line[start - 1].isHighSurrogate())
            --start;
        kept += line[start] != u' ';
    }
    return line.mid(start);
}

// A line without the marker that ends with 32 hexadecimal digits: whether a misread marker
// stands before them is the verdict's to say. Only the line's end decides it, so the verdict
// reads only that end, whatever the line's length.
LineSummary misreadAtEnd(QStringView line)
{
    return {false, lineVerdict(lineEnd(line)).isNearMiss()};
}

// The line rule's reading of a line, a character at a time: upper-cased, without blanks.
class LineReading
{
public:
    // Starts after `before` characters that cannot start the marker.
    explicit LineReading(qint64 before = 0) : m_count(before) {}

    // Takes the next character; false once the summary cannot change any more.
    bool add(char32_t c)
    {
        ++m_count;
        m_trailingHexDigits = isHexDigit(c) ? m_trailingHexDigits + 1 : 0;
        if (m_markerEnd >= 0) {
            m_payloadHexDigits &= isHexDigit(c);
            // More than a payload after the marker: a near miss whatever follows.
            return m_count - m_markerEnd <= PAYLOAD_LENGTH;
        }
        while (m_matched > 0 && c != char32_t(BEACON_MARKER[m_matched]))
            m_matched = MARKER_FALLBACKS[size_t(m_matched - 1)];
        if (c == char32_t(BEACON_MARKER[m_matched]) && ++m_matched == BEACON_MARKER_LENGTH)
            m_markerEnd = m_count;
        return true;
    }

    LineSummary summary(QStringView line) const
    {
        if (m_markerEnd >= 0) {
            // Other than 32 characters after the marker is a near miss; a payload with
            // characters other than hexadecimal digits is a frame with a note.
            if (m_count - m_markerEnd != PAYLOAD_LENGTH)
                return {false, true};
            return {true, !m_payloadHexDigits};
        }
        if (m_count == UNMARKED_FRAME_LINE)
            return {true, true};
        if (m_count < SHORTEST_MISREAD_LINE || m_trailingHexDigits < PAYLOAD_LENGTH)
            return {};
        return misreadAtEnd(line);
    }

private:
    qint64 m_count = 0;
    qint64 m_markerEnd = -1; // characters up to the end of the first marker
    int m_matched = 0;       // characters of the marker matched so far
    bool m_payloadHexDigits = true;
    qint64 m_trailingHexDigits = 0;
};

// A code point outside ASCII as QString::toUpper upper-cases it, to one character or to
// more ("ß" to "SS").
bool addUpperCased(LineReading &reading, char32_t codePoint)
{
    QString one;
    if (QChar::requiresSurrogates(codePoint))
        one.append(QChar(QChar::highSurrogate(codePoint)))
            .append(QChar(QChar::lowSurrogate(codePoint)));
    else
        one.append(QChar(char16_t(codePoint)));
    for (const uint upper : one.toUpper().toUcs4()) {
        if (!reading.add(char32_t(upper)))
            return false;
    }
    return true;
}

// Any line, code point by code point; a lone surrogate reads as U+FFFD.
LineSummary readLine(QStringView line)
{
    LineReading reading;
    const char16_t *s = line.utf16();
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = s[i];
        bool going = true;
        if (unit < 0x80) {
            if (unit != u' ')
                going = reading.add(upperAscii(unit));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                   QChar::isLowSurrogate(s[i + 1])) {
            going = addUpperCased(reading, QChar::surrogateToUcs4(unit, s[i + 1]));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            going = reading.add(0xFFFD);
        } else {
            going = addUpperCased(reading, unit);
        }
        if (!going)
            break;
    }
    return reading.summary(line);
}

// Whether the last 32 characters other than blanks of an ASCII line are hexadecimal digits.
bool endsWithHexDigits(QStringView line)
{
    int digits = 0;
    for (qsizetype i = line.size(); i-- > 0 && digits < PAYLOAD_LENGTH;) {
        const char16_t c = line[i].unicode();
        if (c == u' ')
            continue;
        if (!isHexDigit(upperAscii(c)))
            return false;
        ++digits;
    }
    return digits == PAYLOAD_LENGTH;
}

// Whether the marker, in either case and without blanks, stands at s.
bool markerAt(const char16_t *s)
{
    for (int k = 0; k < BEACON_MARKER_LENGTH; ++k) {
        if (upperAscii(s[k]) != char32_t(BEACON_MARKER[k]))
            return false;
    }
    return true;
}

// For each ASCII character, whether it is a hexadecimal digit in either case or a blank.
constexpr std::array<bool, 128> hexDigitsAndBlanks()
{
    std::array<bool, 128> table{};
    for (char32_t c = 0; c < 128; ++c)
        table[c] = c == U' ' || isHexDigit(upperAscii(c));
    return table;
}
constexpr std::array<bool, 128> HEX_DIGIT_OR_BLANK = hexDigitsAndBlanks();

// What follows the first marker of an ASCII line, from `from` on, with its blanks: a payload
// of 32 characters, or a near miss.
LineSummary afterMarker(const char16_t *s, qsizetype from, qsizetype size, qsizetype blanks)
{
    if (size - from - blanks != PAYLOAD_LENGTH)
        return {false, true};
    bool hexDigits = true;
    for (qsizetype i = from; i < size; ++i)
        hexDigits &= HEX_DIGIT_OR_BLANK[s[i]];
    return {true, !hexDigits};
}

// A line of which one pass has told whether it is ASCII and how many blanks and letters H it
// holds. An ASCII line is then told by its length and its end, or read from its first H on,
// where the marker most often stands written whole.
LineSummary summarizeScanned(QStringView line, const LineScan &scan)
{
    if (!scan.ascii)
        return readLine(line);
    const char16_t *s = line.utf16();
    const qsizetype size = line.size();
    if (scan.letterH < 2) {
        // No marker: the number of characters and the line's end decide.
        const qsizetype characters = size - scan.blanks;
        if (characters == UNMARKED_FRAME_LINE)
            return {true, true};
        if (characters < SHORTEST_MISREAD_LINE || !endsWithHexDigits(line))
            return {};
        return misreadAtEnd(line);
    }
    // The marker starts with H: what stands before the first H only counts.
    qsizetype first = 0;
    while ((s[first] | 0x20) != u'h')
        ++first;
    const qsizetype blanksBefore = std::count(s, s + first, u' ');
    if (first + BEACON_MARKER_LENGTH <= size && markerAt(s + first))
        return afterMarker(s, first + BEACON_MARKER_LENGTH, size, scan.blanks - blanksBefore);
    LineReading reading(first - blanksBefore);
    for (qsizetype i = first; i < size; ++i) {
        if (s[i] != u' ' && !reading.add(upperAscii(s[i])))
            break;
    }
    return reading.summary(line);
}

// Calls f(start, summary) for each line of text split at CR LF, as textVerdicts splits it:
// no line for an empty text, an empty last line after a final CR LF.
template <typename F> void forEachLine(QStringView text, F &&f)
{
    if (text.isEmpty())
        return;
    for (qsizetype start = 0; start >= 0;) {
        const LineScan scan = scanLine(text, start, LineEnds::CrLf);
        f(start, summarizeScanned(text.mid(start, scan.end - start), scan));
        start = scan.next;
    }
}

} // namespace

LineSummary summarizeLine(QStringView line)
{
    return summarizeScanned(line, scanLine(line, 0, LineEnds::None));
}

qsizetype countNotedLines(QStringView text)
{
    qsizetype noted = 0;
    forEachLine(text, [&](qsizetype, LineSummary summary) { noted += summary.noted; });
    return noted;
}

BeaconLines::BeaconLines(const QString &text) : m_text(text)
{
    qsizetype frames = 0;
    forEachLine(m_text, [&](qsizetype start, LineSummary summary) {
        if (summary.noted)
            m_notedLines.push_back(qsizetype(m_lines.size()));
        m_lines.push_back({start, summary.frame ? ++frames : 0, summary.noted});
    });
}

QStringView BeaconLines::line(qsizetype index) const
{
    const qsizetype start = m_lines[size_t(index)].start;
    const qsizetype end =
        size_t(index + 1) < m_lines.size() ? m_lines[size_t(index + 1)].start - 2 : m_text.size();
    return QStringView(m_text).mid(start, end - start);
}
