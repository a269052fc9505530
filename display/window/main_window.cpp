// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/main_window.h"

#include "decoding/line_summary.h"
#include "display/chart/channel_chart.h"
#include "display/common/artwork.h"
#include "display/common/control_names.h"
#include "display/common/message_box.h"
#include "display/common/shown_text.h"
#include "display/common/twips.h"
#include "display/common/window_fonts.h"
#include "display/common/window_place.h"
#include "display/lines/beacon_lines_window.h"
#include "display/logs/box_log.h"
#include "display/logs/frame_export.h"
#include "display/logs/log_loading.h"
#include "display/logs/log_saving.h"
#include "display/receiver/receiver_window.h"
#include "display/sharing/frame_sharing_panel.h"
#include "display/window/background_decode.h"
#include "display/window/beacon_input_box.h"
#include "display/window/control_updates.h"
#include "display/window/frame_place.h"
#include "display/window/info_window.h"
#include "display/window/screenshot_export.h"
#include "display/window/status_line.h"
#include "display/window/window_sizing.h"
#include "settings/configuration.h"
#include "sources/log_text.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace {

const QString PROGRAM_TITLE = QStringLiteral("ORVANTE CW Telemetry Decoder (QM2PX)");
const QColor FIELD_BACKGROUND(255, 255, 255);
const QColor SELECTED_FIELD_BACKGROUND(255, 255, 192);
const QColor OVER_CAPACITY_COUNTER_TEXT(192, 0, 0);

QString capacityNotice(qint64 framesNotTaken)
{
    if (framesNotTaken == 1)
        return QStringLiteral("1 frame after the first %1 was not taken").arg(FRAME_STORE_CAPACITY);
    return QStringLiteral("%1 frames after the first %2 were not taken")
        .arg(framesNotTaken)
        .arg(FRAME_STORE_CAPACITY);
}

// Texts from a log longer than this are decoded in the background: some fifty milliseconds'
// work. The operator's own edits are decoded at once, whatever the length.
constexpr qsizetype DECODE_AT_ONCE = 4 << 20;

QString notedLinesNotice(qsizetype notedLines)
{
    return (notedLines == 1 ? QStringLiteral("1 line with a note")
                            : QStringLiteral("%1 lines with a note").arg(notedLines)) +
           QStringLiteral(": File > Beacon lines\u2026");
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(PROGRAM_TITLE);
    setWindowIcon(programIcon());
    // Fixed size: a close box and a minimise button, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Only the chart frame's caption names no font of its own.
    setFont(sansSerifFont(9.75, QFont::Bold));

    auto *clientArea = new QWidget;
    clientArea->setFixedSize(fromTwips(10005), fromTwips(12090));
    setCentralWidget(clientArea);
    createControls(clientArea);
    m_frameView.emplace(m_store, m_valueFields);
    m_screenshotExport = new ScreenshotExport(clientArea, this);
    m_boxLog = new BoxLog(this);
    m_logLoading = new LogLoading(this, m_beaconInput, m_boxLog);
    m_logSaving = new LogSaving(this, m_beaconInput, m_boxLog);
    m_backgroundDecode = new BackgroundDecode(this);
    m_frameExport = new FrameExport(this, m_beaconInput, m_channels, m_store, m_frameNavigator);
    m_frameSharing = new FrameSharingPanel(this, [this] { return m_beaconInput->beaconText(); });
    m_receiver = new ReceiverWindow(this);
    // Fixed in size, unless the user's settings say otherwise.
    m_windowSizing =
        new WindowSizing(this, clientArea,
                         {m_beaconInput, m_telemetryFrame, m_statusFrame, m_chartFrame,
                          m_screenshotButton, m_statusLine, m_frameCounter, m_frameNavigator});
    createMenu();
    connectParts();

    initChannelTable(m_channels);
    captionChannels();
    applyConfiguration(QCoreApplication::applicationDirPath());
    m_screenshotExport->prepareScreenshotSurface();
}

