// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/morse_code.h"

namespace {

struct MorseSign
{
    char character;
    std::string_view code;
};

// Both lookups search this table in order and take the first match. Every character and every code
// appears once, so each lookup has one answer.
constexpr MorseSign SIGNS[] = {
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

} // namespace

// The search is linear over 41 entries and matches the code exactly. An empty or unknown code
// gives 0.
char morseCharacter(std::string_view code)
{
    for (const MorseSign &sign : SIGNS) {
        if (sign.code == code)
            return sign.character;
    }
    return 0;
}

// Only upper-case letters are listed, so morseCode('a') is empty.
std::string_view morseCode(char c)
{
    for (const MorseSign &sign : SIGNS) {
        if (sign.character == c)
            return sign.code;
    }
    return {};
}

bool hasMorseCode(char c)
{
    // Every code in the table is non-empty, so an empty result means c has no entry. For example,
    // hasMorseCode('e') is false.
    return !morseCode(c).empty();
}
