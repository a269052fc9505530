// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/line_keying.h"

#include <array>
#include <string>

namespace {

// Lays out a text's key-downs in units: elements of a sign sit one unit apart, signs three, and a
// blank makes it seven. For example, in "A B", A's dot is at 0–1 and its dash at 2–5; the blank
// moves at to 9, and B starts at 12.
Keying keyingOf(std::string_view text)
{
    Keying keying;
    double at = 0;
    bool first = true;
    for (char c : text) {
        if (c == ' ') {
            at += WORD_GAP_UNITS - SIGN_GAP_UNITS; // the sign's gap already counted
            continue;
        }
        if (!first)
            at += SIGN_GAP_UNITS;
        first = false;
        bool firstElement = true;
        for (char element : morseCode(c)) {
            if (!firstElement)
                at += ELEMENT_GAP_UNITS;
            firstElement = false;
            const double length = element == '-' ? DASH_UNITS : DOT_UNITS;
            keying.on.emplace_back(at, at + length);
            at += length;
        }
    }
    // The length runs to the last key-up, with no gap after it unless the text ends in a blank.
    keying.length = at;
    return keying;
}

// Built once on first use; entry c keys HEX_DIGITS[c], so a digit's index among the signs is its
// place in HEX_DIGITS.
const std::array<Keying, DIGIT_SIGNS> &digitKeyings()
{
    static const std::array<Keying, DIGIT_SIGNS> keyings = [] {
        std::array<Keying, DIGIT_SIGNS> all;
        for (size_t c = 0; c < all.size(); ++c)
            all[c] = keyingOf(std::string_view(HEX_DIGITS + c, 1));
        return all;
    }();
    return keyings;
}

// The marker's signs, each once, in the order they are first keyed.
std::string markerLetters()
{
    std::string letters;
    for (char c : std::string_view(KEYED_MARKER)) {
        if (c != ' ' && letters.find(c) == std::string::npos)
            letters += c;
    }
    return letters;
}

} // namespace

const Keying &markerKeying()
{
    static const Keying keying = keyingOf(KEYED_MARKER);
    return keying;
}

const std::vector<Keying> &signKeyings()
{
    static const std::vector<Keying> keyings = [] {
        // Digits come first, so any index below DIGIT_SIGNS is a digit; the marker's letters
        // follow in markerLetters() order, which lineSteps() finds them by.
        std::vector<Keying> all(digitKeyings().begin(), digitKeyings().end());
        for (char c : markerLetters())
            all.push_back(keyingOf(std::string_view(&c, 1)));
        for (const MorseSign &sign : MORSE_SIGNS)
            all.push_back(keyingOf(std::string_view(&sign.character, 1)));
        return all;
    }();
    return keyings;
}

size_t firstFreeSign()
{
    // The index of the first MORSE_SIGNS keying in signKeyings().
    return size_t(DIGIT_SIGNS) + markerLetters().size();
}

const std::vector<Step> &lineSteps()
{
    static const std::vector<Step> steps = [] {
        std::vector<Step> all;
        const std::string_view marker = KEYED_MARKER;
        const std::string letters = markerLetters();
        for (size_t i = 0; i < marker.size(); ++i) {
            // A blank gives the step before it a word's gap instead of a sign's.
            if (marker[i] == ' ') {
                all.back().gapAfter = WORD_GAP_UNITS;
                continue;
            }
            all.push_back({{DIGIT_SIGNS + int(letters.find(marker[i]))}, SIGN_GAP_UNITS});
        }
        // After the marker a word's gap is expected, and a sign's is allowed so that the payload
        // may follow at once.
        all.back().gapAfter = WORD_GAP_UNITS;
        all.back().otherGap = SIGN_GAP_UNITS;
        // Each payload step may be any digit, followed by a sign's gap or, at a cost, a word's.
        for (int k = 0; k < PAYLOAD_LENGTH; ++k) {
            Step digit;
            digit.otherGap = WORD_GAP_UNITS;
            for (int c = 0; c < DIGIT_SIGNS; ++c)
                digit.signs.push_back(c);
            all.push_back(digit);
        }
        return all;
    }();
    return steps;
}
