// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/frame_export.h"

#include "decoding/line_verdict.h"
#include "decoding/value_text.h"
#include "display/common/background_work.h"
#include "display/common/control_names.h"
#include "display/common/decimal_separator.h"
#include "display/common/message_box.h"
#include "display/common/shown_text.h"
#include "display/common/work_progress.h"
#include "outputs/frames_to_file.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

// These strings are compared with the dialog's filterSelected and selectedNameFilter to pick
// suffix and format, so they must be the same strings passed to setNameFilters.
const QString CSV_FILTER = QStringLiteral("CSV (*.csv)");
const QString JSON_LINES_FILTER = QStringLiteral("JSON Lines (*.jsonl)");
// The dialog's range; a part done is scaled to it as done * 1000 / characters.
constexpr int PROGRESS_STEPS = 1000;

// Paths in messages use the platform's separators and have control characters escaped.
QString shownPath(const QString &path)
{
    return withControlsEscaped(QDir::toNativeSeparators(path));
}

} // namespace

// One line per channel, from 0 to CHANNEL_COUNT - 1, with three tab-separated columns.
// renderChannelValue gives no text for some values, which leaves the middle column empty.
// formatShortest writes a '.', which becomes the given separator, so 3.25 with ',' reads "3,25".
QString frameAsTabSeparatedLines(const ChannelTable &channels, const TelemetryFrame &frame,
                                 QChar decimalSeparator)
{
    QString lines;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const double value = frame.value[size_t(channel)];
        lines += channelCaption(channels[size_t(channel)]);
        lines += QLatin1Char('\t');
        lines += renderChannelValue(channel, value, decimalSeparator).value_or(QString());
        lines += QLatin1Char('\t');
        lines += formatShortest(value).replace(QLatin1Char('.'), decimalSeparator);
        lines += QLatin1Char('\n');
    }
    return lines;
}

// The window is the parent, so the object goes when the window goes. The final offerItems sets the
// items' first enabled state.
FrameExport::FrameExport(QWidget *window, QPlainTextEdit *input, const ChannelTable &channels,
                         const FrameStore &store, const QScrollBar *navigator)
    : QObject(window), m_window(window), m_input(input), m_channels(channels), m_store(store),
      m_navigator(navigator)
{
    using namespace MainWindowControl;
    m_export = new QAction(QStringLiteral("Export frames…"), this);
    m_export->setObjectName(EXPORT_FRAMES_ITEM);
    connect(m_export, &QAction::triggered, this, &FrameExport::chooseExportFile);

    m_copyFrame = new QAction(QStringLiteral("Copy frame"), this);
    m_copyFrame->setObjectName(COPY_FRAME_ITEM);
    m_copyFrame->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(m_copyFrame, &QAction::triggered, this, &FrameExport::copyFrame);
    offerItems();
}

// Tells a running thread to stop, then waits for the work owned by this object before its members
// go.
FrameExport::~FrameExport()
{
    if (m_cancel)
        *m_cancel = true;
    waitForBackground(this);
}

QList<QAction *> FrameExport::menuItems() const
{
    return {m_export, m_copyFrame};
}

// A long log still going into the box (read-only meanwhile) is not exported in part, and
// one export at a time.
void FrameExport::offerItems()
{
    const bool frames = m_store.frameCount() > 0;
    // Export stays off while the box is read-only, that is, still filling, and while an export is
    // running.
    m_export->setEnabled(frames && !m_input->isReadOnly() && !isExporting());
    // Copying needs only some frame.
    m_copyFrame->setEnabled(frames);
}

void FrameExport::chooseExportFile()
{
    QFileDialog dialog(m_window, QStringLiteral("Export frames"), m_folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({CSV_FILTER, JSON_LINES_FILTER});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // A name typed without a suffix gets the chosen filter's suffix, so picking JSON Lines and
    // typing "pass" gives "pass.jsonl".
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filter == JSON_LINES_FILTER ? QStringLiteral("jsonl")
                                                            : QStringLiteral("csv"));
    });
    // Suggests the log's name without its suffixes, so "pass.txt" gives "pass"; with no log name
    // it suggests "frames".
    dialog.selectFile(m_sourceName.isEmpty() ? QStringLiteral("frames")
                                             : QFileInfo(m_sourceName).completeBaseName());
    // A cancelled dialog or no selected file exports nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The next dialog opens in this folder.
    m_folder = QFileInfo(path).absolutePath();
    exportFrames(path, dialog.selectedNameFilter() == JSON_LINES_FILTER
                           ? FrameWriter::Format::JsonLines
                           : FrameWriter::Format::Csv);
}

