// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outputs/frame_writer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>

// The frames of a text as the window holds it (its raw text), however many, as the batch
// decoder writes those of a log: the same rows, numbered from 1, with source as each row's
// source, the line in the text and the line's time. The text is judged a part at a time,
// and each part's rows go to out with how many of the text's characters are done; false,
// at once, when out returns false. *frames counts the frames written.
using FrameRowsOut = std::function<bool(const QByteArray &rows, qsizetype charactersDone)>;
bool writeFramesOfText(QStringView text, const QString &source, FrameWriter::Format format,
                       const FrameRowsOut &out, qint64 *frames);

// The frames of a text written to a file off the interface thread, whole or not at all
// (DurableFile): moved to a thread of its own, it writes them when that thread starts and
// tells how it went by queued signals.
class FramesToFile : public QObject
{
    Q_OBJECT

public:
    // Setting *cancelled, from any thread, stops the writing at its next part; the new file
    // is removed, and nothing more is told.
    using Cancellation = std::shared_ptr<std::atomic<bool>>;

    FramesToFile(const QString &text, const QString &source, FrameWriter::Format format,
                 const QString &path, Cancellation cancelled);

    void write();

signals:
    void progress(qsizetype charactersDone, qsizetype characters);
    void finished(qint64 frames);
    // With the system's reason, where there is one.
    void failed(const QString &reason);

private:
    QString m_text, m_source, m_path;
    FrameWriter::Format m_format;
    Cancellation m_cancelled;
};
