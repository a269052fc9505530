// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/growing_file.h"
#include "sources/log_follower.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Opens the path read-only with close-on-exec and hands the descriptor, its fstat result and the
// encoded name to GrowingFile; returns null when either call fails, so every caller QVERIFYs the
// pointer before use.
std::unique_ptr<GrowingFile> openGrowing(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return nullptr;
    return std::make_unique<GrowingFile>(fd, info, name.toStdString());
}

// The default WriteOnly mode truncates the file, so callers pass Append to grow the log. A failing
// QVERIFY or QCOMPARE here returns only from this helper, so the test records the failure but goes
// on.
void writeFile(const QString &path, const QByteArray &bytes,
               QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What a reading hands on, as one text.
QString readNew(GrowingFile &file)
{
    QString text;
    // The callback returns true to ask for more; readsInBoundedPieces shows that returning false
    // stops the reading after the current piece.
    const bool read = file.readNew([&text](QStringView piece) {
        text += piece;
        return true;
    });
    // No row expects this text, so a failed reading shows up as a mismatch in the comparison.
    return read ? text : QStringLiteral("(failed)");
}

// What a check finds, with the text it hands on of the file it leaves.
GrowingFile::Change check(GrowingFile &file, QString *left = nullptr)
{
    QString text;
    // Gathers what check hands on while it looks at the file, which is the old log's end when it
    // starts over; left is optional.
    const GrowingFile::Change change = file.check([&text](QStringView piece) {
        text += piece;
        return true;
    });
    if (left)
        *left = text;
    return change;
}

} // namespace

class TestGrowingFile : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatIsAppended_data();
    void readsWhatIsAppended();
    void readsInBoundedPieces();
    void startsOverWhenShrunkOrReplaced_data();
    void startsOverWhenShrunkOrReplaced();
    void goesOnWhenWrittenAnewWithTheSameStart_data();
    void goesOnWhenWrittenAnewWithTheSameStart();
    void readsOnWhileTheNameIsMissing();
    void followerHandsOnTheOldLogsEndBeforeStartingOver();
};

void TestGrowingFile::readsWhatIsAppended_data()
{
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QStringList>("texts"); // read after each write; finish() after the last

    // texts has one entry more than writes: entry i is read after write i, and the last entry is
    // what finish() returns.
    QTest::newRow("lines") << QByteArrayList{"QRM\n", "14:02 HI", "HI\nQSB"}
                           << QStringList{"QRM\n", "14:02 HI", "HI\nQSB", ""};
    // The first write stops inside a two-byte character, so only "A" comes out; the held byte
    // joins the second write to form the whole character.
    QTest::newRow("a character cut")
        << QByteArrayList{"A\xc3", "\xa9\n"} << QStringList{"A", QStringLiteral("\u00e9\n"), ""};
    // Trace: "A\r" yields "A" and holds the CR, since an LF may follow; "\nB\r" turns the held CR
    // LF into "\n"; "C\r" hands on the held CR as is before C, and finish() returns the last held
    // CR.
    QTest::newRow("a CR LF cut") << QByteArrayList{"A\r", "\nB\r", "C\r"}
                                 << QStringList{"A", "\nB", "\rC", "\r"};
    // The first two bytes are the UTF-16 little-endian byte order mark, so "A" alone is half a
    // unit and nothing is read; the second write completes "A" and ends on a held CR with half an
    // LF; the third completes the pair as "\n" before B and leaves one lone byte, from which
    // finish() gives nothing.
    QTest::newRow("UTF-16, a unit and a CR LF cut")
        << QByteArrayList{"\xff\xfe"
                          "A",
                          QByteArray("\0\r\0\n", 4), QByteArray("\0B\0", 3)}
        << QStringList{"", "A", "\nB", ""};
}

