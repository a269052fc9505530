// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// A recording heard off the interface thread: moved to a thread of its own, it opens the
// recording when that thread starts, finds its start as the batch decoder does (a time in
// its file name, else its modification time less its length), hears it to its end and hands
// the transcript back by a queued signal.
class RecordingHearing : public QObject
{
    Q_OBJECT

public:
    // Setting *cancelled, from any thread, stops the hearing at its next piece of samples,
    // and it tells nothing more.
    using Cancellation = std::shared_ptr<std::atomic<bool>>;

    RecordingHearing(const QString &path, Cancellation cancelled);

    void hear();

signals:
    // Now and then: how far the hearing got, in samples of the recording's length.
    void progress(qint64 samplesRead, qint64 length);
    // The transcript's lines, each ended by LF, and which start their times stand on
    // ("2026-12-13T14:02:00.000Z, from its file name, taken as UTC"), then anything the reader
    // tells of the recording (its samples read to the end of the file, the header giving no
    // size for them); guessedStart is that start when it was only guessed from the file's
    // age, else invalid.
    void finished(const QString &text, const QString &start, const QDateTime &guessedStart);
    // The recording could not be opened, or failed while it was read (cut short, a header
    // that promises more than the file holds): nothing of it is told.
    void failed(const QString &reason);

private:
    QString m_path;
    Cancellation m_cancelled;
};
