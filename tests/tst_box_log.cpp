// SPDX-License-Identifier: GPL-3.0-or-later
// Which log the box's text belongs to, as saving sees it with no loader at all: the operator's
// edits of a log count as unsaved and the log's own changes do not, and "Save log as…" moves
// the box to the new file, unless the box follows its log.
#include "display/common/control_names.h"
#include "display/logs/box_log.h"
#include "display/logs/log_saving.h"

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

// Each test gets a fresh window holding an input box, a BoxLog and a LogSaving built over both,
// plus a temporary folder for the files that saving writes.
class TestBoxLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nameIsToldOnlyWhenItChanges_data();
    void nameIsToldOnlyWhenItChanges();
    void onlyTheOperatorsEditsOfALogAreUnsaved_data();
    void onlyTheOperatorsEditsOfALogAreUnsaved();
    void saveAsMovesTheBoxUnlessItFollowsItsLog_data();
    void saveAsMovesTheBoxUnlessItFollowsItsLog();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Finds a saving action by its object name among the window's children, or returns null when
    // none carries that name.
    QAction *item(const QString &name) const { return m_window->findChild<QAction *>(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    // The three raw pointers are made with the window as their parent argument and are reset along
    // with it in cleanup, so no test may use them after that.
    QPlainTextEdit *m_input = nullptr;
    BoxLog *m_log = nullptr;
    LogSaving *m_saving = nullptr;
};

void TestBoxLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<QWidget>();
    m_input = new QPlainTextEdit(m_window.get());
    m_log = new BoxLog(m_window.get());
    m_saving = new LogSaving(m_window.get(), m_input, m_log);
    // Puts the saving menu's actions on the window, so their enabled state can be checked without
    // building a menu bar.
    m_window->addActions(m_saving->menuItems());
}

void TestBoxLog::cleanup()
{
    // The window and everything built on it go first, and only then the temporary folder and its
    // files.
    m_window.reset();
    m_dir.reset();
}

void TestBoxLog::nameIsToldOnlyWhenItChanges_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("told");

    // Going from a log to an empty path tells both names, the second as an empty string; the same
    // file name in another folder tells nothing, so only the first name is seen.
    QTest::newRow("a log, then none")
        << "/logs/pass.txt" << QString() << QStringList{"pass.txt", ""};
    QTest::newRow("the same name in another folder")
        << "/logs/pass.txt"
        << "/saved/pass.txt" << QStringList{"pass.txt"};
    QTest::newRow("another name") << "/logs/pass.txt"
                                  << "/logs/fixed.txt" << QStringList{"pass.txt", "fixed.txt"};
}

// The title and the export's source column follow the name; a save under the same name
// elsewhere leaves them, while the path moves all the same.
void TestBoxLog::nameIsToldOnlyWhenItChanges()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, told);

    QSignalSpy names(m_log, &BoxLog::nameChanged);
    // The second argument marks the log as coming from a recording; the later setPath without it
    // has to clear that mark.
    m_log->setPath(first, QStringLiteral("2026-12-13T14:02:00.000Z, from its file name"));
    QVERIFY(m_log->isFromRecording());
    m_log->setPath(second);
    QStringList seen;
    for (const QList<QVariant> &signal : names)
        seen << signal.at(0).toString();
    QCOMPARE(seen, told);
    QCOMPARE(m_log->path(), second);
    QVERIFY(!m_log->isFromRecording());
}

void TestBoxLog::onlyTheOperatorsEditsOfALogAreUnsaved_data()
{
    QTest::addColumn<QString>("logPath");
    QTest::addColumn<bool>("logsOwnChange");
    QTest::addColumn<bool>("unsaved");

    QTest::newRow("the operator corrects a log") << "/logs/pass.txt" << false << true;
    QTest::newRow("the log's text goes in") << "/logs/pass.txt" << true << false;
    // An empty path stands for no log, so typed text leaves nothing unsaved.
    QTest::newRow("text typed without a log") << QString() << false << false;
}

void TestBoxLog::onlyTheOperatorsEditsOfALogAreUnsaved()
{
    QFETCH(QString, logPath);
    QFETCH(bool, logsOwnChange);
    QFETCH(bool, unsaved);

    m_log->setPath(logPath);
    {
        // While a TextChange made on the log lives, edits of the box count as the log's own; the
        // block ends it before the checks, so isChangingText must read false again afterwards.
        std::optional<BoxLog::TextChange> change;
        if (logsOwnChange)
            change.emplace(m_log);
        m_input->insertPlainText(QStringLiteral("HI HI DE QQ2SAT\n"));
    }
    QVERIFY(!m_log->isChangingText());
    QCOMPARE(m_saving->hasUnsavedChanges(), unsaved);
}

void TestBoxLog::saveAsMovesTheBoxUnlessItFollowsItsLog_data()
{
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("heard");

    QTest::newRow("an opened log") << false << false;
    QTest::newRow("text heard in a recording") << false << true;
    QTest::newRow("a followed log") << true << false;
}

void TestBoxLog::saveAsMovesTheBoxUnlessItFollowsItsLog()
{
    QFETCH(bool, followed);
    QFETCH(bool, heard);

    // Only the recording case gets a note on where its start came from and a guessed start; the
    // opened and followed logs get an empty note and no start.
    const QString source = path(heard ? "pass.wav" : "pass.txt");
    const QDateTime guessed = QDateTime(QDate(2026, 12, 13), QTime(14, 2), Qt::UTC);
    m_log->setPath(source,
                   heard ? QStringLiteral("2026-12-13T14:02:00.000Z, from its age") : QString());
    m_log->setGuessedStart(heard ? guessed : QDateTime());
    m_log->setFollowed(followed);
    // A followed log is its CW decoder's to write.
    QCOMPARE(item(MainWindowControl::SAVE_LOG_ITEM)->isEnabled(), !followed);
    m_input->insertPlainText(QStringLiteral("HI HI DE QQ2SAT\n"));
    QVERIFY(m_saving->hasUnsavedChanges());

    QSignalSpy names(m_log, &BoxLog::nameChanged);
    // Saving can finish after saveLogAs returns, so QTRY waits until isSaving is false before the
    // unsaved state and the written file are checked.
    QVERIFY(m_saving->saveLogAs(path("fixed.txt")));
    QTRY_VERIFY(!m_saving->isSaving());
    QVERIFY(!m_saving->hasUnsavedChanges());
    QVERIFY(QFile::exists(path("fixed.txt")));

    // A followed log keeps its source path and name and tells no new name; the other cases move to
    // fixed.txt and emit nameChanged exactly once.
    QCOMPARE(m_log->path(), followed ? source : path("fixed.txt"));
    QCOMPARE(m_log->name(), followed ? QStringLiteral("pass.txt") : QStringLiteral("fixed.txt"));
    QCOMPARE(names.size(), followed ? 0 : 1);
    QVERIFY(!m_log->isFromRecording());
    // The times still stand on the guessed start until the box's text is replaced.
    QCOMPARE(m_log->guessedStart(), heard ? guessed : QDateTime());
}

// QTEST_MAIN rather than the GUI-less form, because the tests build widgets.
QTEST_MAIN(TestBoxLog)
#include "tst_box_log.moc"
