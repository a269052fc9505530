// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/listening/flac_recording.h"

#include <QDir>
#include <QFileInfo>

#include <sndfile.h>

// Holds the libsndfile handle; it is null once the file is closed or if opening fails.
struct FlacRecording::File
{
    SNDFILE *sound = nullptr;
};

namespace {

QString soundError(SNDFILE *sound)
{
    // Given a null handle, libsndfile reports the error from the last failed open.
    return QString::fromLocal8Bit(sf_strerror(sound));
}

} // namespace

QString recordingFileName(const QDateTime &startUtc)
{
    // The time is written as yyyy-MM-ddTHHmmssZ without colons, a form that timeInFileName's
    // second pattern reads back as a UTC time with a zone.
    return QStringLiteral("orvante-%1.flac")
        .arg(startUtc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHHmmss'Z'")));
}

FlacRecording::FlacRecording(std::unique_ptr<File> file, QString path)
    : m_file(std::move(file)), m_path(std::move(path))
{
}

FlacRecording::~FlacRecording()
{
    close();
}

std::unique_ptr<FlacRecording> FlacRecording::create(const QString &folder,
                                                     const QDateTime &startUtc, int sampleRate,
                                                     QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error =
            QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
        return nullptr;
    }
    const QString name = recordingFileName(startUtc);
    QString path = QDir(folder).filePath(name);
    // chopped(5) drops ".flac", so later files are named name-2.flac, name-3.flac and so on, until
    // a free name is found.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(name.chopped(5) + QStringLiteral("-%1.flac").arg(n));

    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = 1;
    // The file is mono FLAC at 16 bits per sample; floats are scaled to that range by libsndfile.
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    auto file = std::make_unique<File>();
    file->sound = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file->sound) {
        *error = QStringLiteral("%1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(path), soundError(nullptr));
        return nullptr;
    }
    // A loud pass is clipped at full scale, not wrapped round.
    sf_command(file->sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<FlacRecording>(new FlacRecording(std::move(file), path));
}

bool FlacRecording::write(const float *samples, qint64 count)
{
    // Once an error is recorded, or after close, every later write is refused without touching the
    // file.
    if (!m_file->sound || !m_error.isEmpty())
        return false;
    // With one channel, count is both samples and frames; a short write means the file is
    // incomplete.
    if (sf_write_float(m_file->sound, samples, count) != count) {
        m_error = QStringLiteral("%1 could not be written: %2")
                      .arg(QDir::toNativeSeparators(m_path), soundError(m_file->sound));
        return false;
    }
    return true;
}

bool FlacRecording::close()
{
    // A second close, or a close from the destructor, returns only whether an earlier error was
    // recorded.
    if (!m_file || !m_file->sound)
        return m_error.isEmpty();
    // The encoder's last block and the stream's length are written as it closes.
    sf_write_sync(m_file->sound);
    const int closed = sf_close(m_file->sound);
    // Cleared right away so that the destructor's close cannot close the handle twice.
    m_file->sound = nullptr;
    // The first error is kept; a close failure after a write failure does not replace it.
    if (closed != 0 && m_error.isEmpty())
        m_error = QStringLiteral("%1 could not be completed: %2")
                      .arg(QDir::toNativeSeparators(m_path),
                           QString::fromLocal8Bit(sf_error_number(closed)));
    return m_error.isEmpty();
}
