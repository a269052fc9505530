// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/control_names.h"
#include "display/common/doubtful_value.h"
#include "display/common/window_place.h"
#include "display/lines/beacon_lines_window.h"
#include "display/window/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextBlock>

#include <algorithm>

#include <memory>

namespace {

// Tests the Beacon lines window, opened from the main window's menu action, which lists each line
// of the beacon input box with its time, verdict, stored frame number, sharing, payload and
// diagnostic. Each test sets text into the main window's input box, opens the window through
// openWindow (which also finds its table), and reads cells as display strings through cell and
// column. The window follows the box as it is edited and keeps its current row on the frame the
// main window's navigator shows. A double-click moves the navigator or the box's cursor. MIXED_LOG
// supplies one line of each verdict for the column and filter tests.
const QString MARKER = QStringLiteral("HIHIDEQQ2SATORVANTE");
const QString PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");

// Column indexes in the model's order; the model has seven columns.
enum Column
{
    Line,
    Time,
    Verdict,
    Frame,
    Sharing,
    Payload,
    Diagnostic
};

// Frame k, told apart by its first byte.
QString frameLine(int k)
{
    // Two upper-case hex digits of k modulo 256 replace the payload's first two, so each line has
    // 51 characters; frameLine(10) has "0A" after the marker, and past 255 the digits repeat.
    return MARKER + QStringLiteral("%1").arg(k % 256, 2, 16, QLatin1Char('0')).toUpper() +
           PAYLOAD.mid(2);
}

QString framesText(int count)
{
    // Frames 1 to count, joined by line ends, with no line end after the last.
    QStringList lines;
    for (int k = 1; k <= count; ++k)
        lines << frameLine(k);
    return lines.join(QLatin1Char('\n'));
}

// A log of mixed CW copy, one line of each kind.
const QStringList MIXED_LOG = {
    "14:02:11 " + MARKER + " " + PAYLOAD,
    "QRM QRM DE QM2PX",
    "2026-12-13 14:02:41 UTC hi hi de qq2sat orvante " + PAYLOAD.left(30) + "TO",
    "14:03:11 " + MARKER + PAYLOAD.left(31),
    "14:03:41 HIHIDEQQ2SATORVANTF " + PAYLOAD,
    "OP NOTE: QRV DE QM2PXK " + PAYLOAD,
    "14:04:02 QRM QRM DE QM2PX K",
    "06:21:56Z E E " + PAYLOAD,
    "06:22:01 " + MARKER + " " + PAYLOAD.left(22),
    "06:22:03 " + PAYLOAD.mid(22),
    "",
};

} // namespace

// The main window owns the input box and, once opened, the lines window; m_input and m_table point
// into them and hold only until cleanup.
class TestBeaconLinesWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countsAtAGlance();
    void columns_data();
    void columns();
    void filterKeepsLinesWithANote();
    void payloadMarksTheDigitsHeardUnsure();
    void framesBeyondCapacityAreNotStored();
    void doubleClickMovesNavigator_data();
    void doubleClickMovesNavigator();
    void followsTheText();
    void oneWindowAtMost();
    void currentRowIsTheShownFrame();
    void typingLeavesTheTableWhereItIs();
    void doubleClickPutsTheCursorOnTheLine_data();
    void doubleClickPutsTheCursorOnTheLine();
    void opensBesideItsParent_data();
    void opensBesideItsParent();

private:
    BeaconLinesWindow *openWindow();
    QString cell(int row, int column) const;
    QStringList column(int column) const;
    void setText(const QString &text);

    std::unique_ptr<MainWindow> m_window;
    QPlainTextEdit *m_input = nullptr;
    QTableView *m_table = nullptr;
};

void TestBeaconLinesWindow::initTestCase()
{
    // The user's settings of the test, not of the one who runs it; the window opens where it
    // opens the first time.
    QStandardPaths::setTestModeEnabled(true);
}

void TestBeaconLinesWindow::init()
{
    // Dropping the saved window places makes each test open the lines window where it opens the
    // first time.
    userSettings()->remove(QStringLiteral("windows"));
    m_window = std::make_unique<MainWindow>();
    m_input = m_window->findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
}

void TestBeaconLinesWindow::cleanup()
{
    m_window.reset(); // and the Beacon lines window with it
}

