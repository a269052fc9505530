// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_decoder.h"

#include "decoding/line_scan.h"
#include "decoding/line_verdict.h"
#include "decoding/time_stamp.h"

#include <QList>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// s holds the line upper-cased and without blanks. Returns the index where the
// payload starts, or -1 when the line is not a frame.
template <typename Char> qsizetype payloadStart(const Char *s, qsizetype n)
{
    if (n < UNMARKED_FRAME_LINE)
        return -1;
    const qsizetype marker = findMarker(s, n);
    const qsizetype start = marker < 0 ? UNMARKED_PREFIX : marker + BEACON_MARKER_LENGTH;
    return n - start == PAYLOAD_LENGTH ? start : -1;
}

void storePayload(const char16_t *characters, QString *payload)
{
    if (payload) {
        payload->resize(PAYLOAD_LENGTH);
        std::transform(characters, characters + PAYLOAD_LENGTH, payload->data(),
                       [](char16_t c) { return QChar(char16_t(upperAscii(c))); });
    }
}

// The marker somewhere in the ASCII text s[0, n), blanks skipped and upper-cased. Most
// texts hold no H at all, so they are passed over in one quick look.
bool containsMarker(const char16_t *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if ((s[i] | 0x20) != u'h')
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

// Where the marker of an ASCII frame line starts as written: the time is looked for
// before it. Unknown (-1) for the lines left to the plain rule.
using MarkerOffset = qsizetype;

// An ASCII line whose last 51 characters hold no blank: the marker can only stand right
// before the last 32, and one compare rejects almost every other line.
bool extractPlainTail(const char16_t *s, qsizetype n, qsizetype letterH, QString *payload,
                      MarkerOffset *marker)
{
    const char16_t *tail = s + n - BEACON_MARKER_LENGTH - PAYLOAD_LENGTH;
    if (!startsWithMarker(tail))
        return false;
    // The marker found must be the line's first. It holds two of the line's H, so an
    // earlier marker needs two more.
    if (letterH >= 4 && containsMarker(s, tail - s))
        return false;
    storePayload(tail + BEACON_MARKER_LENGTH, payload);
    *marker = tail - s;
    return true;
}

// Any other ASCII line with nonBlank characters other than blanks, read from its end:
// the payload is the last 32 of them, and a line of more than 50 needs the marker right
// before the payload, as the first marker of the line.
bool extractAscii(const char16_t *s, qsizetype n, qsizetype nonBlank, qsizetype letterH,
                  QString *payload, MarkerOffset *marker)
{
    qsizetype i = n;
    // nonBlank says how many characters are left, so this never runs off the start.
    auto previous = [&] {
        while (s[--i] == u' ') {
        }
        return char16_t(upperAscii(s[i]));
    };

    if (nonBlank == UNMARKED_FRAME_LINE) {
        std::array<char16_t, UNMARKED_FRAME_LINE> whole;
        for (qsizetype k = UNMARKED_FRAME_LINE; k-- > 0;)
            whole[size_t(k)] = previous();
        if (findMarker(whole.data(), UNMARKED_FRAME_LINE) >= 0)
            return false;
        storePayload(whole.data() + UNMARKED_PREFIX, payload);
        *marker = -1;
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
    *marker = i;
    return true;
}

// Lines with characters outside ASCII: full Unicode upper-casing can change a line's
// length ("ß" becomes "SS") and turn letters into marker or hex characters ("ı" into
// "I"), so the line is upper-cased as a whole and counted in code points.
bool extractUnicode(QStringView line, QString *payload, MarkerOffset *marker)
{
    QList<uint> codePoints = line.toString().toUpper().toUcs4();
    codePoints.removeAll(uint(' '));
    const qsizetype start = payloadStart(codePoints.constData(), codePoints.size());
    if (start < 0)
        return false;
    if (payload) {
        // Not by QString::fromUcs4, which drops a U+FEFF at the start as a byte-order
        // mark: it is the payload's first character.
        payload->clear();
        for (qsizetype i = 0; i < PAYLOAD_LENGTH; ++i)
            appendCodePoint(*payload, codePoints[start + i]);
    }
    *marker = -1;
    return true;
}

// The frame rule for a line of which scan has been made.
bool judgeLine(QStringView line, const LineScan &scan, QString *payload, MarkerOffset *marker)
{
    if (!scan.ascii)
        return extractUnicode(line, payload, marker);
    const qsizetype n = line.size();
    const qsizetype nonBlank = n - scan.blanks;
    if (nonBlank < UNMARKED_FRAME_LINE)
        return false;
    // Without the marker, only a line of exactly 50 characters can be a frame.
    if (nonBlank > UNMARKED_FRAME_LINE && scan.letterH < 2)
        return false;
    const char16_t *s = line.utf16();
    if (nonBlank > UNMARKED_FRAME_LINE &&
        !containsBlank(s + n - BEACON_MARKER_LENGTH - PAYLOAD_LENGTH,
                       BEACON_MARKER_LENGTH + PAYLOAD_LENGTH))
        return extractPlainTail(s, n, scan.letterH, payload, marker);
    return extractAscii(s, n, nonBlank, scan.letterH, payload, marker);
}

// The payload positions of a receiver's note of doubt right before the marker at offset
// marker of an ASCII line, read as the rule reads it (upper-cased, without blanks): its
// characters are taken from the marker back, over the list of positions to its opening.
quint32 unsurePositionsBefore(QStringView line, MarkerOffset marker)
{
    QVarLengthArray<char16_t, LONGEST_UNSURE_NOTE> note; // from its end
    int openingLeft = -1; // characters of "[UNSURE" still to take, once the list has ended
    for (qsizetype i = marker; i-- > 0 && openingLeft != 0;) {
        const char16_t c = char16_t(upperAscii(line[i].unicode()));
        if (c == u' ')
            continue;
        // Nearly every frame line has no note: its last character before the marker tells.
        if (note.isEmpty() && c != u']')
            return 0;
        note.append(c);
        if (openingLeft > 0)
            --openingLeft;
        else if (note.size() > 1 && !((c >= u'0' && c <= u'9') || c == u','))
            openingLeft = UNSURE_OPENING_LENGTH - 1;
    }
    std::reverse(note.begin(), note.end());
    QVarLengthArray<int, PAYLOAD_LENGTH> positions;
    if (unsureNoteBefore(note.constData(), note.size(), positions) < 0)
        return 0;
    quint32 unsure = 0;
    for (const int position : positions)
        unsure |= 1u << (position - 1);
    return unsure;
}

// The time and unsure positions of a frame line: found here before a marker the decoder
// found where it is written, else by the plain rule.
void readBeforeMarker(QStringView line, MarkerOffset marker, TelemetryFrame &frame)
{
    if (marker >= 0) {
        frame.time = findTimeStamp(line.first(marker));
        frame.unsurePositions = unsurePositionsBefore(line, marker);
        return;
    }
    LineVerdict verdict = lineVerdict(line);
    frame.time = std::move(verdict.time);
    frame.unsurePositions = verdict.unsurePositions;
}

bool sameFrame(const LineVerdict &verdict, const TelemetryFrame &frame)
{
    return verdict.isFrame() && verdict.payload == frame.payload && verdict.time == frame.time &&
           verdict.unsurePositions == frame.unsurePositions;
}

} // namespace

bool extractPayload(QStringView line, QString *payload)
{
    MarkerOffset marker = -1;
    return judgeLine(line, scanLine(line, 0, LineEnds::None), payload, &marker);
}

void decodeBeaconText(QStringView text, FrameStore &store, LineEnds ends)
{
    store.m_frameCount = 0;
    store.m_framesBeyondCapacity = 0;
    qint64 lineNumber = 0;
    forEachLine(
        text,
        [&store, &lineNumber](QStringView line, const LineScan &scan) {
            ++lineNumber;
            MarkerOffset marker = -1;
            if (store.m_frameCount == FRAME_STORE_CAPACITY) {
                const bool frame = judgeLine(line, scan, nullptr, &marker);
                CHECK_RULE(lineVerdict(line).isFrame() == frame);
                store.m_framesBeyondCapacity += frame;
                return;
            }
            TelemetryFrame &frame = store.m_slots[size_t(store.m_frameCount)];
            if (!judgeLine(line, scan, &frame.payload, &marker)) {
                CHECK_RULE(!lineVerdict(line).isFrame());
                return;
            }
            convertPayload(frame.payload, frame.value);
            frame.line = lineNumber;
            readBeforeMarker(line, marker, frame);
            CHECK_RULE(sameFrame(lineVerdict(line), frame));
            ++store.m_frameCount;
        },
        ends);
}