void MainWindow::connectParts()
{
    // The box's text is decoded at every change. A long log that goes into the box a part
    // at a time is decoded whole as it starts, and again once the box holds all of it if
    // lines were appended meanwhile.
    connect(m_beaconInput, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_logLoading->isFilling())
            decodeBox(m_logLoading->isTakingFollowedText());
    });
    connect(m_logLoading, &LogLoading::textLoading, this, &MainWindow::decodeLfText);
    connect(m_logLoading, &LogLoading::textLoaded, this, [this](bool changed) {
        if (changed)
            decodeBox(true);
        else
            m_frameExport->offerItems(); // the box takes edits again
        showLogStatus();
    });
    connect(m_backgroundDecode, &BackgroundDecode::decoded, this, &MainWindow::showDecoded);

    connect(m_boxLog, &BoxLog::nameChanged, this, &MainWindow::showTitle);
    connect(m_logLoading, &LogLoading::followingChanged, this, &MainWindow::showTitle);
    connect(m_logSaving, &LogSaving::unsavedChanged, this, &MainWindow::showTitle);
    connect(m_logSaving, &LogSaving::statusMessage, m_statusLine, &QLabel::setText);
    connect(m_boxLog, &BoxLog::nameChanged, m_frameExport, &FrameExport::setSourceName);
    m_logLoading->setReplaceCheck(
        [this](const std::function<void()> &again) { return m_logSaving->mayReplace(again); });
    connect(m_logLoading, &LogLoading::heardTextAppended, m_logSaving, &LogSaving::takeHeardLines);
    // The line a followed log is still writing gets its marks once its line end comes.
    connect(m_logLoading, &LogLoading::followingChanged, m_beaconInput,
            &BeaconInputBox::setOpenEnd);
    connect(m_logLoading, &LogLoading::logShown, this, [this](bool following) {
        m_logStatus = following ? LogStatus::Following : LogStatus::Opened;
    });
    connect(m_logLoading, &LogLoading::followingChanged, this, [this](bool following) {
        if (!following && m_logStatus == LogStatus::Following) {
            m_logStatus = LogStatus::Stopped;
            showLogStatus();
        }
    });
    connect(m_logLoading, &LogLoading::statusMessage, this, [this](const QString &message) {
        m_logStatus = LogStatus::None;
        m_statusLine->setText(message);
    });

    // The status line's tooltip counts the box's lines: with what the Beacon lines window
    // knows of their sharing while it is open.
    m_statusLine->setDetails([this] {
        const BeaconLinesModel::Counts counts =
            m_linesWindow && m_linesWindow->isVisible()
                ? m_linesWindow->counts()
                : BeaconLinesModel::countLines(BeaconLines(m_beaconInput->beaconText()));
        return counts.lines > 0 ? BeaconLinesModel::countsText(counts) : QString();
    });
    connect(m_receiver, &ReceiverWindow::linesHeard, m_logLoading, &LogLoading::appendHeardText);
    connect(m_receiver, &ReceiverWindow::listeningChanged, this, [this](bool listening) {
        m_stopListening->setEnabled(listening);
        showTitle();
    });
    connect(m_receiver, &ReceiverWindow::problem, this, [this](const QString &message) {
        showMessage(this, QMessageBox::Warning, PROGRAM_TITLE, message);
    });

    connect(m_screenshotButton, &QPushButton::clicked, m_screenshotExport,
            &ScreenshotExport::saveScreenshot);
    connect(m_screenshotExport, &ScreenshotExport::statusMessage, m_statusLine, &QLabel::setText);
    connect(m_frameExport, &FrameExport::statusMessage, m_statusLine, &QLabel::setText);

    connect(m_frameSharing, &FrameSharingPanel::statusMessage, m_statusLine, &QLabel::setText);
    // The ticks outlive the Beacon lines window they were given in.
    m_frameSharing->setTickedLines([this] { return m_tickedLines; });
    m_frameSharing->setGuessedStart([this] { return m_boxLog->guessedStart(); });
    connect(m_logLoading, &LogLoading::followedTextAppended, m_frameSharing,
            &FrameSharingPanel::takeFollowedText);
    connect(m_logLoading, &LogLoading::followingChanged, m_frameSharing,
            &FrameSharingPanel::restartFollowing);
    connect(m_receiver, &ReceiverWindow::linesHeard, m_frameSharing,
            &FrameSharingPanel::takeHeardText);
}