BeaconLinesWindow *TestBeaconLinesWindow::openWindow()
{
    // Triggering the action while a window is open returns that same window, as oneWindowAtMost
    // checks.
    m_window->findChild<QAction *>(MainWindowControl::BEACON_LINES_ITEM)->trigger();
    auto *window = m_window->findChild<BeaconLinesWindow *>(BeaconLinesWindowControl::WINDOW);
    // m_table is left null when no window is found.
    m_table =
        window ? window->findChild<QTableView *>(BeaconLinesWindowControl::LINE_TABLE) : nullptr;
    return window;
}

QString TestBeaconLinesWindow::cell(int row, int column) const
{
    // Display role as a string; an empty cell reads as an empty string.
    return m_table->model()->index(row, column).data().toString();
}

QStringList TestBeaconLinesWindow::column(int column) const
{
    QStringList cells;
    // Cells of one column, top to bottom, over the rows the model holds now, so under the filter
    // only the kept lines.
    for (int row = 0; row < m_table->model()->rowCount(); ++row)
        cells << cell(row, column);
    return cells;
}

void TestBeaconLinesWindow::setText(const QString &text)
{
    // The text goes straight into the box; the window reads it from there.
    m_input->setPlainText(text);
}

// The lines heard, the frames sure and unsure and the lines lost, counted over the window's
// table as the text changes.
void TestBeaconLinesWindow::countsAtAGlance()
{
    // Five lines and the empty block after the final line end: one frame sure, one with unsure
    // digits, two near misses counted as lost, and one chatter line. The count says 5 and leaves
    // out that empty block.
    setText(
        QStringList{"2026-12-13T14:02:11.250Z [1500 Hz] " + MARKER + " " + PAYLOAD,
                    "2026-12-13T14:02:41.250Z [1500 Hz] [unsure 7,19] " + MARKER + " " + PAYLOAD,
                    MIXED_LOG[3], MIXED_LOG[4], "QRM QRM DE QM2PX", ""}
            .join('\n'));
    BeaconLinesWindow *window = openWindow();
    QVERIFY(window);
    auto *counts = window->findChild<QLabel *>(BeaconLinesWindowControl::LINE_COUNTS);
    QVERIFY(counts);
    QCOMPARE(counts->text(), QStringLiteral("5 lines: 1 frame sure, 1 with unsure digits or a "
                                            "note, 2 lost (the marker heard, no frame), 0 shared"));
    setText(MIXED_LOG[0] + '\n' + MIXED_LOG[0]);
    // QTRY_COMPARE polls until the label shows the new count or the timeout passes, so an update
    // that comes later still passes.
    QTRY_COMPARE(counts->text(), QStringLiteral("2 lines: 2 frames sure, 0 with unsure digits or "
                                                "a note, 0 lost (the marker heard, no frame), 0 "
                                                "shared"));
}

void TestBeaconLinesWindow::columns_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells"); // the diagnostic: how it begins
    // Each row lists every column except Sharing, which columns() inserts as empty.
    QTest::newRow("frame") << 0 << QStringList{"1", "14:02:11", "frame", "1", PAYLOAD, ""};
    // A line that is no frame shows what it holds: a beacon lost is told from silence.
    QTest::newRow("chatter") << 1 << QStringList{"2", "", "no frame", "", MIXED_LOG[1], ""};
    // The lower-case marker with blanks is still accepted, the time stamp is shown in another form
    // than written, and the T is named at payload position 31.
    QTest::newRow("non-hexadecimal characters")
        << 2 << QStringList{"3",
                            "2026-12-13T14:02:41Z",
                            "frame with non-hexadecimal characters",
                            "2",
                            PAYLOAD.left(30) + "TO",
                            "'T' is not a hexadecimal digit (payload position 31)"};
    // A near miss shows its line, what the operator may mend, where a frame has its payload.
    QTest::newRow("wrong length")
        << 3 << QStringList{"4", "14:03:11",   "near miss: wrong length",
                            "",  MIXED_LOG[3], "31 characters after the marker, 32 needed"};
    QTest::newRow("misread marker")
        << 4 << QStringList{"5", "14:03:41",   "near miss: misread marker",
                            "",  MIXED_LOG[4], "marker misread as 'HIHIDEQQ2SATORVANTF'"};
    // With no marker, the line is still taken as a frame and gets frame number 3.
    QTest::newRow("frame without the marker")
        << 5 << QStringList{"6", "",      "frame without the marker",
                            "3", PAYLOAD, "taken as a frame: 50 characters without the marker"};
    QTest::newRow("chatter with a time stamp")
        << 6 << QStringList{"7", "14:04:02", "no frame", "", MIXED_LOG[6], ""};
    QTest::newRow("marker lost")
        << 7 << QStringList{"8", "06:21:56Z",  "near miss: no marker",
                            "",  MIXED_LOG[7], "34 hexadecimal digits without the marker"};
    QTest::newRow("beacon split, its marker")
        << 8
        << QStringList{"9",
                       "06:22:01",
                       "near miss: wrong length",
                       "",
                       MIXED_LOG[8],
                       "22 characters after the marker, 32 needed; with line 10, 32 "
                       "characters after the marker"};
    QTest::newRow("beacon split, its rest")
        << 9
        << QStringList{"10",
                       "06:22:03",
                       "rest of a split beacon",
                       "",
                       MIXED_LOG[9],
                       "the rest of a beacon split over two lines: with line 9, 32 "
                       "characters after the marker"};
    // The empty block after the final line end is a row of its own.
    QTest::newRow("empty last line") << 10 << QStringList{"11", "", "no frame", "", "", ""};
}

