// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/line_scan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// (c | 0x20) equals 'h' only for 0x48 and 0x68, so this one test counts both cases of H.
void countCharacter(LineScan &scan, char16_t c)
{
    scan.blanks += c == u' ';
    scan.letterH += (c | 0x20) == u'h';
    if (c >= 0x80)
        scan.ascii = false;
}

#if defined(__SSE2__)
// Eight characters at a time: the whole beacon text is scanned at every keystroke.
class BlockCounter
{
public:
    // A lane's comparison is -1 on a match, so subtracting it adds one per match; m_seen ORs every
    // character so that fold can tell whether any had a bit above 0x7F.
    void add(__m128i v)
    {
        const __m128i isBlank = _mm_cmpeq_epi16(v, m_blank);
        const __m128i isH = _mm_cmpeq_epi16(_mm_or_si128(v, m_lowerCase), m_h);
        m_blanks = _mm_sub_epi16(m_blanks, isBlank); // a match is -1 in its lane
        m_letterH = _mm_sub_epi16(m_letterH, isH);
        m_seen = _mm_or_si128(m_seen, v);
    }

    // The first `lanes` characters of a block, where the line ends inside it.
    void addPart(__m128i v, int lanes, LineScan &scan)
    {
        // movemask gives two bits per 16-bit lane, so 2 * lanes bits are kept and each popcount is
        // halved: lanes = 3 keeps 0x3F.
        const unsigned keep = (1u << (2 * lanes)) - 1;
        const unsigned blankBits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, m_blank))) & keep;
        const unsigned hBits =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(v, m_lowerCase), m_h))) & keep;
        // A lane with any bit of 0xFF80 set holds a character of 0x80 or above.
        const __m128i high = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
        const unsigned wideBits =
            (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128()))) ^ 0xFFFFu) &
            keep;
        scan.blanks += __builtin_popcount(blankBits) / 2;
        scan.letterH += __builtin_popcount(hBits) / 2;
        if (wideBits)
            scan.ascii = false;
    }

    // Moves the lane totals into scan and zeroes them; the lanes must be folded before the counter
    // is left, or the counts are lost.
    void fold(LineScan &scan)
    {
        scan.blanks += sum(m_blanks);
        scan.letterH += sum(m_letterH);
        const __m128i high = _mm_and_si128(m_seen, _mm_set1_epi16(short(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
            scan.ascii = false;
        m_blanks = m_letterH = m_seen = _mm_setzero_si128();
    }

private:
    static qsizetype sum(__m128i lanes)
    {
        // madd adds neighbouring lanes into four 32-bit sums, 0x4E swaps the 64-bit halves and
        // 0xB1 swaps neighbouring 32-bit lanes, leaving the total in lane 0; madd reads lanes as
        // signed, so each must stay below 32768.
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
        return _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_shuffle_epi32(halves, 0xB1)));
    }

    const __m128i m_blank = _mm_set1_epi16(u' ');
    const __m128i m_lowerCase = _mm_set1_epi16(0x20);
    const __m128i m_h = _mm_set1_epi16(u'h');
    __m128i m_blanks = _mm_setzero_si128();
    __m128i m_letterH = _mm_setzero_si128();
    __m128i m_seen = _mm_setzero_si128();
};
#endif

} // namespace

LineScan scanLine(QStringView text, qsizetype from, LineEnds ends)
{
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    const bool split = ends != LineEnds::None;
    const bool lfAlone = ends == LineEnds::Lf;
    LineScan scan;
    scan.start = from;
    scan.end = size;
    qsizetype i = from;

#if defined(__SSE2__)
    BlockCounter counter;
    const __m128i lf = _mm_set1_epi16(u'\n');
    auto load = [s](qsizetype at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at));
    };
    // A 16-bit lane counts at most one character a block: fold before it could overflow.
    constexpr qsizetype FOLD_EVERY = 8 * 16384;
    // Each lane gains at most one per block of eight, so folding near every 131072 characters
    // keeps each lane about 16384, well within signed 16 bits.
    qsizetype foldAt = i + FOLD_EVERY;
    while (i + 8 <= size) {
        // Sixteen characters at a time while there is no LF among them.
        for (const qsizetype limit = std::min(size, foldAt); i + 16 <= limit; i += 16) {
            const __m128i first = load(i), second = load(i + 8);
            // An LF anywhere in the sixteen falls back to the block of eight below, where its lane
            // is found.
            if (split && _mm_movemask_epi8(
                             _mm_or_si128(_mm_cmpeq_epi16(first, lf), _mm_cmpeq_epi16(second, lf))))
                break;
            counter.add(first);
            counter.add(second);
        }
        // Fewer than eight characters remain: the scalar loop finishes them.
        if (i + 8 > size)
            break;
        // Then one block of eight, where an LF may end the line.
        const __m128i v = load(i);
        unsigned lfBits = split ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, lf))) : 0;
        // Each LF sets two mask bits, so the lowest is cleared twice per step; LF in lane 3 sets
        // bits 6 and 7, and ctz 6 gives lane 3.
        for (; lfBits; lfBits &= lfBits - 1, lfBits &= lfBits - 1) {
            const int lane = __builtin_ctz(lfBits) / 2;
            const qsizetype at = i + lane;
            if (lfAlone) {
                counter.addPart(v, lane, scan);
                counter.fold(scan);
                scan.end = at;
                scan.next = at + 1;
                return scan;
            }
            // at > from keeps a CR before the line's start from ending it; a CR in the previous
            // block was already added, which changes no count.
            if (at > from && s[at - 1] == u'\r') {
                // The CR, counted with the line, is neither blank, H nor wide.
                counter.addPart(v, lane, scan);
                counter.fold(scan);
                scan.end = at - 1;
                scan.next = at + 1;
                return scan;
            }
        }
        // No line end in this block: all eight are counted, lone LFs included.
        counter.add(v);
        i += 8;
        if (i >= foldAt) {
            counter.fold(scan);
            foldAt = i + FOLD_EVERY;
        }
    }
#endif
    // Also scans the whole line where SSE2 is absent.
    for (; i < size; ++i) {
        const char16_t c = s[i];
        if (split && c == u'\n' && (lfAlone || (i > from && s[i - 1] == u'\r'))) {
            scan.end = lfAlone ? i : i - 1;
            scan.next = i + 1;
            break;
        }
        countCharacter(scan, c);
    }
#if defined(__SSE2__)
    // Adds whatever the lanes still hold when the line runs to the text's end.
    counter.fold(scan);
#endif
    return scan;
}

bool containsBlank(const char16_t *s, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i found = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // The comparisons are only ORed in the loop and tested once after it.
        found = _mm_or_si128(found, _mm_cmpeq_epi16(v, _mm_set1_epi16(u' ')));
    }
    if (_mm_movemask_epi8(found))
        return true;
#endif
    for (; i < n; ++i) {
        if (s[i] == u' ')
            return true;
    }
    return false;
}
