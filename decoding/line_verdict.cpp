// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/line_verdict.h"

#include "decoding/channel_values.h"
#include "decoding/line_rule.h"
#include "decoding/line_scan.h"
#include "decoding/verdict_notes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The end of a line that the verdict reads: the payload and a misread marker before it.
constexpr qint64 TAIL = MISREAD_LINE_END;
static_assert(TAIL >= UNMARKED_FRAME_LINE, "a line without the marker is read whole");

// Where a character that the rule reads stands in the line as written.
struct Written
{
    qint64 column = 0; // 1-based, in code points
    qint64 offset = 0; // in UTF-16 units
    int units = 0;
};

// What the verdict needs to know of a line read as the rule reads it.
struct LineFacts
{
    qint64 count = 0;   // characters, upper-cased and without blanks
    qint64 marker = -1; // index of the first marker among them, -1 without one
    Written markerFirst, markerLast;
    Written secondMarker;        // column 0 when the marker does not come again
    std::vector<char32_t> tail;  // the last min(count, TAIL) characters
    std::vector<Written> tailAt; // where they were written; empty for the kind alone
    qint64 hexRun = 0;           // the longest run of hexadecimal digits, the first of them
    Written hexRunFirst, hexRunLast;
    std::vector<int> unsure; // the positions of a note of doubt before the marker, if any
    Written unsureFirst, unsureLast;
};

// Calls f(character, written) for every character of the line as the rule reads it:
// code point by code point (a lone surrogate as U+FFFD), upper-cased, blanks dropped.
template <typename F> void readLine(QStringView line, F &&f)
{
    qint64 column = 0;
    forEachCodePoint(line, [&](char32_t codePoint, qsizetype offset, int units) {
        const Written at{++column, offset, units};
        upperCase(codePoint, [&](char32_t c) {
            if (c != U' ')
                f(c, at);
        });
        return true;
    });
}

// The characters as text. Not by QString::fromUcs4, which drops a U+FEFF at the start as
// a byte-order mark: it is a character of the line.
QString textOf(const char32_t *first, qint64 count)
{
    QString text;
    text.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        appendCodePoint(text, first[i]);
    return text;
}

// The place of the characters first to last in the line as written.
LineNote noteOver(const Written &first, const Written &last, QString text)
{
    LineNote note;
    note.column = first.column;
    note.offset = first.offset;
    note.length = last.offset + last.units - first.offset;
    note.text = std::move(text);
    return note;
}

struct Misread
{
    qint64 first = -1; // where it starts in the tail, -1 for none
    int length = 0;
    bool found() const { return first >= 0; }
};

// A line without the marker whose last 32 characters are hexadecimal digits after text
// that ends within MAX_MARKER_EDITS edits of the marker. Of several such endings the closest to
// the marker is taken; between equally close ones, the one of the marker's length, then
// the longer.
Misread findMisread(const LineFacts &facts)
{
    if (facts.marker >= 0 || facts.count < SHORTEST_MISREAD_LINE)
        return {};
    const char32_t *payload = facts.tail.data() + facts.tail.size() - PAYLOAD_LENGTH;
    if (!std::all_of(payload, payload + PAYLOAD_LENGTH, isHexDigit))
        return {};
    const qint64 available = std::min<qint64>(LONGEST_MISREAD_MARKER, facts.count - PAYLOAD_LENGTH);
    Misread best;
    int bestDistance = MAX_MARKER_EDITS + 1;
    for (int length = SHORTEST_MISREAD_MARKER; length <= available; ++length) {
        const int distance = markerEdits(payload - length, size_t(length));
        const auto offMarker = [](int n) { return std::abs(n - BEACON_MARKER_LENGTH); };
        if (distance > MAX_MARKER_EDITS)
            continue;
        if (distance < bestDistance ||
            (distance == bestDistance && offMarker(length) <= offMarker(best.length))) {
            bestDistance = distance;
            best = {qint64(facts.tail.size()) - PAYLOAD_LENGTH - length, length};
        }
    }
    return best;
}

