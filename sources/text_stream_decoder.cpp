// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/text_stream_decoder.h"

namespace {

constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;
constexpr char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

unsigned char byteAt(QByteArrayView bytes, qsizetype i)
{
    return static_cast<unsigned char>(bytes[i]);
}

// How many of the bytes decode the same whatever follows them: all but a last character
// whose sequence has begun and may yet be completed. A cut before any other byte leaves
// the text of both sides as that of the whole, since a broken sequence gives one U+FFFD
// per byte.
qsizetype completeUtf8(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 3; --i) {
        const unsigned char c = byteAt(bytes, i);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead may be further back
        const qsizetype length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return size - i < length ? i : size;
    }
    return size;
}

// QString::fromUtf8 drops a byte-order mark that opens its bytes; here only the one that
// opens a line goes, and that is the caller's business.
QString decodeUtf8(QByteArrayView bytes)
{
    qsizetype marks = 0;
    while (bytes.sliced(3 * marks).startsWith(UTF8_BYTE_ORDER_MARK))
        ++marks;
    return QString(marks, QChar(BYTE_ORDER_MARK)) + QString::fromUtf8(bytes.sliced(3 * marks));
}

} // namespace

QString TextStreamDecoder::decode(QByteArrayView bytes)
{
    m_held.append(bytes.data(), bytes.size());
    if (m_encoding == Encoding::Unknown) {
        // A first byte of FF or FE may begin the byte-order mark of UTF-16: the second tells.
        if (m_held.isEmpty() ||
            (m_held.size() < 2 && (byteAt(m_held, 0) == 0xFF || byteAt(m_held, 0) == 0xFE)))
            return {};
        const bool little = m_held.startsWith("\xFF\xFE");
        const bool big = m_held.startsWith("\xFE\xFF");
        m_encoding = little ? Encoding::Utf16LittleEndian
                     : big  ? Encoding::Utf16BigEndian
                            : Encoding::Utf8;
    }
    return decodeUnits(m_held, false);
}

QString TextStreamDecoder::finish()
{
    if (m_encoding == Encoding::Unknown)
        m_encoding = Encoding::Utf8; // at most one byte, and no mark
    return decodeUnits(m_held, true);
}

QString TextStreamDecoder::decodeUnits(QByteArrayView bytes, bool atEnd)
{
    qsizetype complete = bytes.size();
    QString text;
    if (m_encoding == Encoding::Utf8) {
        if (!atEnd)
            complete = completeUtf8(bytes);
        text = decodeUtf8(bytes.first(complete));
    } else {
        if (!atEnd) {
            complete -= complete % 2;
            // A high surrogate waits for the low one that may follow.
            const bool little = m_encoding == Encoding::Utf16LittleEndian;
            if (complete >= 2 &&
                QChar::isHighSurrogate(byteAt(bytes, complete - (little ? 1 : 2)) << 8 |
                                       byteAt(bytes, complete - (little ? 2 : 1))))
                complete -= 2;
        }
        text = decodeUtf16(bytes.first(complete), atEnd);
    }
    m_held.remove(0, complete);
    return completeLines(std::move(text), atEnd);
}

// A code unit of a broken surrogate pair, and a last byte without its partner, become
// U+FFFD.
QString TextStreamDecoder::decodeUtf16(QByteArrayView bytes, bool atEnd) const
{
    const bool little = m_encoding == Encoding::Utf16LittleEndian;
    const qsizetype units = bytes.size() / 2;
    QString text;
    text.reserve(units + 1);
    const auto unit = [&](qsizetype i) {
        const unsigned first = byteAt(bytes, 2 * i), second = byteAt(bytes, 2 * i + 1);
        return char16_t(little ? first | second << 8 : first << 8 | second);
    };
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = unit(i);
        if (QChar::isHighSurrogate(c) && i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
            text += QChar(c);
            text += QChar(unit(++i));
        } else {
            text += QChar::isSurrogate(c) ? QChar(QChar::ReplacementCharacter) : QChar(c);
        }
    }
    if (atEnd && bytes.size() % 2 != 0)
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

// Line ends to "\n", a CR at the end held back, and the U+FEFF that opens a line dropped
// (and, but for the log's own mark, noted).
QString TextStreamDecoder::completeLines(QString text, bool atEnd)
{
    if (m_heldCr) {
        text.prepend(QLatin1Char('\r'));
        m_heldCr = false;
    }
    if (!atEnd && text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
        m_heldCr = true;
    }
    m_markedLineStarts.clear();
    if (text.isEmpty())
        return text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    bool lineStart = m_lineStart;
    m_lineStart = text.endsWith(QLatin1Char('\n'));
    const bool textStart = m_textStart;
    m_textStart = false;
    if (!text.contains(QChar(BYTE_ORDER_MARK)))
        return text;
    QString lines;
    lines.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!lineStart || c != QChar(BYTE_ORDER_MARK))
            lines += c;
        else if (!textStart || i > 0) // the log's own mark is none of its text
            m_markedLineStarts << lines.size();
        lineStart = c == QLatin1Char('\n');
    }
    return lines;
}