// Only the new bytes are read.
void TestGrowingFile::readsWhatIsAppended()
{
    QFETCH(QByteArrayList, writes);
    QFETCH(QStringList, texts);
    QTemporaryDir dir;
    const QString path = dir.filePath("pass.txt");
    writeFile(path, writes[0]);
    const auto file = openGrowing(path);
    QVERIFY(file);

    // A file that is only appended to reports no change.
    QCOMPARE(check(*file), GrowingFile::Change::None);
    QCOMPARE(readNew(*file), texts[0]);
    for (int i = 1; i < writes.size(); ++i) {
        writeFile(path, writes[i], QIODevice::Append);
        QCOMPARE(check(*file), GrowingFile::Change::None);
        QCOMPARE(readNew(*file), texts[i]);
    }
    // A reading with nothing new appended hands on nothing.
    QCOMPARE(readNew(*file), QString());
    QCOMPARE(file->finish(), texts.last());
}

// A long log comes in pieces of bounded size, and a reading stops when asked to.
void TestGrowingFile::readsInBoundedPieces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.txt");
    // Three full pieces and five bytes more, so reading everything takes at least four callbacks.
    const QByteArray bytes = QByteArray(3 * GrowingFile::READ_SIZE + 5, 'E');
    writeFile(path, bytes);
    const auto file = openGrowing(path);
    QVERIFY(file);

    QString text;
    // Returning false after the first piece stops there, and the reading still counts as a
    // success.
    QVERIFY(file->readNew([&text](QStringView piece) {
        text += piece;
        return false;
    }));
    QCOMPARE(text.size(), GrowingFile::READ_SIZE);
    // Goes on where the first reading stopped; any piece over READ_SIZE makes the callback return
    // false, which would stop the reading and leave the text short of the comparison below.
    QVERIFY(file->readNew([&text](QStringView piece) {
        text += piece;
        return piece.size() <= GrowingFile::READ_SIZE;
    }));
    QCOMPARE(text, QString::fromLatin1(bytes));
}

void TestGrowingFile::startsOverWhenShrunkOrReplaced_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cut and written shorter") << "truncated";
    QTest::newRow("replaced by another file renamed onto it") << "renamed";
    QTest::newRow("removed and written anew") << "removed";
}

void TestGrowingFile::startsOverWhenShrunkOrReplaced()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath("pass.txt");
    // The last byte begins a two-byte character, so the first reading holds it back.
    writeFile(path, "QRM\nQSB\n\xc3"); // ends within a character
    const auto file = openGrowing(path);
    QVERIFY(file);
    QCOMPARE(readNew(*file), QStringLiteral("QRM\nQSB\n"));

    // The renamed file begins with the byte that would have finished the held character, so the
    // test can show that the two are not joined across files.
    const QByteArray anew = how == QLatin1String("renamed") ? "\xa9QRN\nQRM\nQSB\n" : "\xa9\n";
    if (how == QLatin1String("renamed")) {
        writeFile(dir.filePath("next.txt"), anew);
        // rename replaces the name in one step, while the open descriptor still refers to the old
        // file.
        QCOMPARE(std::rename(QFile::encodeName(dir.filePath("next.txt")).constData(),
                             QFile::encodeName(path).constData()),
                 0);
    } else {
        // In the truncated case WriteOnly cuts the same file down to two bytes, fewer than were
        // already read; in the removed case a new file takes the name.
        if (how == QLatin1String("removed"))
            QVERIFY(QFile::remove(path));
        writeFile(path, anew);
    }
    QString left;
    QCOMPARE(check(*file, &left), GrowingFile::Change::StartedOver);
    // The byte held back from before ends the old text, no part of the new one.
    QCOMPARE(left, QStringLiteral("\ufffd"));
    // The new file's lone first byte decodes to a replacement character of its own, and the rest
    // follows unchanged.
    QCOMPARE(readNew(*file), QString::fromUtf8("\xef\xbf\xbd") + QString::fromLatin1(anew.mid(1)));

    // It goes on with the new file.
    writeFile(path, "QRV\n", QIODevice::Append);
    // After starting over, bytes appended to the new file are read as before.
    QCOMPARE(check(*file), GrowingFile::Change::None);
    QCOMPARE(readNew(*file), QStringLiteral("QRV\n"));
}

void TestGrowingFile::goesOnWhenWrittenAnewWithTheSameStart_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("renamed onto it") << "renamed";
    QTest::newRow("written over in place") << "in place";
    // Read while the writer has cut it: the log is waited for.
    QTest::newRow("cut, then written in place") << "cut";
}

