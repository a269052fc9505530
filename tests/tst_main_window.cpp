// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/value_text.h"
#include "display/chart/channel_chart.h"
#include "display/common/control_names.h"
#include "display/common/doubtful_value.h"
#include "display/common/window_place.h"
#include "display/window/beacon_input_box.h"
#include "display/window/info_window.h"
#include "display/window/main_window.h"
#include "display/window/status_line.h"
#include "settings/configuration.h"
#include "tests/support/beacon_texts.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QValueAxis>

#include <memory>

namespace {

// Base colour of every value field that is not the selected one, as verifyHighlighted expects it
// once a channel has been chosen.
const QColor WHITE(255, 255, 255);
// Base colour of the selected channel's value field. Exactly one field carries it at a time.
const QColor LIGHT_YELLOW(255, 255, 192);

// Frame k carries k in its Bus Volt byte and 2.5 k degrees of sun angle (k below 32),
// so that the fields tell which frame is shown.
QString frameLine(int k)
{
    // Wraps the support overload that takes a payload. It writes k at payload position 1 and k × 8
    // at position 25. So frameLine(5) gives a Bus Volt byte of 05 and a Sun Angle of 12.50, which
    // is 5 × 2.5.
    return frameLine(payloadWith({{1, hexByte(k)}, {25, hexByte(k * 8)}}));
}

// Builds count numbered frames, k running from first to first + count − 1, one per line.
// framesText(6, 4) gives frames 6, 7, 8 and 9.
QString framesText(int first, int count)
{
    // The payloads use the same two positions as frameLine(int), so frame k here decodes like
    // frameLine(k).
    QStringList payloads;
    for (int k = first; k < first + count; ++k)
        payloads << payloadWith({{1, hexByte(k)}, {25, hexByte(k * 8)}});
    // The joined text has no trailing newline. Callers that append more frames add the '\n'
    // themselves.
    return framesText(payloads, QStringLiteral("\n"));
}

// Bus Volt of frameLine(k) as the decoder stores it.
double busVolt(int k)
{
    // A fresh store each call, so no earlier frame can land in the slot that is read.
    auto store = std::make_unique<FrameStore>();
    // Decoding through the real decoder ties the expectation to whatever scaling the decoder
    // applies, instead of a voltage worked out by hand.
    decodeBeaconText(frameLine(k), *store);
    // One frame was decoded, and this reads the first value of slot 1.
    return store->slot(1).value[0];
}

// Bus Volt of frameLine(k) as its value field should show it.
QString busVoltText(int k)
{
    // Channel 0 is rendered with the system decimal separator, as the window shows it, so the
    // comparisons hold under any locale. A value the renderer declines becomes the empty string,
    // the same as an empty field.
    return renderChannelValue(0, busVolt(k), systemDecimalSeparator()).value_or(QString());
}

// Object name of a channel's radio button, built the same way the window names it.
QString optionName(int channel)
{
    return MainWindowControl::channelControl(MainWindowControl::CHANNEL_OPTION, channel);
}

// Object name of a channel's read-only value field.
QString valueName(int channel)
{
    return MainWindowControl::channelControl(MainWindowControl::VALUE_FIELD, channel);
}

// Object name of a channel's unit label. Not every channel has one; channel 8 has none.
QString unitName(int channel)
{
    return MainWindowControl::channelControl(MainWindowControl::UNIT_LABEL, channel);
}

// Lines of noise without a frame, count characters in all.
QString noise(int count)
{
    // Sixty characters: fifteen "QRM" words, fourteen blanks and a newline. None of it can be
    // taken for a frame.
    const QString line =
        QStringLiteral("QRM QRM QRM QRM QRM QRM QRM QRM QRM QRM QRM QRM QRM QRM QRM\n");
    // Repeating count / 60 + 1 times always gives at least count characters, and left() trims the
    // rest. For count 2000 that is 34 copies, 2040 characters, cut to 2000, so the last line is a
    // partial one.
    return line.repeated(count / line.size() + 1).left(count);
}

// Words of 1 to 12 letters, count characters in all: no fixed period for the lines to
// break at.
QString randomWords(int count)
{
    // A fixed seed gives the same words on every run. A failure then replays the same wrapping.
    QRandomGenerator random(8);
    QString text;
    // Each word is 1 to 12 'E's and a blank, since bounded's upper bound is exclusive. The loop
    // stops once count is reached, and left() may cut the last word short.
    while (text.size() < count)
        text += QString(int(random.bounded(1, 13)), QLatin1Char('E')) + QLatin1Char(' ');
    return text.left(count);
}

// Info windows have no parent, so findChild on the main window cannot see them. The application's
// top-level widgets are searched instead.
QList<InfoWindow *> infoWindows()
{
    QList<InfoWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *info = qobject_cast<InfoWindow *>(widget))
            windows << info;
    }
    return windows;
}

} // namespace

// Drives a real MainWindow through its named child controls. A fresh window is built before each
// test and torn down after it.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpState();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void valueFieldsAreReadOnlyAndAligned();
    void fixedWindowCentredOnFirstShow();
    void fonts_data();
    void fonts();
    void pasteTwelveFrames();
    void navigatorReportsDraggedThumbOnRelease();
    void channelSelectionIsSingleAcrossFrames();
    void typingResetsChannelAndKeepsFrame();
    void deletingLinesMovesNavigatorDown_data();
    void deletingLinesMovesNavigatorDown();
    void pastingMoreKeepsPosition();
    void everyVisibleLineIsOneDecoderLine();
    void noBreakSpaceIsNoBlank();
    void noFrameShowsNothingStale();
    void framesBeyondCapacityAreReported();
    void counterTellsLinesWithANote_data();
    void counterTellsLinesWithANote();
    void longSingleLineIsDecoded();
    void onlyLongLinesWrapAnywhere();
    void undoHistoryIsBounded_data();
    void undoHistoryIsBounded();
    void infoIsOneOwnerlessWindow();
    void exitClosesEveryWindow();
    void counterShowsWholeText_data();
    void counterShowsWholeText();
    void statusLineShowsLongTextElided();
    void statusLineTooltipCountsTheLines();
    void menuBarInNormalWeight();
    void configurationShowsOrHidesScreenshotButton_data();
    void configurationShowsOrHidesScreenshotButton();
    void chartMarksAndChoosesFrame();
    void chartKnowsTheTimesOfTheLog();
    void misreadValuesAreMarkedInGridAndChart();
    void navigatorTellsTheShownFramesPlace();
    void resizableWindowOnRequest();

private:
    // Looks a control up by object name. It gives nullptr when no child of that type has the name,
    // which tests check where absence matters.
    template <typename T> T *control(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }
    QLineEdit *field(int channel) const { return control<QLineEdit>(valueName(channel)); }
    QLabel *unitLabel(int channel) const { return control<QLabel>(unitName(channel)); }
    QRadioButton *option(int channel) const { return control<QRadioButton>(optionName(channel)); }
    QPlainTextEdit *input() const
    {
        return control<QPlainTextEdit>(MainWindowControl::BEACON_INPUT);
    }
    QScrollBar *navigator() const
    {
        return control<QScrollBar>(MainWindowControl::FRAME_NAVIGATOR);
    }
    QLineEdit *counterField() const { return control<QLineEdit>(MainWindowControl::FRAME_COUNTER); }
    QString counter() const { return counterField()->text(); }
    // The chart frame's group-box title names the charted channel and unit, or is empty before any
    // frames.
    QString chartCaption() const
    {
        return control<QGroupBox>(MainWindowControl::CHART_FRAME)->title();
    }
    // Points of the chart's first series. The x values are frame numbers counted from 1.
    QList<QPointF> chartPoints() const
    {
        const QChart *chart = control<ChannelChart>(MainWindowControl::CHART)->chart();
        return qobject_cast<QXYSeries *>(chart->series().value(0))->points();
    }
    void verifyHighlighted(int channel) const;
    void deleteFromLine(int line);
    void showWindow();
    void paste(const QString &text);
    int breaksInsideWords(int line) const;

    // Replaced in init before each test, and by some tests mid-way to check what a new window
    // restores.
    std::unique_ptr<MainWindow> m_window;
};

