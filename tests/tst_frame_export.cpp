// SPDX-License-Identifier: GPL-3.0-or-later
// Frames out of the real main window: File > "Export frames…" against the batch decoder,
// and File > "Copy frame".
#include "decoding/beacon_decoder.h"
#include "decoding/value_text.h"
#include "display/common/control_names.h"
#include "display/logs/frame_export.h"
#include "display/window/frame_view.h"
#include "display/window/main_window.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/fault_scope.h"
#include "tests/support/operator_actions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Registered so the data rows can carry an export format and a fault kind as column values.
Q_DECLARE_METATYPE(FrameWriter::Format)
Q_DECLARE_METATYPE(FaultAt)

namespace {

// Builds one beacon line from the marker and a payload of zeros with hexByte(k) at position 1; for
// k = 1 that is 01 followed by thirty zeros, as pastedTextHasNoSource expects.
QString frameLine(int k)
{
    return MARKER + payloadWith({{1, hexByte(k)}});
}

// A pass as a CW decoder logs it: more frames than the window keeps, time stamps, chatter,
// near misses, and a payload that CSV must quote.
QByteArray passLog()
{
    QByteArray log = "\xEF\xBB\xBF";
    // The loop gives 305 time-stamped frames; the comma frame after the loop is the 306th, which
    // is why the data rows expect 306.
    for (int k = 1; k <= 305; ++k) {
        // Minutes and seconds come from k as k/60 and k%60, zero-padded: k = 65 gives "14:01:05 "
        // and k = 305 gives "14:05:05 ".
        log += QStringLiteral("14:%1:%2 ")
                   .arg(k / 60, 2, 10, QLatin1Char('0'))
                   .arg(k % 60, 2, 10, QLatin1Char('0'))
                   .toLatin1();
        log += frameLine(k).toLatin1() + "\r\n";
        // At k = 50, 100, …, 300 a chatter line and a marker with only four payload characters are
        // added; these six near misses must not count, or the frame total would exceed 306.
        if (k % 50 == 0)
            log +=
                "QRM QRM 5NN TU\r\n" + (MARKER + " " + SAMPLE_PAYLOAD.left(4)).toLatin1() + "\r\n";
    }
    // The sample frame with a comma for one digit.
    log += (MARKER + SAMPLE_PAYLOAD.left(16) + "," + SAMPLE_PAYLOAD.mid(17)).toLatin1() + "\n";
    return log;
}

// A log longer than the parts the export judges at a time: 60,000 frames and chatter
// lines, in some 3.6 million characters.
QByteArray longLog()
{
    QByteArray log;
    for (int k = 1; k <= 60000; ++k)
        log += frameLine(k).toLatin1() + "\r\nQRM\r\n";
    return log;
}

} // namespace

class TestFrameExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportIsTheBatchDecodersOutput_data();
    void exportIsTheBatchDecodersOutput();
    void pastedTextHasNoSource();
    void exportGoesOnInTheBackground_data();
    void exportGoesOnInTheBackground();
    void failedExportLeavesNoFile_data();
    void failedExportLeavesNoFile();
    void statusCountsFramesAndShowsControls();
    void copyFrameAsTabSeparatedLines();

