// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/channel_table.h"

namespace {

constexpr ConversionStep mul(double operand)
{
    return {Operation::Multiply, operand};
}
constexpr ConversionStep div(double operand)
{
    return {Operation::Divide, operand};
}
constexpr ConversionStep sub(double operand)
{
    return {Operation::Subtract, operand};
}

// A whole-byte analogue channel, its steps done in order, one operation at a time. A
// factor that multiplies a whole bracket comes after the bracket's steps: a single
// multiplication gives the same double either way round.
template <typename... Steps>
constexpr ChannelDefinition analogue(const char *name, const char *unit, int position,
                                     Steps... steps)
{
    return {name, unit, position, 2, 0xFF, int(sizeof...(steps)), {steps...}, DisplayKind::Number};
}

// One or more bits of a one-digit field; the masked value is divided by its lowest bit
// so that flags read 0 or 1.
constexpr ChannelDefinition bits(const char *name, int position, int mask,
                                 DisplayKind display = DisplayKind::Switch)
{
    const int lowestBit = mask & -mask;
    if (lowestBit == 1)
        return {name, "", position, 1, mask, 0, {}, display};
    return {name, "", position, 1, mask, 1, {div(lowestBit)}, display};
}

// The beacon's frame format, one row per channel in channel order.
constexpr std::array<ChannelDefinition, CHANNEL_COUNT> CHANNELS = {{
    analogue("Bus Volt", "V", 1, div(256), mul(5), mul(33), div(3)),
    analogue("Bus Curr", "mA", 3, div(256), mul(5), div(50), div(0.015), mul(1000)),
    analogue("Battery Volt", "V", 5, div(256), mul(30)),
    analogue("Battery Temp", "C", 7, div(256), mul(5), sub(2.7315), mul(100)),
    analogue("Bat Charge Curr", "mA", 9, div(255), mul(5), div(50), div(0.01318), mul(0.74),
             mul(1000)),
    analogue("Bat Discharge Curr", "mA", 11, div(255), mul(5), div(50), div(0.02176), mul(1000)),
    analogue("S-Meter", "", 13),
    analogue("COMM Temp", "C", 15, div(255), mul(3.3), sub(0.424), div(0.00625)),
    bits("Sat Mode", 17, 14, DisplayKind::SatMode),
    bits("Paddle Deploy", 17, 1, DisplayKind::Deployment),
    bits("ADCS_DCDC", 18, 8),
    bits("ADCS_FPGA", 18, 4),
    bits("SCIENCE_DCDC", 18, 2),
    bits("SCIENCE_FPGA", 18, 1),
    bits("CAMERA_DCDC", 19, 8),
    bits("CW_POWER", 19, 4),
    bits("TX1_POWER", 19, 2),
    bits("TX2_POWER", 19, 1),
    bits("S_RX_POWER", 20, 8),
    bits("S_TX_POWER", 20, 4),
    bits("MTQ_X", 20, 2),
    bits("MTQ_Y", 20, 1),
    bits("MTQ_Z", 21, 8),
    bits("CMG_1", 21, 4),
    bits("CMG_2", 21, 2),
    bits("CMG_3", 21, 1),
    bits("CMG_4", 22, 8),
    bits("SUNSENSOR_1", 22, 4),
    bits("SUNSENSOR_2", 22, 2),
    bits("SUNSENSOR_3", 22, 1),
    bits("SUNSENSOR_4", 23, 8),
    bits("SUNSENSOR_5", 23, 4),
    bits("SUNSENSOR_6", 23, 2),
    bits("MEMS_GYRO", 23, 1),
    bits("MAGNETIC", 24, 8),
    bits("GPRS", 24, 4),
    bits("FOG", 24, 2),
    bits("STT", 24, 1),
    // The top five bits of the byte at 25-26, in steps of 2.5 degrees; the low three
    // bits are channels 39 to 41.
    {"Sun Angle", "deg", 25, 2, 248, 2, {mul(10), div(32)}, DisplayKind::Number},
    bits("PWR_HXCP", 26, 4),
    bits("PWR_CAMERA", 26, 2),
    bits("PWR_FOG", 26, 1),
    bits("PWR_+X", 27, 8),
    bits("PWR_-X", 27, 4),
    bits("PWR_+Y", 27, 2),
    bits("PWR_-Y", 27, 1),
    bits("DISCHARGE", 28, 8, DisplayKind::Permission),
    bits("EPS Mode", 28, 4, DisplayKind::EpsMode),
    bits("Charger State", 28, 3, DisplayKind::ChargerState),
    bits("Limiter State", 29, 8, DisplayKind::LimiterState),
    bits("HXCP_DIGITAL", 29, 4),
    bits("HXCP_ANALOG", 29, 2),
    bits("WBM_DIGITAL", 29, 1),
    bits("WBM_ANALOG", 30, 8),
    bits("RESET", 30, 4),
    bits("HXCP", 30, 2),
    bits("WBM", 30, 1),
    analogue("SCIENCE Curr", "mA", 31),
}};

} // namespace

const std::array<ChannelDefinition, CHANNEL_COUNT> &channelDefinitions()
{
    return CHANNELS;
}

void initChannelTable(ChannelTable &table)
{
    for (int i = 0; i < CHANNEL_COUNT; ++i)
        table[i] = {QString::fromLatin1(CHANNELS[i].name), QString::fromLatin1(CHANNELS[i].unit)};
}

QString channelCaption(const ChannelInfo &channel)
{
    QString caption = channel.name;
    while (caption.endsWith(QLatin1Char(' ')))
        caption.chop(1);
    if (!channel.unit.isEmpty())
        caption += QStringLiteral(" [") + channel.unit + QLatin1Char(']');
    return caption;
}
