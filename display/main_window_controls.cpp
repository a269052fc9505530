// Building the window's controls: every control at its place of the layout, in pixels
// converted from the layout's twips.
#include "display/main_window.h"

#include "display/beacon_input_box.h"
#include "display/channel_chart.h"
#include "display/grid_layout.h"
#include "display/window_fonts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// Joins an array name and a channel index with an underscore: ("Option1", 3) gives "Option1_3",
// the object name of that channel's control.
QString indexedName(const char *arrayName, int channel)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(arrayName)).arg(channel);
}

// Qt's horizontal scroll bar steps back on the right arrow key (it inverts its controls
// for the wheel); the navigator steps the way the arrow keys point.
class FrameNavigator : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    // Only the left and right arrow keys are handled here; every other key keeps QScrollBar's own
    // handling.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
            QScrollBar::keyPressEvent(event);
            return;
        }
        // Right steps forward by the single step, set to 1 below, and left steps back.
        // triggerAction moves the value within the range, and valueChanged follows when the value
        // changes.
        triggerAction(event->key() == Qt::Key_Right ? SliderSingleStepAdd : SliderSingleStepSub);
        // Accepted, so the arrow key goes no further up to the parent widget.
        event->accept();
    }
};

// Sets one colour role and keeps the rest of the widget's palette as it was.
void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

// File holds only Exit. Info is an action on the menu bar itself, not a menu, so clicking it opens
// the Info window at once.
void MainWindow::createMenu()
{
    QMenuBar *bar = menuBar();
    // The window's bold font is for the chart frame's caption, not for the menu.
    bar->setFont(QApplication::font("QMenuBar"));

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    QAction *exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("MenuFileExit"));
    connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);

    QAction *info = bar->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));
    connect(info, &QAction::triggered, this, &MainWindow::showInfo);
}

void MainWindow::createControls(QWidget *clientArea)
{
    const QFont smallFont = sansSerifFont(8.25);

    m_input = new BeaconInputBox(clientArea);
    m_input->setObjectName(QStringLiteral("Text8"));
    m_input->setGeometry(twipsRect(120, 0, 9735, 735));
    m_input->setFont(fixedPitchFont(9));
    m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColour(m_input, QPalette::Base, QColor(240, 240, 240));
    // Every change to the box's text, typed or pasted, decodes the whole text again through
    // decodeInput.
    connect(m_input, &QPlainTextEdit::textChanged, this, &MainWindow::decodeInput);

    auto *telemetry = new QGroupBox(QStringLiteral("Telemetry"), clientArea);
    telemetry->setObjectName(QStringLiteral("Frame2"));
    telemetry->setGeometry(twipsRect(120, 840, 9735, 1215));
    telemetry->setFont(sansSerifFont(8.25, QFont::Bold));

    auto *status = new QGroupBox(QStringLiteral("Status"), clientArea);
    status->setObjectName(QStringLiteral("Frame3"));
    status->setGeometry(twipsRect(120, 2160, 9735, 4935));
    status->setFont(sansSerifFont(8.25, QFont::Bold));

    // Fills m_options, m_values and m_units, which the constructor's later captionChannels and
    // selectChannel index by channel.
    createValueGrid(telemetry, status);

    // No caption until the first channel is charted.
    m_chartFrame = new ChannelHistoryFrame(m_channels, m_store, clientArea);
    m_chartFrame->setObjectName(QStringLiteral("Frame1"));
    m_chartFrame->setGeometry(twipsRect(120, 7200, 9735, 4335));

    m_screenshotButton = new QPushButton(QStringLiteral("S"), clientArea);
    m_screenshotButton->setObjectName(QStringLiteral("Command1"));
    m_screenshotButton->setGeometry(twipsRect(120, 11640, 495, 255));
    m_screenshotButton->setFont(smallFont);

    m_statusLine = new QLabel(clientArea);
    m_statusLine->setObjectName(QStringLiteral("Label1"));
    m_statusLine->setGeometry(twipsRect(720, 11640, 7335, 255));
    m_statusLine->setFont(smallFont);
    m_statusLine->setWordWrap(true);
    setColour(m_statusLine, QPalette::WindowText, QColor(128, 128, 128));

    m_counter = new QLineEdit(clientArea);
    m_counter->setObjectName(QStringLiteral("Text2"));
    m_counter->setGeometry(twipsRect(8040, 11640, 615, 285));
    m_counter->setFont(smallFont);
    // Read-only, frameless and never focused, the counter only displays. Its text comes from
    // showCounter, and its tooltip and colour from showCapacityNotice.
    m_counter->setReadOnly(true);
    m_counter->setFrame(false);
    m_counter->setFocusPolicy(Qt::NoFocus);
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::Base, counterPalette.color(QPalette::Button));
    // The counter's normal text colour is the menu's. showCapacityNotice returns to this same
    // colour once no frames are beyond capacity.
    counterPalette.setColor(QPalette::Text,
                            QApplication::palette("QMenu").color(QPalette::WindowText));
    m_counter->setPalette(counterPalette);

    m_navigator = new FrameNavigator(Qt::Horizontal, clientArea);
    m_navigator->setObjectName(QStringLiteral("HScroll1"));
    m_navigator->setGeometry(twipsRect(8760, 11640, 1095, 375));
    // The range is 1..1 until a decode. refreshAfterDecode then sets the maximum to max(frames,
    // 1), so positions count from 1 and never reach 0.
    m_navigator->setRange(1, 1);
    m_navigator->setSingleStep(1);
    m_navigator->setPageStep(1);
    // A dragged thumb is reported when it is let go; arrows, track and keys at once.
    m_navigator->setTracking(false);
    m_navigator->setFocusPolicy(Qt::StrongFocus);
    // Disabled until a decode yields at least one frame.
    m_navigator->setEnabled(false);
    // Each change of value shows the counter and the frame at the new position.
    connect(m_navigator, &QScrollBar::valueChanged, this, &MainWindow::showNavigatorPosition);
}

