// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/beacon_input_box.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

#include <memory>

namespace {

// Tests the beacon input box, a text edit that underlines doubtful parts of CW copy and explains
// them in tooltips. Each test starts from a fresh box that init shows. It reads the marks through
// currentMarks, which forces a paint and renders each extra selection as "start+length style" via
// describe. It reads tooltips through tooltipAt, which sends a tooltip event to the viewport. The
// constants build one well-formed frame line and a variant with one bad payload character, and
// most data rows derive their expected positions from these two.
const QString MARKER = QStringLiteral("HIHIDEQQ2SATORVANTE");
// Thirty-two hexadecimal characters, the length the tests expect after the marker.
const QString PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");
// A 9-character time stamp, the 19-character marker, a blank and the payload make 61 characters,
// so the marker spans 9+19 and the payload's last character sits at offset 60.
const QString FRAME = QStringLiteral("14:02:11 ") + MARKER + QLatin1Char(' ') + PAYLOAD;
// The frame with a T for the 0 at the end of its payload, at offset 60 of the line.
const QString FRAME_WITH_T = FRAME.left(FRAME.size() - 1) + QLatin1Char('T');

// A mark as "start+length style", in document positions.
QString describe(const QTextEdit::ExtraSelection &mark)
{
    const QTextCharFormat &format = mark.format;
    // Only the exact style and colour pairs below get a name; any other format yields "other", so
    // a mark drawn in a changed colour fails the comparisons rather than passing.
    QString style = QStringLiteral("other");
    if (format.underlineStyle() == QTextCharFormat::WaveUnderline &&
        format.underlineColor() == QColor(220, 0, 0))
        style = QStringLiteral("wavy");
    else if (format.underlineStyle() == QTextCharFormat::DashUnderline &&
             format.underlineColor() == QColor(0, 96, 224))
        style = QStringLiteral("dashed");
    // The length is the selection's end minus its start, so FRAME_WITH_T gives "60+1 wavy".
    return QStringLiteral("%1+%2 %3")
        .arg(mark.cursor.selectionStart())
        .arg(mark.cursor.selectionEnd() - mark.cursor.selectionStart())
        .arg(style);
}

} // namespace

class TestBeaconInputBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void marks_data();
    void marks();
    void marksFollowEdits();
    void onlyLinesInViewAreMarked();
    void tooltipTellsTheNotes_data();
    void tooltipTellsTheNotes();
    void splitBeaconTellsTheOtherLine();
    void marksCanBeSwitchedOff();
    void lineStillBeingWrittenIsNotMarked_data();
    void lineStillBeingWrittenIsNotMarked();
    void beaconTextEndsEveryLineWithCrLf();

private:
    QStringList currentMarks() const;
    QString tooltipAt(int block);

    // Made in init and destroyed in cleanup, so no text or marks carry over between test
    // functions.
    std::unique_ptr<BeaconInputBox> m_box;
};

void TestBeaconInputBox::init()
{
    m_box = std::make_unique<BeaconInputBox>();
    // The short viewport holds only a few lines, which onlyLinesInViewAreMarked relies on when it
    // bounds the marked lines by the visible height.
    m_box->resize(650, 120);
    m_box->show();
    // Marks are taken as the box paints, so it must be on screen before any test reads them.
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
}

void TestBeaconInputBox::cleanup()
{
    m_box.reset();
}

// The marks as they stand once the box has painted.
QStringList TestBeaconInputBox::currentMarks() const
{
    // repaint paints at once, unlike update, so the extraSelections read next reflect the text
    // just set or typed.
    m_box->viewport()->repaint();
    QStringList found;
    for (const QTextEdit::ExtraSelection &mark : m_box->extraSelections())
        found << describe(mark);
    return found;
}

