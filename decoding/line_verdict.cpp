#include "decoding/line_verdict.h"

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"
#include "decoding/line_scan.h"
#include "decoding/value_text.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace {

// Characters dropped in front of the payload of a line without the marker.
constexpr qint64 UNMARKED_PREFIX = 18;
constexpr qint64 MIN_FRAME_LINE = UNMARKED_PREFIX + PAYLOAD_LENGTH;
// A misread marker is within this many edits of the real one.
constexpr int MAX_EDITS = 2;
constexpr qint64 SHORTEST_MISREAD = BEACON_MARKER_LENGTH - MAX_EDITS;
constexpr qint64 LONGEST_MISREAD = BEACON_MARKER_LENGTH + MAX_EDITS;
// The end of a line that the verdict reads: the payload and a misread marker before it.
constexpr qint64 TAIL = PAYLOAD_LENGTH + LONGEST_MISREAD;
static_assert(TAIL >= MIN_FRAME_LINE, "a line without the marker is read whole");

// Where a character that the rule reads stands in the line as written.
struct Written
{
    qint64 column = 0; // 1-based, in code points
    qint64 offset = 0; // in UTF-16 units
    int units = 0;
};

struct RuleCharacter
{
    char32_t c;
    Written at;
};

// What the verdict needs to know of a line read as the rule reads it.
struct LineFacts
{
    qint64 count = 0;   // characters, upper-cased and without blanks
    qint64 marker = -1; // index of the first marker among them, -1 without one
    Written markerFirst, markerLast;
    Written secondMarker;            // column 0 when the marker does not come again
    std::vector<RuleCharacter> tail; // the last min(count, TAIL) characters
};

constexpr char32_t upperAscii(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

constexpr bool isHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F');
}

// Hands each character that one code point upper-cases to, as QString::toUpper maps it
// ("ß" becomes "SS"), to out.
template <typename Out> void upperCase(char32_t codePoint, Out &&out)
{
    if (codePoint < 0x80 || codePoint == 0xFFFD) {
        out(upperAscii(codePoint));
        return;
    }
    QString one;
    if (QChar::requiresSurrogates(codePoint))
        one.append(QChar(QChar::highSurrogate(codePoint)))
            .append(QChar(QChar::lowSurrogate(codePoint)));
    else
        one.append(QChar(char16_t(codePoint)));
    for (const uint upper : one.toUpper().toUcs4())
        out(char32_t(upper));
}

// Calls f(character, written) for every character of the line as the rule reads it:
// code point by code point (a lone surrogate as U+FFFD), upper-cased, blanks dropped.
template <typename F> void readLine(QStringView line, F &&f)
{
    qint64 column = 0;
    for (qsizetype i = 0; i < line.size();) {
        char32_t codePoint = line[i].unicode();
        int units = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < line.size() &&
            line[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(line[i], line[i + 1]);
            units = 2;
        } else if (QChar::isSurrogate(codePoint)) {
            codePoint = 0xFFFD;
        }
        const Written at{++column, i, units};
        upperCase(codePoint, [&](char32_t c) {
            if (c != U' ')
                f(c, at);
        });
        i += units;
    }
}

qint64 findMarker(const std::vector<char32_t> &s, qint64 from)
{
    for (qint64 i = from; i + BEACON_MARKER_LENGTH <= qint64(s.size()); ++i) {
        int k = 0;
        while (k < BEACON_MARKER_LENGTH && s[size_t(i + k)] == char32_t(BEACON_MARKER[k]))
            ++k;
        if (k == BEACON_MARKER_LENGTH)
            return i;
    }
    return -1;
}

void appendCodePoint(QString &text, char32_t c)
{
    if (QChar::requiresSurrogates(c))
        text.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
    else
        text.append(QChar(char16_t(c)));
}

// The characters as text. Not by QString::fromUcs4, which drops a U+FEFF at the start as
// a byte-order mark: it is a character of the line.
QString textOf(const RuleCharacter *first, qint64 count)
{
    QString text;
    for (qint64 i = 0; i < count; ++i)
        appendCodePoint(text, first[i].c);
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

int editDistance(const RuleCharacter *s, int n)
{
    std::array<int, BEACON_MARKER_LENGTH + 1> row;
    for (int j = 0; j <= BEACON_MARKER_LENGTH; ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= n; ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= BEACON_MARKER_LENGTH; ++j) {
            const int above = row[size_t(j)];
            const int substitution = diagonal + (s[i - 1].c != char32_t(BEACON_MARKER[j - 1]));
            row[size_t(j)] = std::min({substitution, above + 1, row[size_t(j - 1)] + 1});
            diagonal = above;
        }
    }
    return row[BEACON_MARKER_LENGTH];
}

