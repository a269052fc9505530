#pragma once

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"

#include <QChar>
#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QPlainTextEdit;
class QScrollBar;

// One frame as tab-separated lines for a spreadsheet, one a channel in channel order:
// its caption, the text its value field shows (empty where the value has none), and the
// value as the shortest text that reads back as the same number. Both numbers carry the
// given decimal separator.
QString frameAsTabSeparatedLines(const ChannelTable &channels, const TelemetryFrame &frame,
                                 QChar decimalSeparator);

// Frames out of the window: File > "Copy frame" (Ctrl+Shift+C) puts the shown frame on
// the clipboard.
class FrameExport : public QObject
{
    Q_OBJECT

public:
    // Puts its items into the window's File menu, before "Exit". The frame shown is the
    // navigator's.
    FrameExport(QMainWindow *window, QPlainTextEdit *input, const ChannelTable &channels,
                const FrameStore &store, const QScrollBar *navigator);

    void copyFrame();
    // Offers the items while there are frames: after every decode.
    void offerItems();

private:
    const ChannelTable &m_channels;
    const FrameStore &m_store;
    const QScrollBar *m_navigator;
    QAction *m_copyFrame = nullptr;
};
