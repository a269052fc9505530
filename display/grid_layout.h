#pragma once

#include <QRect>
#include <Qt>

#include <optional>

// Positions in the window are kept in twips (1/1440 inch) as the layout was drawn; at
// 96 dots per inch 15 twips make one pixel, and Qt scales pixels on other densities.
constexpr int TWIPS_PER_PIXEL = 15;

constexpr int fromTwips(int twips)
{
    return twips / TWIPS_PER_PIXEL;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(fromTwips(left), fromTwips(top), fromTwips(width), fromTwips(height));
}

enum class ChannelGroup
{
    Telemetry,
    Status
};

// Where one channel's option button, value field and unit label sit inside its group
// frame, in pixels.
struct ChannelCellGeometry
{
    ChannelGroup group;
    QRect option;
    QRect value;
    Qt::Alignment valueAlignment;
    std::optional<QRect> unit; // "Sat Mode" has no unit label
};

ChannelCellGeometry channelCellGeometry(int channel);