QString countText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(n);
}

// For a payload a character short or long: the group (the characters between blanks after
// the marker) that most likely lacks a character or has one too many, when every other
// group has one length and it is a character shorter or longer, as a single digit among
// pairs. Empty when the groups do not show it.
QString groupHint(const LineFacts &facts, qint64 afterMarker)
{
    struct Group
    {
        size_t first = 0;
        int length = 0;
    };
    std::vector<Group> groups;
    const size_t first = facts.tail.size() - size_t(afterMarker);
    for (size_t i = first; i < facts.tail.size(); ++i) {
        // Blanks dropped between two characters leave a gap in their columns.
        if (i == first || facts.tailAt[i].column - facts.tailAt[i - 1].column > 1)
            groups.push_back({i, 0});
        ++groups.back().length;
    }
    if (groups.size() < 3)
        return {};
    const int step = afterMarker < PAYLOAD_LENGTH ? -1 : 1;
    // With one odd group among three or more, the first two hold the usual length.
    for (const int usual : {groups[0].length, groups[1].length}) {
        const auto odd = [usual](const Group &group) { return group.length != usual; };
        if (std::count_if(groups.begin(), groups.end(), odd) != 1)
            continue;
        const Group &group = *std::find_if(groups.begin(), groups.end(), odd);
        if (group.length != usual + step)
            return {};
        return QStringLiteral("; a character is most likely %1 the group '%2' at column %3")
            .arg(step < 0 ? QStringLiteral("missing from") : QStringLiteral("extra in"),
                 quotedText(facts.tail.data() + group.first, group.length))
            .arg(facts.tailAt[group.first].column);
    }
    return {};
}

int shortAfter(qint64 afterMarker)
{
    return afterMarker < PAYLOAD_LENGTH ? int(afterMarker) : -1;
}

// How much of a verdict is wanted: all of it, or its kind alone (which needs neither the
// places of the characters in the line nor any text).
enum class Detail
{
    Full,
    KindOnly
};

void setTime(LineVerdict &verdict, FoundTime found)
{
    verdict.time = std::move(found.iso);
    verdict.timeDayShift = found.dayShift;
}