// Test mode sends QStandardPaths, and with it the settings, to a test location.
void TestMainWindow::initTestCase()
{
    // The user's settings of the test, not of the one who runs it.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMainWindow::init()
{
    // Cleared before the window is built, so a new window reads defaults and not what an earlier
    // test left behind.
    userSettings()->remove(QStringLiteral("chart")); // the frame axis, as at first
    userSettings()->remove(QStringLiteral("windows"));
    // Built only after the settings are cleared, because a window reads them as it is constructed.
    m_window = std::make_unique<MainWindow>();
}

void TestMainWindow::cleanup()
{
    // The main window goes first. Info windows it opened survive it, having no parent, and are
    // deleted next.
    m_window.reset();
    // Deleting them here keeps an info window from one test out of the next test's infoWindows()
    // count.
    qDeleteAll(infoWindows());
}

// Checks every channel, not just the expected one. Any second yellow field or second checked
// option fails.
void TestMainWindow::verifyHighlighted(int channel) const
{
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        QCOMPARE(field(i)->palette().color(QPalette::Base), i == channel ? LIGHT_YELLOW : WHITE);
        QCOMPARE(option(i)->isChecked(), i == channel);
    }
}

// Deletes the lines from `line` (counted from 1) to the end in one edit.
void TestMainWindow::deleteFromLine(int line)
{
    // Block numbers start at 0, so line - 2 is the line just before the first one to delete. The
    // code therefore needs line ≥ 2.
    QTextCursor cursor(input()->document()->findBlockByNumber(line - 2));
    // Starting at the end of the previous line takes the newline before `line` with the selection.
    // No empty trailing line is left. For example, deleteFromLine(6) on twelve lines leaves
    // exactly five.
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // One removeSelectedText is one edit, so the window re-decodes once for the whole cut.
    cursor.removeSelectedText();
}

// Shown, the box has its width, and its lines wrap as the operator sees them.
void TestMainWindow::showWindow()
{
    // Wrapping, elision and chart mapping depend on real geometry. Tests that measure those call
    // this first.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Pastes through the clipboard, as the operator does.
void TestMainWindow::paste(const QString &text)
{
    // Going through the clipboard runs the box's own paste handling, which insertPlainText and
    // setPlainText bypass.
    QApplication::clipboard()->setText(text);
    input()->paste();
}

// How many of the box's wrapped lines within one text line (counted from 1) end inside a
// word rather than after a blank.
int TestMainWindow::breaksInsideWords(int line) const
{
    // Lines are counted from 1 here, block numbers from 0.
    const QTextBlock block = input()->document()->findBlockByNumber(line - 1);
    // Asking for the bounding rect forces the block to be laid out. Without it, lineCount may not
    // reflect the box's width yet.
    input()->document()->documentLayout()->blockBoundingRect(block); // lays the line out
    const QTextLayout *layout = block.layout();
    int inside = 0;
    // The last wrapped line ends where the block ends, not at a wrap, so the loop leaves it out.
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine wrapped = layout->lineAt(i);
        // A word-wrap break leaves the blank at the end of the line before it. For "EEE EE" split
        // as "EEE " and "EE", the character checked is the blank, so that break counts 0.
        inside += block.text().at(wrapped.textStart() + wrapped.textLength() - 1) != ' ';
    }
    return inside;
}

void TestMainWindow::startUpState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("ORVANTE CW Telemetry Decoder (QM2PX)"));
    // Options 0, 8 and 57 are the first channel, the Sat Mode channel without a unit, and the last
    // channel.
    QCOMPARE(option(0)->text(), QStringLiteral("Bus Volt"));
    QCOMPARE(option(8)->text(), QStringLiteral("Sat Mode"));
    QCOMPARE(option(57)->text(), QStringLiteral("SCIENCE Curr"));
    QStringList units;
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        // Channel 8 has no unit label, so unitLabel returns nullptr for it and it is skipped.
        if (QLabel *unit = unitLabel(i))
            units << unit->text();
        // Every field starts empty before any text is decoded.
        QVERIFY(field(i)->text().isEmpty());
        // The standard background until a channel is selected.
        QVERIFY(!field(i)->testAttribute(Qt::WA_SetPalette));
    }
    QCOMPARE(unitLabel(8), nullptr);
    // One unit label per channel except channel 8.
    QCOMPARE(units.size(), CHANNEL_COUNT - 1);
    // Channel 6 has a label with empty text. It counts among the labels but not among the units
    // that show.
    QCOMPARE(units.mid(0, 8), (QStringList{"V", "mA", "V", "C", "mA", "mA", "", "C"}));
    // The "." filter keeps only non-empty units, so this lists the units that actually show, in
    // channel order.
    QCOMPARE(units.filter(QRegularExpression(".")),
             (QStringList{"V", "mA", "V", "C", "mA", "mA", "C", "deg", "mA"}));

    // Channel 0 starts selected even though no field has its highlight palette set yet.
    QVERIFY(option(0)->isChecked());
    QVERIFY(counter().isEmpty());
    QVERIFY(control<QLabel>(MainWindowControl::STATUS_LINE)->text().isEmpty());
    // With no frames the navigator is disabled, yet it already has minimum and value 1, the first
    // frame number.
    QVERIFY(!navigator()->isEnabled());
    QCOMPARE(navigator()->minimum(), 1);
    QCOMPARE(navigator()->value(), 1);
    QCOMPARE(chartCaption(), QString());
    QVERIFY(input()->toPlainText().isEmpty());
    QVERIFY(!control<QPushButton>(MainWindowControl::SCREENSHOT_BUTTON)->isHidden());
    QCOMPARE(control<QPushButton>(MainWindowControl::SCREENSHOT_BUTTON)->text(),
             QStringLiteral("S"));
    QCOMPARE(control<QPushButton>(MainWindowControl::SCREENSHOT_BUTTON)->toolTip(),
             QStringLiteral("Save a screenshot (PNG)"));
    QVERIFY(navigator()->toolTip().isEmpty());
    QAction *resizable = control<QAction>(MainWindowControl::RESIZABLE_ITEM);
    QVERIFY(resizable->isCheckable() && !resizable->isChecked());
    // The View menu holds the resizable item alone.
    QCOMPARE(control<QMenu>(MainWindowControl::VIEW_MENU)->actions(), QList<QAction *>{resizable});
    QStringList fileItems;
    // Separators become "-" so that the grouping is compared along with the order of the items.
    for (const QAction *item : control<QMenu>(MainWindowControl::FILE_MENU)->actions())
        fileItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(fileItems, (QStringList{"Open beacon log\u2026", "Open recording\u2026",
                                     "Follow beacon log\u2026", "Stop following", "Save log",
                                     "Save log as\u2026", "-", "Listen\u2026", "Stop listening",
                                     "-", "Export frames\u2026", "Copy frame", "-", "Sharing\u2026",
                                     "Share frames\u2026", "-", "Beacon lines\u2026", "Exit"}));
}

