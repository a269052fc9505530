// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/log_text.h"

#include "sources/text_reader.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

// The Unicode line end of a UTF-8 or UTF-16 text, by its last bytes.
bool endsWithLineEnd(TextReader::Encoding encoding, const char last[2], qint64 size)
{
    switch (encoding) {
    case TextReader::Encoding::Utf8:
        return size >= 1 && last[1] == '\n';
    case TextReader::Encoding::Utf16LittleEndian:
        return size % 2 == 0 && last[0] == '\n' && last[1] == 0;
    case TextReader::Encoding::Utf16BigEndian:
        return size % 2 == 0 && last[0] == 0 && last[1] == '\n';
    }
    return false;
}

} // namespace

int openLogFile(const QString &path, struct stat *info, QString *error)
{
    // Without O_NONBLOCK, opening a pipe waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || ::fstat(fd, info) != 0) {
        *error = qt_error_string(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (!S_ISREG(info->st_mode)) {
        *error = S_ISDIR(info->st_mode) ? qt_error_string(EISDIR)
                                        : QStringLiteral("It is not a regular file");
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readLogText(const QString &path, QString *text, QString *error, const ReadProgress &progress)
{
    struct stat info
    {
    };
    const int fd = openLogFile(path, &info, error);
    if (fd < 0)
        return false;

    // The bytes the file has now: a log that grows while it is read ends where it stood.
    const qint64 size = info.st_size;
    qint64 total = 0;
    char last[2] = {0, 0};
    const TextReader::ByteSource read = fileDescriptorSource(fd);
    TextReader reader(
        [&](char *data, qint64 wanted) -> qint64 {
            const qint64 n = read(data, std::min(wanted, size - total));
            if (n > 0) {
                last[0] = n >= 2 ? data[n - 2] : last[1];
                last[1] = data[n - 1];
                total += n;
            }
            return n;
        },
        TextReader::LineEnds::LfOrCrLf);

    // Told about every few mebibytes, so that the telling costs nothing next to the reading.
    constexpr qint64 PROGRESS_STEP = 4 << 20;
    qint64 told = 0;
    QString lines;
    try {
        lines.reserve(qsizetype(size) + 1);
        QString piece;
        bool endsLine = false;
        while (reader.readPiece(piece, endsLine)) {
            lines += piece;
            if (endsLine)
                lines += QLatin1Char('\n');
            if (progress && total - told >= PROGRESS_STEP) {
                told = total;
                if (!progress(total, size)) {
                    ::close(fd);
                    error->clear();
                    return false;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        ::close(fd);
        *error = QStringLiteral("There is not memory enough for its text");
        return false;
    }
    const int readError = reader.error();
    ::close(fd);
    if (reader.failed()) {
        *error = qt_error_string(readError);
        return false;
    }
    // The reader ends the last line at the end of the file too.
    if (!lines.isEmpty() && !endsWithLineEnd(reader.encoding(), last, total))
        lines.chop(1);
    *text = fitForInputBox(std::move(lines));
    return true;
}

namespace {

// Enough of the beginning to tell, little enough to take no time.
constexpr qsizetype BINARY_SAMPLE = 1 << 16;

struct StrangeCount
{
    qsizetype characters = 0;
    qsizetype nuls = 0;
    qsizetype strange = 0; // controls but the blanks, DEL and U+FFFD
};

StrangeCount strangeCharacters(QStringView text)
{
    StrangeCount count;
    const QStringView sample = text.first(std::min(text.size(), BINARY_SAMPLE));
    count.characters = sample.size();
    for (const QChar c : sample) {
        const char16_t u = c.unicode();
        const bool blank = u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
        if (u == 0)
            ++count.nuls;
        else if ((u < 0x20 && !blank) || u == 0x7F || u == QChar::ReplacementCharacter)
            ++count.strange;
    }
    return count;
}

} // namespace

bool looksBinary(QStringView text)
{
    const StrangeCount count = strangeCharacters(text);
    // Text in a legacy encoding has a few bytes that are no UTF-8 character; a binary file
    // has them and control characters throughout.
    return count.nuls > 0 || count.strange * 10 > count.characters * 3;
}

bool looksPlainlyBinary(QStringView text)
{
    const StrangeCount count = strangeCharacters(text);
    return (count.nuls + count.strange) * 10 > count.characters * 3;
}

bool looksPlainlyBinary(QByteArrayView head)
{
    const auto starts = [&](char a, char b) {
        return head.size() >= 2 && head[0] == a && head[1] == b;
    };
    QString text;
    if (starts('\xFF', '\xFE') || starts('\xFE', '\xFF')) {
        QStringDecoder decoder(starts('\xFF', '\xFE') ? QStringConverter::Utf16LE
                                                      : QStringConverter::Utf16BE);
        text = decoder(head.sliced(2));
    } else {
        text = QString::fromUtf8(head);
    }
    return looksPlainlyBinary(QStringView(text));
}

QString fitForInputBox(QString text)
{
    const auto breaksLine = [](QChar c) {
        switch (c.unicode()) {
        case u'\r':
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
        case 0xFDD0: // the text frame marks of the box's document
        case 0xFDD1:
            return true;
        default:
            return false;
        }
    };
    // Most logs have none: the text is left unshared then.
    const auto first = std::find_if(text.cbegin(), text.cend(), breaksLine);
    if (first == text.cend())
        return text;
    for (auto c = text.begin() + (first - text.cbegin()); c != text.end(); ++c) {
        if (breaksLine(*c))
            *c = QChar::ReplacementCharacter;
    }
    return text;
}

// One pass: QString::replace with a longer text moves the rest of the text at every few
// line ends, which takes seconds on a log of megabytes.
QString withCrLfLineEnds(QStringView boxText)
{
    QString text;
    text.reserve(boxText.size() + boxText.count(QChar::ParagraphSeparator) +
                 boxText.count(QChar::LineSeparator) + boxText.count(QLatin1Char('\n')));
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < boxText.size(); ++i) {
        const QChar c = boxText[i];
        if (endsBoxLine(c)) {
            text += boxText.sliced(lineStart, i - lineStart);
            text += QLatin1String("\r\n");
            lineStart = i + 1;
        }
    }
    text += boxText.sliced(lineStart);
    return text;
}

qsizetype partEnd(QStringView text, qsizetype from, qsizetype partSize)
{
    for (qsizetype i = from + partSize; i < text.size(); ++i) {
        if (endsBoxLine(text[i]))
            return i + 1;
    }
    return text.size();
}