// The verdict from what is known of the line; timeBefore(offset) gives the first time
// stamp in the line's text before the UTF-16 offset.
template <typename TimeBefore>
LineVerdict verdictFrom(const LineFacts &facts, const TimeBefore &timeBefore,
                        Detail detail = Detail::Full)
{
    LineVerdict verdict;
    const Misread misread = findMisread(facts);
    const qint64 start = facts.marker >= 0 ? facts.marker + BEACON_MARKER_LENGTH : UNMARKED_PREFIX;
    const bool frame = facts.count - start == PAYLOAD_LENGTH;
    // The payload of a frame is the tail's end.
    const size_t payloadAt = facts.tail.size() - PAYLOAD_LENGTH;
    const char32_t *payload = frame ? facts.tail.data() + payloadAt : nullptr;
    if (detail == Detail::KindOnly) {
        if (frame) {
            const bool allHex = std::all_of(payload, payload + PAYLOAD_LENGTH, isHexDigit);
            verdict.kind = facts.marker < 0       ? VerdictKind::FrameWithoutMarker
                           : !allHex              ? VerdictKind::FrameWithNonHexDigits
                           : facts.unsure.empty() ? VerdictKind::Frame
                                                  : VerdictKind::UnsureFrame;
        } else if (facts.marker >= 0) {
            verdict.kind = VerdictKind::WrongLength;
            verdict.shortAfterMarker = shortAfter(facts.count - start);
        } else if (misread.found()) {
            verdict.kind = VerdictKind::MisreadMarker;
        } else if (facts.hexRun >= PAYLOAD_LENGTH) {
            verdict.kind = VerdictKind::HexWithoutMarker;
        }
        return verdict;
    }

    const auto written = [&facts](size_t tailIndex) -> const Written & {
        return facts.tailAt[tailIndex];
    };
    const QString misreadText =
        misread.found() ? quotedText(facts.tail.data() + misread.first, misread.length) : QString();
    if (frame) {
        verdict.payload = textOf(payload, PAYLOAD_LENGTH);
        if (facts.marker < 0) {
            verdict.kind = VerdictKind::FrameWithoutMarker;
            QString text = QStringLiteral("taken as a frame: 50 characters without the marker, the "
                                          "last 32 read as its payload");
            if (misread.found())
                text += QStringLiteral(", after the marker misread as '%1'").arg(misreadText);
            verdict.notes << noteOver(written(payloadAt), written(payloadAt + PAYLOAD_LENGTH - 1),
                                      text);
        }
        if (facts.marker >= 0 && !facts.unsure.empty()) {
            verdict.kind = VerdictKind::UnsureFrame;
            verdict.notes << noteOver(facts.unsureFirst, facts.unsureLast,
                                      unsureText(facts.unsure));
            for (const int position : facts.unsure)
                verdict.unsurePositions |= 1u << (position - 1);
        }
        PayloadCharacters characters;
        bool allHex = true;
        for (int k = 0; k < PAYLOAD_LENGTH; ++k) {
            characters[size_t(k)] = payload[k];
            allHex = allHex && isHexDigit(payload[k]);
        }
        ChannelFields fields;
        if (!allHex)
            readChannelFields(verdict.payload, fields); // what the channels read then
        for (int k = 0; k < PAYLOAD_LENGTH && !allHex; ++k) {
            if (isHexDigit(characters[size_t(k)]))
                continue;
            if (verdict.kind == VerdictKind::Other || verdict.kind == VerdictKind::UnsureFrame)
                verdict.kind = VerdictKind::FrameWithNonHexDigits;
            const Written &place = written(payloadAt + size_t(k));
            LineNote note = noteOver(place, place, nonHexNote(characters, k + 1, fields));
            note.payloadPosition = k + 1;
            verdict.notes << note;
        }
        if (verdict.kind == VerdictKind::Other)
            verdict.kind = VerdictKind::Frame;
        const Written &before = facts.marker >= 0 ? facts.markerFirst
                                : misread.found() ? written(size_t(misread.first))
                                                  : written(payloadAt);
        setTime(verdict, timeBefore(before.offset));
    } else if (facts.marker >= 0) {
        verdict.kind = VerdictKind::WrongLength;
        const qint64 after = facts.count - start;
        verdict.shortAfterMarker = shortAfter(after);
        QString text = QStringLiteral("%1 after the marker, %2 needed")
                           .arg(countText(after))
                           .arg(PAYLOAD_LENGTH);
        if (facts.secondMarker.column > 0)
            text += QStringLiteral("; the marker comes again at column %1")
                        .arg(facts.secondMarker.column);
        else if (std::abs(after - PAYLOAD_LENGTH) == 1)
            text += groupHint(facts, after);
        verdict.notes << noteOver(facts.markerFirst, facts.markerLast, text);
        setTime(verdict, timeBefore(facts.markerFirst.offset));
    } else if (misread.found()) {
        verdict.kind = VerdictKind::MisreadMarker;
        const Written &first = written(size_t(misread.first));
        verdict.notes << noteOver(
            first, written(size_t(misread.first + misread.length - 1)),
            QStringLiteral("marker misread as '%1', so the line is not a frame").arg(misreadText));
        setTime(verdict, timeBefore(first.offset));
    } else if (facts.hexRun >= PAYLOAD_LENGTH) {
        // The marker lost in the noise, but a payload's digits are there.
        verdict.kind = VerdictKind::HexWithoutMarker;
        verdict.notes << noteOver(
            facts.hexRunFirst, facts.hexRunLast,
            QStringLiteral("%1 hexadecimal digits without the marker").arg(facts.hexRun));
        // Up to the run's end: a time stamp's last digits may run into it.
        setTime(verdict, timeBefore(facts.hexRunLast.offset + facts.hexRunLast.units));
    }
    return verdict;
}

} // namespace

