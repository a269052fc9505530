// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "display/common/twips.h"

#include <QRect>
#include <Qt>

#include <optional>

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