// The tooltip shown for a point in the middle of a paragraph, empty when none is.
QString TestBeaconInputBox::tooltipAt(int block)
{
    QToolTip::hideText();
    // A tooltip left from an earlier call would blur the reading; if it will not hide, a string
    // that matches no expectation is returned so the test fails.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(a tooltip that stays)");
    const QTextBlock line = m_box->document()->findBlockByNumber(block);
    // The cursor rect at the block's start gives the y of its first line; x is the viewport's
    // middle, away from both edges.
    const QRect rect = m_box->cursorRect(QTextCursor(line));
    const QPoint at(m_box->viewport()->width() / 2, rect.center().y());
    QHelpEvent help(QEvent::ToolTip, at, m_box->viewport()->mapToGlobal(at));
    // sendEvent delivers synchronously, so whether a tooltip appeared can be read on the next
    // line.
    QCoreApplication::sendEvent(m_box->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void TestBeaconInputBox::marks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("marks");
    // Twenty-four characters of chatter, then the payload, make 56 in all; without the marker the
    // whole payload is marked, at 24+32.
    const QString unmarked = QStringLiteral("QRM QRM QRM QRM QRM QRM ") + PAYLOAD;
    QTest::newRow("frame") << FRAME << QStringList();
    QTest::newRow("chatter and an empty line") << "CQ CQ DE QM2PX K\n\nQRM" << QStringList();
    QTest::newRow("T in the payload") << FRAME_WITH_T << QStringList{"60+1 wavy"};
    // Lower case and blanks between pairs are accepted, and marks land on the original positions:
    // 24 characters to the first pair, then 14 pairs of three, put 'u' at 66 and 'v' at 67.
    QTest::newRow("characters in lower case and blanks")
        << "hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 uv 40"
        << QStringList{"66+1 wavy", "67+1 wavy"};
    QTest::newRow("frame without the marker")
        << unmarked << QStringList{QStringLiteral("%1+32 wavy").arg(unmarked.size() - 32)};
    QTest::newRow("frame without the marker, a T in its payload")
        << unmarked.left(unmarked.size() - 1) + "T"
        << QStringList{QStringLiteral("%1+32 wavy").arg(unmarked.size() - 32)};
    // When the count after the marker is off (here 31), the marker itself is marked dashed at
    // 9+19.
    QTest::newRow("wrong length") << "14:02:11 " + MARKER + PAYLOAD.left(31)
                                  << QStringList{"9+19 dashed"};
    QTest::newRow("misread marker")
        << "14:02:11 HIHIDEQQ2SATORVANTF " + PAYLOAD << QStringList{"9+19 dashed"};
    // The line separator counts as one position, so the T lies at 61 + 1 + 60 = 122.
    QTest::newRow("second line of a paragraph, after Shift+Enter")
        << FRAME + QChar::LineSeparator + FRAME_WITH_T
        << QStringList{QStringLiteral("%1+1 wavy").arg(FRAME.size() + 1 + 60)};
    // After FRAME_WITH_T (61 characters), a line end, QRM and another line end, the third line
    // starts at 66, where its marker is marked.
    QTest::newRow("lines apart") << FRAME_WITH_T + "\nQRM\n" + MARKER + PAYLOAD.left(31)
                                 << QStringList{"60+1 wavy", "66+19 dashed"};
    // The marker line gives 9+19. The line ends and the blank line put the second time stamp at
    // 50, so its 12 characters start at 59; both halves are dashed.
    QTest::newRow("beacon split over two lines, a blank line between")
        << "14:02:11 " + MARKER + PAYLOAD.left(20) + "\n\n14:02:12 " + PAYLOAD.mid(20)
        << QStringList{"9+19 dashed", "59+12 dashed"};
    // The second line has 13 characters, and 20 + 13 = 33 rather than 32, so it is not taken as
    // the rest and only the marker is marked.
    QTest::newRow("next line too long to be the rest")
        << MARKER + PAYLOAD.left(20) + "\n" + PAYLOAD.mid(19) << QStringList{"0+19 dashed"};
}

// Marks lie under what the verdict's notes point at, in the style of the verdict's kind; the
// text itself is left as it was.
void TestBeaconInputBox::marks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, marks);
    m_box->setPlainText(text);
    QCOMPARE(currentMarks(), marks);
    // Plain text comes back with line separators turned into line ends and nothing else altered.
    QCOMPARE(m_box->toPlainText(), QString(text).replace(QChar::LineSeparator, '\n'));
    // No undo step means the marks are laid as extra selections, not as edits to the document.
    QVERIFY(!m_box->document()->isUndoAvailable());
}