void TestMainWindow::controlsAtTheirPlaces_data()
{
    using namespace MainWindowControl;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    // Positions in twips / 15, relative to the client area or the enclosing frame.
    QTest::newRow("input") << QString(BEACON_INPUT) << QRect(8, 0, 649, 49);
    QTest::newRow("telemetry frame") << QString(TELEMETRY_FRAME) << QRect(8, 56, 649, 81);
    QTest::newRow("status frame") << QString(STATUS_FRAME) << QRect(8, 144, 649, 329);
    QTest::newRow("chart frame") << QString(CHART_FRAME) << QRect(8, 480, 649, 289);
    QTest::newRow("chart") << QString(CHART) << QRect(8, 16, 633, 265);
    // The screenshot button, status line, counter and navigator share the bottom row at y 776.
    QTest::newRow("screenshot button") << QString(SCREENSHOT_BUTTON) << QRect(8, 776, 33, 17);
    // The counter reaches left for "#300 / 300", the status line ends where it begins.
    QTest::newRow("status line") << QString(STATUS_LINE) << QRect(48, 776, 456, 17);
    // Counter x 504 + width 73 puts its right edge at 577. The navigator starts 7 pixels later at
    // 584, as counterShowsWholeText checks.
    QTest::newRow("counter") << QString(FRAME_COUNTER) << QRect(504, 776, 73, 19);
    QTest::newRow("navigator") << QString(FRAME_NAVIGATOR) << QRect(584, 776, 73, 25);
    QTest::newRow("first option") << optionName(0) << QRect(8, 24, 113, 17);
    QTest::newRow("first value") << valueName(0) << QRect(136, 24, 41, 19);
    QTest::newRow("first unit") << unitName(0) << QRect(184, 24, 25, 17);
    // Some unit labels are narrower than others: 17 pixels against 25.
    QTest::newRow("narrow unit") << unitName(2) << QRect(184, 56, 17, 17);
    QTest::newRow("wide option") << optionName(3) << QRect(224, 24, 121, 17);
    QTest::newRow("telemetry third column") << unitName(7) << QRect(616, 40, 25, 17);
    QTest::newRow("sat mode option") << optionName(8) << QRect(440, 56, 81, 17);
    QTest::newRow("sat mode value") << valueName(8) << QRect(536, 56, 73, 19);
    QTest::newRow("status first") << valueName(9) << QRect(136, 24, 41, 19);
    // Status rows are 16 pixels apart up to the ninth, which is 24 + 8 × 16 = 152.
    QTest::newRow("ninth row") << valueName(17) << QRect(136, 152, 41, 19);
    // The tenth row follows a step of 24 pixels instead of 16, at 176.
    QTest::newRow("tenth row after the wide step") << valueName(18) << QRect(136, 176, 41, 19);
    QTest::newRow("last of first status column") << optionName(26) << QRect(8, 304, 113, 17);
    QTest::newRow("second status column") << unitName(38) << QRect(400, 208, 25, 17);
    QTest::newRow("last of second status column") << valueName(44) << QRect(352, 304, 41, 19);
    QTest::newRow("status option beside wide value") << optionName(46) << QRect(440, 40, 97, 17);
    QTest::newRow("wide status value") << valueName(49) << QRect(536, 88, 73, 19);
    QTest::newRow("after the wide values") << optionName(50) << QRect(440, 104, 113, 17);
    QTest::newRow("last channel") << valueName(57) << QRect(568, 224, 41, 19);
    QTest::newRow("last unit") << unitName(57) << QRect(616, 224, 25, 17);
}

void TestMainWindow::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    // QWidget::geometry is relative to the parent. Controls inside a frame are measured from that
    // frame, not from the window.
    QWidget *widget = control<QWidget>(name);
    // Stops here if the name matches no widget, instead of dereferencing nullptr.
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), pixels);
}

void TestMainWindow::valueFieldsAreReadOnlyAndAligned()
{
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        // Sat Mode and channels 46 to 49 have wide value fields, aligned right. All the others are
        // aligned left.
        const bool wide = i == 8 || (i >= 46 && i <= 49);
        QVERIFY(field(i)->isReadOnly());
        QCOMPARE(field(i)->alignment() & Qt::AlignHorizontal_Mask,
                 wide ? Qt::AlignRight : Qt::AlignLeft);
        const QWidget *frame = field(i)->parentWidget();
        // Channels 0 to 8 sit in the telemetry frame, and channel 9 onwards in the status frame.
        QCOMPARE(frame->objectName(), i < 9 ? QString(MainWindowControl::TELEMETRY_FRAME)
                                            : QString(MainWindowControl::STATUS_FRAME));
    }
    QVERIFY(counterField()->isReadOnly());
    QVERIFY(!counterField()->hasFrame());
    QVERIFY(!input()->isReadOnly());
    // The input box has a light grey base, unlike the white value fields.
    QCOMPARE(input()->palette().color(QPalette::Base), QColor(240, 240, 240));
    // No horizontal scroll bar, so long lines must wrap inside the box.
    QCOMPARE(input()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestMainWindow::fixedWindowCentredOnFirstShow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The client area below the menu bar has the fixed 667 × 806 size the control positions are
    // based on.
    QCOMPARE(m_window->centralWidget()->size(), QSize(667, 806));
    QCOMPARE(m_window->centralWidget()->y(), m_window->menuBar()->height());
    // Equal minimum and maximum sizes are what make the window fixed.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    const QPoint centre = m_window->screen()->availableGeometry().center();
    // Centring the frame geometry on the available area may round by a pixel per axis, hence the
    // two-pixel tolerance.
    QVERIFY((m_window->frameGeometry().center() - centre).manhattanLength() <= 2);

    // Later shows leave the window where the operator put it.
    m_window->move(m_window->pos() + QPoint(30, 20));
    const QPoint moved = m_window->pos();
    m_window->hide();
    m_window->show();
    QCOMPARE(m_window->pos(), moved);
}

void TestMainWindow::fonts_data()
{
    using namespace MainWindowControl;
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("fixedPitch");
    // The input box is the only fixed-pitch control, at 9 points.
    QTest::newRow("input") << QString(BEACON_INPUT) << 9.0 << false << true;
    QTest::newRow("group caption") << QString(TELEMETRY_FRAME) << 8.25 << true << false;
    // The chart caption takes the window's own font at 9.75 points bold, unlike the other group
    // captions at 8.25.
    QTest::newRow("chart caption, the window's font")
        << QString(CHART_FRAME) << 9.75 << true << false;
    QTest::newRow("option") << optionName(30) << 8.25 << false << false;
    QTest::newRow("value") << valueName(8) << 8.25 << false << false;
    QTest::newRow("unit") << unitName(0) << 8.25 << false << false;
    QTest::newRow("counter") << QString(FRAME_COUNTER) << 8.25 << false << false;
    QTest::newRow("button") << QString(SCREENSHOT_BUTTON) << 8.25 << false << false;
}

void TestMainWindow::fonts()
{
    QFETCH(QString, name);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(bool, fixedPitch);
    const QFont font = control<QWidget>(name)->font();
    // This compares the size the widget asked for.
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.bold(), bold);
    // QFontInfo reports the font actually resolved on this system, so the fixed-pitch check tests
    // what is drawn.
    const QFontInfo actual(font);
    QCOMPARE(actual.fixedPitch(), fixedPitch);
    // The family is printed on failure to tell which font was resolved.
    QVERIFY2(!actual.family().isEmpty(), qPrintable(actual.family()));
}

