/*
 * Places each channel's option button, value field and unit label inside its group frame. It works
 * from constant tables kept in twips, which twipsRect turns into pixels only at the end.
 * channelCellGeometry finds the channel's column in kColumns and takes the row from the channel's
 * offset within that column. It asks widthOf for every width that departs from the standard one,
 * and keeps no state between calls.
 */
#include "display/grid_layout.h"

#include "decoding/channel_table.h"

#include <array>

namespace {

// The value grid: three columns in each group frame, channels top to bottom.
struct GridColumn
{
    ChannelGroup group;
    int firstChannel;
    int lastChannel;
    int optionLeft;
    int valueLeft;
    int unitLeft;
};

// Columns tile the channel numbers 0 to 57 without overlap; the three columns of each group repeat
// the same left edges, measured from that group's frame.
constexpr std::array<GridColumn, 6> kColumns = {{
    {ChannelGroup::Telemetry, 0, 2, 120, 2040, 2760},
    {ChannelGroup::Telemetry, 3, 5, 3360, 5280, 6000},
    {ChannelGroup::Telemetry, 6, 8, 6600, 8520, 9240},
    {ChannelGroup::Status, 9, 26, 120, 2040, 2760},
    {ChannelGroup::Status, 27, 44, 3360, 5280, 6000},
    {ChannelGroup::Status, 45, 57, 6600, 8520, 9240},
}};

// Rows have a pitch of 240 with a wider step after the ninth.
constexpr int kFirstRowTop = 360;
// Row 9 starts at 2640 rather than 360 + 240 × 9 = 2520, so the tenth row and those after it sit
// 120 twips lower.
constexpr int kTenthRowTop = 2640;
constexpr int kRowPitch = 240;

constexpr int kOptionHeight = 255;
constexpr int kValueWidth = 615;
constexpr int kValueHeight = 285;
constexpr int kUnitWidth = 375;
constexpr int kUnitHeight = 255;

struct ChannelRange
{
    int first;
    int last;
    int width;
};

constexpr std::array<ChannelRange, 5> kOptionWidths = {{
    {0, 0, 1695},
    {1, 7, 1815},
    {8, 8, 1215},
    {9, 57, 1695},
    {46, 49, 1455}, // later rows override earlier ones
}};

// Fields for the long state names: wider, right-aligned, sharing the right edge of the
// narrow fields of their column.
constexpr int kWideValueLeft = 8040;
constexpr std::array<ChannelRange, 2> kWideValueFields = {{{8, 8, 1095}, {46, 49, 1095}}};

constexpr std::array<ChannelRange, 1> kUnitWidths = {{{2, 2, 255}}};

constexpr int kChannelWithoutUnit = 8;

// The last matching range wins, so an entry listed later narrows an earlier, broader one; a
// channel that no range covers gets standard.
int widthOf(int channel, const ChannelRange *begin, const ChannelRange *end, int standard)
{
    int width = standard;
    for (const ChannelRange *range = begin; range != end; ++range) {
        if (channel >= range->first && channel <= range->last)
            width = range->width;
    }
    return width;
}

int rowTop(int row)
{
    return row < 9 ? kFirstRowTop + kRowPitch * row : kTenthRowTop + kRowPitch * (row - 9);
}

} // namespace

ChannelCellGeometry channelCellGeometry(int channel)
{
    // A channel outside every column falls back to the first column.
    const GridColumn *column = &kColumns.front();
    for (const GridColumn &candidate : kColumns) {
        if (channel >= candidate.firstChannel && channel <= candidate.lastChannel)
            column = &candidate;
    }
    const int top = rowTop(channel - column->firstChannel);

    ChannelCellGeometry cell;
    cell.group = column->group;
    // Channel 47 falls in the Status column 45–57, row 2, top 840. Its option width is 1455, from
    // the later range that overrides 1695. Its value field is 1095 wide from 8040, ending at 9135
    // just as a narrow field at 8520 + 615 does.
    const int optionWidth = widthOf(channel, kOptionWidths.begin(), kOptionWidths.end(), 0);
    cell.option = twipsRect(column->optionLeft, top, optionWidth, kOptionHeight);

    const int valueWidth =
        widthOf(channel, kWideValueFields.begin(), kWideValueFields.end(), kValueWidth);
    if (valueWidth == kValueWidth) {
        cell.value = twipsRect(column->valueLeft, top, kValueWidth, kValueHeight);
        cell.valueAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else {
        cell.value = twipsRect(kWideValueLeft, top, valueWidth, kValueHeight);
        cell.valueAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

    if (channel != kChannelWithoutUnit) {
        const int unitWidth = widthOf(channel, kUnitWidths.begin(), kUnitWidths.end(), kUnitWidth);
        cell.unit = twipsRect(column->unitLeft, top, unitWidth, kUnitHeight);
    }
    return cell;
}