void TestBeaconInputBox::marksFollowEdits()
{
    m_box->setPlainText(FRAME);
    QCOMPARE(currentMarks(), QStringList());
    m_box->moveCursor(QTextCursor::End);
    // Removing the final '0' and typing T gives the wavy mark at 60. A further '0' makes 33
    // characters after the marker, a wrong length, so the mark turns into the dashed marker.
    QTest::keyClick(m_box.get(), Qt::Key_Backspace);
    QTest::keyClick(m_box.get(), Qt::Key_T);
    QCOMPARE(currentMarks(), QStringList{"60+1 wavy"});
    QTest::keyClick(m_box.get(), Qt::Key_0);
    QCOMPARE(currentMarks(), QStringList{"9+19 dashed"});
    QTest::keyClick(m_box.get(), Qt::Key_Backspace);
    QCOMPARE(currentMarks(), QStringList{"60+1 wavy"});
    // A line typed above moves the mark down with its line.
    m_box->moveCursor(QTextCursor::Start);
    QTest::keyClicks(m_box.get(), QStringLiteral("QRM"));
    QTest::keyClick(m_box.get(), Qt::Key_Return);
    // "QRM" and its line end add 4 characters, so the T moves from 60 to 64.
    QCOMPARE(currentMarks(), QStringList{"64+1 wavy"});
}

// Of a long text with a note on every line, only the lines in view are read and marked,
// wherever the view stands.
void TestBeaconInputBox::onlyLinesInViewAreMarked()
{
    QStringList lines;
    // Every one of the 5000 lines has a bad T, so marking every line would far exceed what fits in
    // view.
    for (int i = 0; i < 5000; ++i)
        lines << FRAME_WITH_T;
    m_box->setPlainText(lines.join('\n'));
    const auto markedLines = [this] {
        QList<int> found;
        currentMarks();
        for (const QTextEdit::ExtraSelection &mark : m_box->extraSelections())
            found << mark.cursor.block().blockNumber();
        return found;
    };
    // The lines that fit the viewport, plus two for lines partly shown at the top and bottom.
    const int inView = m_box->viewport()->height() / m_box->fontMetrics().lineSpacing() + 2;
    const QList<int> top = markedLines();
    QVERIFY(!top.isEmpty());
    QVERIFY2(top.size() <= inView, qPrintable(QString::number(top.size())));
    QCOMPARE(top.first(), 0);

    m_box->verticalScrollBar()->setValue(m_box->verticalScrollBar()->maximum());
    const QList<int> bottom = markedLines();
    QVERIFY(!bottom.isEmpty());
    QVERIFY(bottom.size() <= inView);
    QCOMPARE(bottom.last(), 4999);

    m_box->verticalScrollBar()->setValue(2000);
    // The block under the viewport's top-left corner is the first one in view, and it must be
    // marked after the scroll.
    QVERIFY(markedLines().contains(m_box->cursorForPosition(QPoint(5, 5)).blockNumber()));
}

void TestBeaconInputBox::tooltipTellsTheNotes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("notes"); // each line of the tooltip begins so
    QTest::newRow("T in the payload")
        << FRAME_WITH_T << QStringList{"'T' is not a hexadecimal digit (payload position 32)"};
    QTest::newRow("two characters")
        << FRAME.left(FRAME.size() - 2) + "UV"
        << QStringList{"'U' is not a hexadecimal digit", "'V' is not a hexadecimal digit"};
    QTest::newRow("wrong length") << MARKER + PAYLOAD.left(31)
                                  << QStringList{"31 characters after the marker, 32 needed"};
    QTest::newRow("plain frame") << FRAME << QStringList();
    QTest::newRow("chatter") << "CQ CQ DE QM2PX K" << QStringList();
}

// Over a marked line, wherever on it, the tooltip gives its notes with their CW hints.
void TestBeaconInputBox::tooltipTellsTheNotes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, notes);
    m_box->setPlainText(QStringLiteral("QRM\n") + line);
    // Block 1 is the line under test; block 0 holds chatter that must give no tooltip.
    const QString tooltip = tooltipAt(1);
    const QStringList shown = tooltip.isEmpty() ? QStringList() : tooltip.split('\n');
    // Each note is one tooltip line, matched by its opening only, since a CW hint may follow it.
    QCOMPARE(shown.size(), notes.size());
    for (int i = 0; i < notes.size(); ++i)
        QVERIFY2(shown[i].startsWith(notes[i]), qPrintable(shown[i]));
    if (line == FRAME_WITH_T)
        QVERIFY2(tooltip.endsWith(QLatin1String("(in CW, T is often sent for 0)")),
                 qPrintable(tooltip));
    QCOMPARE(tooltipAt(0), QString()); // the chatter above
}