private:
    QPlainTextEdit *input() const
    {
        return m_window->findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
    }
    FrameExport *frameExport() const { return m_window->findChild<FrameExport *>(); }
    QString statusLine() const
    {
        return m_window->findChild<QLabel *>(MainWindowControl::STATUS_LINE)->text();
    }
    // Exports the box's frames, and waits until the export ends.
    bool exportFrames(const QString &path, FrameWriter::Format format)
    {
        // True only when the export both started and stopped within 60 s. A write failure that
        // shows up after the start still returns true, as failedExportLeavesNoFile relies on, so
        // the outcome is judged from the file, the status line and the message boxes.
        return frameExport()->exportFrames(path, format) &&
               QTest::qWaitFor([this] { return !frameExport()->isExporting(); }, 60000);
    }
    void openLog(const QString &name, const QByteArray &bytes);

    // Recreated by init before each test function and each data row, so no loaded log or running
    // export carries over.
    std::unique_ptr<MainWindow> m_window;
    // Holds the logs and exports; the tests that list it expect only their own files there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFrameExport::init()
{
    m_window = std::make_unique<MainWindow>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestFrameExport::cleanup()
{
    // The window goes before the directory, so an export it still waits for on destruction ends
    // before the directory and its files are removed.
    m_window.reset();
    m_dir.reset();
}

void TestFrameExport::openLog(const QString &name, const QByteArray &bytes)
{
    // The name given here later shows as the frames' source column and in the window title.
    QFile log(m_dir->filePath(name));
    QVERIFY(log.open(QIODevice::WriteOnly));
    // A short write would leave fewer frames than the row expects, so the whole byte count is
    // checked.
    QCOMPARE(log.write(bytes), bytes.size());
    log.close();
    QVERIFY(m_window->openBeaconLog(log.fileName()));
    // The Export frames item becoming enabled is taken as the sign that the opened log has been
    // decoded; up to 30 s is allowed for the 60,000-frame logs.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_window->findChild<QAction *>(MainWindowControl::EXPORT_FRAMES_ITEM)->isEnabled(), 30000);
}

void TestFrameExport::exportIsTheBatchDecodersOutput_data()
{
    QTest::addColumn<FrameWriter::Format>("format");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("frames");
    // Each row pairs a format with the batch decoder's --format value, a log and its frame count.
    QTest::newRow("CSV") << FrameWriter::Format::Csv << "csv" << passLog() << 306;
    QTest::newRow("JSON Lines") << FrameWriter::Format::JsonLines << "jsonl" << passLog() << 306;
    QTest::newRow("CSV of a long log") << FrameWriter::Format::Csv << "csv" << longLog() << 60000;
    QTest::newRow("JSON Lines of a long log")
        << FrameWriter::Format::JsonLines << "jsonl" << longLog() << 60000;
}

// Every frame of an opened log, those beyond the window's 300 too, byte for byte as the
// batch decoder writes them for that log given by its name.
void TestFrameExport::exportIsTheBatchDecodersOutput()
{
    QFETCH(FrameWriter::Format, format);
    QFETCH(QString, option);
    QFETCH(QByteArray, log);
    QFETCH(int, frames);
    // Opened as pass.txt so that the batch decoder, run on the same relative name, writes the same
    // source column.
    openLog(QStringLiteral("pass.txt"), log);

    const QString exported = m_dir->filePath("frames." + option);
    QVERIFY(exportFrames(exported, format));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rows = file.readAll();

    QProcess batch;
    // Running in the temporary directory lets the relative name pass.txt reach the same file the
    // window opened.
    batch.setWorkingDirectory(m_dir->path());
    batch.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"),
                {"--format", option, "pass.txt"});
    QVERIFY(batch.waitForFinished(30000));
    QCOMPARE(batch.exitCode(), 0);
    const QByteArray expected = batch.readAllStandardOutput();
    // CSV adds one header line to the one line per frame, so the bool adds 1. For example, 306
    // frames give 307 line ends in CSV and 306 in JSON Lines.
    QCOMPARE(expected.count('\n'), frames + (format == FrameWriter::Format::Csv));
    // Comparing the whole byte arrays also checks line ends, quoting and field order against the
    // batch decoder.
    QVERIFY(rows == expected);
    // The status line gives the frame count and the path in the platform's native separators.
    QCOMPARE(statusLine(), QStringLiteral("%1 frames exported to ").arg(frames) +
                               QDir::toNativeSeparators(exported));
}

void TestFrameExport::pastedTextHasNoSource()
{
    input()->setPlainText(frameLine(1) + QStringLiteral("\nQRM\n14:02:11 ") + frameLine(2));
    const QString exported = m_dir->filePath("frames.csv");
    QVERIFY(exportFrames(exported, FrameWriter::Format::Csv));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    // The header holds frame number, source, line, time and payload, then one column per channel
    // starting with Bus Volt [V].
    QVERIFY(rows[0].startsWith("frame,source,line,time,payload,Bus Volt [V],"));
    // Typed text has no file, so the source field is empty; frame 1 has no time stamp either.
    QVERIFY2(rows[1].startsWith("1,,1,,01000000000000000000000000000000,"), rows[1].constData());
    QVERIFY2(rows[2].startsWith("2,,3,14:02:11,02000000000000000000000000000000,"),
             rows[2].constData());
}

