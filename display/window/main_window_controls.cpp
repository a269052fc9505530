// SPDX-License-Identifier: GPL-3.0-or-later
// Building the main window's controls. Places and sizes are in twips (twips.h), relative to
// the client area or to the enclosing group frame.
#include "display/window/main_window.h"

#include "display/chart/channel_chart.h"
#include "display/common/control_names.h"
#include "display/common/twips.h"
#include "display/common/window_fonts.h"
#include "display/logs/frame_export.h"
#include "display/logs/log_loading.h"
#include "display/logs/log_saving.h"
#include "display/receiver/receiver_window.h"
#include "display/sharing/frame_sharing_panel.h"
#include "display/window/beacon_input_box.h"
#include "display/window/control_updates.h"
#include "display/window/grid_layout.h"
#include "display/window/status_line.h"
#include "display/window/window_sizing.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// The counter reaches from the navigator leftwards far enough for "#300 / 300", into the
// free end of the status line; its right edge stays where it was.
constexpr int COUNTER_RIGHT = 8655;
// The counter spans 8655 − 7560 = 1095 twips, the same width as the navigator, and its right edge
// leaves a 105-twip gap before the navigator at 8760.
constexpr int COUNTER_LEFT = 7560;

// Qt's horizontal scroll bar steps back on the right arrow key (it inverts its controls
// for the wheel); the navigator steps the way the arrow keys point.
class FrameNavigator : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    // Only the two arrow keys are handled here; every other key, Up and Down included, goes to
    // QScrollBar unchanged.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
            QScrollBar::keyPressEvent(event);
            return;
        }
        // Right takes one single step forward and Left one back, whatever inversion the scroll bar
        // applies; with a single step of 1 that is one frame. Accepting the event keeps it from
        // reaching the parent.
        triggerAction(event->key() == Qt::Key_Right ? SliderSingleStepAdd : SliderSingleStepSub);
        event->accept();
    }
};

} // namespace

QColor MainWindow::counterTextColour()
{
    // The text colour styled for menus, so the read-only counter reads like menu text rather than
    // like text typed into a field.
    return QApplication::palette("QMenu").color(QPalette::WindowText);
}

void MainWindow::createMenu()
{
    // m_logLoading, m_logSaving, m_frameExport, m_frameSharing, m_receiver and m_windowSizing are
    // all dereferenced or connected below, so they must exist before createMenu runs.
    QMenuBar *bar = menuBar();
    // The window's bold font is for the chart frame's caption, not for the menu: the menu
    // bar's font is set in full, since a property left unset would be the window's.
    QFont menuFont = QApplication::font("QMenuBar");
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    bar->setFont(menuFont);

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(MainWindowControl::FILE_MENU);
    file->addActions(m_logLoading->menuItems());
    file->addActions(m_logSaving->menuItems());
    file->addSeparator();
    QAction *listen = file->addAction(QStringLiteral("Listen\u2026"));
    listen->setObjectName(MainWindowControl::LISTEN_ITEM);
    connect(listen, &QAction::triggered, this, &MainWindow::showReceiverWindow);
    m_stopListening = file->addAction(QStringLiteral("Stop listening"));
    m_stopListening->setObjectName(MainWindowControl::STOP_LISTENING_ITEM);
    // Starts disabled. When triggered it goes straight to the receiver's stopListening, without
    // passing through MainWindow.
    m_stopListening->setEnabled(false);
    connect(m_stopListening, &QAction::triggered, m_receiver, &ReceiverWindow::stopListening);
    file->addSeparator();
    file->addActions(m_frameExport->menuItems());
    file->addSeparator();
    file->addActions(m_frameSharing->menuItems());
    file->addSeparator();
    QAction *lines = file->addAction(QStringLiteral("Beacon lines\u2026"));
    lines->setObjectName(MainWindowControl::BEACON_LINES_ITEM);
    connect(lines, &QAction::triggered, this, &MainWindow::showBeaconLinesWindow);
    QAction *exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(MainWindowControl::EXIT_ITEM);
    connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);

    QMenu *view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(MainWindowControl::VIEW_MENU);
    view->addAction(m_windowSizing->resizableItem());

    // Added to the bar itself rather than to a menu, so Info is a top-level item that acts on a
    // single click.
    QAction *info = bar->addAction(QStringLiteral("Info"));
    info->setObjectName(MainWindowControl::INFO_ITEM);
    connect(info, &QAction::triggered, this, &MainWindow::showInfoWindow);
}

