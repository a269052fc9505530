#include "sources/growing_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<GrowingFile> openGrowing(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return nullptr;
    return std::make_unique<GrowingFile>(fd, info, name.toStdString());
}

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
    const bool read = file.readNew([&text](QStringView piece) {
        text += piece;
        return true;
    });
    return read ? text : QStringLiteral("(failed)");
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
    void readsOnWhileTheNameIsMissing();
};

void TestGrowingFile::readsWhatIsAppended_data()
{
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QStringList>("texts"); // read after each write; finish() after the last

    QTest::newRow("lines") << QByteArrayList{"QRM\n", "14:02 HI", "HI\nQSB"}
                           << QStringList{"QRM\n", "14:02 HI", "HI\nQSB", ""};
    QTest::newRow("a character cut")
        << QByteArrayList{"A\xc3", "\xa9\n"} << QStringList{"A", QStringLiteral("\u00e9\n"), ""};
    QTest::newRow("a CR LF cut") << QByteArrayList{"A\r", "\nB\r", "C\r"}
                                 << QStringList{"A", "\nB", "\rC", "\r"};
    QTest::newRow("UTF-16, a unit and a CR LF cut")
        << QByteArrayList{"\xff\xfe"
                          "A",
                          QByteArray("\0\r\0\n", 4), QByteArray("\0B\0", 3)}
        << QStringList{"", "A", "\nB", ""};
}

// Only the new bytes are read: bytes rewritten in place behind the reading stay unread.
void TestGrowingFile::readsWhatIsAppended()
{
    QFETCH(QByteArrayList, writes);
    QFETCH(QStringList, texts);
    QTemporaryDir dir;
    const QString path = dir.filePath("pass.txt");
    writeFile(path, writes[0]);
    const auto file = openGrowing(path);
    QVERIFY(file);

    QCOMPARE(file->check(), GrowingFile::Change::None);
    QCOMPARE(readNew(*file), texts[0]);
    for (int i = 1; i < writes.size(); ++i) {
        writeFile(path, QByteArray(writes[i - 1].size(), 'X'), QIODevice::ReadWrite);
        writeFile(path, writes[i], QIODevice::Append);
        QCOMPARE(file->check(), GrowingFile::Change::None);
        QCOMPARE(readNew(*file), texts[i]);
    }
    QCOMPARE(readNew(*file), QString());
    QCOMPARE(file->finish(), texts.last());
}

// A long log comes in pieces of bounded size, and a reading stops when asked to.
void TestGrowingFile::readsInBoundedPieces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.txt");
    const QByteArray bytes = QByteArray(3 * GrowingFile::READ_SIZE + 5, 'E');
    writeFile(path, bytes);
    const auto file = openGrowing(path);
    QVERIFY(file);

    QString text;
    QVERIFY(file->readNew([&text](QStringView piece) {
        text += piece;
        return false;
    }));
    QCOMPARE(text.size(), GrowingFile::READ_SIZE);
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
    // Longer than before: only the file's identity tells.
    QTest::newRow("replaced by another file renamed onto it") << "renamed";
    QTest::newRow("removed and written anew") << "removed";
}

void TestGrowingFile::startsOverWhenShrunkOrReplaced()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath("pass.txt");
    writeFile(path, "QRM\nQSB\n\xc3"); // ends within a character
    const auto file = openGrowing(path);
    QVERIFY(file);
    QCOMPARE(readNew(*file), QStringLiteral("QRM\nQSB\n"));

    const QByteArray anew = how == QLatin1String("renamed") ? "\xa9QRN\nQRM\nQSB\n" : "\xa9\n";
    if (how == QLatin1String("renamed")) {
        writeFile(dir.filePath("next.txt"), anew);
        QCOMPARE(std::rename(QFile::encodeName(dir.filePath("next.txt")).constData(),
                             QFile::encodeName(path).constData()),
                 0);
    } else {
        if (how == QLatin1String("removed"))
            QVERIFY(QFile::remove(path));
        writeFile(path, anew);
    }
    QCOMPARE(file->check(), GrowingFile::Change::StartedOver);
    // The byte held back from before is no part of the new text.
    QCOMPARE(readNew(*file), QString::fromUtf8("\xef\xbf\xbd") + QString::fromLatin1(anew.mid(1)));

    // It goes on with the new file.
    writeFile(path, "QRV\n", QIODevice::Append);
    QCOMPARE(file->check(), GrowingFile::Change::None);
    QCOMPARE(readNew(*file), QStringLiteral("QRV\n"));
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

    QVERIFY(QFile::rename(path, moved));
    writeFile(moved, "QSB\n", QIODevice::Append);
    QCOMPARE(file->check(), GrowingFile::Change::None);
    QCOMPARE(readNew(*file), QStringLiteral("QSB\n"));

    writeFile(path, "QRN\n");
    QCOMPARE(file->check(), GrowingFile::Change::StartedOver);
    QCOMPARE(readNew(*file), QStringLiteral("QRN\n"));
}

QTEST_GUILESS_MAIN(TestGrowingFile)
#include "tst_growing_file.moc"
