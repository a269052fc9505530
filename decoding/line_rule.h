// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/beacon_format.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The numbers and characters of the line rule. lineVerdict (decoding/line_verdict.h) states
// the rule; its faster readings take what they count and compare from here, and the beacon's
// own format from beacon/beacon_format.h.

// A line without the marker is a frame when it holds exactly 50 characters: its first 18
// stand in for the marker.
constexpr int UNMARKED_PREFIX = 18;
constexpr int UNMARKED_FRAME_LINE = UNMARKED_PREFIX + PAYLOAD_LENGTH;
// A misread marker is within MAX_MARKER_EDITS of the real one, so 17 to 21 characters long.
constexpr int SHORTEST_MISREAD_MARKER = BEACON_MARKER_LENGTH - MAX_MARKER_EDITS;
constexpr int LONGEST_MISREAD_MARKER = BEACON_MARKER_LENGTH + MAX_MARKER_EDITS;
// The fewest characters of a line with a misread marker, and the end of a line that holds
// the longest misread marker with its payload.
constexpr int SHORTEST_MISREAD_LINE = SHORTEST_MISREAD_MARKER + PAYLOAD_LENGTH;
constexpr int MISREAD_LINE_END = LONGEST_MISREAD_MARKER + PAYLOAD_LENGTH;

// A receiver's note of doubt, written just before the marker: "[unsure 7,19]", the payload
// positions (1 to 32, rising) whose digits it heard unsure. Read as the rule reads the line:
// upper-cased, without blanks, so at most this long.
inline constexpr char16_t UNSURE_OPENING[] = u"[UNSURE";
constexpr int UNSURE_OPENING_LENGTH = 7;
constexpr int LONGEST_UNSURE_NOTE = UNSURE_OPENING_LENGTH + 9 + 2 * 23 + 31 + 1;

// The note of doubt ending right before s[end] (the marker) in characters read as the rule
// reads them: where it starts, its positions put in positions; -1 when there is none.
template <typename Char, typename Positions>
qsizetype unsureNoteBefore(const Char *s, qsizetype end, Positions &positions)
{
    if (end < UNSURE_OPENING_LENGTH + 2 || s[end - 1] != Char(']'))
        return -1;
    qsizetype i = end - 2;
    while (i >= 0 && ((s[i] >= Char('0') && s[i] <= Char('9')) || s[i] == Char(',')))
        --i;
    const qsizetype listStart = i + 1;
    const qsizetype start = listStart - UNSURE_OPENING_LENGTH;
    if (start < 0 || listStart == end - 1)
        return -1;
    for (int k = 0; k < UNSURE_OPENING_LENGTH; ++k) {
        if (s[start + k] != Char(UNSURE_OPENING[k]))
            return -1;
    }
    positions.clear();
    int value = 0, digits = 0;
    for (qsizetype j = listStart; j < end; ++j) {
        if (s[j] >= Char('0') && s[j] <= Char('9') && digits < 3) {
            value = value * 10 + int(s[j] - Char('0'));
            ++digits;
            continue;
        }
        const bool rising = positions.empty() || value > positions.back();
        if (digits == 0 || (s[j] != Char(',') && s[j] != Char(']')) || value < 1 ||
            value > PAYLOAD_LENGTH || !rising) {
            positions.clear();
            return -1;
        }
        positions.push_back(value);
        value = 0;
        digits = 0;
    }
    return start;
}

// Written without a branch: payload digits come in both cases at random, and a branch on
// them mispredicts.
constexpr char32_t upperAscii(char32_t c)
{
    return c - (char32_t(c - U'a' < 26) << 5);
}

// The longest run of hexadecimal digits, blanks skipped, in ASCII text s[0, n).
inline qsizetype longestHexRun(const char16_t *s, qsizetype n)
{
    qsizetype longest = 0, run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u' ')
            continue;
        run = isHexDigit(upperAscii(s[i])) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Hands each character that one code point upper-cases to, as QString::toUpper maps it
// ("ß" becomes "SS"), to out. No character upper-cases to more than three (Unicode's
// special casing), which readers that make room in advance rely on.
template <typename Out> void upperCase(char32_t codePoint, Out &&out)
{
    if (codePoint < 0x80 || codePoint == QChar::ReplacementCharacter) {
        out(upperAscii(codePoint));
        return;
    }
    QString one;
    if (QChar::requiresSurrogates(codePoint))
        one.append(QChar(QChar::highSurrogate(codePoint)))
            .append(QChar(QChar::lowSurrogate(codePoint)));
    else
        one.append(QChar(char16_t(codePoint)));
    const QList<uint> upper = one.toUpper().toUcs4();
    for (qsizetype i = 0; i < upper.size() && i < 3; ++i)
        out(char32_t(upper[i]));
}

// Calls f(codePoint, offset, units) for each code point of text, a lone surrogate as
// U+FFFD, offset and units in UTF-16; stops where f returns false.
template <typename F> void forEachCodePoint(QStringView text, F &&f)
{
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t codePoint = s[i];
        int units = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < size && QChar::isLowSurrogate(s[i + 1])) {
            codePoint = QChar::surrogateToUcs4(s[i], s[i + 1]);
            units = 2;
        } else if (QChar::isSurrogate(codePoint)) {
            codePoint = QChar::ReplacementCharacter;
        }
        if (!f(codePoint, i, units))
            return;
        i += units;
    }
}

// The first marker in s[from, n) of characters read as the rule reads them: its index,
// or -1.
template <typename Char> qsizetype findMarker(const Char *s, qsizetype n, qsizetype from = 0)
{
    for (qsizetype i = from; i + BEACON_MARKER_LENGTH <= n; ++i) {
        if (s[i] != Char('H'))
            continue;
        int k = 1;
        while (k < BEACON_MARKER_LENGTH && s[i + k] == Char(BEACON_MARKER[k]))
            ++k;
        if (k == BEACON_MARKER_LENGTH)
            return i;
    }
    return -1;
}

// Whether the marker, in either case and without blanks, stands at s in ASCII text.
inline bool startsWithMarker(const char16_t *s)
{
    for (int k = 0; k < BEACON_MARKER_LENGTH; ++k) {
        if (upperAscii(s[k]) != BEACON_MARKER[k])
            return false;
    }
    return true;
}

// A code point as text, a surrogate pair where it needs one.
inline void appendCodePoint(QString &text, char32_t c)
{
    if (QChar::requiresSurrogates(c))
        text.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
    else
        text.append(QChar(char16_t(c)));
}

// Two readings of the rule that must agree, checked where both are at hand. Q_ASSERT is
// compiled out in every build type but Debug; this check also stays in the sanitizer and
// fuzz builds, so that the differential tests and the fuzzer stop at a disagreement.
// Release builds leave it out.
#if !defined(NDEBUG) || defined(ORVANTE_RULE_CHECKS)
inline constexpr bool RULE_CHECKS = true;
#else
inline constexpr bool RULE_CHECKS = false;
#endif

[[noreturn]] inline void ruleDisagreement(const char *check, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: readings of the line rule disagree: %s\n", file, line, check);
    std::abort();
}

#define CHECK_RULE(agreement)                                                                      \
    do {                                                                                           \
        if (RULE_CHECKS && !(agreement))                                                           \
            ruleDisagreement(#agreement, __FILE__, __LINE__);                                      \
    } while (false)
