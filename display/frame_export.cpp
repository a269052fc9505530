/*
 * Adds a "Copy frame" item to the main window's File menu, above Exit, and copies the frame the
 * navigator shows to the clipboard as one tab-separated line per channel: caption, rendered value
 * and raw value. The item is enabled only while the store holds a frame, and this is rechecked
 * after each change of the beacon text. The navigator's value is the frame's slot number in the
 * store.
 */
#include "display/frame_export.h"

#include "decoding/value_text.h"
#include "display/control_names.h"
#include "display/frame_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

QString frameAsTabSeparatedLines(const ChannelTable &channels, const TelemetryFrame &frame,
                                 QChar decimalSeparator)
{
    QString lines;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const double value = frame.value[size_t(channel)];
        lines += channelCaption(channels[size_t(channel)]);
        lines += QLatin1Char('\t');
        // A channel with no rendering leaves this column empty, so every line still has three
        // columns.
        lines += renderChannelValue(channel, value, decimalSeparator).value_or(QString());
        lines += QLatin1Char('\t');
        // The raw value in shortest form, with its full stop swapped for the given separator:
        // 1343.09 becomes 1343,09 where the separator is a comma.
        lines += formatShortest(value).replace(QLatin1Char('.'), decimalSeparator);
        lines += QLatin1Char('\n');
    }
    return lines;
}

FrameExport::FrameExport(QMainWindow *window, QPlainTextEdit *input, const ChannelTable &channels,
                         const FrameStore &store, const QScrollBar *navigator)
    : QObject(window), m_channels(channels), m_store(store), m_navigator(navigator)
{
    using namespace MainWindowControl;
    QMenu *file = window->findChild<QMenu *>(FILE_MENU);
    QAction *exit = window->findChild<QAction *>(EXIT_ITEM);

    m_copyFrame = new QAction(QStringLiteral("Copy frame"), window);
    m_copyFrame->setObjectName(COPY_FRAME_ITEM);
    m_copyFrame->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(m_copyFrame, &QAction::triggered, this, &FrameExport::copyFrame);
    if (file) {
        // With no Exit item found, insertAction gets a null action and appends the item at the
        // menu's end.
        file->insertAction(exit, m_copyFrame);
        file->insertSeparator(exit);
    }
    // Runs after the window's own decode of the changed text, connected before.
    connect(input, &QPlainTextEdit::textChanged, this, &FrameExport::offerItems);
    // Sets the item's state for the text the box already holds.
    offerItems();
}

void FrameExport::offerItems()
{
    m_copyFrame->setEnabled(m_store.frameCount() > 0);
}

void FrameExport::copyFrame()
{
    const int frame = m_navigator->value();
    // Slots outside 1 to min(count, capacity) are ignored, so a navigator at 0 or past the stored
    // frames copies nothing.
    if (frame < 1 || frame > std::min(m_store.frameCount(), FRAME_STORE_CAPACITY))
        return;
    QApplication::clipboard()->setText(
        frameAsTabSeparatedLines(m_channels, m_store.slot(frame), systemDecimalSeparator()));
}
