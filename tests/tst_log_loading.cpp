// SPDX-License-Identifier: GPL-3.0-or-later
// Beacon logs into the window (open, drop, command line, follow), through the real main
// window.
#include "display/common/control_names.h"
#include "display/logs/box_filling.h"
#include "display/logs/log_loading.h"
#include "display/logs/log_opening.h"
#include "display/window/main_window.h"
#include "sources/log_follower.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/fault_scope.h"
#include "tests/support/operator_actions.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

const QString TITLE = QStringLiteral("ORVANTE CW Telemetry Decoder (QM2PX)");
// Long texts are decoded in the background, which takes seconds in a sanitizer build.
constexpr int BACKGROUND_DECODE_MS = 60000;

// Frame k carries k in its Bus Volt byte, so that the fields tell which frame is shown.
QString frameLine(int k)
{
    return MARKER + payloadWith({{1, hexByte(k)}});
}

// Frames first to first + count - 1, a line each, each line ended by LF.
QString frames(int first, int count)
{
    QString text;
    for (int k = first; k < first + count; ++k)
        text += frameLine(k) + QLatin1Char('\n');
    return text;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// As a CW decoder writes its log: each write appended and on disk at once.
void appendFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file of the given size that takes no room on the disk: it reads as NUL bytes.
void writeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(::ftruncate(file.handle(), off_t(size)), 0);
}

} // namespace

class TestLogLoading : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuItems();
    void loadingReplacesTheText_data();
    void loadingReplacesTheText();
    void dropOfNoFileIsLeftAlone();
    void readAsTheBatchDecoderReads_data();
    void readAsTheBatchDecoderReads();
    void unreadableLogLeavesTheBoxAlone_data();
    void unreadableLogLeavesTheBoxAlone();
    void longLogShowsItsFramesFirst();
    void longLogIsReadInTheBackground_data();
    void longLogIsReadInTheBackground();
    void cancelBringsBackTheBox_data();
    void cancelBringsBackTheBox();
    void logTooLargeForMemoryIsRefusedAtOnce_data();
    void logTooLargeForMemoryIsRefusedAtOnce();
    void largeLogIsOpenedOnlyWhenWanted_data();
    void largeLogIsOpenedOnlyWhenWanted();
    void binaryFileIsNoLog_data();
    void binaryFileIsNoLog();
    void titleTellsTheLogAndFollowing();
    void followShowsWhatIsAppended_data();
    void followShowsWhatIsAppended();
    void followStartsOverWhenShrunkOrReplaced_data();
    void followStartsOverWhenShrunkOrReplaced();
    void followGoesOnWhenRewrittenWithTheSameStart_data();
    void followGoesOnWhenRewrittenWithTheSameStart();
    void followKeepsTheEndInViewUnlessScrolledAway();
    void followedLongLogTakesWhatComesMeanwhile();
    void followTakesALargeAppendInParts_data();
    void followTakesALargeAppendInParts();
    void followingEndsOnReadFault();
    void followKeepsTheOperatorsChoices();
    void heardLinesGoBelowTheText();
    void longFollowedLogDecodesAnEditByHand();
    void statusLineTellsWhatHappened();

