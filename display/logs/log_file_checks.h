// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

struct stat;

// What the window checks of a file before it takes it as a log or a recording, and how it
// tells the operator why it will not.

// A file's path in a message: in quotes, with the system's separators and its control
// characters escaped.
QString quotedPath(const QString &path);

enum class FileKind
{
    Unreadable,
    Text,
    Recording
};
// Whether path holds a recording or text, told by its first bytes; *info gets its status, and
// *error the system's reason when it cannot be read.
FileKind fileKind(const QString &path, struct stat *info, QString *error);

// Whether the open file's first bytes are plainly binary, so no log.
bool holdsBinary(int fd);
// Whether the open file's first bytes are a recording's.
bool holdsAudio(int fd);

// The window's memory for each byte of a log at most: its text, the box's and the decoder's
// (bench_open_log measures it).
constexpr qint64 MEMORY_PER_BYTE = 8;
// Why a log of size bytes is refused as too large for this computer's memory, before a byte
// of it is read; empty when it fits. refusal: "Cannot open %1" or the like, %1 taking the
// file's name.
QString memoryRefusal(const QString &path, qint64 size, const QString &refusal);
// What the operator is asked before the window reads a log of size bytes.
QString largeLogQuestion(const QString &path, qint64 size);
// Why a plainly binary file is refused.
QString binaryRefusal(const QString &path, const QString &refusal);