// As editors save: the log written whole again, with more at its end.
void TestGrowingFile::goesOnWhenWrittenAnewWithTheSameStart()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath("pass.txt");
    // Ends within a character, so "QRM\nQS" is read and one byte is held.
    writeFile(path, "QRM\nQS\xc3");
    const auto file = openGrowing(path);
    QVERIFY(file);
    QCOMPARE(readNew(*file), QStringLiteral("QRM\nQS"));

    // Begins with every byte already read, the held one included, so the reading goes on from the
    // held byte instead of starting over.
    const QByteArray anew = "QRM\nQS\xc3\xa9\nQRN\n";
    if (how == QLatin1String("renamed")) {
        writeFile(dir.filePath("next.txt"), anew);
        QCOMPARE(std::rename(QFile::encodeName(dir.filePath("next.txt")).constData(),
                             QFile::encodeName(path).constData()),
                 0);
    } else {
        if (how == QLatin1String("cut")) {
            // Four bytes, fewer than the seven already read, yet the check below reports no change
            // and nothing is read.
            writeFile(path, "QRM\n");
            QCOMPARE(check(*file), GrowingFile::Change::None);
            QCOMPARE(readNew(*file), QString());
        }
        writeFile(path, anew);
    }
    QString left;
    // A new file with the same start counts as the same log, so nothing is handed on as the end of
    // an old one.
    QCOMPARE(check(*file, &left), GrowingFile::Change::None);
    QCOMPARE(left, QString());
    // The held byte and the next one form the character, followed only by the bytes past the first
    // reading.
    QCOMPARE(readNew(*file), QStringLiteral("\u00e9\nQRN\n"));
}

// A log moved away, its name not yet written anew, is read on where it is.
void TestGrowingFile::readsOnWhileTheNameIsMissing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pass.txt"), moved = dir.filePath("old.txt");
    writeFile(path, "QRM\n");
    const auto file = openGrowing(path);
    QVERIFY(file);
    QCOMPARE(readNew(*file), QStringLiteral("QRM\n"));

    // The open descriptor follows the file to its new name, so bytes appended there are still
    // read.
    QVERIFY(QFile::rename(path, moved));
    writeFile(moved, "QSB\n", QIODevice::Append);
    QCOMPARE(check(*file), GrowingFile::Change::None);
    QCOMPARE(readNew(*file), QStringLiteral("QSB\n"));

    writeFile(path, "QRN\n");
    // Once a file exists at the name again, the check starts over with it.
    QCOMPARE(check(*file), GrowingFile::Change::StartedOver);
    QCOMPARE(readNew(*file), QStringLiteral("QRN\n"));
}

// The window's follower, like the batch decoder, loses nothing of a log that another file
// replaces: what the old one got last comes before the new one's text.
void TestGrowingFile::followerHandsOnTheOldLogsEndBeforeStartingOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pass.txt"), next = dir.filePath("next.txt");
    writeFile(path, "QRM\n");
    LogFollower follower;
    QString text, error;
    // follow() fills text and error; neither is checked here, only the signals that come after it.
    QVERIFY(follower.follow(path, &text, &error));
    QStringList received; // "+" appended, "=" restarted
    connect(&follower, &LogFollower::appended, this,
            [&received](const QString &piece) { received << QLatin1Char('+') + piece; });
    connect(&follower, &LogFollower::restarted, this,
            [&received](const QString &piece) { received << QLatin1Char('=') + piece; });

    // The appended "QRN" has no line end; the expectation below shows it handed on through
    // appended before the replacement is announced.
    writeFile(path, "QSB\nQRN", QIODevice::Append);
    writeFile(next, "QRV\n");
    QCOMPARE(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
             0);
    // QTRY_COMPARE keeps running the event loop until the list matches or its timeout passes; the
    // order of the two entries is part of the check.
    QTRY_COMPARE(received, (QStringList{"+QSB\nQRN", "=QRV\n"}));
}

QTEST_GUILESS_MAIN(TestGrowingFile)
#include "tst_growing_file.moc"