private:
    QPlainTextEdit *input() const
    {
        return m_window->findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
    }
    QString counter() const
    {
        return m_window->findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER)->text();
    }
    QString counterTip() const
    {
        return m_window->findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER)->toolTip();
    }
    QAction *action(QLatin1String name) const { return m_window->findChild<QAction *>(name); }
    QRadioButton *option(int channel) const
    {
        return m_window->findChild<QRadioButton *>(
            MainWindowControl::channelControl(MainWindowControl::CHANNEL_OPTION, channel));
    }
    QString chartCaption() const
    {
        return m_window->findChild<QGroupBox *>(MainWindowControl::CHART_FRAME)->title();
    }
    QScrollBar *navigator() const
    {
        return m_window->findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR);
    }
    QString statusLine() const
    {
        return m_window->findChild<QLabel *>(MainWindowControl::STATUS_LINE)->text();
    }
    LogLoading *loading() const { return m_window->findChild<LogLoading *>(); }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QProgressDialog *progress() const
    {
        const QList<QProgressDialog *> dialogs = m_window->findChildren<QProgressDialog *>();
        return dialogs.isEmpty() ? nullptr : dialogs.constLast();
    }
    // A log a few times longer than the window reads at once, of frames 1 to its count.
    QString writeBackgroundLog(const QString &name);

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLogLoading::init()
{
    m_window = std::make_unique<MainWindow>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestLogLoading::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void TestLogLoading::menuItems()
{
    using namespace MainWindowControl;
    QStringList items;
    for (const QAction *item : m_window->findChild<QMenu *>(FILE_MENU)->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(items, (QStringList{"Open beacon log…", "Open recording…", "Follow beacon log…",
                                 "Stop following", "Save log", "Save log as…", "-", "Listen…",
                                 "Stop listening", "-", "Export frames…", "Copy frame", "-",
                                 "Sharing…", "Share frames…", "-", "Beacon lines…", "Exit"}));
    QCOMPARE(action(OPEN_LOG_ITEM)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(action(COPY_FRAME_ITEM)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    // Nothing to stop, and no frame to export or copy, yet.
    QVERIFY(!action(STOP_FOLLOWING_ITEM)->isEnabled());
    QVERIFY(!action(STOP_LISTENING_ITEM)->isEnabled());
    QVERIFY(!action(EXPORT_FRAMES_ITEM)->isEnabled());
    QVERIFY(!action(COPY_FRAME_ITEM)->isEnabled());
}

void TestLogLoading::loadingReplacesTheText_data()
{
    QTest::addColumn<QString>("way");
    for (const char *way : {"open", "command line", "drop onto the box", "drop onto a value field"})
        QTest::newRow(way) << way;
}

void TestLogLoading::loadingReplacesTheText()
{
    QFETCH(QString, way);
    input()->setPlainText(frames(20, 5) + QStringLiteral("QRM"));
    const QString log = path("pass.txt");
    writeFile(log, frames(1, 3).toUtf8());

    if (way == QLatin1String("open")) {
        QVERIFY(loading()->openLog(log));
    } else if (way == QLatin1String("command line")) {
        QVERIFY(m_window->openBeaconLog(log));
    } else {
        QWidget *target = way == QLatin1String("drop onto the box")
                              ? input()->viewport()
                              : m_window->findChild<QLineEdit *>(MainWindowControl::channelControl(
                                    MainWindowControl::VALUE_FIELD, 5));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(log)});
        QVERIFY(drop(target, &data));
    }
    QCOMPARE(input()->toPlainText(), frames(1, 3));
    QCOMPARE(counter(), QStringLiteral("#1 / 3"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("pass.txt - ") + TITLE);
    QVERIFY(action(MainWindowControl::COPY_FRAME_ITEM)->isEnabled());
    QVERIFY(takeMessages(m_window.get()).isEmpty());
}

// A link to no local file is no log; a dragged text still goes into the box as text.
void TestLogLoading::dropOfNoFileIsLeftAlone()
{
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/pass.txt"))});
    QVERIFY(!drop(m_window->centralWidget(), &link));
    QCOMPARE(m_window->windowTitle(), TITLE);

    QMimeData text;
    text.setText(frameLine(1));
    QVERIFY(drop(input()->viewport(), &text));
    QCOMPARE(counter(), QStringLiteral("#1 / 1"));
    QCOMPARE(m_window->windowTitle(), TITLE);
}

void TestLogLoading::readAsTheBatchDecoderReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // in the box
    QTest::addColumn<QString>("counter");
    const QString f1 = frameLine(1), f2 = frameLine(2);
    const QByteArray u1 = f1.toUtf8(), u2 = f2.toUtf8();

    QTest::newRow("UTF-8, LF") << u1 + "\n" + u2 + "\n"
                               << f1 + "\n" + f2 + "\n"
                               << "#1 / 2";
    QTest::newRow("UTF-8 mark, CR LF, no line end at the end")
        << "\xEF\xBB\xBF" + u1 + "\r\n" + u2 << f1 + "\n" + f2 << "#1 / 2";
    QTest::newRow("UTF-16 LE mark")
        << utf16(QChar(0xFEFF) + f1 + "\r\n" + f2 + "\r\n", true) << f1 + "\n" + f2 + "\n"
        << "#1 / 2";
    QTest::newRow("UTF-16 BE mark")
        << utf16(QChar(0xFEFF) + f1 + "\n" + f2, false) << f1 + "\n" + f2 << "#1 / 2";
    QTest::newRow("invalid UTF-8 becomes U+FFFD, one a byte")
        << u1 + "\nQRM \xFF\xC3\n" + u2 << f1 + QStringLiteral("\nQRM \uFFFD\uFFFD\n") + f2
        << "#1 / 2";
    // The batch decoder reads either as one line, too long for a frame; in the box, the
    // line stays one line, whose break is shown as U+FFFD.
    QTest::newRow("a lone CR stays inside its line") << u1 + "\r" + u2 + "\n"
                                                     << f1 + QChar(0xFFFD) + f2 + "\n"
                                                     << "#0 / 0";
    QTest::newRow("a line separator stays inside its line")
        << u1 + "\xE2\x80\xA8" + u2 << f1 + QChar(0xFFFD) + f2 << "#0 / 0";
}

void TestLogLoading::readAsTheBatchDecoderReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, counter);
    const QString log = path("pass.txt");
    writeFile(log, bytes);
    QVERIFY(loading()->openLog(log));
    QCOMPARE(input()->toPlainText(), text);
    QCOMPARE(this->counter(), counter);
}

void TestLogLoading::unreadableLogLeavesTheBoxAlone_data()
{
    QTest::addColumn<QString>("name"); // in the test's folder; empty for the folder itself
    QTest::addColumn<int>("readable"); // bytes read well, for a read fault; -1 for none
    QTest::addColumn<int>("error");
    QTest::newRow("missing file") << "missing.txt" << -1 << ENOENT;
    QTest::newRow("a folder") << "" << -1 << EISDIR;
    QTest::newRow("read fault within the file") << "pass.txt" << 60 << EIO;
}

