// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QIODevice;

// Reads a text file line by line in bounded memory, whatever the length of its lines.
// A byte-order mark at the start tells the encoding: UTF-8, UTF-16 LE or UTF-16 BE;
// without one the text is UTF-8. Each line is decoded on its own, the way
// QString::fromUtf8 decodes a whole line: bytes that are no valid character become
// U+FFFD, one per byte, and a U+FEFF that opens a line (the file's byte-order mark, or
// that of a file joined on) is dropped, so that the joined file's first line reads as it
// did alone. Such a mark on a later line is still a character of the line as written, and
// lineOpenedWithMark() tells of it for columns that count the file's characters. A line
// longer than the buffer comes in several pieces, cut between characters.
class TextReader
{
public:
    enum class LineEnds
    {
        None,        // the whole text is one line
        LfOrCrLf,    // a lone CR stays inside its line
        CrOrLfOrCrLf // any of the three ends a line
    };

    enum class Encoding
    {
        Utf8,
        Utf16LittleEndian,
        Utf16BigEndian
    };

    // Reads up to size bytes into data: how many it read, 0 at the end, -1 on an error
    // (with errno telling why).
    using ByteSource = std::function<qint64(char *data, qint64 size)>;

    static constexpr qsizetype DEFAULT_BUFFER_SIZE = 64 * 1024;
    static constexpr qsizetype MIN_BUFFER_SIZE = 16;

    // bufferSize, in code units, is also the longest piece handed out.
    TextReader(ByteSource source, LineEnds ends, qsizetype bufferSize = DEFAULT_BUFFER_SIZE);

    // The next piece of the current line, without its line end. endsLine tells whether
    // the piece is the last of its line. Returns false at the end of the text or after
    // a read error, when there is no piece.
    bool readPiece(QString &piece, bool &endsLine);

    // Known once the first piece has been read.
    Encoding encoding() const { return m_encoding; }
    bool failed() const { return m_failed; }
    // Whether the line of the last piece opened with a U+FEFF that was dropped, not being
    // the file's own mark: its characters as written begin one before the text's.
    bool lineOpenedWithMark() const { return m_lineOpenedWithMark; }
    // The errno of the failed read.
    int error() const { return m_error; }

private:
    void sniffEncoding();
    bool fill();
    template <typename Unit>
    bool nextPiece(std::vector<Unit> &units, QString &piece, bool &endsLine);
    template <typename Unit> bool findLineEnd(const std::vector<Unit> &units, QString &piece);
    qsizetype safeCut(const std::vector<char> &units) const;
    qsizetype safeCut(const std::vector<char16_t> &units) const;
    QString decode(const std::vector<char> &units, qsizetype from, qsizetype to) const;
    QString decode(const std::vector<char16_t> &units, qsizetype from, qsizetype to) const;
    template <typename Unit>
    QString takePiece(const std::vector<Unit> &units, qsizetype to, qsizetype next);

    ByteSource m_source;
    LineEnds m_ends;
    qsizetype m_capacity;
    Encoding m_encoding = Encoding::Utf8;
    bool m_sniffed = false;
    // Code units not yet handed out are [m_begin, m_end); up to m_searched they hold
    // no line end. UTF-8 uses m_bytes, UTF-16 m_units.
    std::vector<char> m_bytes;
    std::vector<char16_t> m_units;
    qsizetype m_begin = 0, m_end = 0, m_searched = 0;
    // The first byte of a UTF-16 code unit whose second has not been read yet.
    int m_oddByte = -1;
    bool m_sourceDone = false;
    bool m_failed = false;
    int m_error = 0;
    bool m_lineStart = true;
    bool m_textStart = true;
    bool m_lineOpenedWithMark = false;
};

// A ByteSource over a file descriptor: it returns what the descriptor has, so a pipe is
// decoded as its lines arrive.
TextReader::ByteSource fileDescriptorSource(int fd);
// A ByteSource over a device that is read to its end, such as a file or a buffer.
TextReader::ByteSource deviceSource(QIODevice &device);
