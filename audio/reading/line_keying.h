// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A beacon line's keying in units, as the beacon listener weighs it: the marker's signs,
// then a digit of 16 at each step. Private to audio/reading.

#include "audio/keying/morse_code.h"
#include "beacon/beacon_format.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

// Morse timing, in units: a dot, a dash, the gaps within a sign, between signs and between
// words.
constexpr int DOT_UNITS = 1;
constexpr int DASH_UNITS = 3;
constexpr int ELEMENT_GAP_UNITS = 1;
constexpr int SIGN_GAP_UNITS = 3;
constexpr int WORD_GAP_UNITS = 7;

// The signs a digit can be, one a hexadecimal digit.
constexpr int DIGIT_SIGNS = int(sizeof HEX_DIGITS) - 1;

// Units a sign is keyed in: its elements and the gaps between them.
constexpr int signUnits(std::string_view code)
{
    int units = (int(code.size()) - 1) * ELEMENT_GAP_UNITS;
    for (char element : code)
        units += element == '-' ? DASH_UNITS : DOT_UNITS;
    return units;
}

// The signs of a text keyed, blanks left out.
constexpr size_t keyedSigns(std::string_view text)
{
    size_t signs = 0;
    for (char c : text)
        signs += c != ' ';
    return signs;
}

// The longest or shortest hexadecimal digit's keying, in units.
constexpr int digitUnits(bool longest)
{
    int found = signUnits(morseCode(HEX_DIGITS[0]));
    for (const char *digit = HEX_DIGITS; *digit; ++digit) {
        const int units = signUnits(morseCode(*digit));
        found = longest ? std::max(found, units) : std::min(found, units);
    }
    return found;
}

// The marker's signs are the first steps of a line, one a character.
constexpr size_t MARKER_SIGNS = keyedSigns(KEYED_MARKER);
static_assert(MARKER_SIGNS == size_t(BEACON_MARKER_LENGTH));
// The longest and the shortest digit with the gap after it, in units.
constexpr double LONGEST_DIGIT = digitUnits(true) + SIGN_GAP_UNITS;
constexpr double SHORTEST_DIGIT = digitUnits(false) + SIGN_GAP_UNITS;
// The longest digit with a word's gap after it: the most a payload keyed in groups takes.
constexpr double LONGEST_DIGIT_APART = digitUnits(true) + WORD_GAP_UNITS;

// Keying in units: the key-downs of a text.
struct Keying
{
    std::vector<std::pair<double, double>> on;
    double length = 0; // its first key-down to its last key-up
};

const Keying &markerKeying();

// The signs a beacon line is keyed with: the 16 hexadecimal digits first, then the
// marker's own letters, then every Morse sign in the order of MORSE_SIGNS, from
// firstFreeSign() on, to read what was keyed where the marker is looked for.
const std::vector<Keying> &signKeyings();
size_t firstFreeSign();

// One sign of a beacon line: what it can be, and the gap after it in units. The payload's
// digits may be keyed as one word or in groups ("5A 1E …"), as the line rule allows: the gap
// after each may be a word's instead, and the marker's last sign may be followed by a
// sign's gap instead of a word's.
struct Step
{
    std::vector<int> signs; // into signKeyings()
    double gapAfter = SIGN_GAP_UNITS;
    double otherGap = 0; // the gap it may have instead, in units; 0 for none
};
// A reading takes a step's other gap only where it is this much likelier (natural log) than
// with the step's own: a payload keyed in groups shows its word gaps clearly over a line,
// while a few gaps taken freely would let a weak line's reading lose its way.
constexpr double OTHER_GAP_COST = 40;

// The marker's signs, then the payload's digits.
const std::vector<Step> &lineSteps();