// Open and follow alike: a message names the file and tells the system's reason; the
// box, the frames and the title stay those of the log before.
void TestLogLoading::unreadableLogLeavesTheBoxAlone()
{
    QFETCH(QString, name);
    QFETCH(int, readable);
    QFETCH(int, error);
    const QString before = path("before.txt");
    writeFile(before, frames(1, 2).toUtf8());
    QVERIFY(loading()->openLog(before));
    const QString log = name.isEmpty() ? m_dir->path() : path(name);
    std::optional<FaultScope> readFault;
    if (readable >= 0) {
        if (!FaultScope::loaded())
            QSKIP("needs the fault-injection library preloaded, as ctest does");
        writeFile(log, frames(1, 3).toUtf8());
        readFault.emplace(log, FaultAt::Read, readable);
    }

    for (const bool follow : {false, true}) {
        QVERIFY(!(follow ? loading()->followLog(log) : loading()->openLog(log)));
        const QStringList messages = takeMessages(m_window.get());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QFileInfo(log).fileName()) &&
                     messages[0].contains(qt_error_string(error)),
                 qPrintable(messages[0]));
        QCOMPARE(input()->toPlainText(), frames(1, 2));
        QCOMPARE(counter(), QStringLiteral("#1 / 2"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("before.txt - ") + TITLE);
        QVERIFY(!loading()->isFollowing());
    }
}

// A log too long to go into the box at once shows its frames at once, and goes in a part
// at a time, the box read-only meanwhile.
void TestLogLoading::longLogShowsItsFramesFirst()
{
    const int count = int(BoxFilling::FILL_PART / frameLine(1).size()) * 3;
    const QString text = frames(1, count);
    const QString log = path("long.txt");
    writeFile(log, text.toUtf8());
    input()->setPlainText(QStringLiteral("typed"));

    QVERIFY(loading()->openLog(log));
    QVERIFY(loading()->isFilling());
    QCOMPARE(counter(), QStringLiteral("#1 / 300"));
    const auto *counterField = m_window->findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER);
    QVERIFY2(counterField->toolTip().contains(QString::number(count - 300)),
             qPrintable(counterField->toolTip()));
    QVERIFY(input()->isReadOnly());
    QVERIFY(input()->toPlainText().size() < text.size());
    // Its frames can be copied, but not exported before the box holds them all.
    QVERIFY(action(MainWindowControl::COPY_FRAME_ITEM)->isEnabled());
    QVERIFY(!action(MainWindowControl::EXPORT_FRAMES_ITEM)->isEnabled());

    QTRY_VERIFY(!loading()->isFilling());
    QVERIFY(input()->toPlainText() == text);
    QVERIFY(!input()->isReadOnly());
    QVERIFY(action(MainWindowControl::EXPORT_FRAMES_ITEM)->isEnabled());
    QVERIFY(input()->document()->isUndoRedoEnabled());
    QCOMPARE(counter(), QStringLiteral("#1 / 300"));
    // The box reports its changes again.
    input()->setPlainText(frameLine(1));
    QCOMPARE(counter(), QStringLiteral("#1 / 1"));
}

QString TestLogLoading::writeBackgroundLog(const QString &name)
{
    const QString log = path(name);
    const int count = int(3 * LogOpening::READ_AT_ONCE / (frameLine(1).size() + 1));
    writeFile(log, frames(1, count).toUtf8());
    return log;
}

void TestLogLoading::longLogIsReadInTheBackground_data()
{
    QTest::addColumn<int>("readable"); // bytes read well, for a read fault; -1 for none
    QTest::newRow("read whole") << -1;
    QTest::newRow("read fault within the file") << int(LogOpening::READ_AT_ONCE);
}

// The window goes on while the log is read: until the text is there, the box, its frames
// and the title are those of before. A read fault is told as for a short log.
void TestLogLoading::longLogIsReadInTheBackground()
{
    QFETCH(int, readable);
    input()->setPlainText(frames(1, 2));
    const QString log = writeBackgroundLog(QStringLiteral("long.txt"));
    std::optional<FaultScope> readFault;
    if (readable >= 0) {
        if (!FaultScope::loaded())
            QSKIP("needs the fault-injection library preloaded, as ctest does");
        readFault.emplace(log, FaultAt::Read, readable);
    }

    QVERIFY(loading()->openLog(log));
    QVERIFY(loading()->isLoading());
    QVERIFY(progress());
    QCOMPARE(input()->toPlainText(), frames(1, 2));
    QCOMPARE(counter(), QStringLiteral("#1 / 2"));
    QCOMPARE(m_window->windowTitle(), TITLE);

    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isLoading(), 30000);
    QVERIFY(!progress() || !progress()->isVisible());
    if (readable >= 0) {
        const QStringList messages = takeMessages(m_window.get());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("long.txt")) &&
                     messages[0].contains(qt_error_string(EIO)),
                 qPrintable(messages[0]));
        QCOMPARE(input()->toPlainText(), frames(1, 2));
        QCOMPARE(m_window->windowTitle(), TITLE);
    } else {
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(input()->toPlainText() == QString::fromUtf8(file.readAll()));
        QTRY_COMPARE_WITH_TIMEOUT(counter(), QStringLiteral("#1 / 300"), BACKGROUND_DECODE_MS);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("long.txt - ") + TITLE);
        QVERIFY(takeMessages(m_window.get()).isEmpty());
    }
}