struct Misread
{
    const RuleCharacter *first = nullptr;
    int length = 0;
};

// A line without the marker whose last 32 characters are hexadecimal digits after text
// that ends within MAX_EDITS edits of the marker. Of several such endings the closest to
// the marker is taken; between equally close ones, the one of the marker's length, then
// the longer.
Misread findMisread(const LineFacts &facts)
{
    if (facts.marker >= 0 || facts.count < PAYLOAD_LENGTH + SHORTEST_MISREAD)
        return {};
    const RuleCharacter *payload = facts.tail.data() + facts.tail.size() - PAYLOAD_LENGTH;
    if (!std::all_of(payload, payload + PAYLOAD_LENGTH,
                     [](const RuleCharacter &c) { return isHexDigit(c.c); }))
        return {};
    const qint64 available = std::min<qint64>(LONGEST_MISREAD, facts.count - PAYLOAD_LENGTH);
    Misread best;
    int bestDistance = MAX_EDITS + 1;
    for (int length = int(SHORTEST_MISREAD); length <= available; ++length) {
        const int distance = editDistance(payload - length, length);
        const auto offMarker = [](int n) { return std::abs(n - BEACON_MARKER_LENGTH); };
        if (distance > MAX_EDITS)
            continue;
        if (distance < bestDistance ||
            (distance == bestDistance && offMarker(length) <= offMarker(best.length))) {
            bestDistance = distance;
            best = {payload - length, length};
        }
    }
    return best;
}

QString characterName(char32_t c)
{
    if (QChar::isPrint(c)) {
        QString text = QStringLiteral("'");
        appendCodePoint(text, c);
        return text + QLatin1Char('\'');
    }
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// The digit a letter usually stands for in CW copy; letters that are hexadecimal digits
// themselves (A, B, D, E) cannot be told apart and get none.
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

// What a character that is not a hexadecimal digit does to the frame: each field that
// holds it, what the field reads, and what its channels read then.
QString nonHexNote(const std::vector<char32_t> &characters, int position,
                   const ChannelValues &values)
{
    const char32_t c = characters[size_t(position - 1)];
    QString text =
        characterName(c) +
        QStringLiteral(" is not a hexadecimal digit (payload position %1)").arg(position);
    const auto &channels = channelDefinitions();
    QString separator = QStringLiteral(": ");
    for (size_t i = 0; i < channels.size();) {
        const ChannelDefinition &field = channels[i];
        if (position < field.position || position >= field.position + field.digits) {
            ++i;
            continue;
        }
        QString written;
        for (int k = 0; k < field.digits; ++k)
            appendCodePoint(written, characters[size_t(field.position - 1 + k)]);
        // The field reads its first digit alone when only the second is no digit.
        text +=
            separator +
            QStringLiteral("field \"%1\" reads %2, so ").arg(written).arg(readHexField(written));
        separator = QStringLiteral("; ");
        // The channels of this field are next to each other in channel order.
        QString channelSeparator;
        for (; i < channels.size() && channels[i].position == field.position &&
               channels[i].digits == field.digits;
             ++i) {
            const ChannelDefinition &channel = channels[i];
            const double value = values[i];
            QString reading = renderChannelValue(int(i), value).value_or(formatShortest(value));
            if (*channel.unit)
                reading += QLatin1Char(' ') + QLatin1String(channel.unit);
            text += channelSeparator + QLatin1String(channel.name) + QStringLiteral(" reads ") +
                    reading;
            channelSeparator = QStringLiteral(", ");
        }
    }
    if (const char digit = cwDigit(c))
        text += QStringLiteral(" (in CW, %1 is often sent for %2)")
                    .arg(QString(QChar(char16_t(c))), QString(QLatin1Char(digit)));
    return text;
}

QString countText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(n);
}

