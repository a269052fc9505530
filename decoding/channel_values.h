// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/channel_table.h"

#include <QStringView>

#include <array>
#include <cstdint>

using ChannelValues = std::array<double, CHANNEL_COUNT>;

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
