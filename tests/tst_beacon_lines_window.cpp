// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/control_names.h"
#include "display/lines/beacon_lines_window.h"
#include "display/window/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

const QString MARKER = QStringLiteral("HIHIDEQQ2SATORVANTE");
const QString PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");

enum Column
{
    Line,
    Time,
    Verdict,
    Frame,
    Payload,
    Diagnostic
};

// Frame k, told apart by its first byte.
QString frameLine(int k)
{
    return MARKER + QStringLiteral("%1").arg(k % 256, 2, 16, QLatin1Char('0')).toUpper() +
           PAYLOAD.mid(2);
}

QString framesText(int count)
{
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
    "",
};

} // namespace

class TestBeaconLinesWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void columns_data();
    void columns();
    void filterKeepsLinesWithANote();
    void framesBeyondCapacityAreNotStored();
    void doubleClickMovesNavigator_data();
    void doubleClickMovesNavigator();
    void followsTheText();
    void oneWindowAtMost();

private:
    BeaconLinesWindow *openWindow();
    QString cell(int row, int column) const;
    QStringList column(int column) const;
    void setText(const QString &text);

    std::unique_ptr<MainWindow> m_window;
    QPlainTextEdit *m_input = nullptr;
    QTableView *m_table = nullptr;
};

void TestBeaconLinesWindow::init()
{
    m_window = std::make_unique<MainWindow>();
    m_input = m_window->findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
}

void TestBeaconLinesWindow::cleanup()
{
    m_window.reset(); // and the Beacon lines window with it
}

BeaconLinesWindow *TestBeaconLinesWindow::openWindow()
{
    m_window->findChild<QAction *>(MainWindowControl::BEACON_LINES_ITEM)->trigger();
    auto *window = m_window->findChild<BeaconLinesWindow *>(BeaconLinesWindowControl::WINDOW);
    m_table =
        window ? window->findChild<QTableView *>(BeaconLinesWindowControl::LINE_TABLE) : nullptr;
    return window;
}

QString TestBeaconLinesWindow::cell(int row, int column) const
{
    return m_table->model()->index(row, column).data().toString();
}

QStringList TestBeaconLinesWindow::column(int column) const
{
    QStringList cells;
    for (int row = 0; row < m_table->model()->rowCount(); ++row)
        cells << cell(row, column);
    return cells;
}

void TestBeaconLinesWindow::setText(const QString &text)
{
    m_input->setPlainText(text);
}

void TestBeaconLinesWindow::columns_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells"); // the diagnostic: how it begins
    QTest::newRow("frame") << 0 << QStringList{"1", "14:02:11", "frame", "1", PAYLOAD, ""};
    QTest::newRow("chatter") << 1 << QStringList{"2", "", "no frame", "", "", ""};
    QTest::newRow("non-hexadecimal characters")
        << 2 << QStringList{"3",
                            "2026-12-13T14:02:41Z",
                            "frame with non-hexadecimal characters",
                            "2",
                            PAYLOAD.left(30) + "TO",
                            "'T' is not a hexadecimal digit (payload position 31)"};
    QTest::newRow("wrong length")
        << 3 << QStringList{"4", "14:03:11", "near miss: wrong length",
                            "",  "",         "31 characters after the marker, 32 needed"};
    QTest::newRow("misread marker")
        << 4 << QStringList{"5", "14:03:41", "near miss: misread marker",
                            "",  "",         "marker misread as 'HIHIDEQQ2SATORVANTF'"};
    QTest::newRow("frame without the marker")
        << 5 << QStringList{"6", "",      "frame without the marker",
                            "3", PAYLOAD, "taken as a frame: 50 characters without the marker"};
    QTest::newRow("empty last line") << 6 << QStringList{"7", "", "no frame", "", "", ""};
}

