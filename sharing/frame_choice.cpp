// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/frame_choice.h"

FrameChoice chooseFrame(const LineVerdict &verdict, ReceptionClock &clock, bool ticked)
{
    if (!verdict.isFrame())
        return {std::nullopt, QStringLiteral("not a frame")};
    // Every frame's time counts, so that the date follows the log past midnight.
    const ReceptionClock::Time time = clock.next(verdict.time, verdict.timeDayShift);
    if (verdict.hasNote() && !ticked)
        return {std::nullopt, DOUBTFUL_COPY};
    if (time.timestamp.isEmpty())
        return {std::nullopt, time.reason};
    const QString hex = payloadHex(verdict.payload);
    if (hex.isEmpty())
        return {std::nullopt, QStringLiteral("characters that stand for no hexadecimal digit")};
    return {SharedFrame{hex, time.timestamp}, QString()};
}