void MainWindow::createControls(QWidget *clientArea)
{
    // One small font, shared by the screenshot button, the status line and the counter.
    const QFont smallFont = sansSerifFont(8.25);

    m_beaconInput = new BeaconInputBox(clientArea);
    m_beaconInput->setObjectName(MainWindowControl::BEACON_INPUT);
    // The stacked controls leave 105 twips between each other. The input ends at 735 and telemetry
    // starts at 840. Telemetry ends at 2055 and status starts at 2160. Status ends at 7095 and the
    // chart starts at 7200. The chart ends at 11535 and the bottom row sits at 11640.
    m_beaconInput->setGeometry(twipsRect(120, 0, 9735, 735));
    m_beaconInput->setFont(fixedPitchFont(9));
    // With the vertical bar always shown, the text width does not change once the text overflows.
    // Long lines are never scrolled sideways.
    m_beaconInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_beaconInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPaletteColour(m_beaconInput, QPalette::Base, QColor(240, 240, 240));

    // Assigned to the member and to a short local name at once; both frames become parents of the
    // value grid's controls.
    auto *telemetry = m_telemetryFrame = new QGroupBox(QStringLiteral("Telemetry"), clientArea);
    telemetry->setObjectName(MainWindowControl::TELEMETRY_FRAME);
    telemetry->setGeometry(twipsRect(120, 840, 9735, 1215));
    telemetry->setFont(sansSerifFont(8.25, QFont::Bold));

    auto *status = m_statusFrame = new QGroupBox(QStringLiteral("Status"), clientArea);
    status->setObjectName(MainWindowControl::STATUS_FRAME);
    status->setGeometry(twipsRect(120, 2160, 9735, 4935));
    status->setFont(sansSerifFont(8.25, QFont::Bold));

    // Needs both frames to exist already, since each channel's controls go into one of them.
    createValueGrid(telemetry, status);

    // No caption until the first channel is charted.
    m_chartFrame = new ChannelHistoryFrame(clientArea);
    m_chartFrame->setObjectName(MainWindowControl::CHART_FRAME);
    m_chartFrame->setGeometry(twipsRect(120, 7200, 9735, 4335));
    // The lambda reads m_frameNavigator when a frame is chosen, not now, so creating the navigator
    // further down is fine. setValue emits valueChanged only when the value changes, and then
    // showNavigatorPosition runs as it would for a user step.
    connect(m_chartFrame, &ChannelHistoryFrame::frameChosen, this,
            [this](int frame) { m_frameNavigator->setValue(frame); });

    m_screenshotButton = new QPushButton(QStringLiteral("S"), clientArea);
    m_screenshotButton->setObjectName(MainWindowControl::SCREENSHOT_BUTTON);
    m_screenshotButton->setGeometry(twipsRect(120, 11640, 495, 255));
    m_screenshotButton->setFont(smallFont);
    m_screenshotButton->setToolTip(QStringLiteral("Save a screenshot (PNG)"));

    // One line that ends where the counter begins; a long path loses its middle.
    m_statusLine = new StatusLine(clientArea);
    m_statusLine->setObjectName(MainWindowControl::STATUS_LINE);
    // Width COUNTER_LEFT − 720 = 6840 twips. It runs from just right of the screenshot button,
    // which ends at 615, up to where the counter starts.
    m_statusLine->setGeometry(twipsRect(720, 11640, COUNTER_LEFT - 720, 255));
    m_statusLine->setFont(smallFont);
    setPaletteColour(m_statusLine, QPalette::WindowText, QColor(128, 128, 128));

    m_frameCounter = new QLineEdit(clientArea);
    m_frameCounter->setObjectName(MainWindowControl::FRAME_COUNTER);
    m_frameCounter->setGeometry(twipsRect(COUNTER_LEFT, 11640, COUNTER_RIGHT - COUNTER_LEFT, 285));
    m_frameCounter->setFont(smallFont);
    m_frameCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_frameCounter->setReadOnly(true);
    m_frameCounter->setFrame(false);
    // Read-only, frameless and never focused, so the counter looks and behaves like text on the
    // window rather than like an input box.
    m_frameCounter->setFocusPolicy(Qt::NoFocus);
    // Its base is painted in the palette's button colour instead of an input field's base colour.
    setPaletteColour(m_frameCounter, QPalette::Base,
                     m_frameCounter->palette().color(QPalette::Button));
    setPaletteColour(m_frameCounter, QPalette::Text, counterTextColour());

    m_frameNavigator = new FrameNavigator(Qt::Horizontal, clientArea);
    m_frameNavigator->setObjectName(MainWindowControl::FRAME_NAVIGATOR);
    m_frameNavigator->setGeometry(twipsRect(8760, 11640, 1095, 375));
    // A single position at 1, and disabled, so the navigator cannot move until its range is
    // widened and it is enabled.
    m_frameNavigator->setRange(1, 1);
    m_frameNavigator->setSingleStep(1);
    // A page step of 1 makes a click on the track move one frame, the same as an arrow.
    m_frameNavigator->setPageStep(1);
    // A dragged thumb is reported when it is let go; arrows, track and keys at once.
    m_frameNavigator->setTracking(false);
    // Strong focus lets the navigator take focus by click or Tab, so the arrow keys reach
    // FrameNavigator::keyPressEvent.
    m_frameNavigator->setFocusPolicy(Qt::StrongFocus);
    m_frameNavigator->setEnabled(false);
    // Every value change ends in showNavigatorPosition, whether it comes from the chart, a key, a
    // click or a released drag.
    connect(m_frameNavigator, &QScrollBar::valueChanged, this, &MainWindow::showNavigatorPosition);
}

