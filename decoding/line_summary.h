// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_scan.h"
#include "decoding/line_verdict.h"

#include <QString>
#include <QStringView>

#include <vector>

// What a line's verdict (decoding/line_verdict.h) says in short: whether the line is a frame
// and whether it carries a note. lineVerdict stays the rule; this reads a line once, keeps no
// texts and stops early where it can, so that the lines with a note can be counted on every
// keystroke, and numbered frames found, in a log of tens of thousands of lines.
struct LineSummary
{
    bool frame = false;
    bool noted = false;
    int shortAfterMarker = -1; // as LineVerdict::shortAfterMarker

    bool operator==(const LineSummary &other) const
    {
        return frame == other.frame && noted == other.noted &&
               shortAfterMarker == other.shortAfterMarker;
    }
};

// The same as lineVerdict's isFrame() and hasNote() for the line (without its line end).
LineSummary summarizeLine(QStringView line);

// Whether a text's last line, when it has no line end, is whole or still being written (a
// followed log's).
enum class LastLine
{
    Whole,
    Open
};

// How many lines of a text split as the decoder splits it (at CR LF, or at LF for a text
// for the box) carry a note, the two lines of a beacon split over them
// (decoding/split_beacon.h) included. An open last line has no note of its own until its
// line end comes.
qsizetype countNotedLines(QStringView text, LineEnds ends = LineEnds::CrLf,
                          LastLine last = LastLine::Whole);

// The lines of a text split as the decoder splits it, each with its frame number, whether
// it has a note, and the other line of a beacon split over two; the verdicts themselves are
// left to be read one line at a time (verdict()).
class BeaconLines
{
public:
    BeaconLines() = default;
    // Splits at CR LF: no line for an empty text, an empty last line after a final CR LF.
    explicit BeaconLines(const QString &text);

    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    // index is 0 to lineCount() - 1; the line without its CR LF.
    QStringView line(qsizetype index) const;
    // Where the line starts in the text.
    qsizetype lineStart(qsizetype index) const { return m_lines[size_t(index)].start; }
    // 1 for the first frame line of the text, and so on; 0 for a line that is no frame.
    qsizetype frameNumber(qsizetype index) const { return m_lines[size_t(index)].frame; }
    bool noted(qsizetype index) const { return m_lines[size_t(index)].noted; }
    // The index of the other line of a beacon split over two lines, or -1.
    qsizetype splitPartner(qsizetype index) const { return m_lines[size_t(index)].partner; }
    // The indexes of the lines with a note, in text order.
    const std::vector<qsizetype> &notedLines() const { return m_notedLines; }
    // The index of the line of frame 1 to the number of frames, or -1.
    qsizetype frameLine(qsizetype frameNumber) const;
    // lineVerdict of the line, with the hints of a beacon split over it and its partner.
    LineVerdict verdict(qsizetype index) const;

private:
    struct Line
    {
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype frame = 0;
        qsizetype partner = -1;
        bool noted = false;
    };

    QString m_text;
    std::vector<Line> m_lines;
    std::vector<qsizetype> m_notedLines;
    std::vector<qsizetype> m_frameLines;
};
