#pragma once

#include "decoding/channel_values.h"
#include "decoding/line_rule.h"

#include <QString>

#include <array>

// The texts of the line verdicts' notes that take more than a line to write.

using PayloadCharacters = std::array<char32_t, PAYLOAD_LENGTH>;

// What a character that is not a hexadecimal digit, at a payload position (1 to 32), does
// to the frame whose payload characters and channel fields are given.
QString nonHexNote(const PayloadCharacters &characters, int position, const ChannelFields &fields);
