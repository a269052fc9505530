/*
 * Offers two menu items for getting frames out of the window. One writes every frame of the box's
 * text to a CSV or JSON Lines file; the other copies the frame the navigator shows to the
 * clipboard. Export decodes the box's current text anew through textVerdicts and FrameWriter into
 * a byte buffer, writes that buffer to the chosen file and reports the count. Copying reads the
 * store's slot for the navigator's value. offerItems enables the items from the store's frame
 * count and the box's read-only state.
 */
#include "display/window/frame_export.h"

#include "decoding/line_verdict.h"
#include "decoding/value_text.h"
#include "display/common/control_names.h"
#include "display/window/frame_view.h"
#include "display/window/message_box.h"
#include "outputs/durable_write.h"
#include "sources/log_text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

const QString CSV_FILTER = QStringLiteral("CSV (*.csv)");
const QString JSON_LINES_FILTER = QStringLiteral("JSON Lines (*.jsonl)");

} // namespace

// Writes one line per channel, in channel order: caption, display text and the value in shortest
// form, separated by tabs. A channel with no display text leaves its middle cell empty. With ','
// as separator, 12.5 becomes "12,5".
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

QByteArray framesOfText(QStringView boxText, const QString &source, FrameWriter::Format format)
{
    QByteArray rows;
    FrameWriter writer(format, false, &rows);
    writer.writeHeader();
    writer.setSource(source);
    // The lines as the window's decoder takes them, each numbered from 1.
    const std::vector<LineVerdict> verdicts = textVerdicts(withCrLfLineEnds(boxText));
    long long frame = 0;
    for (size_t line = 0; line < verdicts.size(); ++line) {
        if (verdicts[line].isFrame())
            writer.writeFrame(++frame, qint64(line + 1), verdicts[line]);
    }
    writer.flush();
    return rows;
}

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

QList<QAction *> FrameExport::menuItems() const
{
    return {m_export, m_copyFrame};
}

// A long log still going into the box (read-only meanwhile) is not exported in part.
void FrameExport::offerItems()
{
    const bool frames = m_store.frameCount() > 0;
    m_export->setEnabled(frames && !m_input->isReadOnly());
    m_copyFrame->setEnabled(frames);
}

void FrameExport::chooseExportFile()
{
    QFileDialog dialog(m_window, QStringLiteral("Export frames"), m_folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({CSV_FILTER, JSON_LINES_FILTER});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The default suffix follows the chosen filter, so a name typed without one gets .jsonl or
    // .csv to match.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filter == JSON_LINES_FILTER ? QStringLiteral("jsonl")
                                                            : QStringLiteral("csv"));
    });
    // Suggests the source's name without its last suffix, so "pass.beacon.txt" gives
    // "pass.beacon", or "frames" when there is no source name.
    dialog.selectFile(m_sourceName.isEmpty() ? QStringLiteral("frames")
                                             : QFileInfo(m_sourceName).completeBaseName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The folder is remembered only after an accepted choice, and the next dialog opens there.
    m_folder = QFileInfo(path).absolutePath();
    exportFrames(path, dialog.selectedNameFilter() == JSON_LINES_FILTER
                           ? FrameWriter::Format::JsonLines
                           : FrameWriter::Format::Csv);
}

bool FrameExport::exportFrames(const QString &path, FrameWriter::Format format)
{
    // Decodes the box's text as it stands now rather than reading the store, whose slots are
    // bounded by FRAME_STORE_CAPACITY.
    const QByteArray rows = framesOfText(m_input->document()->toRawText(), m_sourceName, format);
    QString error;
    if (!writeFileDurably(path, rows, &error)) {
        showMessage(m_window, QMessageBox::Warning, m_window->windowTitle(),
                    QStringLiteral("Frames not exported to \"%1\":\n%2")
                        .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    // The count is the output's line ends less the CSV header's: a CSV of 12 frames has 13 line
    // ends and reports 12.
    const qsizetype frames = rows.count('\n') - (format == FrameWriter::Format::Csv ? 1 : 0);
    emit statusMessage(
        QStringLiteral("%1 frames exported to %2").arg(frames).arg(QDir::toNativeSeparators(path)));
    return true;
}

void FrameExport::copyFrame()
{
    const int frame = m_navigator->value();
    // A navigator value of 0, or past the stored slots, copies nothing; the bound is the smaller
    // of the frame count and FRAME_STORE_CAPACITY.
    if (frame < 1 || frame > std::min(m_store.frameCount(), FRAME_STORE_CAPACITY))
        return;
    QApplication::clipboard()->setText(
        frameAsTabSeparatedLines(m_channels, m_store.slot(frame), systemDecimalSeparator()));
}
