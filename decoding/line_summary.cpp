// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/line_summary.h"

#include "decoding/line_rule.h"
#include "decoding/line_scan.h"
#include "decoding/line_verdict.h"

#include <algorithm>
#include <array>

namespace {

static_assert(MISREAD_LINE_END > UNMARKED_FRAME_LINE, "a line's end is never taken as a frame");

// The marker's KMP (Knuth-Morris-Pratt) failure table: for each k, the length of the longest
// proper prefix of the marker's first k + 1 characters that is also their suffix. Matching
// goes on from there after a mismatch, so the marker is found in one pass over the line.
constexpr std::array<int, BEACON_MARKER_LENGTH> markerFailureTable()
{
    std::array<int, BEACON_MARKER_LENGTH> failure{};
    int k = 0;
    for (int i = 1; i < BEACON_MARKER_LENGTH; ++i) {
        while (k > 0 && BEACON_MARKER[i] != BEACON_MARKER[k])
            k = failure[size_t(k - 1)];
        if (BEACON_MARKER[i] == BEACON_MARKER[k])
            ++k;
        failure[size_t(i)] = k;
    }
    return failure;
}
constexpr std::array<int, BEACON_MARKER_LENGTH> MARKER_FAILURE = markerFailureTable();

// The end of a line that holds its last MISREAD_LINE_END characters other than blanks. No
// character upper-cases to a blank or to nothing, so the end holds as many of the rule's
// characters at least, and never the 50 of a frame without the marker.
QStringView lineEnd(QStringView line)
{
    qsizetype start = line.size();
    for (int kept = 0; kept < MISREAD_LINE_END && start > 0;) {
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
            m_matched = MARKER_FAILURE[size_t(m_matched - 1)];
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

// Any line, code point by code point; a lone surrogate reads as U+FFFD.
LineSummary readLine(QStringView line)
{
    LineReading reading;
    forEachCodePoint(line, [&reading](char32_t codePoint, qsizetype, int) {
        if (codePoint < 0x80)
            return codePoint == U' ' || reading.add(upperAscii(codePoint));
        bool going = true;
        upperCase(codePoint, [&](char32_t c) { going = going && reading.add(c); });
        return going;
    });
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
LineSummary summarizeQuickly(QStringView line, const LineScan &scan)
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
    if (first + BEACON_MARKER_LENGTH <= size && startsWithMarker(s + first))
        return afterMarker(s, first + BEACON_MARKER_LENGTH, size, scan.blanks - blanksBefore);
    LineReading reading(first - blanksBefore);
    for (qsizetype i = first; i < size; ++i) {
        if (s[i] != u' ' && !reading.add(upperAscii(s[i])))
            break;
    }
    return reading.summary(line);
}

LineSummary summaryOf(const LineVerdict &verdict)
{
    return {verdict.isFrame(), verdict.hasNote()};
}

LineSummary summarizeScanned(QStringView line, const LineScan &scan)
{
    const LineSummary summary = summarizeQuickly(line, scan);
    CHECK_RULE(summary == summaryOf(lineVerdict(line)));
    return summary;
}

} // namespace

LineSummary summarizeLine(QStringView line)
{
    return summarizeScanned(line, scanLine(line, 0, LineEnds::None));
}

qsizetype countNotedLines(QStringView text, LineEnds ends)
{
    qsizetype noted = 0;
    forEachLine(
        text,
        [&noted](QStringView line, const LineScan &scan) {
            noted += summarizeScanned(line, scan).noted;
        },
        ends);
    return noted;
}

BeaconLines::BeaconLines(const QString &text) : m_text(text)
{
    qsizetype frames = 0;
    forEachLine(m_text, [&](QStringView line, const LineScan &scan) {
        const LineSummary summary = summarizeScanned(line, scan);
        if (summary.noted)
            m_notedLines.push_back(qsizetype(m_lines.size()));
        m_lines.push_back({scan.start, scan.end, summary.frame ? ++frames : 0, summary.noted});
    });
}

QStringView BeaconLines::line(qsizetype index) const
{
    const Line &line = m_lines[size_t(index)];
    return QStringView(m_text).mid(line.start, line.end - line.start);
}