void TestBeaconLinesWindow::columns()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    // Inserting at Sharing shifts Payload and Diagnostic to their indexes.
    cells.insert(Sharing, QString()); // nothing shared: the window's own tests have no outbox
    setText(MIXED_LOG.join('\n'));
    QVERIFY(openWindow());
    // There is one row per block: MIXED_LOG's 11 entries, the last of them the empty block.
    QCOMPARE(m_table->model()->rowCount(), MIXED_LOG.size());
    QCOMPARE(m_table->model()->columnCount(), 7);
    QCOMPARE(m_table->model()->headerData(Frame, Qt::Horizontal).toString(),
             QStringLiteral("Frame"));
    // Every column before Diagnostic must match exactly; the diagnostic is checked only by its
    // opening and by whether it is empty.
    for (int column = Line; column < Diagnostic; ++column)
        QCOMPARE(cell(row, column), cells[column]);
    const QString diagnostic = cell(row, Diagnostic);
    QCOMPARE(diagnostic.left(cells[Diagnostic].size()), cells[Diagnostic]);
    QCOMPARE(diagnostic.isEmpty(), cells[Diagnostic].isEmpty());
    if (row == 2) // both characters, each with its CW hint
        QVERIFY(cell(row, Diagnostic).contains(QLatin1String("(in CW, O is often sent for 0)")));
}

