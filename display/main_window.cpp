#include "display/main_window.h"

#include "display/artwork.h"
#include "display/channel_chart.h"
#include "display/grid_layout.h"
#include "display/info_window.h"
#include "display/window_fonts.h"
#include "settings/configuration.h"
#include "settings/screenshot_export.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

const QColor kFieldBackground(255, 255, 255);
const QColor kSelectedFieldBackground(255, 255, 192);
const QColor kOverCapacityText(192, 0, 0);

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Base) == colour)
        return; // a palette change repaints the field
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

QString capacityNotice(qint64 framesNotTaken)
{
    if (framesNotTaken == 1)
        return QStringLiteral("1 frame after the first %1 was not taken").arg(FRAME_STORE_CAPACITY);
    return QStringLiteral("%1 frames after the first %2 were not taken")
        .arg(framesNotTaken)
        .arg(FRAME_STORE_CAPACITY);
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("ORVANTE CW Telemetry Decoder (QM2PX)"));
    setWindowIcon(programIcon());
    // Fixed size: a close box and a minimise button, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Only the chart frame's caption names no font of its own.
    setFont(sansSerifFont(9.75, QFont::Bold));

    createMenu();
    auto *clientArea = new QWidget;
    clientArea->setFixedSize(fromTwips(10005), fromTwips(12090));
    setCentralWidget(clientArea);
    createControls(clientArea);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_frameView.emplace(m_store, m_values);
    m_screenshot = new ScreenshotExport(clientArea, m_statusLine, this);
    connect(m_screenshotButton, &QPushButton::clicked, m_screenshot,
            &ScreenshotExport::saveScreenshot);

    initChannelTable(m_channels);
    captionChannels();
    const Configuration configuration = loadConfiguration(QCoreApplication::applicationDirPath());
    m_screenshot->setImagePath(configuration.imagePath);
    m_screenshotButton->setVisible(configuration.screenshotButtonVisible);
    m_screenshot->prepareScreenshotSurface();
}

void MainWindow::captionChannels()
{
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const ChannelInfo &info = m_channels[size_t(channel)];
        m_options[size_t(channel)]->setText(info.name);
        if (QLabel *unit = m_units[size_t(channel)])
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
    m_screenshot->fitScreenshotSurface();
}

void MainWindow::decodeInput()
{
    // The decoder splits lines at CR LF; every line the operator sees is one line. The raw
    // text keeps a no-break space, which plain text would turn into a blank to be dropped.
    QString text = m_input->document()->toRawText();
    text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    decodeBeaconText(text, m_store);
    refreshAfterDecode();
}

void MainWindow::refreshAfterDecode()
{
    const int frames = m_store.frameCount();
    showCapacityNotice();
    // Without frames there is nothing to navigate, and nothing of an earlier input may
    // stand in the fields as if it were current.
    m_navigator->setEnabled(frames > 0);
    showCounter();
    // A position above the new end moves down, and showNavigatorPosition runs at once.
    m_navigator->setMaximum(std::max(frames, 1));
    m_frameView->showFrame(m_navigator->value());
    // Every decode brings the selection back to channel 0, highlighted from the first
    // decode on; selectChannel(0) ends by charting channel 0, which completes the refresh.
    selectChannel(0);
}

void MainWindow::showNavigatorPosition()
{
    showCounter();
    m_frameView->showFrame(m_navigator->value());
}

void MainWindow::selectChannel(int index)
{
    if (index < 0 || index >= CHANNEL_COUNT)
        return;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        setBackground(m_values[size_t(channel)],
                      channel == index ? kSelectedFieldBackground : kFieldBackground);
    }
    m_options[size_t(index)]->setChecked(true); // the button group clears the others
    m_chartFrame->showChannelHistory(index);
}

void MainWindow::showCounter()
{
    const int frames = m_store.frameCount();
    const int position = frames > 0 ? m_navigator->value() : 0;
    const QString text = QStringLiteral("#%1 / %2").arg(position).arg(frames);
    if (m_counter->text() == text)
        return;
    m_counter->setText(text);
    m_counter->setCursorPosition(0); // a text wider than the field shows its start
}

void MainWindow::showCapacityNotice()
{
    const qint64 notTaken = m_store.framesBeyondCapacity();
    const bool overCapacity = notTaken > 0;
    m_counter->setToolTip(overCapacity ? capacityNotice(notTaken) : QString());
    if (overCapacity == m_overCapacity)
        return;
    m_overCapacity = overCapacity;
    QPalette palette = m_counter->palette();
    palette.setColor(QPalette::Text,
                     overCapacity ? kOverCapacityText
                                  : QApplication::palette("QMenu").color(QPalette::WindowText));
    m_counter->setPalette(palette);
}

void MainWindow::showInfo()
{
    // One Info window at most, owned by no window; a closed one is created anew.
    if (!m_info || m_info->isHidden()) {
        m_info = new InfoWindow;
        m_info->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_info->show();
    m_info->raise();
    m_info->activateWindow();
}

void MainWindow::exitProgram()
{
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}