bool LineVerdict::hasNonHexDigits() const
{
    return std::any_of(notes.begin(), notes.end(),
                       [](const LineNote &note) { return note.payloadPosition > 0; });
}

QString LineVerdict::diagnostic() const
{
    QStringList texts;
    for (const LineNote &note : notes)
        texts << note.text;
    return texts.join(QStringLiteral("; "));
}

namespace {

// The line rule read plainly, to the detail wanted.
LineVerdict judgePlainly(QStringView line, Detail detail)
{
    // Kept from line to line: most lines are short, and a long one is seldom followed by
    // another.
    static thread_local std::vector<char32_t> kept;
    std::vector<char32_t> &characters = kept;
    if (characters.capacity() > size_t(1) << 20)
        characters = std::vector<char32_t>();
    // Room for all, as a character upper-cases to at most three: written without checks.
    characters.resize(size_t(line.size()) * 3);
    char32_t *end = characters.data();
    readLine(line, [&end](char32_t c, const Written &) { *end++ = c; });
    characters.resize(size_t(end - characters.data()));

    LineFacts facts;
    facts.count = qint64(characters.size());
    facts.marker = findMarker(characters.data(), qsizetype(characters.size()));
    const qint64 tailStart = std::max<qint64>(0, facts.count - TAIL);
    facts.tail.assign(characters.begin() + tailStart, characters.end());
    qint64 runStart = -1;
    for (qint64 i = 0, run = 0; i < facts.count; ++i) {
        run = isHexDigit(characters[size_t(i)]) ? run + 1 : 0;
        if (run > facts.hexRun) {
            facts.hexRun = run;
            runStart = i - run + 1;
        }
    }
    const qint64 unsureStart =
        facts.marker < 0 ? -1 : unsureNoteBefore(characters.data(), facts.marker, facts.unsure);
    if (detail == Detail::KindOnly)
        return verdictFrom(
            facts, [](qint64) { return FoundTime(); }, detail);
    facts.tailAt.reserve(facts.tail.size());
    const qint64 second = facts.marker < 0
                              ? -1
                              : findMarker(characters.data(), qsizetype(characters.size()),
                                           facts.marker + BEACON_MARKER_LENGTH);
    // A second reading finds where the characters the verdict points at were written.
    qint64 index = 0;
    readLine(line, [&](char32_t, const Written &at) {
        if (index == facts.marker)
            facts.markerFirst = at;
        if (facts.marker >= 0 && index == facts.marker + BEACON_MARKER_LENGTH - 1)
            facts.markerLast = at;
        if (index == second)
            facts.secondMarker = at;
        if (index == runStart)
            facts.hexRunFirst = at;
        if (unsureStart >= 0 && index == unsureStart)
            facts.unsureFirst = at;
        if (unsureStart >= 0 && index == facts.marker - 1)
            facts.unsureLast = at;
        if (runStart >= 0 && index == runStart + facts.hexRun - 1)
            facts.hexRunLast = at;
        if (index >= tailStart)
            facts.tailAt.push_back(at);
        ++index;
    });
    return verdictFrom(facts, [line](qint64 offset) { return findTime(line.left(offset)); });
}

} // namespace

LineVerdict lineVerdict(QStringView line)
{
    return judgePlainly(line, Detail::Full);
}