namespace {

// The columns of the pixels in the doubtful values' colour in a cell as it is drawn.
QList<int> doubtfulColumns(const QImage &cell)
{
    // This is a Manhattan distance over red, green and blue below 60: a pixel off by 20 in red and
    // 25 in blue (45) counts, while one off by 30 and 30 (60) does not.
    const auto near = [](QRgb a, const QColor &b) {
        return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) +
                   std::abs(qBlue(a) - b.blue()) <
               60;
    };
    QList<int> columns;
    // Each x is listed once, at the first matching pixel going down, so the list is ascending.
    for (int x = 0; x < cell.width(); ++x) {
        for (int y = 0; y < cell.height(); ++y) {
            if (near(cell.pixel(x, y), DOUBTFUL_VALUE_COLOUR)) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}

} // namespace

// The digits heard unsure stand out in the payload, drawn as doubtful values are; the text
// stays the payload.
void TestBeaconLinesWindow::payloadMarksTheDigitsHeardUnsure()
{
    // "[unsure 1,32]" marks the first and last payload digits as heard unsure; the second line has
    // the same payload without it.
    setText("14:02:11 [unsure 1,32] " + MARKER + PAYLOAD + "\n14:02:41 " + MARKER + PAYLOAD);
    BeaconLinesWindow *window = openWindow();
    // The table must be on screen for its cells to be grabbed as drawn.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(cell(0, Payload), PAYLOAD);
    const auto drawn = [this](int row) {
        const QRect rect = m_table->visualRect(m_table->model()->index(row, Payload));
        return m_table->viewport()->grab(rect).toImage();
    };
    // With nothing selected, no selection highlight covers the cells.
    m_table->clearSelection();
    const QImage unsure = drawn(0);
    const QList<int> marked = doubtfulColumns(unsure);
    QVERIFY(!marked.isEmpty());
    // The first digit and the last, and nothing between.
    const int digit =
        QFontMetrics(m_table->model()->index(0, Payload).data(Qt::FontRole).value<QFont>())
            .horizontalAdvance(QLatin1Char('0'));
    QVERIFY2(marked.first() < 2 * digit, qPrintable(QString::number(marked.first())));
    QVERIFY2(marked.last() > 30 * digit, qPrintable(QString::number(marked.last())));
    QVERIFY(std::none_of(marked.cbegin(), marked.cend(),
                         [&](int x) { return x > 3 * digit && x < 29 * digit; }));
    // The line without unsure digits has no pixel in the doubtful colour.
    QCOMPARE(doubtfulColumns(drawn(1)), QList<int>());
}

void TestBeaconLinesWindow::filterKeepsLinesWithANote()
{
    setText(MIXED_LOG.join('\n'));
    BeaconLinesWindow *window = openWindow();
    auto *notedOnly = window->findChild<QCheckBox *>(BeaconLinesWindowControl::NOTED_ONLY);
    // The filter starts off, showing every line.
    QVERIFY(!notedOnly->isChecked());
    notedOnly->click();
    QCOMPARE(column(Line), (QStringList{"3", "4", "5", "6", "8", "9", "10"}));
    QCOMPARE(column(Frame), (QStringList{"2", "", "", "3", "", "", ""}));
    // The filter follows the text: a T typed into the first frame brings its line in.
    QTextCursor cursor(m_input->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.deletePreviousChar();
    // Replacing the first frame's last character with T gives that line a note.
    cursor.insertText(QStringLiteral("T"));
    QCOMPARE(column(Line), (QStringList{"1", "3", "4", "5", "6", "8", "9", "10"}));
    // Unchecked again, all 11 rows return.
    notedOnly->click();
    QCOMPARE(m_table->model()->rowCount(), MIXED_LOG.size());
}

void TestBeaconLinesWindow::framesBeyondCapacityAreNotStored()
{
    // One chatter line, then 302 frames; only 300 get frame numbers.
    setText(QStringLiteral("QRM\n") + framesText(302));
    openWindow();
    QCOMPARE(m_table->model()->rowCount(), 303);
    QCOMPARE(cell(0, Frame), QString());
    QCOMPARE(cell(1, Frame), QStringLiteral("1"));
    QCOMPARE(cell(300, Frame), QStringLiteral("300"));
    // Frames 301 and 302 lie past the 300 stored, but they still get rows.
    QCOMPARE(cell(301, Frame), QStringLiteral("not stored"));
    QCOMPARE(cell(302, Frame), QStringLiteral("not stored"));
    // A frame that is not stored still shows its payload: the line without its marker.
    QCOMPARE(cell(302, Payload), frameLine(302).mid(MARKER.size()));
}

void TestBeaconLinesWindow::doubleClickMovesNavigator_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("position"); // of the navigator after the double-click
    // Stored frames move the navigator to their number; a frame not stored, or a line with no
    // frame, leaves it at the 2 set beforehand.
    QTest::newRow("stored frame") << 5 << 5;
    QTest::newRow("last stored frame") << 300 << 300;
    QTest::newRow("frame not stored") << 302 << 2;
    QTest::newRow("chatter") << 0 << 2;
}

void TestBeaconLinesWindow::doubleClickMovesNavigator()
{
    QFETCH(int, row);
    QFETCH(int, position);
    setText(QStringLiteral("QRM\n") + framesText(302));
    auto *navigator = m_window->findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR);
    auto *counter = m_window->findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER);
    // Set before opening, so that rows which do not move the navigator can be told apart.
    navigator->setValue(2);
    BeaconLinesWindow *window = openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const QModelIndex index = m_table->model()->index(row, Payload);
    m_table->scrollTo(index);
    const QPoint at = m_table->visualRect(index).center();
    // A plain click comes first, as a user's double-click begins.
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(navigator->value(), position);
    // The counter shows the navigator's frame over the 300 stored.
    QCOMPARE(counter->text(), QStringLiteral("#%1 / 300").arg(position));
}