void TestLogLoading::cancelBringsBackTheBox_data()
{
    QTest::addColumn<bool>("whileFilling"); // or while the log is read
    QTest::addColumn<bool>("followed");     // the log in the box before, or opened
    QTest::addColumn<CancelBy>("how");
    QTest::newRow("while reading") << false << false << CancelBy::Button;
    QTest::newRow("while the box takes the text") << true << false << CancelBy::Button;
    QTest::newRow("while reading, a log followed") << false << true << CancelBy::Button;
    QTest::newRow("while the box takes the text, a log followed")
        << true << true << CancelBy::Button;
    QTest::newRow("Escape while reading") << false << false << CancelBy::Escape;
    QTest::newRow("Escape while the box takes the text, a log followed")
        << true << true << CancelBy::Escape;
    QTest::newRow("the close button while reading, a log followed")
        << false << true << CancelBy::CloseButton;
}

// A log followed before is followed again, with what its CW decoder wrote meanwhile.
void TestLogLoading::cancelBringsBackTheBox()
{
    QFETCH(bool, whileFilling);
    QFETCH(bool, followed);
    QFETCH(CancelBy, how);
    const QString before = path("before.txt");
    writeFile(before, frames(1, 2).toUtf8());
    QVERIFY(followed ? loading()->followLog(before) : loading()->openLog(before));
    QVERIFY(loading()->openLog(writeBackgroundLog(QStringLiteral("long.txt"))));
    if (whileFilling)
        QTRY_VERIFY_WITH_TIMEOUT(loading()->isFilling(), 30000);
    QVERIFY(progress());
    cancelProgress(progress(), how);

    QVERIFY(!loading()->isLoading());
    QVERIFY(!loading()->isFilling());
    QTest::qWait(200); // a reading stopped tells nothing more
    QCOMPARE(input()->toPlainText(), frames(1, 2));
    QCOMPARE(counter(), QStringLiteral("#1 / 2"));
    QCOMPARE(m_window->windowTitle(),
             (followed ? QStringLiteral("following ") : QString()) + "before.txt - " + TITLE);
    QVERIFY(!input()->isReadOnly());
    QVERIFY(takeMessages(m_window.get()).isEmpty());
    QCOMPARE(loading()->isFollowing(), followed);
    if (followed) {
        appendFile(before, frames(3, 1).toUtf8());
        QTRY_COMPARE(input()->toPlainText(), frames(1, 3));
    }
}

void TestLogLoading::logTooLargeForMemoryIsRefusedAtOnce_data()
{
    QTest::addColumn<bool>("follow");
    QTest::newRow("open") << false;
    QTest::newRow("follow") << true;
}

// 100 GB that take no room: a message at once, and the box as it was.
void TestLogLoading::logTooLargeForMemoryIsRefusedAtOnce()
{
    QFETCH(bool, follow);
    input()->setPlainText(frames(1, 2));
    const QString log = path("huge.txt");
    writeSparseFile(log, qint64(100) << 30);

    QVERIFY(!(follow ? loading()->followLog(log) : loading()->openLog(log)));
    QVERIFY(!loading()->isLoading());
    const QStringList messages = takeMessages(m_window.get());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("huge.txt")) &&
                 messages[0].contains(QStringLiteral("orvante-decode")),
             qPrintable(messages[0]));
    QCOMPARE(input()->toPlainText(), frames(1, 2));
    QCOMPARE(m_window->windowTitle(), TITLE);
}

void TestLogLoading::largeLogIsOpenedOnlyWhenWanted_data()
{
    QTest::addColumn<bool>("wanted");
    QTest::newRow("not wanted") << false;
    QTest::newRow("wanted") << true;
}

void TestLogLoading::largeLogIsOpenedOnlyWhenWanted()
{
    QFETCH(bool, wanted);
    input()->setPlainText(frames(1, 2));
    const QString log = path("large.txt");
    writeSparseFile(log, LogOpening::ASK_ABOVE + 1);

    QVERIFY(loading()->openLog(log));
    const QList<QMessageBox *> boxes = m_window->findChildren<QMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0]->text().contains(QStringLiteral("large.txt")) &&
                 boxes[0]->text().contains(QStringLiteral("orvante-decode")),
             qPrintable(boxes[0]->text()));
    QVERIFY(!loading()->isLoading());
    boxes[0]->button(wanted ? QMessageBox::Open : QMessageBox::Cancel)->click();
    QCOMPARE(loading()->isLoading(), wanted);
    if (wanted)
        clickCancel(progress());
    QCOMPARE(input()->toPlainText(), frames(1, 2));
    QCOMPARE(m_window->windowTitle(), TITLE);
}

enum class BinaryOutcome
{
    Shown,
    Warned,  // shown, with a warning
    Refused, // not opened: the box keeps its text
};

