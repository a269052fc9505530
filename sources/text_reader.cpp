// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/text_reader.h"

#include <QByteArrayView>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

const char *findUnit(const char *from, const char *to, char unit)
{
    const void *found = std::memchr(from, unit, size_t(to - from));
    return found ? static_cast<const char *>(found) : to;
}

const char16_t *findUnit(const char16_t *from, const char16_t *to, char16_t unit)
{
    return std::find(from, to, unit);
}

bool opensWithMark(const std::vector<char> &units, qsizetype from, qsizetype to)
{
    return QByteArrayView(units.data() + from, to - from).startsWith("\xEF\xBB\xBF");
}

bool opensWithMark(const std::vector<char16_t> &units, qsizetype from, qsizetype to)
{
    return from < to && units[size_t(from)] == BYTE_ORDER_MARK;
}

} // namespace

TextReader::TextReader(ByteSource source, LineEnds ends, qsizetype bufferSize)
    : m_source(std::move(source)), m_ends(ends), m_capacity(std::max(bufferSize, MIN_BUFFER_SIZE))
{
}

// Reads the first bytes. The mark itself stays in the text: decoded as U+FEFF, it is
// dropped as the opening character of the first line, as a UTF-8 mark is.
void TextReader::sniffEncoding()
{
    m_sniffed = true;
    m_bytes.resize(size_t(m_capacity));
    while (m_end < 2 && fill()) {
    }
    const auto byte = [this](qsizetype i) {
        return static_cast<unsigned char>(m_bytes[size_t(i)]);
    };
    if (m_end >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)
        m_encoding = Encoding::Utf16LittleEndian;
    else if (m_end >= 2 && byte(0) == 0xFE && byte(1) == 0xFF)
        m_encoding = Encoding::Utf16BigEndian;
    if (m_encoding == Encoding::Utf8)
        return;

    // From here on m_bytes only takes the bytes read, and m_units holds the text.
    m_units.resize(size_t(m_capacity));
    const qsizetype read = m_end;
    m_end = 0;
    for (qsizetype i = 0; i < read; ++i) {
        if (m_oddByte < 0) {
            m_oddByte = byte(i);
            continue;
        }
        const int first = m_oddByte, second = byte(i);
        m_units[size_t(m_end++)] = m_encoding == Encoding::Utf16LittleEndian
                                       ? char16_t(first | second << 8)
                                       : char16_t(first << 8 | second);
        m_oddByte = -1;
    }
    m_bytes.resize(size_t(2 * m_capacity));
    if (m_sourceDone && m_oddByte >= 0) {
        m_units[size_t(m_end++)] = QChar::ReplacementCharacter;
        m_oddByte = -1;
    }
}

// Moves what is left to the front and reads more behind it. Returns false once the
// source has ended or failed.
bool TextReader::fill()
{
    if (m_sourceDone)
        return false;
    if (m_begin > 0) {
        if (m_encoding == Encoding::Utf8)
            std::memmove(m_bytes.data(), m_bytes.data() + m_begin, size_t(m_end - m_begin));
        else
            std::memmove(m_units.data(), m_units.data() + m_begin,
                         size_t(m_end - m_begin) * sizeof(char16_t));
        m_end -= m_begin;
        m_searched = std::max<qsizetype>(0, m_searched - m_begin);
        m_begin = 0;
    }

    const bool wide = m_sniffed && m_encoding != Encoding::Utf8;
    const qsizetype space = m_capacity - m_end;
    char *into = wide ? m_bytes.data() : m_bytes.data() + m_end;
    const qint64 read = m_source(into, wide ? 2 * space - (m_oddByte >= 0) : space);
    if (read <= 0) {
        m_sourceDone = true;
        if (read < 0) {
            m_failed = true;
            m_error = errno;
        }
        if (wide && m_oddByte >= 0) {
            // A last byte without its partner; there is room, since reading needed some.
            m_units[size_t(m_end++)] = QChar::ReplacementCharacter;
            m_oddByte = -1;
        }
        return false;
    }
    if (!wide) {
        m_end += read;
        return true;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(into);
    const bool little = m_encoding == Encoding::Utf16LittleEndian;
    for (qint64 i = 0; i < read; ++i) {
        if (m_oddByte < 0) {
            m_oddByte = bytes[i];
            continue;
        }
        const int first = m_oddByte, second = bytes[i];
        m_units[size_t(m_end++)] =
            little ? char16_t(first | second << 8) : char16_t(first << 8 | second);
        m_oddByte = -1;
    }
    return true;
}

// A line, or a piece of one, as QString::fromUtf8 decodes it.
QString TextReader::decode(const std::vector<char> &units, qsizetype from, qsizetype to) const
{
    const QByteArrayView bytes(units.data() + from, to - from);
    QString text = QString::fromUtf8(bytes); // drops a leading U+FEFF
    if (!m_lineStart && bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(BYTE_ORDER_MARK));
    return text;
}

// A code unit of a broken surrogate pair becomes U+FFFD, as a broken UTF-8 sequence does.
QString TextReader::decode(const std::vector<char16_t> &units, qsizetype from, qsizetype to) const
{
    const char16_t *s = units.data();
    if (m_lineStart && from < to && s[from] == BYTE_ORDER_MARK)
        ++from;
    QString text(to - from, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(s[i + 1])) {
            *out++ = c;
            *out++ = s[++i];
        } else {
            *out++ = QChar::isSurrogate(c) ? char16_t(QChar::ReplacementCharacter) : c;
        }
    }
    return text;
}

