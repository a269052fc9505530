// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"
#include "display/window/frame_view.h"
#include "display/window/log_status.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <optional>

class BackgroundDecode;
class BeaconInputBox;
class BeaconLinesWindow;
class BoxLog;
class ChannelHistoryFrame;
class FrameExport;
class FrameSharingPanel;
class InfoWindow;
class LogLoading;
class LogSaving;
class QAction;
class QGroupBox;
class QLabel;
class StatusLine;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class ReceiverWindow;
class ScreenshotExport;
struct DecodedText;
class WindowSizing;

// The working window: the beacon input box, the value grid of the 58 channels, the
// chart of the selected channel, and the frame navigator with its counter.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    // Reads the conf.ini of programFolder (or the user's, when it has none), as the window
    // does at start-up for the program's own folder: where screenshots go and whether the
    // screenshot button shows. Why the file was not read, or not whole, goes to the status
    // line.
    void applyConfiguration(const QString &programFolder);
    // Replaces the input box's text with a beacon log's, as File > "Open beacon log…" does;
    // a recording, told by its content, is heard as by openRecording.
    bool openBeaconLog(const QString &path);
    // Replaces the input box's text with what is heard in a recording, as File > "Open
    // recording…" does.
    bool openRecording(const QString &path);
    // Follows a beacon log, as File > "Follow beacon log…" does.
    bool followBeaconLog(const QString &path);
    // Listens to a sound input, named by its id, its description or "default", with the
    // receiver window open: the lines heard go below the box's text. A name no input has is
    // told in a message; false then.
    bool listen(const QString &inputName);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createMenu();
    void createControls(QWidget *clientArea);
    void connectParts();
    void createValueGrid(QGroupBox *telemetry, QGroupBox *status);
    void captionChannels();
    void showTitle();

    void decodeBox(bool fromLog);
    void decodeLfText(const QString &text); // lines ended as in the box, by LF
    void decodeCrLfText(const QString &text, bool keepChoices);
    void decodeInBackground(QString text, bool keepChoices);
    QString boxTextFromLog() const;
    void showDecoded(const DecodedText &decoded);
    qsizetype notedLinesOf(QStringView text, LineEnds ends) const;
    void refreshAfterDecode(bool keepChoices);
    int selectedChannel() const;
    void showLogStatus();
    void showNavigatorPosition();
    void selectChannel(int index);
    void showCounter();
    static QColor counterTextColour();
    void showCounterNotice();
    void showInfoWindow();
    void showBeaconLinesWindow();
    void showReceiverWindow();
    void showChosenFrame(int frameNumber);
    void exitProgram();

    ChannelTable m_channels;
    FrameStore m_store;
    qsizetype m_notedLines = 0; // lines of the last decoded text whose verdict has a note
    BackgroundDecode *m_backgroundDecode = nullptr;
    bool m_decodeAgain = false;        // the box changed while a decode ran in the background
    bool m_decodeKeepsChoices = false; // for the decode running in the background
    bool m_againKeepsChoices = false;
    LogStatus m_logStatus = LogStatus::None;

    BeaconInputBox *m_beaconInput = nullptr;
    std::array<QRadioButton *, CHANNEL_COUNT> m_channelOptions{};
    ValueFields m_valueFields{};
    std::array<QLabel *, CHANNEL_COUNT> m_unitLabels{}; // null for "Sat Mode"
    QGroupBox *m_telemetryFrame = nullptr;
    QGroupBox *m_statusFrame = nullptr;
    ChannelHistoryFrame *m_chartFrame = nullptr;
    QPushButton *m_screenshotButton = nullptr;
    StatusLine *m_statusLine = nullptr;
    QLineEdit *m_frameCounter = nullptr;
    QScrollBar *m_frameNavigator = nullptr;

    std::optional<FrameView> m_frameView;
    ScreenshotExport *m_screenshotExport = nullptr;
    BoxLog *m_boxLog = nullptr;
    LogLoading *m_logLoading = nullptr;
    LogSaving *m_logSaving = nullptr;
    WindowSizing *m_windowSizing = nullptr;
    FrameExport *m_frameExport = nullptr;
    FrameSharingPanel *m_frameSharing = nullptr;
    QPointer<InfoWindow> m_infoWindow;
    QPointer<BeaconLinesWindow> m_linesWindow;
    int m_linesWindowsMade = 0;
    // The doubtful frames ticked for sharing, by line index with the payload then, kept here
    // so that closing the Beacon lines window loses none.
    QHash<qsizetype, QString> m_tickedLines;
    ReceiverWindow *m_receiver = nullptr;
    QAction *m_stopListening = nullptr;
    bool m_centred = false; // on the screen, at the first show only
};