void MainWindow::createValueGrid(QGroupBox *telemetry, QGroupBox *status)
{
    using namespace MainWindowControl;
    const QFont font = sansSerifFont(8.25);
    // One group across both frames keeps a single channel selected.
    auto *optionGroup = new QButtonGroup(this);
    // Each channel's cell geometry decides which frame it goes in and where its option, its value
    // and its optional unit sit.
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const ChannelCellGeometry cell = channelCellGeometry(channel);
        QGroupBox *frame = cell.group == ChannelGroup::Telemetry ? telemetry : status;

        auto *option = new QRadioButton(frame);
        option->setObjectName(channelControl(CHANNEL_OPTION, channel));
        option->setGeometry(cell.option);
        option->setFont(font);
        // The channel number is the button's id, so idClicked hands selectChannel the channel
        // index directly.
        optionGroup->addButton(option, channel);
        m_channelOptions[size_t(channel)] = option;

        auto *value = new QLineEdit(frame);
        value->setObjectName(channelControl(VALUE_FIELD, channel));
        value->setGeometry(cell.value);
        value->setFont(font);
        value->setAlignment(cell.valueAlignment);
        value->setReadOnly(true);
        m_valueFields[size_t(channel)] = value;

        // Only channels whose cell has a unit get a label, and only their m_unitLabels slots are
        // written here.
        if (cell.unit) {
            auto *unit = new QLabel(frame);
            unit->setObjectName(channelControl(UNIT_LABEL, channel));
            unit->setGeometry(*cell.unit);
            unit->setFont(font);
            unit->setWordWrap(true);
            m_unitLabels[size_t(channel)] = unit;
        }
    }
    // The first channel starts checked. setChecked does not emit idClicked, so selectChannel is
    // not called for it here.
    m_channelOptions[0]->setChecked(true);
    connect(optionGroup, &QButtonGroup::idClicked, this, &MainWindow::selectChannel);
}
