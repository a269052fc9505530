// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

// What one pass over a line of beacon text tells the frame rule, so that most lines
// are judged without looking at their characters again.
struct LineScan
{
    qsizetype start = 0;   // where the line starts in the text
    qsizetype end = 0;     // where the line ends: its CR LF, or the end of the text
    qsizetype next = -1;   // where the next line starts; -1 after the last line
    qsizetype blanks = 0;  // U+0020 characters in the line
    qsizetype letterH = 0; // "H" and "h": fewer than the marker's two rule it out
    bool ascii = true;
};

enum class LineEnds
{
    CrLf,
    Lf,
    None
};

// Scans the line of text that starts at from. With LineEnds::CrLf the line ends at the
// first CR LF (a lone CR or LF stays inside); with LineEnds::Lf at the first LF, as in a
// text for the box, which holds no CR (fitForInputBox); with LineEnds::None it is the rest
// of the text.
LineScan scanLine(QStringView text, qsizetype from, LineEnds ends);

// Whether s[0, n) holds a blank.
bool containsBlank(const char16_t *s, qsizetype n);

// Calls f(line, scan) for each line of text split at CR LF, the window's line end: no line
// for an empty text, an empty last line after a final CR LF, a lone CR or LF inside its line.
// A text for the box is split at LF the same way, without a copy of it with CR LF.
template <typename F> void forEachLine(QStringView text, F &&f, LineEnds ends = LineEnds::CrLf)
{
    if (text.isEmpty())
        return;
    for (qsizetype start = 0; start >= 0;) {
        const LineScan scan = scanLine(text, start, ends);
        f(text.mid(start, scan.end - start), scan);
        start = scan.next;
    }
}