void TestMainWindow::pasteTwelveFrames()
{
    // After the text goes in, the first frame is shown and channel 0 is charted.
    input()->insertPlainText(framesText(1, 12));
    QCOMPARE(counter(), QStringLiteral("#1 / 12"));
    QCOMPARE(field(0)->text(), busVoltText(1));
    // Field 38 is Sun Angle. Frame 1's byte 8 shows as 2.50.
    QCOMPARE(field(38)->text(), QStringLiteral("2.50"));
    QVERIFY(navigator()->isEnabled());
    QCOMPARE(navigator()->minimum(), 1);
    QCOMPARE(navigator()->maximum(), 12);
    QCOMPARE(chartCaption(), QStringLiteral("Bus Volt [V]"));
    QCOMPARE(chartPoints().size(), 12);
    verifyHighlighted(0);

    // Frame 5's Sun Angle is 5 × 2.5 = 12.50.
    navigator()->setValue(5);
    QCOMPARE(counter(), QStringLiteral("#5 / 12"));
    QCOMPARE(field(0)->text(), busVoltText(5));
    QCOMPARE(field(38)->text(), QStringLiteral("12.50"));
}

void TestMainWindow::navigatorReportsDraggedThumbOnRelease()
{
    input()->setPlainText(framesText(1, 12));
    QScrollBar *bar = navigator();
    // A single step moves one frame, from #1 to #2.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(counter(), QStringLiteral("#2 / 12"));
    // A page step also moves only one frame, from #2 to #3.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd); // a click in the track
    QCOMPARE(counter(), QStringLiteral("#3 / 12"));
    // Right and Down step forward and Left steps back, each by one frame.
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(counter(), QStringLiteral("#4 / 12"));
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(counter(), QStringLiteral("#3 / 12"));
    QTest::keyClick(bar, Qt::Key_Down);
    QCOMPARE(counter(), QStringLiteral("#4 / 12"));
    QCOMPARE(field(0)->text(), busVoltText(4));

    // While the thumb is held, moving it to 9 leaves the counter and fields on frame 4.
    bar->setSliderDown(true);
    bar->setSliderPosition(9);
    QCOMPARE(counter(), QStringLiteral("#4 / 12"));
    QCOMPARE(field(0)->text(), busVoltText(4));
    // Only on release does the held position reach the counter and the fields.
    bar->setSliderDown(false);
    QCOMPARE(counter(), QStringLiteral("#9 / 12"));
    QCOMPARE(field(0)->text(), busVoltText(9));
}

void TestMainWindow::channelSelectionIsSingleAcrossFrames()
{
    input()->setPlainText(framesText(1, 12));
    // A real mouse click, so the selection goes through the option's own click handling.
    QTest::mouseClick(option(38), Qt::LeftButton);
    verifyHighlighted(38);
    QCOMPARE(chartCaption(), QStringLiteral("Sun Angle [deg]"));
    const QList<QPointF> points = chartPoints();
    QCOMPARE(points.size(), 12);
    // Frame 12's Sun Angle is 12 × 2.5 = 30.0, at x = 12.
    QCOMPARE(points.last(), QPointF(12, 30.0));

    QTest::mouseClick(option(5), Qt::LeftButton);
    verifyHighlighted(5);
    QCOMPARE(chartCaption(), QStringLiteral("Bat Discharge Curr [mA]"));
}

void TestMainWindow::typingResetsChannelAndKeepsFrame()
{
    input()->setPlainText(framesText(1, 12));
    navigator()->setValue(5);
    option(38)->click();
    verifyHighlighted(38);

    input()->moveCursor(QTextCursor::End);
    // Return and X add a line with no frame. The frame count stays 12 while the text has still
    // changed.
    QTest::keyClick(input(), Qt::Key_Return);
    QTest::keyClick(input(), Qt::Key_X);
    // The frame position survives the edit, but the selection falls back to channel 0 and the
    // chart follows it.
    QCOMPARE(counter(), QStringLiteral("#5 / 12"));
    QCOMPARE(field(0)->text(), busVoltText(5));
    verifyHighlighted(0);
    QCOMPARE(chartCaption(), QStringLiteral("Bus Volt [V]"));
    QCOMPARE(chartPoints().last(), QPointF(12, busVolt(12)));
}

void TestMainWindow::deletingLinesMovesNavigatorDown_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("counterAfter");
    QTest::addColumn<int>("frameAfter");
    // From frame 9, cutting to five frames leaves the navigator at the new last frame.
    QTest::newRow("above the new end") << 9 << "#5 / 5" << 5;
    // A frame still inside the shorter text keeps its place.
    QTest::newRow("below the new end") << 2 << "#2 / 5" << 2;
}

void TestMainWindow::deletingLinesMovesNavigatorDown()
{
    QFETCH(int, position);
    QFETCH(QString, counterAfter);
    QFETCH(int, frameAfter);
    input()->setPlainText(framesText(1, 12));
    navigator()->setValue(position);
    deleteFromLine(6);
    QCOMPARE(counter(), counterAfter);
    QCOMPARE(navigator()->value(), frameAfter);
    QCOMPARE(navigator()->maximum(), 5);
    QCOMPARE(field(0)->text(), busVoltText(frameAfter));
    QCOMPARE(chartPoints().size(), 5);
}

void TestMainWindow::pastingMoreKeepsPosition()
{
    input()->setPlainText(framesText(1, 5));
    navigator()->setValue(3);
    input()->moveCursor(QTextCursor::End);
    // The newline keeps frame 6 from joining frame 5's line, since framesText ends without one.
    input()->insertPlainText(QLatin1Char('\n') + framesText(6, 4));
    // Frames added after the shown one keep the position. Only the total grows, from 5 to 9.
    QCOMPARE(counter(), QStringLiteral("#3 / 9"));
    QCOMPARE(field(0)->text(), busVoltText(3));
    QCOMPARE(navigator()->maximum(), 9);
}

// The decoder splits at CR LF only; the box's own line breaks must reach it as such.
void TestMainWindow::everyVisibleLineIsOneDecoderLine()
{
    // keyClicks goes to the box, which needs focus to take the keys as typed text.
    input()->setFocus();
    QTest::keyClicks(input(), frameLine(1));
    QTest::keyClick(input(), Qt::Key_Return);
    QTest::keyClicks(input(), frameLine(2));
    // Shift+Return breaks the line inside the same text block. It must still reach the decoder as
    // a line end, or frames 2 and 3 would run together.
    QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier); // a line break in the block
    QTest::keyClicks(input(), frameLine(3));
    QCOMPARE(counter(), QStringLiteral("#1 / 3"));

    // A lone CR between frames 2 and 3 must also end a line. The counter again finds three frames.
    input()->setPlainText(frameLine(1) + QStringLiteral("\r\n") + frameLine(2) +
                          QStringLiteral("\r") + frameLine(3));
    QCOMPARE(counter(), QStringLiteral("#1 / 3"));
}

// Found by the soak: the box's characters reach the decoder as they stand, so a line with
// a no-break space is no frame here either, as it is none in a beacon log.
void TestMainWindow::noBreakSpaceIsNoBlank()
{
    // Both changes are at character 30. A no-break space there spoils frame 2, while an ordinary
    // blank leaves frame 3 a frame.
    input()->insertPlainText(frameLine(1) + QLatin1Char('\n') +
                             frameLine(2).insert(30, QChar::Nbsp) + QLatin1Char('\n') +
                             frameLine(3).insert(30, QLatin1Char(' ')));
    // Only frames 1 and 3 are counted.
    QCOMPARE(counter(), QStringLiteral("#1 / 2"));
    navigator()->setValue(2);
    // The second frame shown is frame 3, so its Bus Volt is expected.
    QCOMPARE(field(0)->text(), busVoltText(3));
}