// The verdict from what is known of the line; timeBefore(offset) gives the first time
// stamp in the line's text before the UTF-16 offset.
LineVerdict verdictFrom(const LineFacts &facts,
                        const std::function<QString(qint64 offset)> &timeBefore)
{
    LineVerdict verdict;
    const qint64 tailStart = facts.count - qint64(facts.tail.size());
    const auto at = [&](qint64 index) -> const RuleCharacter & {
        return facts.tail[size_t(index - tailStart)];
    };
    const Misread misread = findMisread(facts);
    const QString misreadText = misread.first ? textOf(misread.first, misread.length) : QString();

    const qint64 start = facts.marker >= 0 ? facts.marker + BEACON_MARKER_LENGTH : UNMARKED_PREFIX;
    if (facts.count - start == PAYLOAD_LENGTH) {
        const RuleCharacter *payload = &at(start);
        verdict.payload = textOf(payload, PAYLOAD_LENGTH);
        if (facts.marker < 0) {
            verdict.kind = VerdictKind::FrameWithoutMarker;
            QString text = QStringLiteral("taken as a frame: 50 characters without the marker, the "
                                          "last 32 read as its payload");
            if (misread.first)
                text += QStringLiteral(", after the marker misread as '%1'").arg(misreadText);
            verdict.notes << noteOver(payload[0].at, payload[PAYLOAD_LENGTH - 1].at, text);
        }
        std::vector<char32_t> characters(PAYLOAD_LENGTH);
        for (int k = 0; k < PAYLOAD_LENGTH; ++k)
            characters[size_t(k)] = payload[k].c;
        ChannelValues values;
        convertPayload(verdict.payload, values);
        for (int k = 0; k < PAYLOAD_LENGTH; ++k) {
            if (isHexDigit(characters[size_t(k)]))
                continue;
            if (verdict.kind == VerdictKind::Other)
                verdict.kind = VerdictKind::FrameWithNonHexDigits;
            LineNote note =
                noteOver(payload[k].at, payload[k].at, nonHexNote(characters, k + 1, values));
            note.payloadPosition = k + 1;
            verdict.notes << note;
        }
        if (verdict.kind == VerdictKind::Other)
            verdict.kind = VerdictKind::Frame;
        const Written &before = facts.marker >= 0 ? facts.markerFirst
                                : misread.first   ? misread.first->at
                                                  : payload[0].at;
        verdict.time = timeBefore(before.offset);
    } else if (facts.marker >= 0) {
        verdict.kind = VerdictKind::WrongLength;
        QString text = QStringLiteral("%1 after the marker, %2 needed")
                           .arg(countText(facts.count - start))
                           .arg(PAYLOAD_LENGTH);
        if (facts.secondMarker.column > 0)
            text += QStringLiteral("; the marker comes again at column %1")
                        .arg(facts.secondMarker.column);
        verdict.notes << noteOver(facts.markerFirst, facts.markerLast, text);
        verdict.time = timeBefore(facts.markerFirst.offset);
    } else if (misread.first) {
        verdict.kind = VerdictKind::MisreadMarker;
        verdict.notes << noteOver(
            misread.first->at, misread.first[misread.length - 1].at,
            QStringLiteral("marker misread as '%1', so the line is not a frame").arg(misreadText));
        verdict.time = timeBefore(misread.first->at.offset);
    }
    return verdict;
}

// Time stamps ---------------------------------------------------------------------------

bool isDigit(QStringView s, qsizetype i)
{
    return i >= 0 && i < s.size() && s[i] >= u'0' && s[i] <= u'9';
}

// Exactly n digits at i, not followed by another: their number, or -1.
int number(QStringView s, qsizetype i, int n)
{
    int value = 0;
    for (int k = 0; k < n; ++k) {
        if (!isDigit(s, i + k))
            return -1;
        value = value * 10 + (s[i + k].unicode() - u'0');
    }
    return isDigit(s, i + n) ? -1 : value;
}

bool startsWithWord(QStringView s, qsizetype i, QLatin1String word)
{
    if (s.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0 ||
        s.mid(i).size() < word.size())
        return false;
    const qsizetype after = i + word.size();
    return after >= s.size() ||
           !(s[after].isLetterOrNumber() || s[after] == u'+' || s[after] == u'-');
}

struct TimeMatch
{
    qsizetype end = -1; // -1: no time written at the place
    bool valid = false;
    QString iso;
};

