// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/line_summary.h"

#include "decoding/line_rule.h"
#include "decoding/line_scan.h"
#include "decoding/line_verdict.h"
#include "decoding/split_beacon.h"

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

// A line without the marker and other than 50 characters is a near miss when it holds a run
// of 32 hexadecimal digits: after a misread marker (which needs them at the line's end) or
// not.
LineSummary withoutMarker(qint64 characters, qint64 longestHexRun)
{
    if (characters == UNMARKED_FRAME_LINE)
        return {true, true};
    return {false, longestHexRun >= PAYLOAD_LENGTH};
}

// The line rule's reading of a line, a character at a time: upper-cased, without blanks.
class LineReading
{
public:
    // Starts after `before` characters that cannot start the marker and hold hexadecimal
    // digits in runs of at most hexRunBefore.
    explicit LineReading(qint64 before = 0, qint64 hexRunBefore = 0)
        : m_count(before), m_longestHexRun(hexRunBefore)
    {
    }

    // Takes the next character; false once the summary cannot change any more.
    bool add(char32_t c)
    {
        ++m_count;
        m_trailingHexDigits = isHexDigit(c) ? m_trailingHexDigits + 1 : 0;
        m_longestHexRun = std::max(m_longestHexRun, m_trailingHexDigits);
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

    LineSummary summary() const
    {
        if (m_markerEnd >= 0) {
            // Other than 32 characters after the marker is a near miss; a payload with
            // characters other than hexadecimal digits is a frame with a note.
            const qint64 after = m_count - m_markerEnd;
            if (after != PAYLOAD_LENGTH)
                return {false, true, after < PAYLOAD_LENGTH ? int(after) : -1};
            return {true, !m_payloadHexDigits};
        }
        return withoutMarker(m_count, m_longestHexRun);
    }

private:
    qint64 m_count = 0;
    qint64 m_markerEnd = -1; // characters up to the end of the first marker
    int m_matched = 0;       // characters of the marker matched so far
    bool m_payloadHexDigits = true;
    qint64 m_trailingHexDigits = 0;
    qint64 m_longestHexRun = 0;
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
    return reading.summary();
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
    const qsizetype after = size - from - blanks;
    if (after != PAYLOAD_LENGTH)
        return {false, true, after < PAYLOAD_LENGTH ? int(after) : -1};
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
        // No marker: the number of characters and the runs of hexadecimal digits decide.
        const qsizetype characters = size - scan.blanks;
        if (characters < PAYLOAD_LENGTH)
            return {};
        return withoutMarker(characters, longestHexRun(s, size));
    }
    // The marker starts with H: what stands before the first H only counts.
    qsizetype first = 0;
    while ((s[first] | 0x20) != u'h')
        ++first;
    const qsizetype blanksBefore = std::count(s, s + first, u' ');
    if (first + BEACON_MARKER_LENGTH <= size && startsWithMarker(s + first))
        return afterMarker(s, first + BEACON_MARKER_LENGTH, size, scan.blanks - blanksBefore);
    LineReading reading(first - blanksBefore, longestHexRun(s, first));
    for (qsizetype i = first; i < size; ++i) {
        if (s[i] != u' ' && !reading.add(upperAscii(s[i])))
            break;
    }
    return reading.summary();
}

LineSummary summaryOf(const LineVerdict &verdict)
{
    return {verdict.isFrame(), verdict.hasNote(), verdict.shortAfterMarker};
}

LineSummary summarizeScanned(QStringView line, const LineScan &scan)
{
    LineSummary summary = summarizeQuickly(line, scan);
    // A frame with a receiver's note of doubt before its marker is noted: seldom written,
    // so left to the plain reading.
    if (summary.frame && !summary.noted && line.contains(u']'))
        summary = summaryOf(lineVerdict(line));
    CHECK_RULE(summary == summaryOf(lineVerdict(line)));
    return summary;
}

} // namespace

LineSummary summarizeLine(QStringView line)
{
    return summarizeScanned(line, scanLine(line, 0, LineEnds::None));
}

namespace {

// Calls f(line, scan, summary, splitWith) for each line of text split at ends, where
// splitWith is, for the line that holds the rest of a beacon split over two lines, the
// index of the line with its marker, else -1. Only the line after one with too few
// characters after the marker is read once more, so that the rest costs nothing elsewhere.
template <typename F> void forEachSummary(QStringView text, LineEnds ends, F &&f)
{
    qsizetype index = 0, waiting = -1;
    int shortAfterMarker = -1;
    forEachLine(
        text,
        [&](QStringView line, const LineScan &scan) {
            const LineSummary summary = summarizeScanned(line, scan);
            qsizetype splitWith = -1;
            if (waiting >= 0 && !(scan.blanks == line.size())) {
                if (holdsBeaconRest(line, shortAfterMarker))
                    splitWith = waiting;
                waiting = -1;
            }
            if (summary.shortAfterMarker >= 0) {
                waiting = index;
                shortAfterMarker = summary.shortAfterMarker;
            }
            f(line, scan, summary, splitWith);
            ++index;
        },
        ends);
}

} // namespace

qsizetype countNotedLines(QStringView text, LineEnds ends, LastLine last)
{
    qsizetype noted = 0;
    forEachSummary(text, ends,
                   [&noted](QStringView, const LineScan &, const LineSummary &summary,
                            qsizetype splitWith) { noted += summary.noted || splitWith >= 0; });
    if (last == LastLine::Open) {
        const QStringView lastLine = text.sliced(text.lastIndexOf(u'\n') + 1);
        if (!lastLine.isEmpty() && summarizeLine(lastLine).noted)
            --noted;
    }
    return noted;
}

BeaconLines::BeaconLines(const QString &text) : m_text(text)
{
    forEachSummary(
        m_text, LineEnds::CrLf,
        [&](QStringView, const LineScan &scan, const LineSummary &summary, qsizetype splitWith) {
            const qsizetype index = qsizetype(m_lines.size());
            const bool noted = summary.noted || splitWith >= 0;
            if (noted)
                m_notedLines.push_back(index);
            if (summary.frame)
                m_frameLines.push_back(index);
            if (splitWith >= 0)
                m_lines[size_t(splitWith)].partner = index;
            m_lines.push_back({scan.start, scan.end,
                               summary.frame ? qsizetype(m_frameLines.size()) : 0, splitWith,
                               noted});
        });
}

qsizetype BeaconLines::frameLine(qsizetype frameNumber) const
{
    if (frameNumber < 1 || frameNumber > qsizetype(m_frameLines.size()))
        return -1;
    return m_frameLines[size_t(frameNumber - 1)];
}

LineVerdict BeaconLines::verdict(qsizetype index) const
{
    const qsizetype partner = splitPartner(index);
    if (partner >= 0 && partner < index)
        return beaconRestVerdict(line(index), partner + 1);
    LineVerdict verdict = lineVerdict(line(index));
    if (partner >= 0)
        addSplitHint(verdict, partner + 1);
    return verdict;
}

QStringView BeaconLines::line(qsizetype index) const
{
    const Line &line = m_lines[size_t(index)];
    return QStringView(m_text).mid(line.start, line.end - line.start);
}
