// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/frame_place.h"

#include <algorithm>

QString framePlace(const FrameStore &store, int frameNumber)
{
    // The bound is the smaller of the frame count and the store's capacity, so a number past the
    // slots held gives empty text, while "of %2" still shows the full count.
    if (frameNumber < 1 || frameNumber > std::min(store.frameCount(), FRAME_STORE_CAPACITY))
        return {};
    const TelemetryFrame &frame = store.slot(frameNumber);
    QString text = QStringLiteral("Frame %1 of %2: ").arg(frameNumber).arg(store.frameCount());
    if (!frame.time.isEmpty())
        text += frame.time + QStringLiteral(", ");
    return text + QStringLiteral("line %1").arg(frame.line);
}