// "H:MM", "HH:MM:SS" or "HH:MM:SS.fff…", then "Z" or "UTC", with or without a blank.
TimeMatch matchTime(QStringView s, qsizetype i)
{
    TimeMatch match;
    const int hourDigits = isDigit(s, i + 1) ? 2 : 1;
    const int hour = number(s, i, hourDigits);
    qsizetype j = i + hourDigits;
    if (hour < 0 || j >= s.size() || s[j] != u':')
        return match;
    const int minute = number(s, j + 1, 2);
    if (minute < 0)
        return match;
    j += 3;
    int second = 0;
    QString fraction;
    if (j < s.size() && s[j] == u':' && isDigit(s, j + 1)) {
        second = number(s, j + 1, 2);
        if (second < 0)
            return match;
        j += 3;
        if (j < s.size() && s[j] == u'.' && isDigit(s, j + 1)) {
            ++j;
            for (; isDigit(s, j); ++j) {
                if (fraction.size() < 3)
                    fraction += s[j];
            }
            fraction = QLatin1Char('.') + fraction.leftJustified(3, QLatin1Char('0'));
        }
    }
    match.end = j;
    match.valid = hour <= 23 && minute <= 59 && second <= 59;
    match.iso = QStringLiteral("%1:%2:%3")
                    .arg(hour, 2, 10, QLatin1Char('0'))
                    .arg(minute, 2, 10, QLatin1Char('0'))
                    .arg(second, 2, 10, QLatin1Char('0')) +
                fraction;
    const qsizetype zone = j < s.size() && s[j] == u' ' ? j + 1 : j;
    for (const QLatin1String word : {QLatin1String("UTC"), QLatin1String("Z")}) {
        if (startsWithWord(s, zone, word)) {
            match.iso += QLatin1Char('Z');
            match.end = zone + word.size();
            break;
        }
    }
    return match;
}

// "YYYY-MM-DD", "YYYY/MM/DD" or "DD.MM.YYYY" followed by blanks or "T" and a time.
TimeMatch matchDateAndTime(QStringView s, qsizetype i)
{
    int year = -1, month = -1, day = -1;
    qsizetype j = i;
    if (number(s, i, 4) >= 0 && i + 4 < s.size() && (s[i + 4] == u'-' || s[i + 4] == u'/')) {
        const QChar separator = s[i + 4];
        year = number(s, i, 4);
        month = number(s, i + 5, 2);
        if (i + 7 < s.size() && s[i + 7] == separator)
            day = number(s, i + 8, 2);
        j = i + 10;
    } else if (number(s, i, 2) >= 0 && i + 2 < s.size() && s[i + 2] == u'.' && i + 5 < s.size() &&
               s[i + 5] == u'.') {
        day = number(s, i, 2);
        month = number(s, i + 3, 2);
        year = number(s, i + 6, 4);
        j = i + 10;
    }
    if (year < 0 || month < 0 || day < 0)
        return {};
    if (j < s.size() && (s[j] == u'T' || s[j] == u't')) {
        ++j;
    } else {
        const qsizetype blanks = j;
        while (j < s.size() && (s[j] == u' ' || s[j] == u'\t'))
            ++j;
        if (j == blanks)
            return {};
    }
    if (!isDigit(s, j))
        return {};
    TimeMatch match = matchTime(s, j);
    if (match.end < 0)
        return {};
    match.valid = match.valid && QDate::isValid(year, month, day);
    match.iso = QStringLiteral("%1-%2-%3T")
                    .arg(year, 4, 10, QLatin1Char('0'))
                    .arg(month, 2, 10, QLatin1Char('0'))
                    .arg(day, 2, 10, QLatin1Char('0')) +
                match.iso;
    return match;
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

QString findTimeStamp(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isDigit(text, i) || isDigit(text, i - 1))
            continue;
        TimeMatch match = matchDateAndTime(text, i);
        if (match.end < 0)
            match = matchTime(text, i);
        if (match.end < 0)
            continue;
        if (match.valid)
            return match.iso;
        i = match.end - 1; // an impossible time stamp is no time at all
    }
    return {};
}

LineVerdict lineVerdict(QStringView line)
{
    std::vector<char32_t> characters;
    readLine(line, [&](char32_t c, const Written &) { characters.push_back(c); });

    LineFacts facts;
    facts.count = qint64(characters.size());
    facts.marker = findMarker(characters, 0);
    const qint64 second =
        facts.marker < 0 ? -1 : findMarker(characters, facts.marker + BEACON_MARKER_LENGTH);
    // A second reading finds where the characters the verdict points at were written.
    const qint64 tailStart = std::max<qint64>(0, facts.count - TAIL);
    qint64 index = 0;
    readLine(line, [&](char32_t c, const Written &at) {
        if (index == facts.marker)
            facts.markerFirst = at;
        if (facts.marker >= 0 && index == facts.marker + BEACON_MARKER_LENGTH - 1)
            facts.markerLast = at;
        if (index == second)
            facts.secondMarker = at;
        if (index >= tailStart)
            facts.tail.push_back({c, at});
        ++index;
    });
    return verdictFrom(facts, [line](qint64 offset) { return findTimeStamp(line.left(offset)); });
}