// Switched off for measuring, the box is a plain text box again.
// Each line of a beacon split over two names the other, as the batch decoder's report does.
void TestBeaconInputBox::splitBeaconTellsTheOtherLine()
{
    // Block 1 holds the marker and 20 characters, block 3 the 12 that complete it; the line of
    // spaces between does not stop the pairing. Line numbers in the notes count from 1.
    m_box->setPlainText("QRM\n" + MARKER + PAYLOAD.left(20) + "\n   \n" + PAYLOAD.mid(20));
    QVERIFY2(tooltipAt(1).endsWith(QLatin1String("; with line 4, 32 characters after the marker")),
             qPrintable(tooltipAt(1)));
    QCOMPARE(tooltipAt(3), QStringLiteral("the rest of a beacon split over two lines: with line "
                                          "2, 32 characters after the marker"));
}

void TestBeaconInputBox::marksCanBeSwitchedOff()
{
    m_box->setPlainText(FRAME_WITH_T);
    QCOMPARE(currentMarks().size(), 1);
    // Switched off, the box shows neither marks nor tooltip; switched on again, the marks return
    // without the text being set anew.
    m_box->setMarksShown(false);
    QCOMPARE(currentMarks(), QStringList());
    QCOMPARE(tooltipAt(0), QString());
    m_box->setMarksShown(true);
    QCOMPARE(currentMarks().size(), 1);
}

void TestBeaconInputBox::lineStillBeingWrittenIsNotMarked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("openEnd"); // a followed log's last line may still be written
    QTest::addColumn<QStringList>("marks");
    // With an open end, the last line stays unmarked until a line end follows it.
    QTest::newRow("last line without its line end") << FRAME_WITH_T << true << QStringList();
    QTest::newRow("its line end came") << FRAME_WITH_T + "\n" << true << QStringList{"60+1 wavy"};
    QTest::newRow("a line before it")
        << FRAME_WITH_T + "\nQRM HIHI" << true << QStringList{"60+1 wavy"};
    // The line separator ends the first line, so that line is marked even though it shares the
    // last block with the unfinished second line.
    QTest::newRow("after Shift+Enter")
        << FRAME_WITH_T + QChar::LineSeparator + FRAME_WITH_T << true << QStringList{"60+1 wavy"};
    QTest::newRow("not followed") << FRAME_WITH_T << false << QStringList{"60+1 wavy"};
}

// The line still being written gets its mark and its note once its line end comes.
void TestBeaconInputBox::lineStillBeingWrittenIsNotMarked()
{
    QFETCH(QString, text);
    QFETCH(bool, openEnd);
    QFETCH(QStringList, marks);
    m_box->setOpenEnd(openEnd);
    m_box->setPlainText(text);
    QCOMPARE(currentMarks(), marks);
    // The tooltip on the first line goes with the marks, so it is empty while the line is
    // unmarked.
    QCOMPARE(tooltipAt(0).isEmpty(), marks.isEmpty());
}

void TestBeaconInputBox::beaconTextEndsEveryLineWithCrLf()
{
    // This gives three blocks: "A"; "B", a line separator, a no-break space and "C"; and an empty
    // block after the final line end.
    m_box->setPlainText(QStringLiteral("A\nB") + QChar::LineSeparator + QChar::Nbsp +
                        QStringLiteral("C\n"));
    // Paragraph ends and line separators both become CR LF, the no-break space stays, and the
    // empty last block adds nothing.
    QCOMPARE(m_box->beaconText(),
             QStringLiteral("A\r\nB\r\n") + QChar::Nbsp + QStringLiteral("C\r\n"));
    m_box->clear();
    // An empty box gives an empty string, with no lone CR LF.
    QCOMPARE(m_box->beaconText(), QString());
}

QTEST_MAIN(TestBeaconInputBox)
#include "tst_beacon_input_box.moc"
