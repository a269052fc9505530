// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/log_file_checks.h"

#include "audio/input/sound_input.h"
#include "display/common/shown_text.h"
#include "sources/log_text.h"

#include <QByteArray>
#include <QDir>
#include <QLocale>

#include <unistd.h>

namespace {

// SI units with one decimal, so 1500000 bytes reads "1.5 MB", in the user's locale.
QString dataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The computer's memory; 0 when it cannot be told.
qint64 physicalMemory()
{
    // sysconf gives -1 when it cannot tell, and any value that is not positive makes the result 0.
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

QString batchAdvice(const QString &path)
{
    return QStringLiteral("orvante-decode %1 > frames.csv decodes it in bounded memory.")
        .arg(quotedPath(path));
}

} // namespace

// The path in double quotes, with the platform's separators and control characters escaped.
QString quotedPath(const QString &path)
{
    return QLatin1Char('"') + withControlsEscaped(QDir::toNativeSeparators(path)) +
           QLatin1Char('"');
}

// The file is opened only to look at its start and is closed before returning. A negative
// descriptor from openLogFile means Unreadable, and info and error are as openLogFile left them.
FileKind fileKind(const QString &path, struct stat *info, QString *error)
{
    const int fd = openLogFile(path, info, error);
    if (fd < 0)
        return FileKind::Unreadable;
    const bool audio = holdsAudio(fd);
    ::close(fd);
    return audio ? FileKind::Recording : FileKind::Text;
}

bool holdsBinary(int fd)
{
    // pread reads from offset 0 without moving the descriptor's position. An empty file, or a
    // failed read, is not binary.
    QByteArray head(BINARY_SAMPLE_BYTES, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    // Only the bytes actually read are judged, so a short file is not padded with NULs.
    return got > 0 && looksPlainlyBinary(QByteArrayView(head.constData(), got));
}

bool holdsAudio(int fd)
{
    // As in holdsBinary, only the bytes read are judged, and an empty or unreadable start is no
    // audio.
    char head[AUDIO_HEAD_SIZE];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    return got > 0 && looksLikeAudio(head, got);
}

QString memoryRefusal(const QString &path, qint64 size, const QString &refusal)
{
    const qint64 memory = physicalMemory();
    // An empty string means no refusal: either memory is unknown, or the size is at most memory /
    // MEMORY_PER_BYTE.
    if (memory == 0 || size <= memory / MEMORY_PER_BYTE)
        return {};
    // refusal carries its own %1, which is filled with the quoted path before it is placed in the
    // message.
    return QStringLiteral("%1: it is %2, too large for the window, which would need about %3 "
                          "of memory for it; this computer has %4.\n\n%5")
        .arg(refusal.arg(quotedPath(path)), dataSize(size), dataSize(size * MEMORY_PER_BYTE),
             dataSize(memory), batchAdvice(path));
}

// Asks without checking memory; the caller decides when to ask.
QString largeLogQuestion(const QString &path, qint64 size)
{
    return QStringLiteral("%1 is %2. The window would need about %3 of memory for it, and would "
                          "be slow with it.\n\n%4\n\nOpen it in the window all the same?")
        .arg(quotedPath(path), dataSize(size), dataSize(size * MEMORY_PER_BYTE), batchAdvice(path));
}

// Refuses by the same refusal pattern as memoryRefusal, filled with the quoted path.
QString binaryRefusal(const QString &path, const QString &refusal)
{
    return QStringLiteral("%1: it is a binary file, no beacon log. Of its first characters, "
                          "more than 3 in 10 are NUL, control characters or bytes that are no "
                          "text.")
        .arg(refusal.arg(quotedPath(path)));
}