void TestBeaconLinesWindow::followsTheText()
{
    setText(framesText(3));
    openWindow();
    QCOMPARE(column(Frame), (QStringList{"1", "2", "3"}));

    m_input->moveCursor(QTextCursor::End);
    // The new line is chatter and gets its row at once.
    QTest::keyClick(m_input, Qt::Key_Return);
    QTest::keyClicks(m_input, QStringLiteral("QRM"));
    QCOMPARE(column(Verdict), (QStringList{"frame", "frame", "frame", "no frame"}));

    // A line taken out above: the frames below move up, and take its number.
    QTextCursor cursor(m_input->document()->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Two frames remain, now numbered 1 and 2, and the chatter line has no frame number.
    QCOMPARE(column(Frame), (QStringList{"1", "2", ""}));
    QCOMPARE(column(Payload).first(), frameLine(2).mid(MARKER.size()));

    m_input->clear();
    // A cleared box gives no rows, although an empty block after a line end does get a row.
    QCOMPARE(m_table->model()->rowCount(), 0);
}

// Like the Info window: one at most, and a closed one is made anew with the text as it
// stands.
void TestBeaconLinesWindow::oneWindowAtMost()
{
    setText(framesText(3));
    BeaconLinesWindow *first = openWindow();
    // Opening again returns the same window, which is a top-level window even though it is a child
    // object of the main window.
    QCOMPARE(openWindow(), first);
    QCOMPARE(m_window->findChildren<BeaconLinesWindow *>().size(), 1);
    QVERIFY(first->isWindow());
    QVERIFY(first->isVisible());

    first->close();
    // Closing deletes the window later; handling the deferred deletes removes it from the main
    // window's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_window->findChildren<BeaconLinesWindow *>().size(), 0);
    setText(framesText(5));
    QVERIFY(openWindow());
    // The new window shows the text as it was changed while no window was open.
    QCOMPARE(m_table->model()->rowCount(), 5);
}

// The shown frame's line is the current row, with its line number and time, as the
// navigator moves, as the text changes above it, and under the filter.
void TestBeaconLinesWindow::currentRowIsTheShownFrame()
{
    QStringList lines{"QRM"};
    for (int k = 1; k <= 5; ++k)
        lines << QStringLiteral("14:0%1:00 ").arg(k) + frameLine(k);
    setText(lines.join('\n'));
    auto *navigator = m_window->findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR);
    navigator->setValue(3);
    BeaconLinesWindow *window = openWindow();
    const auto currentRow = [this] {
        const QModelIndex current = m_table->currentIndex();
        return current.isValid() ? QStringList{cell(current.row(), Line), cell(current.row(), Time)}
                                 : QStringList();
    };
    QCOMPARE(currentRow(), (QStringList{"4", "14:03:00"}));
    QVERIFY(m_table->selectionModel()->isRowSelected(3, {}));

    navigator->setValue(5);
    QCOMPARE(currentRow(), (QStringList{"6", "14:05:00"}));
    QTextCursor cursor(m_input->document());
    cursor.insertText(QStringLiteral("QRZ?\n"));
    QCOMPARE(currentRow(), (QStringList{"7", "14:05:00"}));

    // A frame without a note has no row among the lines with a note; one with a note has.
    auto *notedOnly = window->findChild<QCheckBox *>(BeaconLinesWindowControl::NOTED_ONLY);
    notedOnly->click();
    // Frame 5 has no note, so under the filter there is no current row.
    QCOMPARE(currentRow(), QStringList());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("T")); // in one edit, so that frame 5 stays
    QCOMPARE(currentRow(), (QStringList{"7", "14:05:00"}));
    notedOnly->click();
    QCOMPARE(currentRow(), (QStringList{"7", "14:05:00"}));
}

// The table goes to the shown frame's row when the navigator moves, not at every keystroke,
// so that the operator can read other lines while typing.
void TestBeaconLinesWindow::typingLeavesTheTableWhereItIs()
{
    setText(framesText(300));
    auto *navigator = m_window->findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR);
    // Frame 1 is shown, so the current row is 0 and the table sits at its top.
    navigator->setValue(1);
    BeaconLinesWindow *window = openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QScrollBar *rows = m_table->verticalScrollBar();
    QCOMPARE(rows->value(), 0);
    m_table->scrollToBottom();
    const int bottom = rows->value();
    QVERIFY(bottom > 0);

    m_input->moveCursor(QTextCursor::End);
    QTest::keyClick(m_input, Qt::Key_Return);
    QTest::keyClicks(m_input, QStringLiteral("QRM"));
    // Typing keeps the current row and leaves the scroll position at the bottom.
    QCOMPARE(m_table->currentIndex().row(), 0);
    QCOMPARE(rows->value(), bottom);
    navigator->setValue(2);
    QCOMPARE(m_table->currentIndex().row(), 1);
    // Moving the navigator makes frame 2's row current and scrolls the table back toward it.
    QVERIFY(rows->value() < bottom);
}

