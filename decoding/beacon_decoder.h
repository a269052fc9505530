#pragma once

#include "decoding/channel_table.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

inline constexpr char16_t BEACON_MARKER[] = u"HIHIDEQQ2SATORVANTE";
constexpr int BEACON_MARKER_LENGTH = 19;
constexpr int PAYLOAD_LENGTH = 32;
constexpr int FRAME_STORE_CAPACITY = 300;

using ChannelValues = std::array<double, CHANNEL_COUNT>;

struct TelemetryFrame
{
    QString payload; // 32 characters, upper case, no blanks
    ChannelValues value{};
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
    friend void decodeBeaconText(QStringView text, FrameStore &store);

    std::array<TelemetryFrame, FRAME_STORE_CAPACITY> m_slots;
    int m_frameCount = 0;
    qint64 m_framesBeyondCapacity = 0;
};

// Splits the text into lines at CR LF only and stores every frame line, in text order.
// Frames beyond the store's capacity are counted, not stored.
void decodeBeaconText(QStringView text, FrameStore &store);

// The rule for one line: upper-cased and without blanks, a line is a frame when exactly
// PAYLOAD_LENGTH characters follow the first beacon marker (without a marker: its first
// 18 characters). Returns whether the line is a frame; the payload is written only then,
// and only when payload is not null. Characters are counted as Unicode code points.
bool extractPayload(QStringView line, QString *payload);

// The rule of extractPayload for a line handed over in pieces, in memory bounded
// whatever the line's length: it keeps the number of characters, where the first marker
// ends, and the last 50 characters, upper-cased and without blanks.
class LineJudge
{
public:
    // The next piece of the line; a surrogate pair may be split between two pieces.
    void add(QStringView piece);
    // Whether the pieces added since the last verdict make a frame line, with its
    // payload as extractPayload gives it. Then starts on the next line.
    bool finish(QString *payload);

private:
    void addCharacters(QStringView text);

    std::vector<char32_t> m_window;
    qint64 m_count = 0;      // characters so far, upper-cased and without blanks
    qint64 m_markerEnd = -1; // how many of them the first marker ends after
    char16_t m_pendingHigh = 0;
    bool m_ruledOut = false; // more than a payload follows the first marker
};

// Converts a payload's fields into the 58 channel values. A payload of other than
// PAYLOAD_LENGTH characters gives all fields 0.
void convertPayload(QStringView payload, ChannelValues &values);

// convertPayload in its two steps: the field each channel reads (0 to 255, by
// readHexField), then the channel's value from it.
using ChannelFields = std::array<std::int32_t, CHANNEL_COUNT>;
void readChannelFields(QStringView payload, ChannelFields &fields);
double channelValue(int channel, std::int32_t field);

// Reads a field of hexadecimal digits, with an optional "0X" or "&H" prefix in either
// case: the longest run of hex digits at the start, 0 when there is none or when it
// does not fit in 32 bits.
std::int32_t readHexField(QStringView field);