void TestFrameExport::exportGoesOnInTheBackground_data()
{
    QTest::addColumn<CancelBy>("how");
    QTest::newRow("Cancel") << CancelBy::Button;
    QTest::newRow("Escape") << CancelBy::Escape;
    QTest::newRow("the close button") << CancelBy::CloseButton;
}

// The window goes on while the file is written, with a dialog whose Cancel (or Escape, or
// its close button) leaves no file.
void TestFrameExport::exportGoesOnInTheBackground()
{
    QFETCH(CancelBy, how);
    // The 60,000-frame log keeps the export running long enough to be cancelled midway.
    openLog(QStringLiteral("pass.txt"), longLog());
    QAction *exportItem = m_window->findChild<QAction *>(MainWindowControl::EXPORT_FRAMES_ITEM);
    const QString exported = m_dir->filePath("frames.csv");

    // Called directly rather than through the helper, which would wait for the export to end.
    QVERIFY(frameExport()->exportFrames(exported, FrameWriter::Format::Csv));
    QVERIFY(frameExport()->isExporting());
    QVERIFY(!exportItem->isEnabled()); // one at a time
    auto *progress = m_window->findChild<QProgressDialog *>();
    QVERIFY(progress);
    // Cancels by the means the data row names.
    cancelProgress(progress, how);
    // Cancelling ends the export from the window's side at once and enables the menu item again.
    QVERIFY(!frameExport()->isExporting());
    QVERIFY(exportItem->isEnabled());
    QTest::qWait(500); // the thread stops and removes what it wrote
    m_window.reset();  // and the window waits for it
    // Only the opened log may remain; no part of the cancelled export is left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"pass.txt"});
}

void TestFrameExport::failedExportLeavesNoFile_data()
{
    QTest::addColumn<FaultAt>("fault");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("reason");
    const QString noSpace = qt_error_string(ENOSPC);
    // The bytes column is how far into the file the fault strikes: 0 at the start, 100000 within.
    // ENOSPC's system message is the reason expected for every row except the silent loss.
    QTest::newRow("disk full at the start") << FaultAt::Write << qint64(0) << noSpace;
    QTest::newRow("disk full within") << FaultAt::Write << qint64(100000) << noSpace;
    // A write that reports success but loses bytes can be caught only by reading the file back,
    // hence the words "read back".
    QTest::newRow("bytes lost without a word")
        << FaultAt::Lose << qint64(100000) << QStringLiteral("read back");
    QTest::newRow("sync fails") << FaultAt::Fsync << qint64(0) << noSpace;
    QTest::newRow("close fails") << FaultAt::Close << qint64(0) << noSpace;
}

// On a failing disk: a message with the system's reason, and no file, whole or in part,
// in the place of one there was.
void TestFrameExport::failedExportLeavesNoFile()
{
    QFETCH(FaultAt, fault);
    QFETCH(qint64, bytes);
    QFETCH(QString, reason);
    // The faults come from a preloaded library, so without it the test is skipped rather than run
    // without failures.
    if (!FaultScope::loaded())
        QSKIP("needs the fault-injection library preloaded, as ctest does");
    // Pasted rather than opened, so no log file joins the directory. Its length carries the export
    // well past the 100,000-byte fault point.
    input()->setPlainText(QString::fromLatin1(passLog() + longLog()));
    const QString exported = m_dir->filePath("frames.csv");
    // An earlier export at the same path must survive the failure byte for byte.
    QFile earlier(exported);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier export\n");
    earlier.close();
    {
        // The fault holds only within this block, so the checks below read the directory and file
        // without it.
        const FaultScope failing(exported, fault, bytes);
        // Starting succeeds even here; the failure surfaces later through a message box and the
        // status line.
        QVERIFY(exportFrames(exported, FrameWriter::Format::Csv));
    }

    const QList<QMessageBox *> boxes = m_window->findChildren<QMessageBox *>();
    // Exactly one box: the failure is reported once, however many writes fail.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0]->text().contains(QStringLiteral("frames.csv")) &&
                 boxes[0]->text().contains(reason),
             qPrintable(boxes[0]->text()));
    // No partial or temporary file is left beside the earlier export.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"frames.csv"});
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The earlier export was neither replaced nor truncated.
    QCOMPARE(earlier.readAll(), QByteArray("earlier export\n"));
    QVERIFY2(statusLine().startsWith(QStringLiteral("Frames not exported to ")) &&
                 statusLine().contains(QStringLiteral("frames.csv")),
             qPrintable(statusLine()));
}

