// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/time_stamp.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

// What the decoder makes of one line of beacon text, and why. The line rule itself lives
// here, read plainly (lineVerdict); the decoder's faster scans must agree with it.
enum class VerdictKind
{
    Other,                 // chatter, empty lines: nothing to say
    Frame,                 // the marker and 32 hexadecimal digits
    UnsureFrame,           // a frame whose receiver noted digits it heard unsure ("[unsure 7]")
    FrameWithoutMarker,    // 50 characters without the marker: a frame all the same
    FrameWithNonHexDigits, // a frame whose payload holds characters other than 0-9, A-F
    WrongLength,           // near miss: the marker, but not 32 characters after it
    MisreadMarker,         // near miss: 32 hexadecimal digits after a garbled marker
    HexWithoutMarker,      // near miss: a run of 32 hexadecimal digits or more, no marker
    BeaconRest,            // the rest of a beacon split over two lines (see split_beacon.h)
};

// Whether lines of the kind are frames, the decoder stores them, and so they count.
constexpr bool kindIsFrame(VerdictKind kind)
{
    return kind == VerdictKind::Frame || kind == VerdictKind::UnsureFrame ||
           kind == VerdictKind::FrameWithoutMarker || kind == VerdictKind::FrameWithNonHexDigits;
}

constexpr bool kindIsNearMiss(VerdictKind kind)
{
    return kind == VerdictKind::WrongLength || kind == VerdictKind::MisreadMarker ||
           kind == VerdictKind::HexWithoutMarker;
}

// Whether verdicts of the kind carry notes: all but plain frames and chatter.
constexpr bool kindHasNote(VerdictKind kind)
{
    return kind != VerdictKind::Other && kind != VerdictKind::Frame;
}

// One reason given for a line, tied to where it shows in the line as written.
struct LineNote
{
    qint64 column = 0;       // 1-based, in code points of the line as written
    qsizetype offset = 0;    // the same place as an index into the line's UTF-16 text
    qsizetype length = 0;    // UTF-16 units of the line the note is about (at least 1)
    int payloadPosition = 0; // 1 to 32 for a character that is not a hex digit, else 0
    QString text;            // the diagnostic, ending with its CW hint where one applies
};

struct LineVerdict
{
    VerdictKind kind = VerdictKind::Other;
    QString payload; // frames: the 32 characters the decoder stores, else empty
    QString time;    // ISO 8601 ("2026-12-13T14:02:11Z", "14:02:00"), or empty
    // The day the time's written offset moved it to in UTC: -1 the day before the one
    // written, 1 the day after, else 0 (see FoundTime).
    int timeDayShift = 0;
    QList<LineNote> notes; // empty for Frame and Other
    // A frame's payload positions its receiver heard unsure: bit k - 1 for position k.
    quint32 unsurePositions = 0;
    // A near miss with fewer than 32 characters after the marker: how many; else -1. The
    // next line may hold the rest (split_beacon.h).
    int shortAfterMarker = -1;

    bool isFrame() const { return kindIsFrame(kind); }
    bool isNearMiss() const { return kindIsNearMiss(kind); }
    bool hasNote() const { return kindHasNote(kind); }
    // Whether the payload holds a character that is not a hexadecimal digit.
    bool hasNonHexDigits() const;
    // The notes as one diagnostic, in their order, joined by "; ".
    QString diagnostic() const;
};

// The verdict on one line (without its line end). This is the line rule: upper-cased
// character by character as QString::toUpper does it, every U+0020 removed, characters
// counted as code points (a lone surrogate as U+FFFD), a frame when exactly 32 characters
// follow the first marker or, in a line without the marker, its first 18 characters.
// A receiver's note of doubt right before the marker ("[unsure 7,19]", see line_rule.h)
// makes a frame an UnsureFrame, with a note "heard unsure: payload positions 7 and 19".
// Frames carry their payload; frames and near misses carry the first time written before
// the marker (a frame without the marker: before its payload).
LineVerdict lineVerdict(QStringView line);

// The verdict of lineVerdict, found faster: one quick scan passes over the lines that can
// be nothing but Other, as most chatter is.
LineVerdict scannedLineVerdict(QStringView line);

// The verdicts of every line of a text split as the window's decoder splits it: at CR LF
// only, no line for an empty text, an empty last line after a final CR LF. Lines that can
// be nothing but Other are passed over in one quick scan.
std::vector<LineVerdict> textVerdicts(QStringView text);

// The kind of the verdict of every line of a text, split as textVerdicts splits it:
// what counting needs, found without the payloads, times and notes, so much faster.
std::vector<VerdictKind> textVerdictKinds(QStringView text);

// lineVerdict for a line handed over in pieces, in memory bounded whatever the line's
// length: the plain rule reading a piece at a time. Kind, payload and notes are those of
// lineVerdict; the time is looked for in the first piece only.
class PiecewiseLineVerdict
{
public:
    PiecewiseLineVerdict();
    ~PiecewiseLineVerdict();
    PiecewiseLineVerdict(const PiecewiseLineVerdict &) = delete;
    PiecewiseLineVerdict &operator=(const PiecewiseLineVerdict &) = delete;

    // The next piece of the line; a surrogate pair may be split between two pieces.
    void add(QStringView piece);
    // The verdict on the pieces added since the last one; then starts on the next line.
    LineVerdict finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
