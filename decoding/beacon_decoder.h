// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/channel_values.h"
#include "decoding/line_rule.h"
#include "decoding/line_scan.h"

#include <QString>
#include <QStringView>

#include <array>

constexpr int FRAME_STORE_CAPACITY = 300;

struct TelemetryFrame
{
    QString payload; // 32 characters, upper case, no blanks
    ChannelValues value{};
    qint64 line = 0; // the frame's line in its text, from 1
    QString time;    // as the line's verdict gives it: ISO 8601, or empty
    // The payload positions its receiver heard unsure ("[unsure 1,32]" before the marker):
    // bit k - 1 for position k.
    quint32 unsurePositions = 0;
};

// The frames of the last decoded text. Slots are numbered from 1 and never cleared:
// a decode rewrites slots 1 to frameCount() and leaves the higher ones as they were.
class FrameStore
{
public:
    int frameCount() const { return m_frameCount; }
    // Frame lines of the last text that found no free slot.
    qint64 framesBeyondCapacity() const { return m_framesBeyondCapacity; }
    // frameNumber is 1 to FRAME_STORE_CAPACITY.
    const TelemetryFrame &slot(int frameNumber) const { return m_slots[frameNumber - 1]; }

private:
    friend void decodeBeaconText(QStringView text, FrameStore &store, LineEnds ends);

    std::array<TelemetryFrame, FRAME_STORE_CAPACITY> m_slots;
    int m_frameCount = 0;
    qint64 m_framesBeyondCapacity = 0;
};

// Splits the text into lines at CR LF only and stores every frame line, in text order,
// with its line number and time. Frames beyond the store's capacity are counted, not
// stored. A text for the box, split at LF (LineEnds::Lf), gives the frames of the same
// text with CR LF line ends.
void decodeBeaconText(QStringView text, FrameStore &store, LineEnds ends = LineEnds::CrLf);

// Whether a line is a frame, by the line rule (lineVerdict), read the decoder's faster
// way; the payload is written only then, and only when payload is not null.
bool extractPayload(QStringView line, QString *payload);
