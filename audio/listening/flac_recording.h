// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// The audio heard while listening, kept as FLAC (16 bits, mono) so that a pass can be decoded
// again later or shared. The file is named by the listening's start in UTC,
// "orvante-2026-12-13T140200Z.flac"; a recording already under that name is never written
// over: the new one takes "-2", "-3" … after the time.
class FlacRecording
{
public:
    ~FlacRecording();
    FlacRecording(const FlacRecording &) = delete;
    FlacRecording &operator=(const FlacRecording &) = delete;

    // Creates folder when missing. Null, with *error telling why, when the file cannot be made.
    static std::unique_ptr<FlacRecording> create(const QString &folder, const QDateTime &startUtc,
                                                 int sampleRate, QString *error);

    QString path() const { return m_path; }
    // False once a write failed (a full disk); error() tells why, and nothing more is written.
    bool write(const float *samples, qint64 count);
    // Completes the file; false, with error(), when it could not be.
    bool close();
    QString error() const { return m_error; }

private:
    struct File;
    FlacRecording(std::unique_ptr<File> file, QString path);

    std::unique_ptr<File> m_file;
    QString m_path;
    QString m_error;
};

// "orvante-2026-12-13T140200Z.flac"
QString recordingFileName(const QDateTime &startUtc);
