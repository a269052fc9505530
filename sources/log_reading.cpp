// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/log_reading.h"

#include "sources/log_text.h"

LogReading::LogReading(const QString &path, Cancellation cancelled)
    : m_path(path), m_cancelled(std::move(cancelled))
{
}

// Emits at most one of failed and finished, after any progress; a reading cancelled at any point
// emits neither.
void LogReading::read()
{
    QString text, error;
    const bool read = readLogText(m_path, &text, &error, [this](qint64 bytesRead, qint64 size) {
        if (*m_cancelled)
            return false;
        emit progress(bytesRead, size);
        return true;
    });
    // Checked again: progress stopping the read gives false with an empty error, and a
    // cancellation set after the last progress call must still silence the result.
    if (*m_cancelled)
        return;
    if (!read) {
        emit failed(error);
        return;
    }
    const bool binary = looksPlainlyBinary(QStringView(text));
    emit finished(text, binary);
}