void MainWindow::applyConfiguration(const QString &programFolder)
{
    const Configuration configuration = loadConfiguration(programFolder);
    m_screenshotExport->setImagePath(configuration.imagePath);
    m_screenshotButton->setVisible(configuration.screenshotButtonVisible);
    m_frameSharing->applySettings(configuration.sharing);
    if (!configuration.notice.isEmpty())
        m_statusLine->setText(configuration.notice);
}

bool MainWindow::openBeaconLog(const QString &path)
{
    return m_logLoading->openLog(path);
}

bool MainWindow::openRecording(const QString &path)
{
    return m_logLoading->openRecording(path);
}

bool MainWindow::followBeaconLog(const QString &path)
{
    return m_logLoading->followLog(path);
}

bool MainWindow::listen(const QString &inputName)
{
    showReceiverWindow();
    return m_receiver->listen(inputName);
}

// The program's name, after the log's name while there is one, and "following" while it is
// followed: "following pass.txt - …", or "listening" while the receiver listens; first a star
// while corrections or lines heard are not saved.
void MainWindow::showTitle()
{
    QString title = PROGRAM_TITLE;
    if (!m_boxLog->name().isEmpty())
        title = withControlsEscaped(m_boxLog->name()) + QStringLiteral(" - ") + title;
    if (m_logLoading->isFollowing())
        title = QStringLiteral("following ") + title;
    if (m_receiver->isListening())
        title = QStringLiteral("listening ") + title;
    if (m_logSaving->hasUnsavedChanges())
        title.prepend(QLatin1Char('*'));
    setWindowTitle(title);
}

void MainWindow::captionChannels()
{
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const ChannelInfo &info = m_channels[size_t(channel)];
        m_channelOptions[size_t(channel)]->setText(info.name);
        if (QLabel *unit = m_unitLabels[size_t(channel)])
            unit->setText(info.unit);
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_centred || !screen())
        return;
    m_centred = true;
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_screenshotExport->fitScreenshotSurface();
}

// Text from a log, when long, is decoded in the background; what the operator types or
// pastes at once.
void MainWindow::decodeBox(bool fromLog)
{
    const bool keepChoices = m_logLoading->isTakingFollowedText();
    if (fromLog && m_beaconInput->document()->characterCount() > DECODE_AT_ONCE) {
        if (m_backgroundDecode->isRunning()) {
            // Once the running decode is shown: the box may change many times meanwhile.
            m_decodeAgain = true;
            m_againKeepsChoices = keepChoices;
            return;
        }
        decodeInBackground(boxTextFromLog(), keepChoices);
        return;
    }
    decodeCrLfText(m_beaconInput->beaconText(), keepChoices);
}

// Reading a long text back from the box takes some time for every line: a followed log's
// text, kept as it went in, is had at once.
QString MainWindow::boxTextFromLog() const
{
    if (m_logLoading->hasFollowedText())
        return m_logLoading->followedText();
    return m_beaconInput->document()->toRawText();
}

void MainWindow::decodeLfText(const QString &text)
{
    // A log's text on its way into the box, decoded as the box will hold it.
    const bool keepChoices = m_logLoading->isTakingFollowedText();
    if (text.size() > DECODE_AT_ONCE) {
        // A new text: what was decoded of the one before it is no longer wanted.
        m_backgroundDecode->cancel();
        m_decodeAgain = false;
        decodeInBackground(text, keepChoices);
        return;
    }
    if (m_linesWindow) {
        decodeCrLfText(withCrLfLineEnds(text), keepChoices);
        return;
    }
    m_backgroundDecode->cancel();
    m_decodeAgain = false;
    decodeBeaconText(text, m_store, LineEnds::Lf);
    m_notedLines = notedLinesOf(text, LineEnds::Lf);
    refreshAfterDecode(keepChoices);
}

void MainWindow::decodeCrLfText(const QString &text, bool keepChoices)
{
    // What is decoded now stands for any text decoded in the background before.
    m_backgroundDecode->cancel();
    m_decodeAgain = false;
    if (m_linesWindow) {
        m_linesWindow->showText(text);
        m_frameSharing->refreshLineStandings();
    }
    decodeBeaconText(text, m_store);
    if (!m_beaconInput->marksShown())
        m_notedLines = 0;
    else if (m_linesWindow)
        m_notedLines = m_linesWindow->notedLineCount();
    else
        m_notedLines = notedLinesOf(text, LineEnds::CrLf);
    refreshAfterDecode(keepChoices);
}

