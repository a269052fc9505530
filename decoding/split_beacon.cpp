// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/split_beacon.h"

#include "decoding/line_rule.h"
#include "decoding/time_stamp.h"
#include "decoding/verdict_notes.h"

#include <utility>

namespace {

// Where the characters of a line after its opening time stamp are, as the rule reads them
// (upper-cased, without blanks): how many, and the first and last of them.
struct RestPlace
{
    // Counts only up to PAYLOAD_LENGTH + 1, where the walk stops.
    qint64 characters = 0;
    qint64 column = 0; // of the first, 1-based in code points
    qsizetype offset = 0, end = 0;
    // Whether they read as digits: hexadecimal ones, or letters CW sends for digits (T for
    // 0). Chatter of the right length ("CQ CQ DE QM2PX K") is no beacon's rest.
    bool digits = true;
};

// Code points before the opening time stamp still advance column, so columns are those of the line
// as written.
RestPlace restPlace(QStringView line)
{
    const qsizetype from = timeStampEndAtStart(line);
    RestPlace place;
    qint64 column = 0;
    forEachCodePoint(line, [&](char32_t codePoint, qsizetype offset, int units) {
        ++column;
        if (offset < from)
            return true;
        // Each character the upper-casing gives is counted apart, blanks dropped; the first one
        // sets column and offset, and end follows the last one seen.
        upperCase(codePoint, [&](char32_t c) {
            if (c == U' ')
                return;
            if (place.characters++ == 0) {
                place.column = column;
                place.offset = offset;
            }
            place.end = offset + units;
            place.digits = place.digits && (isHexDigit(c) || cwDigit(c) != 0);
        });
        // Past PAYLOAD_LENGTH the count can match no rest length, so the walk stops there.
        return place.characters <= PAYLOAD_LENGTH; // more is no rest of a beacon
    });
    return place;
}

QString splitHint(qint64 otherLine)
{
    return QStringLiteral("with line %1, %2 characters after the marker")
        .arg(otherLine)
        .arg(PAYLOAD_LENGTH);
}

} // namespace

bool isBlankLine(QStringView line)
{
    for (const QChar c : line) {
        if (c != u' ')
            return false;
    }
    return true;
}

bool holdsBeaconRest(QStringView line, int shortAfterMarker)
{
    if (shortAfterMarker < 0)
        return false;
    const RestPlace place = restPlace(line);
    // The rest must fill the payload exactly: with 20 characters after the marker, 12 here.
    if (place.characters != PAYLOAD_LENGTH - shortAfterMarker || !place.digits)
        return false;
    // A line that the rule reads as a frame or another kind of near miss stands as it is and is no
    // rest.
    const VerdictKind kind = lineVerdict(line).kind;
    return kind == VerdictKind::Other || kind == VerdictKind::HexWithoutMarker;
}

void addSplitHint(LineVerdict &markerLine, qint64 restLine)
{
    // The hint goes on the last note; a marker line without notes gets none.
    if (!markerLine.notes.isEmpty())
        markerLine.notes.back().text += QStringLiteral("; ") + splitHint(restLine);
}

LineVerdict beaconRestVerdict(QStringView line, qint64 markerLine)
{
    const RestPlace place = restPlace(line);
    LineVerdict verdict;
    verdict.kind = VerdictKind::BeaconRest;
    // The time is looked for only before the rest's first character.
    FoundTime found = findTime(line.first(place.offset));
    verdict.time = std::move(found.iso);
    verdict.timeDayShift = found.dayShift;
    LineNote note;
    note.column = place.column;
    note.offset = place.offset;
    note.length = place.end - place.offset;
    note.text =
        QStringLiteral("the rest of a beacon split over two lines: ") + splitHint(markerLine);
    verdict.notes << note;
    return verdict;
}

bool SplitBeaconHints::add(qint64 lineNumber, QStringView line, bool whole, LineVerdict verdict,
                           bool markColumn)
{
    if (m_waiting) {
        // Blank lines are counted, not handed on, so they can follow the waiting line in order
        // once it is handed on.
        if (whole && isBlankLine(line)) {
            ++m_blankLines;
            return true;
        }
        if (whole && holdsBeaconRest(line, m_waitingVerdict.shortAfterMarker)) {
            addSplitHint(m_waitingVerdict, lineNumber);
            verdict = beaconRestVerdict(line, m_waitingLine);
        }
        // The waiting line and its blank lines go out before this line, keeping the log's order.
        if (!finish())
            return false;
    }
    // A BeaconRest verdict keeps shortAfterMarker at -1, so a rest never waits for a rest of its
    // own.
    if (verdict.shortAfterMarker >= 0) {
        m_waiting = true;
        m_waitingLine = lineNumber;
        m_waitingVerdict = std::move(verdict);
        m_waitingMarkColumn = markColumn;
        return true;
    }
    return handOn(lineNumber, verdict, markColumn);
}

bool SplitBeaconHints::finish()
{
    if (!m_waiting)
        return true;
    m_waiting = false;
    if (!handOn(m_waitingLine, m_waitingVerdict, m_waitingMarkColumn))
        return false;
    // Resetting the count here lets the next waiting line start from zero blank lines; each
    // counted blank line is numbered after the waiting line and handed on with an empty verdict.
    const qint64 blankLines = std::exchange(m_blankLines, 0);
    LineVerdict blank;
    for (qint64 i = 1; i <= blankLines; ++i) {
        if (!handOn(m_waitingLine + i, blank, false))
            return false;
    }
    return true;
}

bool SplitBeaconHints::handOn(qint64 lineNumber, LineVerdict &verdict, bool markColumn)
{
    // Columns move one right for the dropped U+FEFF; offsets into the text stay as they are.
    if (markColumn) {
        for (LineNote &note : verdict.notes)
            ++note.column;
    }
    // m_onLine is a reference, so the handler given to the constructor must outlive this object.
    return m_onLine(lineNumber, verdict);
}
