// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"
#include "outputs/frame_writer.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QAction;
class QPlainTextEdit;
class QProgressDialog;
class QScrollBar;
class QWidget;

// One frame as tab-separated lines for a spreadsheet, one a channel in channel order:
// its caption, the text its value field shows (empty where the value has none), and the
// value as the shortest text that reads back as the same number. Both numbers carry the
// given decimal separator.
QString frameAsTabSeparatedLines(const ChannelTable &channels, const TelemetryFrame &frame,
                                 QChar decimalSeparator);

// Frames out of the window: File > "Export frames…" writes every frame of the box's text
// to a file, CSV or JSON Lines as the file dialog's filter chooses, whole or not at all,
// in the background (writeFramesOfText), with a dialog that shows how far it got and can
// cancel it; File > "Copy frame" (Ctrl+Shift+C) puts the shown frame on the clipboard, after
// a line that names it, its time and its line in the log.
class FrameExport : public QObject
{
    Q_OBJECT

public:
    // The frame shown is the navigator's. Its dialogs and messages stand over window.
    FrameExport(QWidget *window, QPlainTextEdit *input, const ChannelTable &channels,
                const FrameStore &store, const QScrollBar *navigator);
    ~FrameExport() override;

    // For the File menu: "Export frames…" and "Copy frame".
    QList<QAction *> menuItems() const;

    // The name of the log the box's text came from, written as each row's source.
    void setSourceName(const QString &name) { m_sourceName = name; }

    // Starts writing the box's frames to path; false while an export is under way. Reports
    // with statusMessage, or in a message with the system's reason.
    bool exportFrames(const QString &path, FrameWriter::Format format);
    bool isExporting() const { return m_cancel != nullptr; }
    void copyFrame();
    // Offers the items while there are frames: after every decode.
    void offerItems();

signals:
    void statusMessage(const QString &message);

private:
    void chooseExportFile();
    void exported(const QString &path, qint64 frames);
    void exportFailed(const QString &path, const QString &reason);
    void cancelExport();
    void endExport();

    QWidget *m_window;
    QPlainTextEdit *m_input;
    const ChannelTable &m_channels;
    const FrameStore &m_store;
    const QScrollBar *m_navigator;
    QString m_sourceName;
    QAction *m_export = nullptr;
    QAction *m_copyFrame = nullptr;
    QString m_folder; // where the file dialog opens
    // Set, for the thread that writes the file, to stop it; null while none is written.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_exportId = 0; // the export whose results count; those of one stopped do not
    QProgressDialog *m_progress = nullptr;
};
