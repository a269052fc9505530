// SPDX-License-Identifier: GPL-3.0-or-later
// The box's text back to a file (File > "Save log", "Save log as…"), the unsaved mark in the
// title and the question before corrections are lost, through the real main window.
#include "display/common/control_names.h"
#include "display/logs/box_log.h"
#include "display/logs/log_loading.h"
#include "display/logs/log_saving.h"
#include "display/window/main_window.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/fault_scope.h"
#include "tests/support/operator_actions.h"

#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {

const QString TITLE = QStringLiteral("ORVANTE CW Telemetry Decoder (QM2PX)");

// A pass as a CW decoder writes it, with a misread T for 0 in its second frame.
const QByteArray PASS = "06:11:40Z " + frameLine(SAMPLE_PAYLOAD).toLatin1() +
                        "\nQRM QRM\n06:12:05Z " + frameLine(payloadWith({{7, "T0"}})).toLatin1() +
                        "\n";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestLogSaving : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesCorrectionsAndMarksThemUntilSaved();
    void saveAsMovesTheBoxToTheNewFile();
    void failedSaveLeavesTheOldFileWhole_data();
    void failedSaveLeavesTheOldFileWhole();
    void askBeforeCorrectionsAreLost_data();
    void askBeforeCorrectionsAreLost();
    void onlyTheOperatorsChangesToALogCount();
    void changesWhileSavingStayUnsaved();

private:
    LogLoading *loading() const { return m_window->findChild<LogLoading *>(); }
    BoxLog *boxLog() const { return m_window->findChild<BoxLog *>(); }
    LogSaving *saving() const { return m_window->findChild<LogSaving *>(); }
    QPlainTextEdit *input() const
    {
        return m_window->findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
    }
    QAction *item(QLatin1String name) const { return m_window->findChild<QAction *>(name); }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void openPass();
    void correct(); // T for 0 in the second frame, as the operator would

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void TestLogSaving::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<MainWindow>();
}

void TestLogSaving::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void TestLogSaving::openPass()
{
    writeFile(path("pass.txt"), PASS);
    QVERIFY(loading()->openLog(path("pass.txt")));
    QCOMPARE(m_window->windowTitle(), "pass.txt - " + TITLE);
}

void TestLogSaving::correct()
{
    QTextCursor cursor = input()->document()->find(QStringLiteral("T0"));
    QVERIFY(!cursor.isNull());
    input()->setTextCursor(cursor);
    QTest::keyClicks(input(), QStringLiteral("00"));
}

void TestLogSaving::savesCorrectionsAndMarksThemUntilSaved()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    openPass();
    QCOMPARE(item(MainWindowControl::SAVE_LOG_ITEM)->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+S")));
    correct();
    QVERIFY(saving()->hasUnsavedChanges());
    QCOMPARE(m_window->windowTitle(), "*pass.txt - " + TITLE);

    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(saving()->isSaving()); // in the background
    QTRY_VERIFY(!saving()->isSaving());
    QByteArray corrected = PASS;
    corrected.replace("T0", "00");
    QCOMPARE(fileBytes(path("pass.txt")), corrected);
    QCOMPARE(m_window->windowTitle(), "pass.txt - " + TITLE);
    QVERIFY(!saving()->hasUnsavedChanges());
    QVERIFY(shownMessages(m_window.get()).isEmpty());

    // Opened again, the log is what the box held, frames and all.
    QVERIFY(loading()->openLog(path("pass.txt")));
    QCOMPARE(input()->toPlainText().toUtf8(), corrected);
}

void TestLogSaving::saveAsMovesTheBoxToTheNewFile()
{
    openPass();
    correct();
    QVERIFY(saving()->saveLogAs(path("fixed.txt")));
    QTRY_VERIFY(!saving()->isSaving());
    QByteArray corrected = PASS;
    corrected.replace("T0", "00");
    QCOMPARE(fileBytes(path("fixed.txt")), corrected);
    QCOMPARE(fileBytes(path("pass.txt")), PASS);
    QCOMPARE(m_window->windowTitle(), "fixed.txt - " + TITLE);
    QCOMPARE(boxLog()->path(), path("fixed.txt"));

    // Save log now writes the new file.
    QTest::keyClicks(input(), QStringLiteral(" 73"));
    QCOMPARE(m_window->windowTitle(), "*fixed.txt - " + TITLE);
    QVERIFY(saving()->saveLog());
    QTRY_VERIFY(!saving()->isSaving());
    QVERIFY(fileBytes(path("fixed.txt")).contains(" 73"));
    QCOMPARE(fileBytes(path("pass.txt")), PASS);
}

void TestLogSaving::failedSaveLeavesTheOldFileWhole_data()
{
    QTest::addColumn<FaultAt>("fault");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("disk full at once") << FaultAt::Write << qint64(0);
    QTest::newRow("disk full halfway") << FaultAt::Write << qint64(PASS.size() / 2);
    QTest::newRow("sync fails") << FaultAt::Fsync << qint64(0);
    QTest::newRow("write lost without a word") << FaultAt::Lose << qint64(10);
}