namespace {

// An ASCII line with fewer than two H holds no marker, and one of fewer than 49 characters
// besides blanks can be neither a frame nor a misread marker; of 32 to 48, it is a near miss
// only with a run of 32 hexadecimal digits.
bool mayBeNoted(QStringView line, const LineScan &scan)
{
    if (!scan.ascii || scan.letterH >= 2)
        return true;
    const qsizetype characters = line.size() - scan.blanks;
    return characters >= SHORTEST_MISREAD_LINE ||
           (characters >= PAYLOAD_LENGTH &&
            longestHexRun(line.utf16(), line.size()) >= PAYLOAD_LENGTH);
}

// The common frame line read quickly: ASCII, its last 51 characters the marker and 32 hex
// digits without blanks, and no earlier marker (it would need two more H). Anything else
// is left to the plain reading.
bool quickFrame(QStringView line, const LineScan &scan, LineVerdict &verdict, Detail detail)
{
    constexpr qsizetype END = BEACON_MARKER_LENGTH + PAYLOAD_LENGTH;
    if (!scan.ascii || scan.letterH >= 4 || line.size() - scan.blanks <= UNMARKED_FRAME_LINE)
        return false;
    const QStringView end = line.last(END);
    if (!startsWithMarker(end.utf16()))
        return false;
    // A note of doubt may stand before the marker: the plain reading tells.
    qsizetype before = line.size() - END - 1;
    while (before >= 0 && line[before] == u' ')
        --before;
    if (before >= 0 && line[before] == u']')
        return false;
    QString payload(detail == Detail::Full ? PAYLOAD_LENGTH : 0, Qt::Uninitialized);
    for (qsizetype k = 0; k < PAYLOAD_LENGTH; ++k) {
        const char16_t c = char16_t(upperAscii(end[BEACON_MARKER_LENGTH + k].unicode()));
        if (!isHexDigit(c))
            return false;
        if (detail == Detail::Full)
            payload[k] = QChar(c);
    }
    verdict = LineVerdict();
    verdict.kind = VerdictKind::Frame;
    if (detail == Detail::Full) {
        verdict.payload = std::move(payload);
        setTime(verdict, findTime(line.first(line.size() - END)));
    }
    return true;
}

bool sameNote(const LineNote &a, const LineNote &b)
{
    return a.column == b.column && a.offset == b.offset && a.length == b.length &&
           a.payloadPosition == b.payloadPosition && a.text == b.text;
}

bool sameVerdict(const LineVerdict &a, const LineVerdict &b)
{
    return a.kind == b.kind && a.payload == b.payload && a.time == b.time &&
           a.timeDayShift == b.timeDayShift && a.shortAfterMarker == b.shortAfterMarker &&
           std::equal(a.notes.begin(), a.notes.end(), b.notes.begin(), b.notes.end(), sameNote);
}

// The verdict of a scanned line: Other when the scan rules out anything else.
void judgeScanned(QStringView line, const LineScan &scan, LineVerdict &verdict,
                  Detail detail = Detail::Full)
{
    if (!mayBeNoted(line, scan)) {
        verdict = LineVerdict();
    } else if (!quickFrame(line, scan, verdict, detail)) {
        verdict = judgePlainly(line, detail);
        return;
    }
    CHECK_RULE(sameVerdict(verdict, judgePlainly(line, detail)));
}

} // namespace

LineVerdict scannedLineVerdict(QStringView line)
{
    LineVerdict verdict;
    judgeScanned(line, scanLine(line, 0, LineEnds::None), verdict);
    return verdict;
}

std::vector<LineVerdict> textVerdicts(QStringView text)
{
    std::vector<LineVerdict> verdicts;
    forEachLine(text, [&verdicts](QStringView line, const LineScan &scan) {
        judgeScanned(line, scan, verdicts.emplace_back());
    });
    return verdicts;
}

std::vector<VerdictKind> textVerdictKinds(QStringView text)
{
    std::vector<VerdictKind> kinds;
    LineVerdict verdict;
    forEachLine(text, [&](QStringView line, const LineScan &scan) {
        judgeScanned(line, scan, verdict, Detail::KindOnly);
        kinds.push_back(verdict.kind);
    });
    return kinds;
}

// The facts of lineVerdict gathered a piece at a time: the characters are read as
// readLine reads them, but only the last TAIL of them are kept.
struct PiecewiseLineVerdict::State
{
    LineFacts facts;
    qint64 column = 0, offset = 0;
    char16_t pendingHigh = 0;
    bool firstPiece = true;
    QString firstText; // where the time is looked for
    qint64 run = 0;    // hexadecimal digits up to the last character
    Written runFirst;