bool FrameExport::exportFrames(const QString &path, FrameWriter::Format format)
{
    // Refuses to start while another export runs; m_cancel is what marks one as running.
    if (isExporting())
        return false;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Each lambda keeps this id. endExport raises m_exportId, so signals still queued from an
    // ended or cancelled export fail the check and are dropped.
    const quint64 id = ++m_exportId;
    // The text as it stands now, shared with the thread that writes it.
    auto *writing =
        new FramesToFile(m_input->document()->toRawText(), m_sourceName, format, path, m_cancel);
    connect(writing, &FramesToFile::progress, this,
            [this, id](qsizetype done, qsizetype characters) {
                // Skips text with no characters, so there is no division by zero. With 250 of 1000
                // characters done, the dialog shows 250 of 1000 steps.
                if (id == m_exportId && m_progress && characters > 0)
                    m_progress->setValue(int(done * PROGRESS_STEPS / characters));
            });
    connect(writing, &FramesToFile::finished, this, [this, id, path](qint64 frames) {
        if (id == m_exportId)
            exported(path, frames);
    });
    connect(writing, &FramesToFile::failed, this, [this, id, path](const QString &reason) {
        if (id == m_exportId)
            exportFailed(path, reason);
    });

    m_progress = workProgressDialog(QStringLiteral("Exporting frames to %1…").arg(shownPath(path)),
                                    PROGRESS_STEPS, m_window);
    m_progress->setWindowTitle(m_window->windowTitle());
    connect(m_progress, &QProgressDialog::canceled, this, &FrameExport::cancelExport);
    m_progress->setValue(0);
    // m_cancel is set by now, so this disables Export until endExport.
    offerItems();
    emit statusMessage(QStringLiteral("exporting frames to %1…").arg(shownPath(path)));
    runInBackground(this, writing, &FramesToFile::write);
    return true;
}

void FrameExport::exported(const QString &path, qint64 frames)
{
    // Ends first, so the Export item is offered again before the status shows.
    endExport();
    emit statusMessage((frames == 1 ? QStringLiteral("1 frame exported to %2")
                                    : QStringLiteral("%1 frames exported to %2"))
                           .arg(frames)
                           .arg(shownPath(path)));
}

void FrameExport::exportFailed(const QString &path, const QString &reason)
{
    endExport();
    emit statusMessage(QStringLiteral("Frames not exported to %1").arg(shownPath(path)));
    // A failure gets a status message and also a warning box with the thread's reason.
    showMessage(m_window, QMessageBox::Warning, m_window->windowTitle(),
                QStringLiteral("Frames not exported to \"%1\":\n%2").arg(shownPath(path), reason));
}

// The thread stops at its next part and removes what it wrote.
void FrameExport::cancelExport()
{
    endExport();
    emit statusMessage(QStringLiteral("Frames not exported: cancelled"));
}

void FrameExport::endExport()
{
    // Sets the flag shared with the thread, then drops this object's hold on it so that
    // isExporting turns false.
    if (m_cancel)
        *m_cancel = true;
    m_cancel.reset();
    // Results that arrive after this are stale.
    ++m_exportId;
    if (m_progress) {
        m_progress->hide();
        // It may be the one telling of its Cancel now.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    offerItems();
}

void FrameExport::copyFrame()
{
    // The navigator counts frames from 1. A value of 0, or one past the frames held or past
    // FRAME_STORE_CAPACITY, copies nothing.
    const int frame = m_navigator->value();
    if (frame < 1 || frame > std::min(m_store.frameCount(), FRAME_STORE_CAPACITY))
        return;
    // First which frame it is, where it came from and when: "Frame 3<TAB>06:12:00<TAB>line 45
    // of pass.txt".
    const TelemetryFrame &shown = m_store.slot(frame);
    QString source = QStringLiteral("line %1").arg(shown.line);
    if (!m_sourceName.isEmpty())
        source += QStringLiteral(" of ") + withControlsEscaped(m_sourceName);
    // The clipboard gets the heading line, then a line per channel, with the system's decimal
    // separator.
    QApplication::clipboard()->setText(
        QStringLiteral("Frame %1\t%2\t%3\n").arg(frame).arg(shown.time, source) +
        frameAsTabSeparatedLines(m_channels, shown, systemDecimalSeparator()));
}