void TestLogLoading::binaryFileIsNoLog_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<BinaryOutcome>("outcome");
    QTest::addColumn<bool>("follow");
    const QByteArray frame = frameLine(1).toUtf8() + "\n";
    QByteArray controls;
    for (int i = 0; i < 4000; ++i)
        controls += char(i % 7 == 0 ? 'A' + i % 26 : 1 + i % 30);
    QByteArray legacy; // Latin-1, an accented letter a line
    for (int i = 0; i < 100; ++i)
        legacy += "Op\xe9rateur " + QByteArray::number(i) + "\n";

    QTest::newRow("a NUL byte") << frame + QByteArray("ELF\0\x01\x02", 6) + frame
                                << BinaryOutcome::Warned << false;
    QTest::newRow("mostly control characters")
        << frame + controls + frame << BinaryOutcome::Refused << false;
    QTest::newRow("mostly control characters, followed")
        << frame + controls + frame << BinaryOutcome::Refused << true;
    QTest::newRow("UTF-16 without its byte-order mark")
        << utf16(frames(1, 20), true) << BinaryOutcome::Refused << false;
    // Read in the background, and refused once read.
    QTest::newRow("5 MiB of NUL bytes")
        << frame + QByteArray(5 << 20, '\0') + frame << BinaryOutcome::Refused << false;
    QTest::newRow("Latin-1 text") << legacy + frame << BinaryOutcome::Shown << false;
    QTest::newRow("a beacon log") << frames(1, 20).toUtf8() << BinaryOutcome::Shown << false;
}

// A plainly binary file gives chance "frames": it is refused, with a message that names it,
// and the box keeps its text. A few NUL bytes among text are shown, with a warning.
void TestLogLoading::binaryFileIsNoLog()
{
    QFETCH(QByteArray, bytes);
    QFETCH(BinaryOutcome, outcome);
    QFETCH(bool, follow);
    input()->setPlainText(frames(7, 2));
    const QString log = path("pass.bin");
    writeFile(log, bytes);
    if (follow)
        loading()->followLog(log);
    else
        loading()->openLog(log);
    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isLoading(), 20000);
    const QStringList messages = takeMessages(m_window.get());
    QCOMPARE(messages.size(), outcome == BinaryOutcome::Shown ? 0 : 1);
    if (outcome == BinaryOutcome::Refused) {
        QVERIFY2(messages[0].contains(QStringLiteral("pass.bin")) &&
                     messages[0].contains(QStringLiteral("binary file")),
                 qPrintable(messages[0]));
        QCOMPARE(input()->toPlainText(), frames(7, 2));
        QCOMPARE(m_window->windowTitle(), TITLE);
        QVERIFY(!loading()->isFollowing());
        return;
    }
    QCOMPARE(m_window->windowTitle(), QStringLiteral("pass.bin - ") + TITLE);
    if (outcome == BinaryOutcome::Warned)
        QVERIFY2(messages[0].contains(QStringLiteral("pass.bin")) &&
                     messages[0].contains(QStringLiteral("NUL")),
                 qPrintable(messages[0]));
}

void TestLogLoading::titleTellsTheLogAndFollowing()
{
    const QString a = path("a.txt"), b = path("b.txt"), c = path("c.txt");
    for (const QString &log : {a, b, c})
        writeFile(log, frames(1, 1).toUtf8());
    QAction *stop = action(MainWindowControl::STOP_FOLLOWING_ITEM);

    QVERIFY(loading()->openLog(a));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("a.txt - ") + TITLE);
    QVERIFY(loading()->followLog(b));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("following b.txt - ") + TITLE);
    QVERIFY(stop->isEnabled());
    QVERIFY(loading()->followLog(c));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("following c.txt - ") + TITLE);
    stop->trigger();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("c.txt - ") + TITLE);
    QVERIFY(!stop->isEnabled());
    QVERIFY(!loading()->isFollowing());

    // Opening another log ends the following too.
    QVERIFY(loading()->followLog(b));
    QVERIFY(loading()->openLog(a));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("a.txt - ") + TITLE);
    QVERIFY(!loading()->isFollowing());
    QVERIFY(!stop->isEnabled());
    appendFile(b, frames(2, 1).toUtf8());
    QTest::qWait(3 * LogFollower::POLL_INTERVAL_MS);
    QCOMPARE(input()->toPlainText(), frames(1, 1));
}

void TestLogLoading::followShowsWhatIsAppended_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("shown"); // the box's text at the start and after each write
    QTest::addColumn<QString>("counter");   // the navigator moves on to the newest frame
    const QString f1 = frameLine(1), f2 = frameLine(2), f3 = frameLine(3);
    const QByteArray u1 = f1.toUtf8(), u2 = f2.toUtf8(), u3 = f3.toUtf8();

    QTest::newRow("a frame a write")
        << u1 + "\n"
        << QList<QByteArray>{u2 + "\n", u3 + "\n"}
        << QStringList{f1 + "\n", f1 + "\n" + f2 + "\n", f1 + "\n" + f2 + "\n" + f3 + "\n"}
        << "#3 / 3";
    QTest::newRow("CR LF split between writes")
        << u1 + "\r" << QList<QByteArray>{"\n" + u2 + "\r", "\n"}
        << QStringList{f1, f1 + "\n" + f2, f1 + "\n" + f2 + "\n"} << "#2 / 2";
    QTest::newRow("a line in pieces, shown as they come")
        << QByteArray() << QList<QByteArray>{u1.left(10), u1.mid(10) + "\r", "\n"}
        << QStringList{"", f1.left(10), f1, f1 + "\n"} << "#1 / 1";
    QTest::newRow("UTF-8 character split between writes")
        << QByteArray("QRM \xC3") << QList<QByteArray>{"\xA9\n" + u1 + "\n"}
        << QStringList{"QRM ", QStringLiteral("QRM \u00e9\n") + f1 + "\n"} << "#1 / 1";
    const QByteArray wide = utf16(QChar(0xFEFF) + f1 + "\r\n" + f2 + "\r\n", true);
    const qsizetype lf = wide.indexOf(QByteArray("\n\0", 2));
    QTest::newRow("UTF-16 LE, the LF's two bytes split")
        << wide.left(lf + 1) << QList<QByteArray>{wide.mid(lf + 1)}
        << QStringList{f1, f1 + "\n" + f2 + "\n"} << "#2 / 2";
}