// A CSV field may hold line ends: the status line counts the frames, not the lines, and a
// name's control characters show as escapes.
void TestFrameExport::statusCountsFramesAndShowsControls()
{
    // The log's name holds a line end, and the text holds four frames.
    openLog(QStringLiteral("two\nlines.txt"),
            framesText({payloadWith({{1, "01"}}), payloadWith({{1, "02"}}),
                        payloadWith({{1, "03"}}), payloadWith({{1, "04"}})})
                .toLatin1());
    // The title shows the name's line end as a backslash followed by n.
    QCOMPARE(m_window->windowTitle(),
             QStringLiteral("two\\nlines.txt - ORVANTE CW Telemetry Decoder (QM2PX)"));
    // The export name holds the escape control character \x1b.
    const QString exported = m_dir->filePath(QStringLiteral("frames\x1b[2J.csv"));
    QVERIFY(exportFrames(exported, FrameWriter::Format::Csv));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The name appears once per frame in the source column, so the file has more line ends than
    // rows; a line count would overstate the four frames.
    QCOMPARE(file.readAll().count("two\nlines.txt"), 4);
    // The status line shows the escape character as the four characters \x1b.
    QCOMPARE(statusLine(), QStringLiteral("4 frames exported to ") +
                               QDir::toNativeSeparators(m_dir->path()) +
                               QStringLiteral("/frames\\x1b[2J.csv"));
}

void TestFrameExport::copyFrameAsTabSeparatedLines()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Frame 2 is in satellite mode 7, which has no name.
    QString modeSeven = frameLine(2);
    // Per the mode note in tst_frame_view, the 17th payload character carries the mode in bits
    // 1-3. E is 1110 in binary, so bits 1-3 give 7.
    modeSeven[BEACON_MARKER_LENGTH + 16] = QLatin1Char('E');
    input()->setPlainText(frameLine(1) + "\n14:02:11 " + modeSeven + "\n" + frameLine(3));
    // Setting the navigator to 2 selects frame 2 for copying.
    m_window->findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR)->setValue(2);
    // Cleared so that text left from before cannot pass for the copy.
    QApplication::clipboard()->clear();

    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString()); // each line ends with its line end
    // The first line gives frame, time and input line, tab separated; typed text has no source, so
    // no file name follows.
    QCOMPARE(lines.takeFirst(), QStringLiteral("Frame 2\t14:02:11\tline 2"));
    // After the first line comes one line per channel: name, shown text and raw value.
    QCOMPARE(lines.size(), CHANNEL_COUNT);

    // Decoding the same line alone yields the values the copy must show, in slot 1.
    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(modeSeven, *store);
    const ChannelValues &values = store->slot(1).value;
    const QChar separator = systemDecimalSeparator();
    // Channel 0 shows its rendered value and its shortest raw number, both using the system's
    // decimal separator in place of a point.
    QCOMPARE(lines[0], QStringLiteral("Bus Volt [V]\t%1\t%2")
                           .arg(*renderChannelValue(0, values[0], separator),
                                formatShortest(values[0]).replace(QLatin1Char('.'), separator)));
    // Mode 7 has no name, so the shown text is empty while the raw value 7 stays.
    QCOMPARE(lines[8], QStringLiteral("Sat Mode\t\t7"));
    // Paddle deploy's raw value is 0, and its shown text is what channel 9 renders for 0.
    QCOMPARE(lines[9], QStringLiteral("Paddle Deploy\t%1\t0").arg(*renderChannelValue(9, 0)));
    // Only the name column is checked for channel 57.
    QCOMPARE(lines[57].section(QLatin1Char('\t'), 0, 0), QStringLiteral("SCIENCE Curr [mA]"));

    // From a log, the line is the log's, named.
    openLog(QStringLiteral("pass.txt"), "noise\n" + frameLine(7).toLatin1() + "\n");
    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Frame numbering restarts at 1 for the newly opened log, and the line reference adds "of" and
    // the file name.
    QCOMPARE(QApplication::clipboard()->text().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Frame 1\t\tline 2 of pass.txt"));
}

QTEST_MAIN(TestFrameExport)
#include "tst_frame_export.moc"
