// Frames out of the real main window: File > "Export frames…" against the batch decoder,
// and File > "Copy frame".
#include "decoding/beacon_decoder.h"
#include "decoding/value_text.h"
#include "display/common/control_names.h"
#include "display/window/frame_export.h"
#include "display/window/frame_view.h"
#include "display/window/main_window.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/fault_scope.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(FrameWriter::Format)

namespace {

QString frameLine(int k)
{
    return MARKER + payloadWith({{1, hexByte(k)}});
}

// A pass as a CW decoder logs it: more frames than the window keeps, time stamps, chatter,
// near misses, and a payload that CSV must quote.
QByteArray passLog()
{
    QByteArray log = "\xEF\xBB\xBF";
    for (int k = 1; k <= 305; ++k) {
        log += QStringLiteral("14:%1:%2 ")
                   .arg(k / 60, 2, 10, QLatin1Char('0'))
                   .arg(k % 60, 2, 10, QLatin1Char('0'))
                   .toLatin1();
        log += frameLine(k).toLatin1() + "\r\n";
        if (k % 50 == 0)
            log +=
                "QRM QRM 5NN TU\r\n" + (MARKER + " " + SAMPLE_PAYLOAD.left(4)).toLatin1() + "\r\n";
    }
    // The sample frame with a comma for one digit.
    log += (MARKER + SAMPLE_PAYLOAD.left(16) + "," + SAMPLE_PAYLOAD.mid(17)).toLatin1() + "\n";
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
    void failedExportLeavesNoFile();
    void copyFrameAsTabSeparatedLines();

private:
    QPlainTextEdit *input() const
    {
        return m_window->findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
    }
    FrameExport *frameExport() const { return m_window->findChild<FrameExport *>(); }

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFrameExport::init()
{
    m_window = std::make_unique<MainWindow>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestFrameExport::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void TestFrameExport::exportIsTheBatchDecodersOutput_data()
{
    QTest::addColumn<FrameWriter::Format>("format");
    QTest::addColumn<QString>("option");
    QTest::newRow("CSV") << FrameWriter::Format::Csv << "csv";
    QTest::newRow("JSON Lines") << FrameWriter::Format::JsonLines << "jsonl";
}

// Every frame of an opened log, those beyond the window's 300 too, byte for byte as the
// batch decoder writes them for that log given by its name.
void TestFrameExport::exportIsTheBatchDecodersOutput()
{
    QFETCH(FrameWriter::Format, format);
    QFETCH(QString, option);
    QFile log(m_dir->filePath("pass.txt"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(passLog());
    log.close();
    QVERIFY(m_window->openBeaconLog(log.fileName()));
    QVERIFY(m_window->findChild<QAction *>(MainWindowControl::EXPORT_FRAMES_ITEM)->isEnabled());

    const QString exported = m_dir->filePath("frames." + option);
    QVERIFY(frameExport()->exportFrames(exported, format));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rows = file.readAll();

    QProcess batch;
    batch.setWorkingDirectory(m_dir->path());
    batch.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"),
                {"--format", option, "pass.txt"});
    QVERIFY(batch.waitForFinished(30000));
    QCOMPARE(batch.exitCode(), 0);
    const QByteArray expected = batch.readAllStandardOutput();
    QCOMPARE(expected.count('\n'), 306 + (format == FrameWriter::Format::Csv));
    QVERIFY(rows == expected);
    QCOMPARE(m_window->findChild<QLabel *>(MainWindowControl::STATUS_LINE)->text(),
             QStringLiteral("306 frames exported to ") + QDir::toNativeSeparators(exported));
}

void TestFrameExport::pastedTextHasNoSource()
{
    input()->setPlainText(frameLine(1) + QStringLiteral("\nQRM\n14:02:11 ") + frameLine(2));
    const QString exported = m_dir->filePath("frames.csv");
    QVERIFY(frameExport()->exportFrames(exported, FrameWriter::Format::Csv));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    QVERIFY(rows[0].startsWith("frame,source,line,time,payload,Bus Volt [V],"));
    QVERIFY2(rows[1].startsWith("1,,1,,01000000000000000000000000000000,"), rows[1].constData());
    QVERIFY2(rows[2].startsWith("2,,3,14:02:11,02000000000000000000000000000000,"),
             rows[2].constData());
}

// On a full disk: a message with the system's reason, and no file, whole or in part.
void TestFrameExport::failedExportLeavesNoFile()
{
    if (!FaultScope::loaded())
        QSKIP("needs the fault-injection library preloaded, as ctest does");
    input()->setPlainText(QString::fromLatin1(passLog()));
    const QString exported = m_dir->filePath("frames.csv");
    {
        const FaultScope fullDisk(exported, FaultAt::Write, 4096);
        QVERIFY(!frameExport()->exportFrames(exported, FrameWriter::Format::Csv));
    }

    const QList<QMessageBox *> boxes = m_window->findChildren<QMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0]->text().contains(QStringLiteral("frames.csv")) &&
                 boxes[0]->text().contains(qt_error_string(ENOSPC)),
             qPrintable(boxes[0]->text()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    QVERIFY(m_window->findChild<QLabel *>(MainWindowControl::STATUS_LINE)->text().isEmpty());
}

void TestFrameExport::copyFrameAsTabSeparatedLines()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Frame 2 is in satellite mode 7, which has no name.
    QString modeSeven = frameLine(2);
    modeSeven[BEACON_MARKER_LENGTH + 16] = QLatin1Char('E');
    input()->setPlainText(frameLine(1) + "\n" + modeSeven + "\n" + frameLine(3));
    m_window->findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR)->setValue(2);
    QApplication::clipboard()->clear();

    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString()); // each line ends with its line end
    QCOMPARE(lines.size(), CHANNEL_COUNT);

    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(modeSeven, *store);
    const ChannelValues &values = store->slot(1).value;
    const QChar separator = systemDecimalSeparator();
    QCOMPARE(lines[0], QStringLiteral("Bus Volt [V]\t%1\t%2")
                           .arg(*renderChannelValue(0, values[0], separator),
                                formatShortest(values[0]).replace(QLatin1Char('.'), separator)));
    QCOMPARE(lines[8], QStringLiteral("Sat Mode\t\t7"));
    QCOMPARE(lines[9], QStringLiteral("Paddle Deploy\t%1\t0").arg(*renderChannelValue(9, 0)));
    QCOMPARE(lines[57].section(QLatin1Char('\t'), 0, 0), QStringLiteral("SCIENCE Curr [mA]"));
}

QTEST_MAIN(TestFrameExport)
#include "tst_frame_export.moc"