void TestBeaconLinesWindow::columns()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    setText(MIXED_LOG.join('\n'));
    QVERIFY(openWindow());
    QCOMPARE(m_table->model()->rowCount(), MIXED_LOG.size());
    QCOMPARE(m_table->model()->columnCount(), 6);
    QCOMPARE(m_table->model()->headerData(Frame, Qt::Horizontal).toString(),
             QStringLiteral("Frame"));
    for (int column = Line; column < Diagnostic; ++column)
        QCOMPARE(cell(row, column), cells[column]);
    const QString diagnostic = cell(row, Diagnostic);
    QCOMPARE(diagnostic.left(cells[Diagnostic].size()), cells[Diagnostic]);
    QCOMPARE(diagnostic.isEmpty(), cells[Diagnostic].isEmpty());
    if (row == 2) // both characters, each with its CW hint
        QVERIFY(cell(row, Diagnostic).contains(QLatin1String("(in CW, O is often sent for 0)")));
}

void TestBeaconLinesWindow::filterKeepsLinesWithANote()
{
    setText(MIXED_LOG.join('\n'));
    BeaconLinesWindow *window = openWindow();
    auto *notedOnly = window->findChild<QCheckBox *>(BeaconLinesWindowControl::NOTED_ONLY);
    QVERIFY(!notedOnly->isChecked());
    notedOnly->click();
    QCOMPARE(column(Line), (QStringList{"3", "4", "5", "6"}));
    QCOMPARE(column(Frame), (QStringList{"2", "", "", "3"}));
    // The filter follows the text: a T typed into the first frame brings its line in.
    QTextCursor cursor(m_input->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.deletePreviousChar();
    cursor.insertText(QStringLiteral("T"));
    QCOMPARE(column(Line), (QStringList{"1", "3", "4", "5", "6"}));
    notedOnly->click();
    QCOMPARE(m_table->model()->rowCount(), MIXED_LOG.size());
}

void TestBeaconLinesWindow::framesBeyondCapacityAreNotStored()
{
    setText(QStringLiteral("QRM\n") + framesText(302));
    openWindow();
    QCOMPARE(m_table->model()->rowCount(), 303);
    QCOMPARE(cell(0, Frame), QString());
    QCOMPARE(cell(1, Frame), QStringLiteral("1"));
    QCOMPARE(cell(300, Frame), QStringLiteral("300"));
    QCOMPARE(cell(301, Frame), QStringLiteral("not stored"));
    QCOMPARE(cell(302, Frame), QStringLiteral("not stored"));
    QCOMPARE(cell(302, Payload), frameLine(302).mid(MARKER.size()));
}

void TestBeaconLinesWindow::doubleClickMovesNavigator_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("position"); // of the navigator after the double-click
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
    navigator->setValue(2);
    BeaconLinesWindow *window = openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const QModelIndex index = m_table->model()->index(row, Payload);
    m_table->scrollTo(index);
    const QPoint at = m_table->visualRect(index).center();
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(navigator->value(), position);
    QCOMPARE(counter->text(), QStringLiteral("#%1 / 300").arg(position));
}

void TestBeaconLinesWindow::followsTheText()
{
    setText(framesText(3));
    openWindow();
    QCOMPARE(column(Frame), (QStringList{"1", "2", "3"}));

    m_input->moveCursor(QTextCursor::End);
    QTest::keyClick(m_input, Qt::Key_Return);
    QTest::keyClicks(m_input, QStringLiteral("QRM"));
    QCOMPARE(column(Verdict), (QStringList{"frame", "frame", "frame", "no frame"}));

    // A line taken out above: the frames below move up, and take its number.
    QTextCursor cursor(m_input->document()->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(column(Frame), (QStringList{"1", "2", ""}));
    QCOMPARE(column(Payload).first(), frameLine(2).mid(MARKER.size()));

    m_input->clear();
    QCOMPARE(m_table->model()->rowCount(), 0);
}

// Like the Info window: one at most, and a closed one is made anew with the text as it
// stands.
void TestBeaconLinesWindow::oneWindowAtMost()
{
    setText(framesText(3));
    BeaconLinesWindow *first = openWindow();
    QCOMPARE(openWindow(), first);
    QCOMPARE(m_window->findChildren<BeaconLinesWindow *>().size(), 1);
    QVERIFY(first->isWindow());
    QVERIFY(first->isVisible());

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_window->findChildren<BeaconLinesWindow *>().size(), 0);
    setText(framesText(5));
    QVERIFY(openWindow());
    QCOMPARE(m_table->model()->rowCount(), 5);
}

QTEST_MAIN(TestBeaconLinesWindow)
#include "tst_beacon_lines_window.moc"
