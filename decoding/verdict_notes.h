#pragma once

#include "decoding/beacon_decoder.h"

#include <QString>

#include <array>

// The texts of the line verdicts' notes that take more than a line to write.

using PayloadCharacters = std::array<char32_t, PAYLOAD_LENGTH>;

// A code point as text, a surrogate pair where it needs one.
void appendCodePoint(QString &text, char32_t c);

// What a character that is not a hexadecimal digit, at a payload position (1 to 32), does
// to the frame whose payload characters and channel fields are given.
QString nonHexNote(const PayloadCharacters &characters, int position, const ChannelFields &fields);