// The lines with a note, but for a line still being written.
qsizetype MainWindow::notedLinesOf(QStringView text, LineEnds ends) const
{
    if (!m_beaconInput->marksShown())
        return 0;
    return countNotedLines(text, ends,
                           m_beaconInput->hasOpenEnd() ? LastLine::Open : LastLine::Whole);
}

void MainWindow::decodeInBackground(QString text, bool keepChoices)
{
    m_decodeKeepsChoices = keepChoices;
    BackgroundDecode::Request request;
    request.text = std::move(text);
    request.store = m_store;
    request.countNotes = m_beaconInput->marksShown();
    request.keepCrLfText = m_linesWindow;
    request.openEnd = m_beaconInput->hasOpenEnd();
    m_backgroundDecode->start(std::move(request));
}

void MainWindow::showDecoded(const DecodedText &decoded)
{
    m_store = decoded.store;
    m_notedLines = decoded.notedLines;
    if (m_linesWindow && !decoded.crLfText.isNull()) {
        m_linesWindow->showText(decoded.crLfText);
        m_frameSharing->refreshLineStandings();
        if (m_beaconInput->marksShown())
            m_notedLines = m_linesWindow->notedLineCount();
    }
    refreshAfterDecode(m_decodeKeepsChoices);
    if (m_decodeAgain && !m_backgroundDecode->isRunning()) {
        m_decodeAgain = false;
        decodeInBackground(boxTextFromLog(), m_againKeepsChoices);
    }
}

// keepChoices: a followed log brought the text, and the operator's channel stays charted and
// a navigator on the last frame moves on to the newest.
void MainWindow::refreshAfterDecode(bool keepChoices)
{
    const int frames = m_store.frameCount();
    const bool onLastFrame = m_frameNavigator->value() == m_frameNavigator->maximum();
    const int channel = keepChoices ? selectedChannel() : 0;
    showCounterNotice();
    // Without frames there is nothing to navigate, and nothing of an earlier input may
    // stand in the fields as if it were current.
    m_frameNavigator->setEnabled(frames > 0);
    showCounter();
    // A position above the new end moves down, and showNavigatorPosition runs at once.
    m_frameNavigator->setMaximum(std::max(frames, 1));
    if (keepChoices && onLastFrame)
        m_frameNavigator->setValue(m_frameNavigator->maximum());
    m_frameView->showFrame(m_frameNavigator->value());
    m_chartFrame->setShownFrame(m_frameNavigator->value());
    // Every other decode brings the selection back to channel 0, highlighted from the first
    // decode on; selectChannel ends by charting the channel.
    selectChannel(channel);
    m_frameExport->offerItems();
    showLogStatus();
}

int MainWindow::selectedChannel() const
{
    const auto checked =
        std::find_if(m_channelOptions.begin(), m_channelOptions.end(),
                     [](const QRadioButton *option) { return option->isChecked(); });
    return checked == m_channelOptions.end() ? 0 : int(checked - m_channelOptions.begin());
}

// An opened log is told of until the box holds it and its frames are shown; a followed
// one as long as it is followed, with the frames as they come.
void MainWindow::showLogStatus()
{
    if (m_logStatus == LogStatus::None)
        return;
    m_statusLine->setText(logStatusText(m_logStatus, m_boxLog->name(),
                                        m_store.frameCount() + m_store.framesBeyondCapacity(),
                                        m_boxLog->recordingStart()));
    const bool settled = !m_logLoading->isLoading() && !m_logLoading->isFilling() &&
                         !m_backgroundDecode->isRunning();
    if (m_logStatus != LogStatus::Following && settled)
        m_logStatus = LogStatus::None;
}

void MainWindow::showNavigatorPosition()
{
    showCounter();
    m_frameView->showFrame(m_frameNavigator->value());
    m_chartFrame->setShownFrame(m_frameNavigator->value());
}

