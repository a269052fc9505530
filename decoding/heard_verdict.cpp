// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/heard_verdict.h"

#include "decoding/verdict_notes.h"

LineVerdict heardLineVerdict(const TranscriptLine &line)
{
    // A line that is not a frame gets the same reading as typed text, taken from its written form,
    // so that heard and typed lines are judged alike.
    if (!line.isFrame())
        return scannedLineVerdict(QString::fromStdString(line.written()));
    LineVerdict verdict;
    verdict.kind = VerdictKind::Frame;
    verdict.payload = QString::fromStdString(line.payload);
    verdict.time = QString::fromStdString(line.time);
    const std::vector<int> unsure = line.unsurePositions();
    if (unsure.empty())
        return verdict;
    verdict.kind = VerdictKind::UnsureFrame;
    // " [unsure 7,19]" right after the time and the tone's tag: the note is about its text
    // without the blank.
    const std::string tag = line.toneTag();
    LineNote note;
    // The note stands after the time, a blank, and the tag with its own blank when there is one: a
    // time of 8 characters and a tag of 2 give offset 8 + 1 + 3 = 12, and column 13 counts from 1.
    note.offset = qsizetype(line.time.size()) + 1 + (tag.empty() ? 0 : qsizetype(tag.size()) + 1);
    note.column = note.offset + 1;
    // The leading blank of the written note is not part of the noted text, hence the one less.
    note.length = qsizetype(line.unsureNote().size()) - 1;
    note.text = unsureText(unsure);
    verdict.notes << note;
    for (const int position : unsure)
        verdict.unsurePositions |= 1u << (position - 1);
    return verdict;
}
