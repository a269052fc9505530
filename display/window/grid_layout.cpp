// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/grid_layout.h"

#include "decoding/channel_table.h"

#include <array>

namespace {

// The value grid: three columns in each group frame, channels top to bottom. Each row of
// the table places a run of channels that share their column and their sizes; every
// channel stands in exactly one row. Twips, relative to the group frame.
struct GridRun
{
    int firstChannel;
    int lastChannel;
    ChannelGroup group;
    int firstRow; // of firstChannel within its column, from 0
    int optionLeft;
    int optionWidth;
    int valueLeft;
    int valueWidth;
    Qt::Alignment valueAlignment;
    int unitLeft;
    int unitWidth; // 0: no unit label
};

constexpr ChannelGroup TELEMETRY = ChannelGroup::Telemetry;
constexpr ChannelGroup STATUS = ChannelGroup::Status;
constexpr Qt::Alignment ALIGN_LEFT = Qt::AlignLeft | Qt::AlignVCenter;
// For the long state names: a wide field that shares the right edge of the narrow fields of
// its column.
constexpr Qt::Alignment ALIGN_RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// clang-format off
constexpr std::array<GridRun, 11> GRID = {{
    // channels  group     row  option      value                    unit
    //                          left width  left width alignment     left width
    {0,  0,  TELEMETRY, 0,   120, 1695,  2040,  615, ALIGN_LEFT,  2760, 375},
    {1,  1,  TELEMETRY, 1,   120, 1815,  2040,  615, ALIGN_LEFT,  2760, 375},
    {2,  2,  TELEMETRY, 2,   120, 1815,  2040,  615, ALIGN_LEFT,  2760, 255},
    {3,  5,  TELEMETRY, 0,  3360, 1815,  5280,  615, ALIGN_LEFT,  6000, 375},
    {6,  7,  TELEMETRY, 0,  6600, 1815,  8520,  615, ALIGN_LEFT,  9240, 375},
    {8,  8,  TELEMETRY, 2,  6600, 1215,  8040, 1095, ALIGN_RIGHT,    0,   0},
    {9,  26, STATUS,    0,   120, 1695,  2040,  615, ALIGN_LEFT,  2760, 375},
    {27, 44, STATUS,    0,  3360, 1695,  5280,  615, ALIGN_LEFT,  6000, 375},
    {45, 45, STATUS,    0,  6600, 1695,  8520,  615, ALIGN_LEFT,  9240, 375},
    {46, 49, STATUS,    1,  6600, 1455,  8040, 1095, ALIGN_RIGHT, 9240, 375},
    {50, 57, STATUS,    5,  6600, 1695,  8520,  615, ALIGN_LEFT,  9240, 375},
}};
// clang-format on

constexpr int OPTION_HEIGHT = 255;
constexpr int VALUE_HEIGHT = 285;
constexpr int UNIT_HEIGHT = 255;

// Rows have a pitch of 240, with a wider step between the ninth and the tenth.
constexpr int FIRST_ROW_TOP = 360;
constexpr int TENTH_ROW_TOP = 2640;
constexpr int ROW_PITCH = 240;

int rowTop(int row)
{
    return row < 9 ? FIRST_ROW_TOP + ROW_PITCH * row : TENTH_ROW_TOP + ROW_PITCH * (row - 9);
}

const GridRun &runOf(int channel)
{
    for (const GridRun &run : GRID) {
        if (channel >= run.firstChannel && channel <= run.lastChannel)
            return run;
    }
    return GRID.front();
}

} // namespace

ChannelCellGeometry channelCellGeometry(int channel)
{
    const GridRun &run = runOf(channel);
    const int top = rowTop(run.firstRow + channel - run.firstChannel);

    ChannelCellGeometry cell;
    cell.group = run.group;
    cell.option = twipsRect(run.optionLeft, top, run.optionWidth, OPTION_HEIGHT);
    cell.value = twipsRect(run.valueLeft, top, run.valueWidth, VALUE_HEIGHT);
    cell.valueAlignment = run.valueAlignment;
    if (run.unitWidth > 0)
        cell.unit = twipsRect(run.unitLeft, top, run.unitWidth, UNIT_HEIGHT);
    return cell;
}
