// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

constexpr int CHANNEL_COUNT = 58;

// How a channel's value is shown to the operator; the texts of each kind live with
// the value texts.
enum class DisplayKind
{
    Number,
    SatMode,
    Deployment,
    Switch,
    Permission,
    EpsMode,
    ChargerState,
    LimiterState,
};

enum class Operation
{
    Multiply,
    Divide,
    Subtract
};

struct ConversionStep
{
    Operation operation;
    double operand;
};

constexpr int MAX_CONVERSION_STEPS = 6;

// One row of the beacon's frame format: where a channel's field sits in the payload,
// which of its bits belong to the channel, the arithmetic that turns the masked field
// into engineering units, and how the value is shown.
struct ChannelDefinition
{
    const char *name;
    const char *unit;
    int position; // 1-based character position in the 32-character payload
    int digits;   // 1 or 2 hexadecimal digits
    int mask;     // applied to the integer field before the arithmetic
    int stepCount;
    std::array<ConversionStep, MAX_CONVERSION_STEPS> steps;
    DisplayKind display;
};

const std::array<ChannelDefinition, CHANNEL_COUNT> &channelDefinitions();

struct ChannelInfo
{
    QString name;
    QString unit;
};

using ChannelTable = std::array<ChannelInfo, CHANNEL_COUNT>;

// Each channel's name and unit, from the channel definitions.
void initChannelTable(ChannelTable &table);

// "Bus Volt [V]", or the bare name for a channel without a unit.
QString channelCaption(const ChannelInfo &channel);