void MainWindow::createValueGrid(QGroupBox *telemetry, QGroupBox *status)
{
    const QFont font = sansSerifFont(8.25);
    // One group across both frames keeps a single channel selected.
    m_optionGroup = new QButtonGroup(this);
    // For each channel, channelCellGeometry decides which group box it sits in and where. Only
    // channels whose cell has a unit get a label in m_units, and captionChannels tests each entry
    // before use.
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const ChannelCellGeometry cell = channelCellGeometry(channel);
        QGroupBox *frame = cell.group == ChannelGroup::Telemetry ? telemetry : status;

        auto *option = new QRadioButton(frame);
        option->setObjectName(indexedName("Option1", channel));
        option->setGeometry(cell.option);
        option->setFont(font);
        // The button's id in the group is its channel, which idClicked hands to selectChannel.
        m_optionGroup->addButton(option, channel);
        m_options[size_t(channel)] = option;

        auto *value = new QLineEdit(frame);
        value->setObjectName(indexedName("Text1", channel));
        value->setGeometry(cell.value);
        value->setFont(font);
        value->setAlignment(cell.valueAlignment);
        // Read-only: the frame view, which is given m_values, writes these fields, not the
        // operator.
        value->setReadOnly(true);
        m_values[size_t(channel)] = value;

        if (cell.unit) {
            auto *unit = new QLabel(frame);
            unit->setObjectName(indexedName("Label2", channel));
            unit->setGeometry(*cell.unit);
            unit->setFont(font);
            unit->setWordWrap(true);
            m_units[size_t(channel)] = unit;
        }
    }
    // Channel 0 starts checked, the same selection that refreshAfterDecode restores on every
    // decode.
    m_options[0]->setChecked(true);
    // idClicked fires for clicks, not for setChecked, so selectChannel's own setChecked does not
    // call selectChannel again.
    connect(m_optionGroup, &QButtonGroup::idClicked, this, &MainWindow::selectChannel);
}
