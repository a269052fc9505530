// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/keying/morse_code.h"

// A linear search through MORSE_SIGNS; an empty or unknown code finds no sign and returns 0.
char morseCharacter(std::string_view code)
{
    for (const MorseSign &sign : MORSE_SIGNS) {
        if (sign.code == code)
            return sign.character;
    }
    return 0;
}

bool hasMorseCode(char c)
{
    return !morseCode(c).empty();
}
