// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// The Morse code the beacon and operators key: letters, digits and the common signs.
// code is a run of '.' and '-'; the character is 0 when no sign has that code.
char morseCharacter(std::string_view code);

// The code of c ('.' and '-'), empty when c has none.
std::string_view morseCode(char c);

// Whether c can be keyed in Morse (upper-case letters, digits, / = ? . ,).
bool hasMorseCode(char c);
