// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

#include <sys/stat.h>

// The input box's lines and those of the decoder and of beacon logs: logs are read for
// the box the way the batch decoder reads them (TextReader: UTF-8, or UTF-16 with its
// byte-order mark; LF or CR LF line ends), and each line stays one line throughout.

// Opens a regular file for reading, without waiting on a pipe. Returns the descriptor
// and fills *info; -1 with the system's reason in *error (or a reason of its own for a
// file that is no regular file).
int openLogFile(const QString &path, struct stat *info, QString *error);

// Told the bytes read so far and the file's size as it was opened, after each piece;
// returns false to stop reading.
using ReadProgress = std::function<bool(qint64 bytesRead, qint64 size)>;

// The log's lines, each ended by "\n" but for a last one the log does not end, as the
// box holds them (fitForInputBox). False with the system's reason in *error when the
// log cannot be read, or with a reason of its own when there is not memory enough for
// its text; false with *error empty when progress stopped it. Reads the bytes the file
// has when it is opened.
bool readLogText(const QString &path, QString *text, QString *error,
                 const ReadProgress &progress = {});

// Whether a log's text looks like no text at all, such as a program or a picture: it
// holds a NUL, or mostly control characters and bytes that are no character. Judged on
// its beginning.
bool looksBinary(QStringView text);

// Whether a log's text is plainly binary, and is refused as a log: of its first 65,536
// characters, more than 3 in 10 are NUL, other control characters (but tab, LF, CR and form
// feed) or bytes that are no character. A few NUL bytes among text (a writer that crashed)
// are only looksBinary().
bool looksPlainlyBinary(QStringView text);
// The same of a file's first bytes, decoded as logs are read.
bool looksPlainlyBinary(QByteArrayView head);
// The bytes of a file's start that looksPlainlyBinary needs at most.
inline constexpr qsizetype BINARY_SAMPLE_BYTES = 4 * 65536;

// Every line of a log must stay one line in the box and in its decode. Characters that
// the box would take as a line break within a line (a CR without its LF, the Unicode line
// and paragraph separators, the text frame marks) become U+FFFD, a character that is no
// blank and no payload digit, as they are neither in the batch decoder's lines.
QString fitForInputBox(QString text);

// Whether the character ends a line of the box's raw text (QTextDocument::toRawText), or of
// a text for it: the end of one of the box's lines, a line break within one, or an LF.
constexpr bool endsBoxLine(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n');
}

// The box's raw text, or a text for it, as the decoder takes it: every line end
// (endsBoxLine) becomes CR LF.
QString withCrLfLineEnds(QStringView boxText);

// Where a part of the text from `from` on ends, for work done a part at a time: after the
// first line end at least partSize characters on, or at the end of the text.
qsizetype partEnd(QStringView text, qsizetype from, qsizetype partSize);