std::vector<LineVerdict> textVerdicts(QStringView text)
{
    std::vector<LineVerdict> verdicts;
    if (text.isEmpty())
        return verdicts; // an empty text has no line at all, not one empty line
    for (qsizetype lineStart = 0; lineStart >= 0;) {
        const LineScan scan = scanLine(text, lineStart, LineEnds::CrLf);
        const QStringView line = text.mid(lineStart, scan.end - lineStart);
        // An ASCII line with fewer than two H holds no marker, and one of fewer than 49
        // characters besides blanks can be neither a frame nor a misread marker.
        const bool mayBeNoted = !scan.ascii || scan.letterH >= 2 ||
                                line.size() - scan.blanks >= PAYLOAD_LENGTH + SHORTEST_MISREAD;
        verdicts.push_back(mayBeNoted ? lineVerdict(line) : LineVerdict());
        lineStart = scan.next;
    }
    return verdicts;
}

// The facts of lineVerdict gathered a piece at a time: the characters are read as
// readLine reads them, but only the last TAIL of them are kept. The frame itself, and its
// payload, come from the decoder's LineJudge, as for the decoder.
struct LineVerdictJudge::State
{
    LineJudge frames;
    LineFacts facts;
    qint64 column = 0, offset = 0;
    char16_t pendingHigh = 0;
    bool firstPiece = true;
    QString firstText; // where the time is looked for

    void add(char32_t codePoint, int units)
    {
        const Written at{++column, offset, units};
        offset += units;
        upperCase(codePoint, [&](char32_t c) {
            if (c != U' ')
                push({c, at});
        });
    }

    void push(const RuleCharacter &character)
    {
        std::vector<RuleCharacter> &tail = facts.tail;
        if (tail.size() >= size_t(2 * TAIL))
            tail.erase(tail.begin(), tail.end() - (TAIL - 1));
        tail.push_back(character);
        ++facts.count;
        // A marker ends here, the first or the next one after it.
        const qint64 start = facts.count - BEACON_MARKER_LENGTH;
        if (character.c != U'E' || tail.size() < size_t(BEACON_MARKER_LENGTH) ||
            facts.secondMarker.column > 0 ||
            (facts.marker >= 0 && start < facts.marker + BEACON_MARKER_LENGTH))
            return;
        const RuleCharacter *first = tail.data() + tail.size() - BEACON_MARKER_LENGTH;
        for (int k = 0; k < BEACON_MARKER_LENGTH; ++k) {
            if (first[k].c != char32_t(BEACON_MARKER[k]))
                return;
        }
        if (facts.marker < 0) {
            facts.marker = start;
            facts.markerFirst = first->at;
            facts.markerLast = character.at;
        } else {
            facts.secondMarker = first->at;
        }
    }
};

LineVerdictJudge::LineVerdictJudge() : m_state(std::make_unique<State>()) {}

LineVerdictJudge::~LineVerdictJudge() = default;

void LineVerdictJudge::add(QStringView piece)
{
    State &state = *m_state;
    state.frames.add(piece);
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

LineVerdict LineVerdictJudge::finish()
{
    State &state = *m_state;
    if (state.pendingHigh)
        state.add(0xFFFD, 1);
    LineFacts &facts = state.facts;
    if (facts.tail.size() > size_t(TAIL))
        facts.tail.erase(facts.tail.begin(), facts.tail.end() - TAIL);
    const QString firstText = state.firstText;
    LineVerdict verdict = verdictFrom(facts, [&firstText](qint64 offset) {
        return findTimeStamp(QStringView(firstText).left(qsizetype(offset)));
    });
    QString payload;
    const bool frame = state.frames.finish(&payload);
    if (frame != verdict.isFrame() || payload != verdict.payload) {
        // Cannot happen while both read the rule alike; the decoder's frames stand.
        verdict = LineVerdict();
        if (frame) {
            verdict.kind = VerdictKind::Frame;
            verdict.payload = payload;
        }
    }
    state = State();
    return verdict;
}
