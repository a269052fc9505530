// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/channel_values.h"
#include "decoding/line_rule.h"

#include <QString>

#include <array>
#include <vector>

// The texts of the line verdicts' notes that take more than a line to write.

using PayloadCharacters = std::array<char32_t, PAYLOAD_LENGTH>;

// Characters of the line as a note quotes them: as written, but those that do not print
// (controls, format characters) escaped as "\r", "\x1b" or "\u009b", so that a quote
// shows on a terminal or in a tooltip as what the line holds and never moves the cursor.
QString quotedText(const char32_t *first, qsizetype count);

// What a character that is not a hexadecimal digit, at a payload position (1 to 32), does
// to the frame whose payload characters and channel fields are given.
QString nonHexNote(const PayloadCharacters &characters, int position, const ChannelFields &fields);

// The digit a letter usually stands for in CW copy (T and O for 0, U for 2, V for 3, N for 9);
// 0 for other characters. Letters that are hexadecimal digits themselves (A, B, D, E) cannot
// be told apart and get none.
char cwDigit(char32_t c);

// The note on a frame whose receiver heard the digits at the payload positions (rising, at
// least one) unsure: "heard unsure: payload positions 7 and 19".
QString unsureText(const std::vector<int> &positions);