// A test appends to the log as a CW decoder does, with line ends and characters cut
// between its writes.
void TestLogLoading::followShowsWhatIsAppended()
{
    QFETCH(QByteArray, start);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, shown);
    QFETCH(QString, counter);
    const QString log = path("pass.txt");
    writeFile(log, start);
    QVERIFY(loading()->followLog(log));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("following pass.txt - ") + TITLE);
    QCOMPARE(input()->toPlainText(), shown[0]);
    for (qsizetype i = 0; i < writes.size(); ++i) {
        appendFile(log, writes[i]);
        QTRY_COMPARE(input()->toPlainText(), shown[i + 1]);
    }
    QCOMPARE(this->counter(), counter);
    // What the log brings is no edit of the operator's to undo.
    QVERIFY(!input()->document()->isUndoAvailable());
}

void TestLogLoading::followStartsOverWhenShrunkOrReplaced_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("count"); // frames in the log afterwards; it had 3
    QTest::newRow("cut and written shorter") << "truncated" << 1;
    // Within one poll: only the first bytes tell.
    QTest::newRow("cut and written longer") << "truncated" << 5;
    // Longer than before: only the file's identity tells.
    QTest::newRow("replaced by another file renamed onto it") << "renamed" << 5;
    QTest::newRow("removed and written anew") << "removed" << 1;
}

void TestLogLoading::followStartsOverWhenShrunkOrReplaced()
{
    QFETCH(QString, how);
    QFETCH(int, count);
    const QString log = path("pass.txt");
    writeFile(log, frames(1, 3).toUtf8());
    QVERIFY(loading()->followLog(log));
    QCOMPARE(counter(), QStringLiteral("#1 / 3"));

    const QByteArray anew = frames(7, count).toUtf8();
    if (how == QLatin1String("renamed")) {
        writeFile(path("next.txt"), anew);
        QCOMPARE(std::rename(QFile::encodeName(path("next.txt")).constData(),
                             QFile::encodeName(log).constData()),
                 0);
    } else {
        if (how == QLatin1String("removed"))
            QVERIFY(QFile::remove(log));
        writeFile(log, anew);
    }
    QTRY_COMPARE(input()->toPlainText(), frames(7, count));
    QCOMPARE(counter(), QStringLiteral("#1 / %1").arg(count));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("following pass.txt - ") + TITLE);

    // It goes on with the new file.
    appendFile(log, frames(20, 1).toUtf8());
    QTRY_COMPARE(input()->toPlainText(), frames(7, count) + frames(20, 1));
}

void TestLogLoading::followGoesOnWhenRewrittenWithTheSameStart_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("written anew and renamed onto it, as editors save") << "renamed";
    QTest::newRow("cut, then written whole again") << "truncated";
}

// A log written anew that starts with the text read so far only adds its new lines: what
// the box holds stays.
void TestLogLoading::followGoesOnWhenRewrittenWithTheSameStart()
{
    QFETCH(QString, how);
    const QString log = path("pass.txt");
    writeFile(log, frames(1, 3).toUtf8());
    QVERIFY(loading()->followLog(log));
    QSignalSpy changes(input()->document(), &QTextDocument::contentsChange);

    if (how == QLatin1String("renamed")) {
        writeFile(path("next.txt"), frames(1, 5).toUtf8());
        QCOMPARE(std::rename(QFile::encodeName(path("next.txt")).constData(),
                             QFile::encodeName(log).constData()),
                 0);
    } else {
        writeFile(log, {});
        QTest::qWait(3 * LogFollower::POLL_INTERVAL_MS);
        appendFile(log, frames(1, 5).toUtf8());
    }
    QTRY_COMPARE(input()->toPlainText(), frames(1, 5));
    QCOMPARE(counter(), QStringLiteral("#1 / 5"));
    for (const QList<QVariant> &change : changes) // position, removed, added
        QCOMPARE(change[1].toInt(), 0);
}