void MainWindow::selectChannel(int index)
{
    if (index < 0 || index >= CHANNEL_COUNT)
        return;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        setPaletteColour(m_valueFields[size_t(channel)], QPalette::Base,
                         channel == index ? SELECTED_FIELD_BACKGROUND : FIELD_BACKGROUND);
    }
    m_channelOptions[size_t(index)]->setChecked(true); // the button group clears the others
    m_chartFrame->showHistory(channelHistory(m_channels, m_store, index));
}

void MainWindow::showCounter()
{
    const int frames = m_store.frameCount();
    const int position = frames > 0 ? m_frameNavigator->value() : 0;
    setFieldText(m_frameCounter, QStringLiteral("#%1 / %2").arg(position).arg(frames));
    const QString place = framePlace(m_store, position);
    m_frameNavigator->setToolTip(place);
    m_windowSizing->setFramePlace(place);
}

void MainWindow::showCounterNotice()
{
    const qint64 notTaken = m_store.framesBeyondCapacity();
    QStringList notices;
    if (notTaken > 0)
        notices << capacityNotice(notTaken);
    if (m_notedLines > 0)
        notices << notedLinesNotice(m_notedLines);
    m_frameCounter->setToolTip(notices.join(QLatin1Char('\n')));
    setPaletteColour(m_frameCounter, QPalette::Text,
                     notTaken > 0 ? OVER_CAPACITY_COUNTER_TEXT : counterTextColour());
}

void MainWindow::showInfoWindow()
{
    // One Info window at most, owned by no window; a closed one is created anew.
    if (!m_infoWindow || m_infoWindow->isHidden()) {
        m_infoWindow = new InfoWindow;
        m_infoWindow->setAttribute(Qt::WA_DeleteOnClose);
        new WindowPlace(m_infoWindow, this, QStringLiteral("info"));
    }
    m_infoWindow->show();
    m_infoWindow->raise();
    m_infoWindow->activateWindow();
}

void MainWindow::showBeaconLinesWindow()
{
    // One at most; a closed one is created anew, with the text as it stands.
    if (!m_linesWindow || m_linesWindow->isHidden()) {
        m_linesWindow = new BeaconLinesWindow(this);
        connect(m_linesWindow, &BeaconLinesWindow::frameChosen, this, &MainWindow::showChosenFrame);
        connect(m_linesWindow, &BeaconLinesWindow::lineChosen, this, [this](int position) {
            QTextCursor cursor(m_beaconInput->document());
            cursor.setPosition(std::min(position, m_beaconInput->document()->characterCount() - 1));
            m_beaconInput->setTextCursor(cursor);
            m_beaconInput->centerCursor();
            activateWindow();
            m_beaconInput->setFocus();
        });
        connect(m_frameNavigator, &QScrollBar::valueChanged, m_linesWindow,
                &BeaconLinesWindow::showFrame);
        // Its Sharing column follows the outbox while it is open.
        connect(m_frameSharing, &FrameSharingPanel::lineStandingsFound, m_linesWindow,
                &BeaconLinesWindow::showShareStandings);
        // A window closed and opened again at once is deleted after the new one is made. It is
        // told by when it was made: while it is destroyed it is no BeaconLinesWindow any more.
        connect(m_linesWindow, &QObject::destroyed, m_frameSharing,
                [this, made = ++m_linesWindowsMade] {
                    if (made == m_linesWindowsMade)
                        m_frameSharing->watchLineStandings(false);
                });
        m_linesWindow->showText(m_beaconInput->beaconText());
        m_linesWindow->setTickedLines(m_tickedLines);
        connect(m_linesWindow, &BeaconLinesWindow::tickedLinesChanged, this,
                [this](const QHash<qsizetype, QString> &ticked) { m_tickedLines = ticked; });
        m_linesWindow->showFrame(m_frameNavigator->value());
        m_frameSharing->watchLineStandings(true);
    }
    m_linesWindow->show();
    m_linesWindow->raise();
    m_linesWindow->activateWindow();
}

void MainWindow::showReceiverWindow()
{
    m_receiver->show();
    m_receiver->raise();
    m_receiver->activateWindow();
}

void MainWindow::showChosenFrame(int frameNumber)
{
    // The navigator reports the new position, which shows the frame.
    if (frameNumber >= 1 && frameNumber <= m_store.frameCount())
        m_frameNavigator->setValue(frameNumber);
}

void MainWindow::exitProgram()
{
    m_logSaving->whenSaved([] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
}
