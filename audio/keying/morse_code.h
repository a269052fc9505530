// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// The Morse code the beacon and operators key: letters, digits and the common signs, each
// with its code, a run of '.' and '-'.
struct MorseSign
{
    char character;
    std::string_view code;
};

inline constexpr MorseSign MORSE_SIGNS[] = {
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},  {'D', "-.."},    {'E', "."},
    {'F', "..-."},   {'G', "--."},   {'H', "...."},  {'I', ".."},     {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},  {'M', "--"},    {'N', "-."},     {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},   {'S', "..."},    {'T', "-"},
    {'U', "..-"},    {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},   {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"}, {'1', ".----"}, {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."}, {'6', "-...."}, {'7', "--..."},  {'8', "---.."},
    {'9', "----."},  {'/', "-..-."}, {'=', "-...-"}, {'?', "..--.."}, {'.', ".-.-.-"},
    {',', "--..--"},
};

// The character keyed as code, or 0 when no sign has that code.
char morseCharacter(std::string_view code);

// The code of c ('.' and '-'), empty when c has none.
constexpr std::string_view morseCode(char c)
{
    for (const MorseSign &sign : MORSE_SIGNS) {
        if (sign.character == c)
            return sign.code;
    }
    return {};
}

// Whether c can be keyed in Morse (upper-case letters, digits, / = ? . ,).
bool hasMorseCode(char c);