void TestLogLoading::followKeepsTheEndInViewUnlessScrolledAway()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QString log = path("pass.txt");
    writeFile(log, frames(1, 40).toUtf8());
    QVERIFY(loading()->followLog(log));
    QScrollBar *bar = input()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    appendFile(log, frames(41, 5).toUtf8());
    QTRY_COMPARE(input()->toPlainText(), frames(1, 45));
    QCOMPARE(bar->value(), bar->maximum());

    // The operator scrolls up to read: the view stays there.
    bar->setValue(3);
    appendFile(log, frames(46, 5).toUtf8());
    QTRY_COMPARE(input()->toPlainText(), frames(1, 50));
    QCOMPARE(bar->value(), 3);
    QVERIFY(bar->maximum() > 3);
}

// Lines appended while a long followed log is still going into the box come after it.
void TestLogLoading::followedLongLogTakesWhatComesMeanwhile()
{
    const int count = int(BoxFilling::FILL_PART / frameLine(1).size()) * 3;
    const QString log = path("long.txt");
    writeFile(log, frames(1, count).toUtf8());
    QVERIFY(loading()->followLog(log));
    QVERIFY(loading()->isFilling());
    appendFile(log, QByteArray("QRM\n"));
    QTRY_VERIFY(!loading()->isFilling() &&
                input()->toPlainText().size() == frames(1, count).size() + 4);
    QVERIFY(input()->toPlainText() == frames(1, count) + QStringLiteral("QRM\n"));
    QVERIFY(!input()->document()->isUndoRedoEnabled()); // still following
}

void TestLogLoading::followTakesALargeAppendInParts_data()
{
    QTest::addColumn<int>("before"); // frames in the log when following starts
    QTest::newRow("appended to a short log") << 2;
    QTest::newRow("a long log to start with") << 200000;
}

// Megabytes appended at once go into the box in bounded parts, the window's events handled
// between them, and are decoded once they are all in.
void TestLogLoading::followTakesALargeAppendInParts()
{
    QFETCH(int, before);
    const QString log = path("pass.txt");
    writeFile(log, frames(1, before).toUtf8());
    QVERIFY(loading()->followLog(log));
    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isFilling(), 30000);
    QTRY_VERIFY(navigator()->isEnabled());
    option(5)->click();
    navigator()->setValue(navigator()->maximum());
    qsizetype largestInsert = 0;
    connect(input()->document(), &QTextDocument::contentsChange, this,
            [&largestInsert](int, int, int added) {
                largestInsert = std::max(largestInsert, qsizetype(added));
            });
    const int appended = 200000; // some 10 MB
    appendFile(log, frames(before + 1, appended).toUtf8());

    const qsizetype size = frames(1, before + appended).size();
    QTRY_VERIFY_WITH_TIMEOUT(
        input()->document()->characterCount() - 1 == size && !loading()->isFilling(), 60000);
    QVERIFY(input()->toPlainText() == frames(1, before + appended));
    QVERIFY2(largestInsert <= 2 * BoxFilling::FILL_PART,
             qPrintable(QString::number(largestInsert)));
    // A long text is decoded in the background; the navigator was on the last frame, and
    // the operator's channel stays charted.
    QTRY_COMPARE_WITH_TIMEOUT(counter(), QStringLiteral("#300 / 300"), BACKGROUND_DECODE_MS);
    QVERIFY(option(5)->isChecked());
    QTRY_VERIFY2_WITH_TIMEOUT(counterTip().contains(QString::number(before + appended - 300)),
                              qPrintable(counterTip()), BACKGROUND_DECODE_MS);
    QVERIFY(loading()->isFollowing());
}

void TestLogLoading::followingEndsOnReadFault()
{
    if (!FaultScope::loaded())
        QSKIP("needs the fault-injection library preloaded, as ctest does");
    const QString log = path("pass.txt");
    writeFile(log, frames(1, 1).toUtf8());
    // What is there reads well, what comes fails.
    const FaultScope readFault(log, FaultAt::Read, frames(1, 1).size());
    QVERIFY(loading()->followLog(log));
    appendFile(log, frames(2, 1).toUtf8());

    QTRY_VERIFY(!loading()->isFollowing());
    const QStringList messages = takeMessages(m_window.get());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("pass.txt")) &&
                 messages[0].contains(qt_error_string(EIO)),
             qPrintable(messages[0]));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("pass.txt - ") + TITLE);
    QCOMPARE(input()->toPlainText(), frames(1, 1));
    QVERIFY(!action(MainWindowControl::STOP_FOLLOWING_ITEM)->isEnabled());
}

// During a pass, what the followed log brings keeps the operator's choices: the charted
// channel, and a navigator on the last frame moves on to each new frame as tail -f does,
// while one on an earlier frame stays. An edit by hand charts channel 0 again.
void TestLogLoading::followKeepsTheOperatorsChoices()
{
    const QString log = path("pass.txt");
    writeFile(log, frames(1, 3).toUtf8());
    QVERIFY(loading()->followLog(log));
    option(38)->click();
    const QString caption = chartCaption();
    QVERIFY(caption != QStringLiteral("Bus Volt [V]"));
    navigator()->setValue(3);

    for (int k = 4; k <= 6; ++k) {
        appendFile(log, frames(k, 1).toUtf8());
        QTRY_COMPARE(counter(), QStringLiteral("#%1 / %1").arg(k));
        QVERIFY(option(38)->isChecked());
        QCOMPARE(chartCaption(), caption);
    }
    // A beacon in two writes moves the navigator once its line is a frame.
    const QByteArray seventh = frames(7, 1).toUtf8();
    appendFile(log, seventh.left(20));
    QTRY_COMPARE(input()->toPlainText(), frames(1, 6) + frameLine(7).left(20));
    QCOMPARE(counter(), QStringLiteral("#6 / 6"));
    appendFile(log, seventh.mid(20));
    QTRY_COMPARE(counter(), QStringLiteral("#7 / 7"));

    navigator()->setValue(2);
    appendFile(log, frames(8, 1).toUtf8());
    QTRY_COMPARE(counter(), QStringLiteral("#2 / 8"));
    QCOMPARE(chartCaption(), caption);

    input()->moveCursor(QTextCursor::End);
    QTest::keyClicks(input(), QStringLiteral("QRM"));
    QVERIFY(option(0)->isChecked());
    QCOMPARE(chartCaption(), QStringLiteral("Bus Volt [V]"));
}

