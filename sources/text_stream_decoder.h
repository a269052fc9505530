// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Decodes a log while it grows: its bytes come in pieces as they are appended, cut
// anywhere, and the text comes out as TextReader reads the whole log with LF or CR LF
// line ends. UTF-8, or UTF-16 by its byte-order mark; bytes that are no valid character
// become U+FFFD, one per byte; a U+FEFF that opens a line is dropped, and where it is not
// the log's own mark, markedLineStarts() tells of it for columns. Every line end
// comes out as "\n", and a lone CR stays inside its line. Bytes that the next ones may
// still complete (part of a character, a CR that may begin a CR LF, the first byte of a
// byte-order mark) are held back until those come, or until finish().
class TextStreamDecoder
{
public:
    // The text of the next bytes of the log, with any held back before them.
    QString decode(QByteArrayView bytes);
    // The text of the bytes held back, at the end of the log.
    QString finish();
    // Starts on a new log.
    void reset() { *this = TextStreamDecoder(); }
    // Where, in the text that decode() or finish() last returned, a line begins whose
    // U+FEFF was dropped, not being the log's own mark: that line as written has one
    // character more in front. In ascending order.
    const QList<qsizetype> &markedLineStarts() const { return m_markedLineStarts; }

private:
    enum class Encoding
    {
        Unknown,
        Utf8,
        Utf16LittleEndian,
        Utf16BigEndian
    };

    QString decodeUnits(QByteArrayView bytes, bool atEnd);
    QString decodeUtf16(QByteArrayView bytes, bool atEnd) const;
    QString completeLines(QString text, bool atEnd);

    Encoding m_encoding = Encoding::Unknown;
    QByteArray m_held;
    bool m_heldCr = false;
    bool m_lineStart = true;
    bool m_textStart = true;
    QList<qsizetype> m_markedLineStarts;
};
