// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_verdict.h"
#include "sharing/reception_clock.h"
#include "sharing/share_form.h"

#include <optional>
#include <vector>

// Whether a line's frame is shared, and as what. Frames whose line carries a note (misread
// characters, no marker) are doubtful copy, shared only when the operator ticked them; a
// frame is shared only with a reception time known in UTC (see ReceptionClock), and only
// when its 16 bytes are known. Lines are handed over in their text's order, each frame's
// time going through the clock whether or not the frame is shared.
struct FrameChoice
{
    std::optional<SharedFrame> frame;
    QString reason; // why not, for the operator, when there is no frame
};

// The reason given for a frame with a note that was not ticked.
inline const QString DOUBTFUL_COPY = QStringLiteral("doubtful copy (a note on the line)");

FrameChoice chooseFrame(const LineVerdict &verdict, ReceptionClock &clock, bool ticked = false);

// chooseFrame over the lines of a text, in their order: for each frame line, ticked(line,
// verdict) says whether the operator ticked it, and chosen(line, choice) is given its
// choice. Lines are counted from 0.
template <typename Ticked, typename Chosen>
void forEachFrameChoice(const std::vector<LineVerdict> &verdicts, ReceptionClock &clock,
                        Ticked &&ticked, Chosen &&chosen)
{
    for (qsizetype line = 0; line < qsizetype(verdicts.size()); ++line) {
        const LineVerdict &verdict = verdicts[size_t(line)];
        if (verdict.isFrame())
            chosen(line, chooseFrame(verdict, clock, ticked(line, verdict)));
    }
}