// Lines heard by the receiver go in as a followed log's do, on a line of their own below
// whatever the operator typed, and are text to save.
void TestLogLoading::heardLinesGoBelowTheText()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    input()->moveCursor(QTextCursor::End);
    QTest::keyClicks(input(), QStringLiteral("QRM"));
    option(38)->click();
    const QString caption = chartCaption();
    QVERIFY(!m_window->windowTitle().startsWith(QLatin1Char('*')));

    loading()->appendHeardText(frames(1, 2));
    QCOMPARE(input()->toPlainText(), QStringLiteral("QRM\n") + frames(1, 2));
    QCOMPARE(counter(), QStringLiteral("#2 / 2"));
    QVERIFY(option(38)->isChecked());
    QCOMPARE(chartCaption(), caption);
    QVERIFY(m_window->windowTitle().startsWith(QLatin1Char('*')));

    navigator()->setValue(1);
    loading()->appendHeardText(frames(3, 1));
    QCOMPARE(input()->toPlainText(), QStringLiteral("QRM\n") + frames(1, 3));
    QCOMPARE(counter(), QStringLiteral("#1 / 3"));
}

// A long followed log is decoded in the background from the text the log brought, until the
// operator edits the box: from then on, from the box.
void TestLogLoading::longFollowedLogDecodesAnEditByHand()
{
    const int count = int(2 * LogOpening::READ_AT_ONCE / frameLine(1).size());
    const QString log = path("pass.txt");
    writeFile(log, frames(1, count).toUtf8());
    QVERIFY(loading()->followLog(log));
    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isFilling() && loading()->isFollowing(), 30000);
    appendFile(log, frames(count + 1, 1).toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(
        counterTip().startsWith(QStringLiteral("%1 frames").arg(count + 1 - 300)),
        BACKGROUND_DECODE_MS);

    // The first frame cut by hand, then one more appended.
    QTextCursor first(input()->document());
    first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    first.removeSelectedText();
    QVERIFY(counterTip().startsWith(QStringLiteral("%1 frames").arg(count - 300)));
    appendFile(log, frames(count + 2, 1).toUtf8());
    QTRY_COMPARE(input()->document()->blockCount(), count + 2);
    QTRY_VERIFY2_WITH_TIMEOUT(
        counterTip().startsWith(QStringLiteral("%1 frames").arg(count + 1 - 300)),
        qPrintable(counterTip()), BACKGROUND_DECODE_MS);
    QTest::qWait(100); // no decode of the text without the edit comes after
    QVERIFY2(counterTip().startsWith(QStringLiteral("%1 frames").arg(count + 1 - 300)),
             qPrintable(counterTip()));
}

void TestLogLoading::statusLineTellsWhatHappened()
{
    const QString log = path("pass.txt");
    writeFile(log, frames(1, 1).toUtf8());
    QVERIFY(loading()->openLog(log));
    QCOMPARE(statusLine(), QStringLiteral("opened pass.txt: 1 frame"));
    QVERIFY(loading()->followLog(log));
    QCOMPARE(statusLine(), QStringLiteral("following pass.txt: 1 frame"));
    appendFile(log, frames(2, 2).toUtf8());
    QTRY_COMPARE(statusLine(), QStringLiteral("following pass.txt: 3 frames"));
    action(MainWindowControl::STOP_FOLLOWING_ITEM)->trigger();
    QCOMPARE(statusLine(), QStringLiteral("stopped following pass.txt: 3 frames"));

    // A long log: while it is read, then once its frames are shown; frames beyond the 300
    // the window keeps count too.
    const QString longLog = writeBackgroundLog(QStringLiteral("long.txt"));
    const int count = int(3 * LogOpening::READ_AT_ONCE / (frameLine(1).size() + 1));
    QVERIFY(loading()->openLog(longLog));
    QCOMPARE(statusLine(), QStringLiteral("opening long.txt…"));
    QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QStringLiteral("opened long.txt: %1 frames").arg(count),
                              30000);
    input()->setPlainText(frames(1, 2)); // an edit by hand leaves the line as it was
    QCOMPARE(statusLine(), QStringLiteral("opened long.txt: %1 frames").arg(count));
}

QTEST_MAIN(TestLogLoading)
#include "tst_log_loading.moc"
