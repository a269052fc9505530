// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// What the beacon sends: every line is the marker, keyed as words, then a payload of 32
// hexadecimal digits, a word of its own. The readers of logs and of audio take their
// marker, lengths and digits from here.

// The marker as it is keyed, its words apart.
inline constexpr char KEYED_MARKER[] = "HI HI DE QQ2SAT ORVANTE";
// The marker as a line is read: upper-cased, without blanks.
inline constexpr char16_t BEACON_MARKER[] = u"HIHIDEQQ2SATORVANTE";
constexpr int BEACON_MARKER_LENGTH = sizeof BEACON_MARKER / sizeof BEACON_MARKER[0] - 1;

constexpr int PAYLOAD_LENGTH = 32;
// The payload's digits, in the order of their values.
inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// A misread marker is within this many edits (a character changed, added or dropped) of the
// real one and still opens a frame.
constexpr int MAX_MARKER_EDITS = 2;

// Edits (a character changed, added or dropped) between the count characters of a text read
// and the marker as a line reads it (upper case, without blanks). With anyOpening, the text
// may run on before the marker for nothing: what comes before the marker in a line is no
// part of it.
template <typename Char> int markerEdits(const Char *text, size_t count, bool anyOpening = false)
{
    std::array<int, BEACON_MARKER_LENGTH + 1> row;
    for (int j = 0; j <= BEACON_MARKER_LENGTH; ++j)
        row[size_t(j)] = j;
    for (size_t i = 1; i <= count; ++i) {
        int diagonal = row[0];
        row[0] = anyOpening ? 0 : int(i);
        for (int j = 1; j <= BEACON_MARKER_LENGTH; ++j) {
            const int above = row[size_t(j)];
            const bool same = char32_t(text[i - 1]) == char32_t(BEACON_MARKER[j - 1]);
            row[size_t(j)] =
                std::min({row[size_t(j)] + 1, row[size_t(j - 1)] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[BEACON_MARKER_LENGTH];
}

inline int markerEdits(std::string_view text, bool anyOpening = false)
{
    return markerEdits(text.data(), text.size(), anyOpening);
}

// A payload digit, read after upper-casing.
constexpr bool isHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F');
}

namespace beacon_format_checks {

constexpr bool compactIsKeyedWithoutBlanks()
{
    int k = 0;
    for (const char *c = KEYED_MARKER; *c; ++c) {
        if (*c == ' ')
            continue;
        if (k == BEACON_MARKER_LENGTH || BEACON_MARKER[k] != *c)
            return false;
        ++k;
    }
    return k == BEACON_MARKER_LENGTH;
}

constexpr bool digitsAreHex()
{
    for (int value = 0; value < 16; ++value) {
        if (!isHexDigit(char32_t(HEX_DIGITS[value])))
            return false;
    }
    return sizeof HEX_DIGITS == 16 + 1;
}

static_assert(compactIsKeyedWithoutBlanks());
static_assert(digitsAreHex());

} // namespace beacon_format_checks