// A text without frames must not leave an earlier input's values, or the all-zero slot,
// standing as if they were current.
void TestMainWindow::noFrameShowsNothingStale()
{
    input()->setPlainText(framesText(1, 12));
    navigator()->setValue(5);
    option(38)->click();

    // A text with no frame at all.
    input()->setPlainText(QStringLiteral("QRM QRM"));
    // The counter reads zero of zero.
    QCOMPARE(counter(), QStringLiteral("#0 / 0"));
    QVERIFY(!navigator()->isEnabled());
    for (int i = 0; i < CHANNEL_COUNT; ++i)
        QVERIFY2(field(i)->text().isEmpty(), qPrintable(QString::number(i)));
    // The caption falls back to channel 0 and the chart has no points left to draw.
    QCOMPARE(chartCaption(), QStringLiteral("Bus Volt [V]"));
    QCOMPARE(chartPoints().size(), 0);
    verifyHighlighted(0);

    // New frames after an empty decode start again at the first frame, whatever the navigator
    // showed before.
    input()->setPlainText(framesText(7, 3));
    QVERIFY(navigator()->isEnabled());
    QCOMPARE(counter(), QStringLiteral("#1 / 3"));
    QCOMPARE(field(0)->text(), busVoltText(7));
    QCOMPARE(chartPoints().size(), 3);
    navigator()->setValue(3);
    QCOMPARE(counter(), QStringLiteral("#3 / 3"));
    // The third frame here is frame 9, since the frames run 7, 8 and 9.
    QCOMPARE(field(0)->text(), busVoltText(9));
}

void TestMainWindow::framesBeyondCapacityAreReported()
{
    // The counter's own text colour, to tell later whether it was recoloured.
    const QColor normal = counterField()->palette().color(QPalette::Text);

    // 303 frames against a store that keeps 300. The three beyond are reported but not shown.
    input()->setPlainText(framesText(1, 303));
    QCOMPARE(counter(), QStringLiteral("#1 / 300"));
    QCOMPARE(navigator()->maximum(), 300);
    navigator()->setValue(navigator()->maximum());
    QCOMPARE(counter(), QStringLiteral("#300 / 300"));
    QCOMPARE(field(0)->text(), busVoltText(300));
    QCOMPARE(chartPoints().size(), 300);
    // The tooltip names how many frames were left out, 303 − 300 = 3.
    QVERIFY2(counterField()->toolTip().contains(QLatin1String("3 frames")),
             qPrintable(counterField()->toolTip()));
    QVERIFY(counterField()->palette().color(QPalette::Text) != normal);

    deleteFromLine(301);
    QCOMPARE(counter(), QStringLiteral("#300 / 300"));
    QVERIFY(counterField()->toolTip().isEmpty());
    QCOMPARE(counterField()->palette().color(QPalette::Text), normal);
}

void TestMainWindow::counterTellsLinesWithANote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    // The first 50 characters plus a T: a line the decoder notes but does not take as a frame.
    const QString withT = frameLine(13).left(50) + QLatin1Char('T');
    // The same 50 characters without the T.
    const QString wrongLength = frameLine(14).left(50);
    // The same full frame with one piece of its text altered, so the decoder gives the line a
    // note.
    const QString misread = frameLine(15).replace(QStringLiteral("VANTE"), QStringLiteral("VANTF"));
    const QString notice = QStringLiteral(": File > Beacon lines\u2026");
    // Chatter alone, such as "QRM", earns no note and leaves the tooltip empty.
    QTest::newRow("frames and chatter") << framesText(1, 12) + "\nQRM\n" << QString();
    QTest::newRow("one line with a note")
        << framesText(1, 12) + "\n" + withT << "1 line with a note" + notice;
    QTest::newRow("lines with a note of every kind")
        << withT + "\nQRM\n" + wrongLength + "\n" + misread + "\n" + framesText(1, 2)
        << "3 lines with a note" + notice;
    QTest::newRow("with frames beyond capacity")
        << framesText(1, 303) + "\n" + wrongLength
        << "3 frames after the first 300 were not taken\n1 line with a note" + notice;
}

// The counter's tooltip tells where the lines with a note are listed; only frames beyond
// the store's capacity colour it.
void TestMainWindow::counterTellsLinesWithANote()
{
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    const QColor normal = counterField()->palette().color(QPalette::Text);
    input()->setPlainText(text);
    QCOMPARE(counterField()->toolTip(), tooltip);
    // Notes alone leave the colour as it was. Only the "not taken" notice changes it.
    QCOMPARE(counterField()->palette().color(QPalette::Text) != normal,
             tooltip.contains(QLatin1String("not taken")));
    // Clean text clears the tooltip left by the text before.
    input()->setPlainText(framesText(1, 2));
    QCOMPARE(counterField()->toolTip(), QString());
}

// A CW decoder's output can run for a megabyte without a line end: the box takes it as it
// stands, and the frame at its end is decoded, as after any edit within it.
void TestMainWindow::longSingleLineIsDecoded()
{
    showWindow();
    // 1 << 20 is 1,048,576 'E's, with frame 7 at the very end of the same line.
    const QString line = QString(1 << 20, QLatin1Char('E')) + frameLine(7);
    paste(line);
    // QVERIFY rather than QCOMPARE, so a failure does not print two megabyte-long strings.
    QVERIFY(input()->toPlainText() == line);
    QCOMPARE(counter(), QStringLiteral("#1 / 1"));
    QCOMPARE(field(0)->text(), busVoltText(7));

    // Backspace after the paste removes the frame's last character, and the line is no frame any
    // more.
    QTest::keyClick(input(), Qt::Key_Backspace);
    QCOMPARE(counter(), QStringLiteral("#0 / 0"));
    // Retyping a 0 there makes it a frame again. An edit inside the long line is decoded as any
    // other.
    QTest::keyClick(input(), Qt::Key_0);
    QCOMPARE(counter(), QStringLiteral("#1 / 1"));
}

// Ordinary lines keep their word wrap. Only a line long enough to make word wrap slow wraps
// at any character, and only while it is in the box.
void TestMainWindow::onlyLongLinesWrapAnywhere()
{
    showWindow();
    // 300 characters of words wrap to more than one line in the shown box.
    input()->setPlainText(randomWords(300));
    QVERIFY(input()->document()->firstBlock().layout()->lineCount() > 1);
    // Ordinary wrapping breaks only after blanks.
    QCOMPARE(breaksInsideWords(1), 0);

    input()->moveCursor(QTextCursor::End);
    // A 10000-character line is long enough to switch the box to breaking at any character.
    input()->insertPlainText(QLatin1Char('\n') + randomWords(10000));
    QVERIFY(breaksInsideWords(2) > 0);

    deleteFromLine(2);
    QCOMPARE(breaksInsideWords(1), 0);
}

void TestMainWindow::undoHistoryIsBounded_data()
{
    // Each value is the noise length of one paste. Every paste also adds a newline, a frame and a
    // newline on top of it.
    QTest::addColumn<QList<int>>("pastes"); // characters of noise in each paste
    QTest::addColumn<bool>("lastUndoable");
    const int limit = int(BeaconInputBox::UNDO_CHARACTER_LIMIT);
    QTest::newRow("ordinary paste") << QList<int>{2000} << true;
    // The two pastes add up to three quarters of the limit, plus their frame lines.
    QTest::newRow("pastes within the limit") << QList<int>{limit / 2, limit / 4} << true;
    // One character over the limit is enough on its own.
    QTest::newRow("paste beyond the limit") << QList<int>{limit + 1} << false;
    // The two halves make the limit exactly, and their frame lines and newlines push the total
    // past it.
    QTest::newRow("pastes adding up beyond the limit") << QList<int>{limit / 2, limit / 2} << false;
}