// The text of the units from m_begin to to; the next piece starts at next.
template <typename Unit>
QString TextReader::takePiece(const std::vector<Unit> &units, qsizetype to, qsizetype next)
{
    if (m_lineStart) {
        m_lineOpenedWithMark = !m_textStart && opensWithMark(units, m_begin, to);
        m_textStart = false;
    }
    QString text = decode(units, m_begin, to);
    m_begin = m_searched = next;
    return text;
}

// Where a full buffer may be cut so that its two parts decode, each on its own, to the
// text of the whole: before a byte that cannot continue a character, or after three
// continuation bytes, when no character can be open any more. The last byte stays, so
// that the unit after the cut is known: a CR before it is never split from an LF.
qsizetype TextReader::safeCut(const std::vector<char> &units) const
{
    const char *s = units.data();
    qsizetype p = m_end - 1;
    while (p - 3 > m_begin && isContinuationByte(s[p]) &&
           !(isContinuationByte(s[p - 1]) && isContinuationByte(s[p - 2]) &&
             isContinuationByte(s[p - 3])))
        --p;
    return p;
}

qsizetype TextReader::safeCut(const std::vector<char16_t> &units) const
{
    const qsizetype p = m_end - 1;
    return QChar::isHighSurrogate(units[size_t(p - 1)]) ? p - 1 : p;
}

// Looks for the end of the current line among the units read. On finding it, sets
// piece to the line's text (or its last piece) and moves past the line end.
template <typename Unit>
bool TextReader::findLineEnd(const std::vector<Unit> &units, QString &piece)
{
    if (m_ends == LineEnds::None)
        return false;
    const Unit *s = units.data();
    qsizetype i = std::max(m_searched, m_begin);
    if (m_ends == LineEnds::LfOrCrLf) {
        const Unit *lf = findUnit(s + i, s + m_end, Unit('\n'));
        m_searched = m_end;
        if (lf == s + m_end)
            return false;
        const qsizetype at = lf - s;
        // A CR never ends a piece while the unit after it is unread, so it is here.
        const qsizetype to = at > m_begin && s[at - 1] == Unit('\r') ? at - 1 : at;
        piece = takePiece(units, to, at + 1);
        return true;
    }
    for (; i < m_end; ++i) {
        if (s[i] == Unit('\n')) {
            piece = takePiece(units, i, i + 1);
            return true;
        }
        if (s[i] == Unit('\r')) {
            if (i + 1 == m_end && !m_sourceDone)
                break; // an LF may follow: read on
            const bool crLf = i + 1 < m_end && s[i + 1] == Unit('\n');
            piece = takePiece(units, i, i + (crLf ? 2 : 1));
            return true;
        }
    }
    m_searched = i;
    return false;
}

template <typename Unit>
bool TextReader::nextPiece(std::vector<Unit> &units, QString &piece, bool &endsLine)
{
    for (;;) {
        if (findLineEnd(units, piece)) {
            endsLine = true;
            m_lineStart = true;
            return true;
        }
        if (m_sourceDone) {
            if (m_begin == m_end && m_lineStart)
                return false;
            piece = takePiece(units, m_end, m_end);
            endsLine = true;
            m_lineStart = true;
            return true;
        }
        if (m_begin == 0 && m_end == m_capacity) {
            // A line longer than the buffer: hand out what is here, cut between characters.
            const qsizetype cut = safeCut(units);
            piece = takePiece(units, cut, cut);
            endsLine = false;
            m_lineStart = false;
            return true;
        }
        fill();
    }
}

bool TextReader::readPiece(QString &piece, bool &endsLine)
{
    if (!m_sniffed)
        sniffEncoding();
    if (m_encoding == Encoding::Utf8)
        return nextPiece(m_bytes, piece, endsLine);
    return nextPiece(m_units, piece, endsLine);
}

TextReader::ByteSource fileDescriptorSource(int fd)
{
    return [fd](char *data, qint64 size) -> qint64 {
        for (;;) {
            const ssize_t read = ::read(fd, data, size_t(size));
            if (read >= 0 || errno != EINTR)
                return read;
        }
    };
}

TextReader::ByteSource deviceSource(QIODevice &device)
{
    return [&device](char *data, qint64 size) { return device.read(data, size); };
}