// The corrections stay in the box, and unsaved; the file is the old one, byte for byte.
void TestLogSaving::failedSaveLeavesTheOldFileWhole()
{
    QFETCH(FaultAt, fault);
    QFETCH(qint64, bytes);
    if (!FaultScope::loaded())
        QSKIP("needs the fault-injection library preloaded, as ctest does");
    openPass();
    correct();
    {
        const FaultScope failing(path("pass.txt"), fault, bytes);
        QVERIFY(saving()->saveLog());
        QTRY_VERIFY(!saving()->isSaving());
    }
    QCOMPARE(fileBytes(path("pass.txt")), PASS);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"pass.txt"});
    QVERIFY(saving()->hasUnsavedChanges());
    QCOMPARE(m_window->windowTitle(), "*pass.txt - " + TITLE);
    const QList<QMessageBox *> shown = shownMessages(m_window.get());
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0]->text().contains(QStringLiteral("pass.txt")), qPrintable(shown[0]->text()));
    if (fault != FaultAt::Lose)
        QVERIFY2(shown[0]->text().contains(qt_error_string(ENOSPC)), qPrintable(shown[0]->text()));
}

void TestLogSaving::askBeforeCorrectionsAreLost_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    for (const char *action : {"close", "open", "exit"}) {
        QTest::addRow("%s, cancelled", action) << action << QMessageBox::Cancel;
        QTest::addRow("%s, discarded", action) << action << QMessageBox::Discard;
        QTest::addRow("%s, saved", action) << action << QMessageBox::Save;
    }
}

// Closing the window, opening another log or File > Exit with corrections not saved asks
// first, in a question over the window: Cancel keeps all as it was, Discard goes on without
// them, Save writes them and goes on.
void TestLogSaving::askBeforeCorrectionsAreLost()
{
    QFETCH(QString, action);
    QFETCH(QMessageBox::StandardButton, answer);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    openPass();
    correct();
    writeFile(path("other.txt"), frameLine(SAMPLE_PAYLOAD).toLatin1());

    if (action == QLatin1String("close"))
        QVERIFY(!m_window->close());
    else if (action == QLatin1String("open"))
        QVERIFY(loading()->openLog(path("other.txt")));
    else
        item(MainWindowControl::EXIT_ITEM)->trigger();
    QVERIFY(m_window->isVisible());
    QCOMPARE(boxLog()->name(), QStringLiteral("pass.txt"));
    const QList<QMessageBox *> shown = shownMessages(m_window.get());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->windowModality(), Qt::WindowModal);
    QVERIFY(shown[0]->text().contains(QStringLiteral("pass.txt")));

    shown[0]->button(answer)->click();
    QTRY_VERIFY(shownMessages(m_window.get()).isEmpty() && !saving()->isSaving());
    const bool goesOn = answer != QMessageBox::Cancel;
    QTRY_COMPARE(m_window->isVisible(), !goesOn || action == QLatin1String("open"));
    if (action == QLatin1String("open"))
        QTRY_COMPARE(boxLog()->name(), goesOn ? "other.txt" : "pass.txt");
    QCOMPARE(fileBytes(path("pass.txt")).contains("T0"), answer != QMessageBox::Save);
    QCOMPARE(saving()->hasUnsavedChanges(), !goesOn);
}

// A log going in, or growing as it is followed, is no correction; nor is text typed without
// a log, which no file held.
void TestLogSaving::onlyTheOperatorsChangesToALogCount()
{
    QTest::keyClicks(input(), QStringLiteral("typed"));
    QVERIFY(!saving()->hasUnsavedChanges());
    QVERIFY(m_window->close());

    m_window = std::make_unique<MainWindow>();
    writeFile(path("live.txt"), PASS);
    QVERIFY(loading()->followLog(path("live.txt")));
    QVERIFY(!item(MainWindowControl::SAVE_LOG_ITEM)->isEnabled());
    QFile log(path("live.txt"));
    QVERIFY(log.open(QIODevice::Append));
    log.write("06:12:30Z " + frameLine(SAMPLE_PAYLOAD).toLatin1() + "\n");
    log.close();
    QTRY_VERIFY_WITH_TIMEOUT(input()->toPlainText().count(MARKER) == 3, 10000);
    QVERIFY(!saving()->hasUnsavedChanges());
    QCOMPARE(m_window->windowTitle(), "following live.txt - " + TITLE);

    // A followed log is its CW decoder's: the box's text goes elsewhere.
    correct();
    QCOMPARE(m_window->windowTitle(), "*following live.txt - " + TITLE);
    QVERIFY(!saving()->saveLogAs(path("live.txt")));
    QVERIFY(fileBytes(path("live.txt")).contains("T0"));
    QVERIFY(saving()->saveLogAs(path("copy.txt")));
    QTRY_VERIFY(!saving()->hasUnsavedChanges());
    QCOMPARE(m_window->windowTitle(), "following live.txt - " + TITLE);
}

// What the operator types while the log is written is not in the file, and stays unsaved.
void TestLogSaving::changesWhileSavingStayUnsaved()
{
    openPass();
    correct();
    QVERIFY(saving()->saveLog());
    QTest::keyClicks(input(), QStringLiteral(" 73"));
    QVERIFY(!saving()->saveLog()); // one write at a time
    QTRY_VERIFY(!saving()->isSaving());
    QVERIFY(!fileBytes(path("pass.txt")).contains(" 73"));
    QVERIFY(saving()->hasUnsavedChanges());
    QCOMPARE(m_window->windowTitle(), "*pass.txt - " + TITLE);
}

QTEST_MAIN(TestLogSaving)
#include "tst_log_saving.moc"