void TestBeaconLinesWindow::doubleClickPutsTheCursorOnTheLine_data()
{
    QTest::addColumn<bool>("notedOnly");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("line"); // from 0, as the box's lines go
    QTest::newRow("chatter") << false << 1 << 1;
    QTest::newRow("after a line break within a paragraph") << false << 3 << 3;
    QTest::newRow("a near miss among the lines with a note") << true << 0 << 4;
    QTest::newRow("the last line") << false << 6 << 6;
}

// Double-clicking a row puts the input box's cursor at the start of its line, also where
// Shift+Enter broke a paragraph, whose line break the box holds as one character.
void TestBeaconLinesWindow::doubleClickPutsTheCursorOnTheLine()
{
    QFETCH(bool, notedOnly);
    QFETCH(int, row);
    QFETCH(int, line);
    setText(QStringList{frameLine(1), "QRM QRM", "QRZ?", "", MARKER + PAYLOAD.left(22),
                        frameLine(2), "73"}
                .join('\n'));
    // Lines 2 and 3 become one paragraph.
    QTextCursor cursor(m_input->document()->findBlockByNumber(2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.deleteChar();
    cursor.insertText(QString(QChar(QChar::LineSeparator)));
    QCOMPARE(m_input->document()->blockCount(), 6);
    BeaconLinesWindow *window = openWindow();
    if (notedOnly)
        window->findChild<QCheckBox *>(BeaconLinesWindowControl::NOTED_ONLY)->click();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const QModelIndex index = m_table->model()->index(row, Line);
    m_table->scrollTo(index);
    const QPoint at = m_table->visualRect(index).center();
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m_input->textCursor().position(), 0); // a click alone leaves it
    QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, at);
    const QString text = m_input->document()->toRawText();
    qsizetype start = 0;
    for (int k = 0; k < line; ++k) {
        while (text[start] != QChar::ParagraphSeparator && text[start] != QChar::LineSeparator)
            ++start;
        ++start;
    }
    QCOMPARE(m_input->textCursor().position(), int(start));
    QCOMPARE(m_input->textCursor().hasSelection(), false);
}

void TestBeaconLinesWindow::opensBesideItsParent_data()
{
    QTest::addColumn<bool>("parentOnTheLeft");
    QTest::addColumn<bool>("wider"); // than the screen
    QTest::addColumn<int>("side");   // 1: right of the parent, -1: left of it, 0: on screen
    QTest::newRow("room on the right") << true << false << 1;
    QTest::newRow("room on the left only") << false << false << -1;
    QTest::newRow("wider than the screen") << true << true << 0;
}

// The window opens beside the one it belongs to, so that both show, and never past the
// screen's edge.
void TestBeaconLinesWindow::opensBesideItsParent()
{
    QFETCH(bool, parentOnTheLeft);
    QFETCH(bool, wider);
    QFETCH(int, side);
    // Available geometry leaves out the areas the desktop reserves, so the window must fit within
    // what remains.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget parent;
    // The parent takes a third of the width, flush with the left or right edge, which leaves two
    // thirds free on the other side, room enough for a window half the screen wide.
    parent.resize(screen.width() / 3, screen.height() / 2);
    parent.move(parentOnTheLeft ? screen.left() : screen.right() + 1 - screen.width() / 3,
                screen.top() + screen.height() / 4);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The parent widget owns the window and deletes it when the parent goes out of scope.
    auto *window = new BeaconLinesWindow(&parent);
    // Twice the screen's width fits neither beside the parent nor on the screen, so the
    // containment check passes only if the window is made narrower.
    window->resize(wider ? screen.width() * 2 : screen.width() / 2, screen.height() / 3);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const QRect placed = window->frameGeometry();
    // The whole frame, title bar included, must lie inside the available area.
    QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                     .arg(placed.x())
                                                     .arg(placed.y())
                                                     .arg(placed.width())
                                                     .arg(placed.height())));
    if (side > 0)
        QCOMPARE(placed.left(), parent.frameGeometry().right() + 1);
    if (side < 0)
        QCOMPARE(placed.right(), parent.frameGeometry().left() - 1);
    // In all three cases the window's top lines up with the parent's.
    QCOMPARE(placed.top(), parent.frameGeometry().top());
}

QTEST_MAIN(TestBeaconLinesWindow)
#include "tst_beacon_lines_window.moc"