// The box keeps every character it takes in while they may be undone. Pastes beyond a limit
// empty that history, with the same text, cursor and decode as any paste.
void TestMainWindow::undoHistoryIsBounded()
{
    QFETCH(QList<int>, pastes);
    QFETCH(bool, lastUndoable);
    // An ordinary QPlainTextEdit is sent the same edits, so the box's text and cursor can be
    // compared with Qt's own paste.
    QPlainTextEdit ordinary; // Qt's own paste, for comparison
    // A text set anew empties the history: what was pasted before counts no more.
    paste(noise(int(BeaconInputBox::UNDO_CHARACTER_LIMIT) * 3 / 4));
    input()->setPlainText(framesText(1, 12));
    ordinary.setPlainText(input()->toPlainText());

    QString beforeLastPaste;
    for (int i = 0; i < pastes.size(); ++i) {
        // Each paste replaces lines 4 and 5 with noise and one frame.
        for (QPlainTextEdit *box : {input(), &ordinary}) {
            QTextCursor selection(box->document()->findBlockByNumber(3));
            selection.setPosition(box->document()->findBlockByNumber(5).position(),
                                  QTextCursor::KeepAnchor);
            box->setTextCursor(selection);
        }
        // Overwritten on each pass, so after the loop it holds the text from just before the last
        // paste.
        beforeLastPaste = input()->toPlainText();
        paste(noise(pastes[i]) + QLatin1Char('\n') + frameLine(40 + i) + QLatin1Char('\n'));
        // The ordinary box pastes the same clipboard text the box was just given.
        ordinary.paste();
    }
    // toRawText keeps Qt's own separators, so even a line break inside a block must match.
    QVERIFY(input()->document()->toRawText() == ordinary.document()->toRawText());
    QCOMPARE(input()->textCursor().position(), ordinary.textCursor().position());
    // The first paste swaps frames 4 and 5 for frame 40: 12 − 2 + 1 = 11. A second paste's
    // selection falls inside the first paste's noise lines, as long as they run to more than two.
    // It removes no frame and adds frame 41, making 12.
    const int frames = 10 + int(pastes.size());
    QCOMPARE(counter(), QStringLiteral("#1 / %1").arg(frames));
    navigator()->setValue(4);
    // The last pasted frame always lands fourth: frame 40 after one paste, 41 after two.
    QCOMPARE(field(0)->text(), busVoltText(39 + int(pastes.size())));

    QCOMPARE(input()->document()->isUndoAvailable(), lastUndoable);
    const QString afterLastPaste = input()->toPlainText();
    QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Z either restores the text from before the last paste or, with no history left, changes
    // nothing.
    QVERIFY(input()->toPlainText() == (lastUndoable ? beforeLastPaste : afterLastPaste));
    // An undone paste changes the frame total, so the old total shows only when nothing was
    // undone.
    QCOMPARE(counter().endsWith(QStringLiteral(" / %1").arg(frames)), !lastUndoable);
}

void TestMainWindow::infoIsOneOwnerlessWindow()
{
    auto *info = m_window->findChild<QAction *>(MainWindowControl::INFO_ITEM);
    QVERIFY(info);
    info->trigger();
    // Triggering twice must reuse the open window, not open a second one.
    info->trigger();
    QCOMPARE(infoWindows().size(), 1);
    InfoWindow *first = infoWindows().front();
    QVERIFY(first->isVisible());
    // No parent: the info window is a top-level window of its own, which is why cleanup deletes it
    // separately.
    QCOMPARE(first->parentWidget(), nullptr);
    QVERIFY(!first->isModal());

    first->close();
    // Retried because the window is destroyed some time after close returns, not during it.
    QTRY_COMPARE(infoWindows().size(), 0); // destroyed on close
    // After it is gone, the item opens a new one.
    info->trigger();
    QCOMPARE(infoWindows().size(), 1);
    QVERIFY(infoWindows().front()->isVisible());
}

void TestMainWindow::exitClosesEveryWindow()
{
    m_window->show();
    // An info window is open when Exit is chosen.
    m_window->findChild<QAction *>(MainWindowControl::INFO_ITEM)->trigger();
    QCOMPARE(infoWindows().size(), 1);
    m_window->findChild<QAction *>(MainWindowControl::EXIT_ITEM)->trigger();
    QVERIFY(!m_window->isVisible());
    // Retried for the same deferred destruction as on close.
    QTRY_COMPARE(infoWindows().size(), 0);
}

void TestMainWindow::counterShowsWholeText_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("overCapacity");
    QTest::newRow("one of many") << 300 << 1 << "#1 / 300" << false;
    QTest::newRow("300 frames") << 300 << 300 << "#300 / 300" << false;
    // Over capacity, the counter is recoloured, and the text must still fit in that colour.
    QTest::newRow("beyond capacity") << 305 << 300 << "#300 / 300" << true;
    QTest::newRow("one") << 1 << 1 << "#1 / 1" << false;
}

// Once "#300 / 30" in a field too narrow for it: the whole text shows, from the field's
// right edge beside the navigator, in any colour.
void TestMainWindow::counterShowsWholeText()
{
    QFETCH(int, frames);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(bool, overCapacity);
    const QColor normal = counterField()->palette().color(QPalette::Text);
    showWindow();
    input()->setPlainText(framesText(1, frames));
    navigator()->setValue(position);
    QCOMPARE(counter(), text);
    QCOMPARE(counterField()->palette().color(QPalette::Text) != normal, overCapacity);

    QLineEdit *field = counterField();
    QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Qt's line edit keeps two pixels clear on either side of its text.
    const int room = field->contentsRect().width() - 4;
    // Right alignment with enough room means the text cannot be clipped at its left.
    QVERIFY2(QFontMetrics(field->font()).horizontalAdvance(text) <= room,
             qPrintable(QString::number(room)));
    // The counter's right edge, 504 + 73 = 577, sits 7 pixels left of the navigator at 584.
    QCOMPARE(field->geometry().right() + 1, navigator()->geometry().left() - 7);
}