    void add(char32_t codePoint, int units)
    {
        const Written at{++column, offset, units};
        offset += units;
        upperCase(codePoint, [&](char32_t c) {
            if (c != U' ')
                push(c, at);
        });
    }

    void push(char32_t c, const Written &at)
    {
        std::vector<char32_t> &tail = facts.tail;
        std::vector<Written> &tailAt = facts.tailAt;
        // Kept: the tail, and before a marker a note of doubt.
        constexpr qint64 KEEP = TAIL + LONGEST_UNSURE_NOTE;
        if (tail.size() >= size_t(2 * KEEP)) {
            tail.erase(tail.begin(), tail.end() - (KEEP - 1));
            tailAt.erase(tailAt.begin(), tailAt.end() - (KEEP - 1));
        }
        tail.push_back(c);
        tailAt.push_back(at);
        ++facts.count;
        if (isHexDigit(c)) {
            if (run++ == 0)
                runFirst = at;
            if (run > facts.hexRun) {
                facts.hexRun = run;
                facts.hexRunFirst = runFirst;
                facts.hexRunLast = at;
            }
        } else {
            run = 0;
        }
        // A marker ends here, the first or the next one after it.
        const qint64 start = facts.count - BEACON_MARKER_LENGTH;
        if (c != U'E' || tail.size() < size_t(BEACON_MARKER_LENGTH) ||
            facts.secondMarker.column > 0 ||
            (facts.marker >= 0 && start < facts.marker + BEACON_MARKER_LENGTH))
            return;
        const size_t first = tail.size() - BEACON_MARKER_LENGTH;
        for (int k = 0; k < BEACON_MARKER_LENGTH; ++k) {
            if (tail[first + size_t(k)] != char32_t(BEACON_MARKER[k]))
                return;
        }
        if (facts.marker < 0) {
            facts.marker = start;
            facts.markerFirst = tailAt[first];
            facts.markerLast = at;
            const qsizetype note = unsureNoteBefore(tail.data(), qsizetype(first), facts.unsure);
            if (note >= 0) {
                facts.unsureFirst = tailAt[size_t(note)];
                facts.unsureLast = tailAt[first - 1];
            }
        } else {
            facts.secondMarker = tailAt[first];
        }
    }
};

PiecewiseLineVerdict::PiecewiseLineVerdict() : m_state(std::make_unique<State>()) {}

PiecewiseLineVerdict::~PiecewiseLineVerdict() = default;

void PiecewiseLineVerdict::add(QStringView piece)
{
    State &state = *m_state;
    if (state.firstPiece) {
        state.firstText = piece.toString();
        state.firstPiece = false;
    }
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char16_t unit = piece[i].unicode();
        if (state.pendingHigh) {
            const char16_t high = std::exchange(state.pendingHigh, 0);
            if (QChar::isLowSurrogate(unit)) {
                state.add(QChar::surrogateToUcs4(high, unit), 2);
                continue;
            }
            state.add(0xFFFD, 1);
        }
        if (QChar::isHighSurrogate(unit))
            state.pendingHigh = unit;
        else
            state.add(QChar::isSurrogate(unit) ? 0xFFFD : unit, 1);
    }
}

LineVerdict PiecewiseLineVerdict::finish()
{
    State &state = *m_state;
    if (state.pendingHigh)
        state.add(0xFFFD, 1);
    LineFacts &facts = state.facts;
    if (facts.tail.size() > size_t(TAIL)) {
        facts.tail.erase(facts.tail.begin(), facts.tail.end() - TAIL);
        facts.tailAt.erase(facts.tailAt.begin(), facts.tailAt.end() - TAIL);
    }
    const QString firstText = state.firstText;
    LineVerdict verdict = verdictFrom(facts, [&firstText](qint64 offset) {
        return findTime(QStringView(firstText).left(qsizetype(offset)));
    });
    state = State();
    return verdict;
}