// A long path does not wrap out of the line's height: its middle gives way, and the
// tooltip shows it whole.
void TestMainWindow::statusLineShowsLongTextElided()
{
    showWindow();
    auto *line = control<StatusLine>(MainWindowControl::STATUS_LINE);
    QVERIFY(line);
    // With word wrap on, a long path would wrap past the line's height instead of being shortened.
    QVERIFY(!line->wordWrap());
    // Sends a tooltip event straight to the line and reads what QToolTip shows, or an empty string
    // when it shows nothing.
    const auto toolTip = [line] {
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(line, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    // Twelve repeated folders make a path far wider than the line.
    const QString path = QStringLiteral("/home/op/") + QStringLiteral("long folder/").repeated(12) +
                         QStringLiteral("orvante_cw_13122026.png converted and saved");
    line->setText(path);
    const QString shown = line->shownText();
    // U+2026, the ellipsis, stands where the middle of the path was cut.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // Both the start and the end of the path are kept.
    QVERIFY(shown.startsWith(QStringLiteral("/home/op/long")));
    QVERIFY(shown.endsWith(QStringLiteral(" converted and saved")));
    // The shortened text fits the line's contents rect, so it never needs a second line.
    QVERIFY(QFontMetrics(line->font()).horizontalAdvance(shown) <= line->contentsRect().width());
    // Hovering shows the whole path.
    QCOMPARE(toolTip(), path);

    line->setText(QStringLiteral("/home/op/orvante_cw_13122026.png converted and saved"));
    QCOMPARE(line->shownText(), line->text());
    // Retried because the tooltip from the long path may take a moment to disappear.
    QTRY_COMPARE(toolTip(), QString());
}

// The status line keeps its messages; its tooltip counts the box's lines at a glance.
void TestMainWindow::statusLineTooltipCountsTheLines()
{
    showWindow();
    auto *line = control<StatusLine>(MainWindowControl::STATUS_LINE);
    const auto toolTip = [line] {
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(line, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The two frame lines, without the empty part a trailing newline would leave.
    const QStringList frames = framesText(1, 2).split('\n', Qt::SkipEmptyParts);
    // One sure frame, one frame after an "[unsure 7]" note, frame 1 with its last character cut,
    // and a line with no frame at all. The last counts among the four lines but in none of the
    // three kinds.
    input()->setPlainText(QStringList{frames[0], "14:02:41 [unsure 7] " + frames[1],
                                      frames[0].left(frames[0].size() - 1), "QRM DE QM2PX"}
                              .join('\n'));
    // The line's own message, to check that the tooltip does not take its place.
    line->setText(QStringLiteral("saved"));
    QTRY_COMPARE(toolTip(), QStringLiteral("4 lines: 1 frame sure, 1 with unsure digits or a "
                                           "note, 1 lost (the marker heard, no frame)"));
    // The message stays as set; only the tooltip speaks of the box's lines.
    QCOMPARE(line->text(), QStringLiteral("saved"));
}

// Only the chart frame's caption is bold; the menu's titles are in the menu's own font.
void TestMainWindow::menuBarInNormalWeight()
{
    showWindow();
    QMenuBar *bar = m_window->menuBar();
    // The menu bar's weight must equal the weight the application gives QMenuBar, not the bold
    // chart caption's.
    QCOMPARE(bar->font().weight(), QApplication::font("QMenuBar").weight());
    QVERIFY(!QFontInfo(bar->font()).bold());
    auto *file = m_window->findChild<QMenu *>(MainWindowControl::FILE_MENU);
    QVERIFY(!QFontInfo(file->font()).bold());
    QVERIFY(control<QGroupBox>(MainWindowControl::CHART_FRAME)->font().bold());
}

void TestMainWindow::configurationShowsOrHidesScreenshotButton_data()
{
    // A null string writes no conf.ini at all. "<folder>" makes a directory by that name instead
    // of a file.
    QTest::addColumn<QString>("configuration"); // null: no conf.ini; "<folder>": a folder
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("status"); // what the status line says then
    // CR LF line ends, with another key before SCREENSHOT=NO, still hide the button.
    QTest::newRow("hidden") << "IMAGE_PATH=/tmp/\r\nSCREENSHOT=NO\r\n" << false << QString();
    QTest::newRow("offered") << "SCREENSHOT=YES\n" << true << QString();
    QTest::newRow("no conf.ini") << QString() << true << QString();
    // A directory cannot be read as the file, so the defaults apply and the status line says why.
    QTest::newRow("a folder named conf.ini")
        << "<folder>" << true << "conf.ini is a folder, not a file; the defaults apply";
    QTest::newRow("longer than the bound")
        << "SCREENSHOT=NO\n" + QString(MAX_CONFIGURATION_BYTES, QLatin1Char('#')) << false
        << "conf.ini is longer than 64 KiB; the lines after its first 64 KiB are ignored";
}

// The conf.ini of the program's folder decides; without one, the user's, here none.
void TestMainWindow::configurationShowsOrHidesScreenshotButton()
{
    QFETCH(QString, configuration);
    QFETCH(bool, offered);
    QFETCH(QString, status);
    QTemporaryDir program;
    QTemporaryDir userConfiguration;
    // The real value, restored right after the configuration is read.
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // The user's configuration folder points at an empty temporary directory, so only the program
    // folder's conf.ini can decide.
    qputenv("XDG_CONFIG_HOME", userConfiguration.path().toLocal8Bit());
    if (configuration == QLatin1String("<folder>")) {
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("conf.ini")));
    } else if (!configuration.isNull()) {
        QFile file(QDir(program.path()).filePath(QStringLiteral("conf.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(configuration.toUtf8());
    }
    // Taken before the configuration is applied, to check that hiding the button moves nothing
    // else.
    const auto statusLine = control<QWidget>(MainWindowControl::STATUS_LINE)->geometry();

    m_window->applyConfiguration(program.path());
    qputenv("XDG_CONFIG_HOME", xdg);
    showWindow();
    QCOMPARE(control<QPushButton>(MainWindowControl::SCREENSHOT_BUTTON)->isVisible(), offered);
    // The rest of the bottom row stays where it is.
    QCOMPARE(control<QWidget>(MainWindowControl::STATUS_LINE)->geometry(), statusLine);
    QVERIFY(control<QWidget>(MainWindowControl::STATUS_LINE)->isVisible());
    const QString shown = control<QLabel>(MainWindowControl::STATUS_LINE)->text();
    // endsWith allows whatever precedes the message on the status line.
    QVERIFY2(status.isEmpty() ? shown.isEmpty() : shown.endsWith(status), qPrintable(shown));
}

// The chart marks the frame the navigator shows, and a click on the chart shows its frame.
void TestMainWindow::chartMarksAndChoosesFrame()
{
    showWindow();
    input()->setPlainText(framesText(1, 12));
    auto *chart = control<ChannelChart>(MainWindowControl::CHART);
    // The chart starts on the first frame, like the navigator.
    QCOMPARE(chart->shownFrame(), 1);
    navigator()->setValue(4);
    QCOMPARE(chart->shownFrame(), 4);
    option(38)->click();
    // Changing the channel keeps the marked frame.
    QCOMPARE(chart->shownFrame(), 4);

    // Until the chart is laid out, mapToPosition gives no usable coordinates.
    QCoreApplication::processEvents(); // lays the chart out
    auto *series = qobject_cast<QXYSeries *>(chart->chart()->series().value(0));
    // Point 8 is the ninth point, frame 9, since x counts from 1.
    const QPointF point = chart->chart()->mapToPosition(series->at(8), series);
    // Chart coordinates go to the scene and then to the view, so the click lands on the point in
    // the viewport's own coordinates.
    QTest::mouseClick(chart->viewport(), Qt::LeftButton, {},
                      chart->mapFromScene(chart->chart()->mapToScene(point)));
    QCOMPARE(navigator()->value(), 9);
    QCOMPARE(counter(), QStringLiteral("#9 / 12"));
    QCOMPARE(field(0)->text(), busVoltText(9));
    QCOMPARE(chart->shownFrame(), 9);
    QCOMPARE(chartCaption(), QStringLiteral("Sun Angle [deg]")); // the channel stays

    input()->setPlainText(framesText(1, 5));
    // With only five frames left, the chart's marked frame moves down from 9 to the last frame, 5.
    QCOMPARE(chart->shownFrame(), 5);
}

// The times written before the frames reach the chart, frame by frame, skipping the lines
// that are no frames; one frame without a time takes the time axis away.
void TestMainWindow::chartKnowsTheTimesOfTheLog()
{
    showWindow();
    // A bare time, a timed line with no frame, and a date with a UTC time, in that order.
    input()->setPlainText(QStringLiteral("14:02:11 ") + frameLine(1) +
                          QStringLiteral("\n14:02:20 QRZ?\n2026-12-13 14:02:31Z ") + frameLine(2));
    auto *chart = control<ChannelChart>(MainWindowControl::CHART);
    QVERIFY(chart->timeAxisAction()->isEnabled());
    // Row 0 is the heading, so the frames' rows start at row 1, each opening with its frame number
    // and time.
    const QStringList rows = chart->valuesText().split(QLatin1Char('\n'));
    QVERIFY2(rows.value(1).startsWith(QStringLiteral("1\t14:02:11\t")), qPrintable(rows.value(1)));
    // A date and time is listed in ISO form, with T between date and time.
    QVERIFY2(rows.value(2).startsWith(QStringLiteral("2\t2026-12-13T14:02:31Z\t")),
             qPrintable(rows.value(2)));

    // A third frame with no time before it leaves the time axis unavailable for the whole log.
    input()->appendPlainText(frameLine(3));
    QVERIFY(!chart->timeAxisAction()->isEnabled());
}

// A pass whose second frame holds a T for 0 in Battery Temp: the field is marked with the
// note, and the chart keeps the real temperatures readable.
void TestMainWindow::misreadValuesAreMarkedInGridAndChart()
{
    showWindow();
    // Payload positions count from 1: "98" goes at positions 7 and 8, so index 6 of the string is
    // position 7.
    QString misread = payloadWith({{7, "98"}});
    // The first hex digit of Battery Temp becomes a T, as in the tooltip's "payload position 7".
    misread[6] = QLatin1Char('T');
    paste(framesText({payloadWith({{7, "98"}}), misread, payloadWith({{7, "9C"}})},
                     QStringLiteral("\n")));
    // The colour of a field holding a plain value, to compare marked fields against.
    const QColor plain = field(3)->palette().color(QPalette::Text);
    QVERIFY(field(3)->toolTip().isEmpty());
    navigator()->setValue(2);
    // The misread byte gives a reading starting at -273.
    QVERIFY2(field(3)->text().startsWith(QStringLiteral("-273")), qPrintable(field(3)->text()));
    // The doubtful value gets its own text colour.
    QCOMPARE(field(3)->palette().color(QPalette::Text), DOUBTFUL_VALUE_COLOUR);
    QVERIFY2(field(3)->toolTip().contains(QStringLiteral("'T' is not a hexadecimal digit "
                                                         "(payload position 7)")) &&
                 field(3)->toolTip().contains(QStringLiteral("T is often sent for 0")),
             qPrintable(field(3)->toolTip()));
    // Other channels of the same frame stay plain, with no tooltip.
    QCOMPARE(field(0)->palette().color(QPalette::Text), plain);
    QVERIFY(field(0)->toolTip().isEmpty());

    option(3)->click();
    // The line joins frames 1 and 3, against an axis that fits their temperatures.
    const QList<QPointF> points = chartPoints();
    // Only two points: the doubtful frame 2 is left off the line.
    QCOMPARE(points.size(), 2);
    QCOMPARE(points[1].x(), 3.0);
    auto *axis = qobject_cast<QValueAxis *>(
        control<ChannelChart>(MainWindowControl::CHART)->chart()->axes(Qt::Vertical).value(0));
    // The axis starts above -100, so the -273 reading does not stretch it, yet it still reaches
    // the lowest plotted temperature.
    QVERIFY(axis && axis->min() > -100 && axis->min() <= points[0].y());

    navigator()->setValue(3);
    // Frame 3 has no doubtful digit, so its field is plain again.
    QCOMPARE(field(3)->palette().color(QPalette::Text), plain);
    QVERIFY(field(3)->toolTip().isEmpty());
}

void TestMainWindow::navigatorTellsTheShownFramesPlace()
{
    paste(QStringLiteral("06:11:40Z ") + frameLine(1) + QStringLiteral("\nQRM\n") + frameLine(2));
    // Frame 1 carries its time and its text line.
    QCOMPARE(navigator()->toolTip(), QStringLiteral("Frame 1 of 2: 06:11:40Z, line 1"));
    navigator()->setValue(2);
    QCOMPARE(navigator()->toolTip(), QStringLiteral("Frame 2 of 2: line 3"));
    input()->clear();
    // With no frames the navigator has no place to tell.
    QVERIFY(navigator()->toolTip().isEmpty());
}

// Off, the window has its fixed size; on, it grows, the box and the chart with it, and a line
// under the counter tells where the shown frame came from. The choice outlives the window.
void TestMainWindow::resizableWindowOnRequest()
{
    // Clears the settings stored for "orvante-cw", so the resizable choice starts off. init
    // removes only "chart" and "windows".
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("orvante-cw"),
              QStringLiteral("orvante-cw"))
        .clear();
    // A new window, so that it reads the cleared settings.
    m_window = std::make_unique<MainWindow>();
    showWindow();
    paste(QStringLiteral("06:11:40Z ") + frameLine(1));
    QWidget *box = input();
    auto *telemetry = control<QWidget>(MainWindowControl::TELEMETRY_FRAME);
    auto *chartFrame = control<QWidget>(MainWindowControl::CHART_FRAME);
    auto *chart = control<QWidget>(MainWindowControl::CHART);
    auto *place = control<QLabel>(MainWindowControl::FRAME_PLACE);
    const QRect boxPlace = box->geometry(), telemetryPlace = telemetry->geometry(),
                chartPlace = chartFrame->geometry(), navigatorPlace = navigator()->geometry();
    // The frame-place line is hidden while the window has its fixed size.
    QVERIFY(place->isHidden());

    QAction *resizable = control<QAction>(MainWindowControl::RESIZABLE_ITEM);
    resizable->trigger();
    // Changing the window's flags needs the window shown and exposed again before it is measured.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The fixed size becomes the smallest size allowed.
    QCOMPARE(m_window->centralWidget()->minimumSize(), QSize(667, 806));
    m_window->resize(m_window->size() + QSize(200, 300));
    // Retried until the resize reaches the client area: 667 + 200 by 806 + 300.
    QTRY_COMPARE(m_window->centralWidget()->size(), QSize(867, 1106));

    // The frame-place line now takes its own height out of the extra 300 pixels. The box and the
    // chart share what is left.
    const int taller = 300 - place->height();
    // The box gains taller / 2 and the chart frame the rest, so an odd amount still sums up. With
    // a 17-pixel line, taller is 283: 141 for the box, 142 for the chart.
    QCOMPARE(box->geometry(), boxPlace.adjusted(0, 0, 200, taller / 2));
    QCOMPARE(telemetry->geometry(), telemetryPlace.translated(0, taller / 2));
    QCOMPARE(chartFrame->geometry(),
             chartPlace.translated(0, taller / 2).adjusted(0, 0, 200, taller - taller / 2));
    // The chart grows inside its frame by the same width and the same lower share of the height.
    QCOMPARE(chart->size(), QSize(633 + 200, 265 + taller - taller / 2));
    // The navigator keeps to the bottom-right corner: 200 to the right and taller down.
    QCOMPARE(navigator()->geometry(), navigatorPlace.translated(200, taller));
    QVERIFY(place->isVisible());
    QCOMPARE(place->text(), QStringLiteral("Frame 1 of 1: 06:11:40Z, line 1"));
    // The frame-place line sits below the navigator and inside the client area.
    QVERIFY(place->geometry().top() > navigator()->geometry().bottom());
    QVERIFY(place->geometry().bottom() < m_window->centralWidget()->height());

    // Remembered for the next window.
    m_window = std::make_unique<MainWindow>();
    // A new window reads the choice back from the settings, already checked.
    QVERIFY(control<QAction>(MainWindowControl::RESIZABLE_ITEM)->isChecked());
    showWindow();
    // Turning it off gives back the fixed size, flags and layout of the start.
    control<QAction>(MainWindowControl::RESIZABLE_ITEM)->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->centralWidget()->size(), QSize(667, 806));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The box is back at exactly the place it had before the window grew.
    QCOMPARE(input()->geometry(), boxPlace);
    QVERIFY(control<QLabel>(MainWindowControl::FRAME_PLACE)->isHidden());
    // Another new window reads the choice as off.
    m_window = std::make_unique<MainWindow>();
    QVERIFY(!control<QAction>(MainWindowControl::RESIZABLE_ITEM)->isChecked());
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
