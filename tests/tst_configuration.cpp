// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/configuration.h"
#include "settings/sharing_section.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/fault_scope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

} // namespace

// Tests how conf.ini is found and parsed into image path, screenshot button and notice, how the
// default screenshot folder is chosen, and how the [Sharing] section is rewritten.
class TestConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void missingFileGivesDefaults();
    void fifoGivesDefaults();
    void onlyTheFirstBytesAreRead_data();
    void onlyTheFirstBytesAreRead();
    void readFailureIsTold_data();
    void readFailureIsTold();
    void ignoresTheWorkingFolder();
    void whichFileIsRead_data();
    void whichFileIsRead();
    void defaultScreenshotFolder_data();
    void defaultScreenshotFolder();
    void rootFolderTakesOneSeparator();
    void installFolderHoldsNoFilesOfItsOwn();
    void ownProgramFolder_data();
    void ownProgramFolder();
    void sharingSectionWritten_data();
    void sharingSectionWritten();

    // Each test gets a home of its own, so no conf.ini or pictures folder of the user
    // running the tests gets in.
    void init();

private:
    // Held in an optional so init can replace it. emplace destroys the previous directory, which
    // removes it, before it makes the new one.
    std::optional<QTemporaryDir> m_home;
};

void TestConfiguration::init()
{
    m_home.emplace();
    QVERIFY(m_home->isValid());
    // HOME points into the fresh directory, so every ~/.config and ~/Pictures lookup lands there.
    qputenv("HOME", QFile::encodeName(m_home->path()));
    // Unset so the default under the new HOME applies; whichFileIsRead sets it for its own rows.
    qunsetenv("XDG_CONFIG_HOME");
    // The machine's own /etc/xdg stays out.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_home->filePath("system")));
}

// content is the raw bytes of conf.ini. Keys are case-insensitive, blanks around key and value are
// trimmed but inner ones kept, only the first = splits, and a line starting with # is skipped.
void TestConfiguration::lines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("imagePath"); // "<default>" for the program's folder
    QTest::addColumn<bool>("buttonVisible");
    const QString byDefault = QStringLiteral("<default>");

    QTest::newRow("empty file") << QByteArray() << byDefault << true;
    QTest::newRow("blank lines and comments")
        << QByteArray("\r\n# IMAGE_PATH=/x/\r\n\r\n#SCREENSHOT=NO\r\n") << byDefault << true;
    QTest::newRow("lower-case key, blanks around =, value keeps its case")
        << QByteArray("image_path = /home/op/Shots/\r\n") << "/home/op/Shots/" << true;
    QTest::newRow("inner blanks kept, outer trimmed")
        << QByteArray("IMAGE_PATH =  /My Shots/  \r\n") << "/My Shots/" << true;
    QTest::newRow("without trailing separator")
        << QByteArray("IMAGE_PATH=/shots\n") << "/shots" << true;
    // An empty value stays an empty path rather than falling back to the default folder.
    QTest::newRow("empty value") << QByteArray("IMAGE_PATH=\n") << "" << true;
    QTest::newRow("only the first = splits") << QByteArray("IMAGE_PATH=/a=b/\n") << "/a=b/" << true;
    // Section headers do not scope IMAGE_PATH or SCREENSHOT: both apply after [Sharing] or any
    // other section.
    QTest::newRow("in any section, after the sharing keys")
        << QByteArray("[Sharing]\nCALLSIGN=QM2PX\n[ other ]\nIMAGE_PATH=/x/\nSCREENSHOT=no\n")
        << "/x/" << false;
    // A line in brackets is a section header even with = inside, so it sets nothing.
    QTest::newRow("a section's line is no key")
        << QByteArray("[IMAGE_PATH=/x/]\n") << byDefault << true;
    QTest::newRow("LF line ends") << QByteArray("IMAGE_PATH=/a/\nSCREENSHOT=NO\n") << "/a/"
                                  << false;
    QTest::newRow("last line without line end, CR dropped")
        << QByteArray("SCREENSHOT=NO\r\nIMAGE_PATH=/b/\r") << "/b/" << false;
    // A lone CR ends a line as LF and CR LF do, and empty lines between them are skipped.
    QTest::newRow("lone CR line ends")
        << QByteArray("SCREENSHOT=YES\rIMAGE_PATH=/shots/\r") << "/shots/" << true;
    QTest::newRow("CR, LF and CR LF mixed")
        << QByteArray("SCREENSHOT=YES\rIMAGE_PATH=/a/\nSCREENSHOT=NO\r\n\r\rIMAGE_PATH=/b/")
        << "/b/" << false;
    // Lines with an empty key are skipped, so the SCREENSHOT=NO between them stays in force.
    QTest::newRow("empty key") << QByteArray("=YES\nSCREENSHOT=NO\n=YES\n") << byDefault << false;
    QTest::newRow("blank inside the key") << QByteArray("IMAGE PATH=/x/\n") << byDefault << true;
    // Only blanks are trimmed around the key, so a tab stays part of it and the key is unknown.
    QTest::newRow("tab before the key") << QByteArray("\tIMAGE_PATH=/x/\n") << byDefault << true;
    // Only "yes" in any letter case, after trimming, shows the button. Empty, "Y" and "TRUE" hide
    // it just as NO does.
    QTest::newRow("screenshot yes") << QByteArray("SCREENSHOT=yes\n") << byDefault << true;
    QTest::newRow("screenshot Yes with blanks")
        << QByteArray("SCREENSHOT = Yes \n") << byDefault << true;
    QTest::newRow("screenshot no") << QByteArray("SCREENSHOT=NO\n") << byDefault << false;
    QTest::newRow("screenshot empty") << QByteArray("SCREENSHOT=\n") << byDefault << false;
    QTest::newRow("screenshot Y") << QByteArray("SCREENSHOT=Y\n") << byDefault << false;
    QTest::newRow("screenshot TRUE") << QByteArray("SCREENSHOT=TRUE\n") << byDefault << false;
    // A line without = is ignored, so the earlier NO stays in force.
    QTest::newRow("screenshot without =")
        << QByteArray("SCREENSHOT=NO\nSCREENSHOT\n") << byDefault << false;
    QTest::newRow("comment with a leading blank is an unknown key")
        << QByteArray(" #SCREENSHOT=NO\n") << byDefault << true;
    // Later lines override earlier ones key by key, whatever the order of keys.
    QTest::newRow("last line wins")
        << QByteArray("SCREENSHOT=NO\nIMAGE_PATH=/one/\nSCREENSHOT=YES\nIMAGE_PATH=/two/\n")
        << "/two/" << true;
    QTest::newRow("UTF-8 value") << QByteArray("IMAGE_PATH=/Bilder/Übersicht/\n")
                                 << QString::fromUtf8("/Bilder/Übersicht/") << true;
    const QString unicode =
        QString::fromUtf8("IMAGE_PATH=/Bilder/\u00dcbersicht/\r\nSCREENSHOT=NO\r\n");
    const QString inUnicode = QString::fromUtf8("/Bilder/\u00dcbersicht/");
    // A UTF-8 byte-order mark and UTF-16 in either byte order decode to the same text as plain
    // UTF-8.
    QTest::newRow("UTF-8 byte-order mark")
        << "\xEF\xBB\xBF" + unicode.toUtf8() << inUnicode << false;
    QTest::newRow("UTF-16 LE") << utf16(QChar(0xFEFF) + unicode, true) << inUnicode << false;
    QTest::newRow("UTF-16 BE") << utf16(QChar(0xFEFF) + unicode, false) << inUnicode << false;
    // The length 19 keeps the embedded zero bytes. The SCREENSHOT=NO at the end, after a 0x01
    // byte, does not take effect.
    QTest::newRow("binary garbage")
        << QByteArray("\x00\xff=\xfe\n\x01SCREENSHOT=NO", 19) << byDefault << true;
}

void TestConfiguration::lines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, imagePath);
    QFETCH(bool, buttonVisible);
    QTemporaryDir folder;
    QFile file(folder.filePath("conf.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    // loadConfiguration gets the program's folder. The default image path is that folder with
    // native separators plus one trailing separator.
    const Configuration configuration = loadConfiguration(folder.path());
    // The default depends on the temporary folder, which is not known when the rows are made,
    // hence the marker.
    if (imagePath == QLatin1String("<default>"))
        imagePath = QDir::toNativeSeparators(folder.path()) + QDir::separator();
    QCOMPARE(configuration.imagePath, imagePath);
    QCOMPARE(configuration.screenshotButtonVisible, buttonVisible);
}

void TestConfiguration::missingFileGivesDefaults()
{
    QTemporaryDir folder;
    const Configuration configuration = loadConfiguration(folder.path());
    QCOMPARE(configuration.imagePath, QDir::toNativeSeparators(folder.path()) + QDir::separator());
    QVERIFY(configuration.screenshotButtonVisible);
    QCOMPARE(configuration.notice, QString()); // the file is optional

    // A folder in place of the file cannot be read either, and the window says so.
    QVERIFY(QDir(folder.path()).mkdir("conf.ini"));
    const Configuration inFolder = loadConfiguration(folder.path());
    QVERIFY(inFolder.screenshotButtonVisible);
    QCOMPARE(inFolder.notice,
             QStringLiteral("Settings: %1 is a folder, not a file; the defaults apply")
                 .arg(QDir::toNativeSeparators(folder.filePath("conf.ini"))));
}

// Opening a FIFO for reading waits for a writer; the window must not wait for one.
void TestConfiguration::fifoGivesDefaults()
{
    QTemporaryDir folder;
    const QByteArray fifo = QFile::encodeName(folder.filePath("conf.ini"));
    // A FIFO named conf.ini that no writer ever opens.
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);

    // The load runs on another thread, so a blocking open shows up as a timeout instead of hanging
    // the test.
    auto loading = std::async(std::launch::async, [&] { return loadConfiguration(folder.path()); });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Lets the waiting reader go on (to an empty file), so the test can end.
        close(open(fifo.constData(), O_WRONLY | O_NONBLOCK));
        // The thread refers to folder, so it has to finish before folder is removed at the end of
        // the test.
        loading.wait();
        QFAIL("reading conf.ini waited for a writer to the FIFO");
    }
    const Configuration configuration = loading.get();
    QCOMPARE(configuration.imagePath, QDir::toNativeSeparators(folder.path()) + QDir::separator());
    QVERIFY(configuration.screenshotButtonVisible);
    // Only the end is checked, since the start holds the temporary path.
    QVERIFY2(configuration.notice.endsWith("conf.ini is not a regular file; the defaults apply"),
             qPrintable(configuration.notice));
}

// cutLineStart is a byte offset: 10 bytes before the bound puts the IMAGE_PATH=/cut/short/ line
// across it, and exactly at the bound puts it just outside.
void TestConfiguration::onlyTheFirstBytesAreRead_data()
{
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<qint64>("cutLineStart"); // where the line that the bound cuts begins
    QTest::newRow("UTF-8, a line cut") << false << MAX_CONFIGURATION_BYTES - 10;
    QTest::newRow("UTF-8, a line after the bound") << false << MAX_CONFIGURATION_BYTES;
    QTest::newRow("UTF-16, a line cut") << true << MAX_CONFIGURATION_BYTES - 10;
    QTest::newRow("UTF-16, a line after the bound") << true << MAX_CONFIGURATION_BYTES;
}

// A huge conf.ini must not hold up the start: its first bytes are read, and of them the
// whole lines, since a path cut short would send screenshots astray.
void TestConfiguration::onlyTheFirstBytesAreRead()
{
    QFETCH(bool, utf16);
    QFETCH(qint64, cutLineStart);
    // Every character here, the byte-order mark included, takes two bytes in UTF-16, so characters
    // times unit gives bytes.
    const int unit = utf16 ? 2 : 1;
    const QString first = QString(utf16 ? QStringLiteral("\uFEFF") : QString()) +
                          QStringLiteral("SCREENSHOT=NO\r\nIMAGE_PATH=/first/\n#");
    // The comment ends where the cut line begins; that line and all after it are ignored.
    const QString text = first + QString(cutLineStart / unit - first.size() - 1, QLatin1Char('x')) +
                         "\nIMAGE_PATH=/cut/short/\nSCREENSHOT=YES\n" +
                         QString(MAX_CONFIGURATION_BYTES, QLatin1Char('#'));
    QTemporaryDir folder;
    QFile file(folder.filePath("conf.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(utf16 ? ::utf16(text, true) : text.toUtf8());
    file.close();

    const Configuration configuration = loadConfiguration(folder.path());
    // Only whole lines inside the bound apply: /first/ and SCREENSHOT=NO, not the cut line or the
    // SCREENSHOT=YES after it.
    QCOMPARE(configuration.imagePath, QStringLiteral("/first/"));
    QVERIFY(!configuration.screenshotButtonVisible);
    QCOMPARE(configuration.notice,
             QStringLiteral("Settings: %1 is longer than 64 KiB; the lines after its first 64 KiB "
                            "are ignored")
                 .arg(QDir::toNativeSeparators(file.fileName())));
}

// readable is how many bytes read before the injected failure. With 22, "IMAGE_PATH=/first/\r\n"
// (20 bytes) is whole and 2 bytes of the next line are not.
void TestConfiguration::readFailureIsTold_data()
{
    QTest::addColumn<qint64>("readable");
    QTest::addColumn<QString>("imagePath"); // empty for the default
    QTest::addColumn<QString>("outcome");
    QTest::newRow("from the first byte") << qint64(0) << QString() << "the defaults apply";
    QTest::newRow("after a line and a half") << qint64(22) << "/first/"
                                             << "only the lines before the failure apply";
}

// A disk that fails under conf.ini: the lines read whole apply, and the window says so.
void TestConfiguration::readFailureIsTold()
{
    if (!FaultScope::loaded())
        QSKIP("needs the fault injection preloaded, as ctest runs this test");
    QFETCH(qint64, readable);
    QFETCH(QString, imagePath);
    QFETCH(QString, outcome);
    QTemporaryDir folder;
    const QString path = folder.filePath("conf.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("IMAGE_PATH=/first/\r\nIMAGE_PATH=/second/\nSCREENSHOT=NO\n");
    file.close();

    // Reads of path fail after readable bytes while fault is in scope, which covers the load
    // below.
    const FaultScope fault(path, FaultAt::Read, readable);
    const Configuration configuration = loadConfiguration(folder.path());
    if (imagePath.isEmpty())
        imagePath = QDir::toNativeSeparators(folder.path()) + QDir::separator();
    QCOMPARE(configuration.imagePath, imagePath);
    // Visible in both rows, because SCREENSHOT=NO is on the third line, which is never read whole.
    QVERIFY(configuration.screenshotButtonVisible);
    // Start and end are checked, but not the reason in brackets.
    QVERIFY2(
        configuration.notice.startsWith(
            QStringLiteral("Settings: reading %1 failed (").arg(QDir::toNativeSeparators(path))),
        qPrintable(configuration.notice));
    QVERIFY2(configuration.notice.endsWith(outcome), qPrintable(configuration.notice));
}

void TestConfiguration::ignoresTheWorkingFolder()
{
    QTemporaryDir program, working;
    QFile file(working.filePath("conf.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("SCREENSHOT=NO\n");
    file.close();
    // The working folder is restored before the check, so a failure does not leave later tests in
    // it.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(working.path());
    const Configuration configuration = loadConfiguration(program.path());
    QDir::setCurrent(previous);
    // The conf.ini in the working folder, with SCREENSHOT=NO, must not count.
    QVERIFY(configuration.screenshotButtonVisible);
}

// The program's folder is searched first, then $XDG_CONFIG_HOME or else ~/.config, then the system
// folders, and the first file found wins.
void TestConfiguration::whichFileIsRead_data()
{
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<QString>("userFile"); // relative to the home, empty for none
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<bool>("systemFile");   // in the first of $XDG_CONFIG_DIRS
    QTest::addColumn<QString>("imagePath"); // empty for the default

    QTest::newRow("the program's folder first")
        << true << ".config/orvante-cw/conf.ini" << QString() << true << "/beside-program/";
    QTest::newRow("else ~/.config")
        << false << ".config/orvante-cw/conf.ini" << QString() << true << "/user/";
    QTest::newRow("else $XDG_CONFIG_HOME") << false << "settings/orvante-cw/conf.ini"
                                           << "settings" << true << "/user/";
    // Once $XDG_CONFIG_HOME is set, ~/.config is not searched even though a file sits there, and
    // with no system file the default applies.
    QTest::newRow("$XDG_CONFIG_HOME in place of ~/.config")
        << false << ".config/orvante-cw/conf.ini"
        << "settings" << false << QString();
    QTest::newRow("else the system's") << false << QString() << QString() << true << "/system/";
    QTest::newRow("no file anywhere") << false << QString() << QString() << false << QString();
}

void TestConfiguration::whichFileIsRead()
{
    QFETCH(bool, besideProgram);
    QFETCH(QString, userFile);
    QFETCH(QString, xdgConfigHome);
    QFETCH(bool, systemFile);
    QFETCH(QString, imagePath);
    const QDir home(m_home->path());
    // Creates the parent folders and succeeds only if the whole content was written.
    const auto write = [](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QTemporaryDir program;
    if (besideProgram)
        QVERIFY(write(program.filePath("conf.ini"), "IMAGE_PATH=/beside-program/\n"));
    if (!userFile.isEmpty())
        QVERIFY(write(home.filePath(userFile), "IMAGE_PATH=/user/\n"));
    if (!xdgConfigHome.isEmpty())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(xdgConfigHome)));
    // The file sits in the second entry of the colon-separated list, so a search of only the first
    // entry would miss it.
    if (systemFile) {
        // The second of two system folders: the first has none.
        qputenv("XDG_CONFIG_DIRS",
                QFile::encodeName(home.filePath("empty") + ':' + home.filePath("system")));
        QVERIFY(write(home.filePath("system/orvante-cw/conf.ini"), "IMAGE_PATH=/system/\n"));
    }

    if (imagePath.isEmpty())
        imagePath = QDir::toNativeSeparators(program.path()) + QDir::separator();
    QCOMPARE(loadConfiguration(program.path()).imagePath, imagePath);
}

// Expected order: the program folder if writable, else the pictures folder (named in
// user-dirs.dirs, else ~/Pictures), else home.
void TestConfiguration::defaultScreenshotFolder_data()
{
    QTest::addColumn<QString>("programFolder");  // "writable", "read-only" or "missing"
    QTest::addColumn<QString>("picturesFolder"); // relative to the home, empty for none
    QTest::addColumn<bool>("picturesFromUserDirs");
    QTest::addColumn<QString>("expected"); // "program", "pictures" or "home"

    QTest::newRow("writable program folder") << "writable"
                                             << "Pictures" << false << "program";
    // Root writes to any folder, so only a missing one stands for /usr/bin there.
    if (geteuid() != 0)
        QTest::newRow("read-only program folder") << "read-only"
                                                  << "Pictures" << false << "pictures";
    QTest::newRow("unusable program folder, ~/Pictures") << "missing"
                                                         << "Pictures" << false << "pictures";
    // user-dirs.dirs names a folder other than Pictures, and that folder is expected.
    QTest::newRow("unusable program folder, pictures folder named in user-dirs.dirs")
        << "missing"
        << "Bilder" << true << "pictures";
    QTest::newRow("unusable program folder, no pictures folder")
        << "missing" << QString() << false << "home";
}

void TestConfiguration::defaultScreenshotFolder()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, picturesFolder);
    QFETCH(bool, picturesFromUserDirs);
    QFETCH(QString, expected);
    const QDir home(m_home->path());
    QTemporaryDir parent;
    QString program = parent.filePath("bin");
    if (programFolder != QLatin1String("missing"))
        QVERIFY(QDir().mkdir(program));
    if (programFolder == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (!picturesFolder.isEmpty())
        QVERIFY(home.mkpath(picturesFolder));
    if (picturesFromUserDirs) {
        QVERIFY(home.mkpath(".config"));
        QFile userDirs(home.filePath(".config/user-dirs.dirs"));
        QVERIFY(userDirs.open(QIODevice::WriteOnly));
        // The line uses the $HOME form; the folder itself was created above, since the file alone
        // only names it.
        userDirs.write("XDG_PICTURES_DIR=\"$HOME/" + picturesFolder.toUtf8() + "\"\n");
    }

    const QString folder = expected == QLatin1String("program")    ? program
                           : expected == QLatin1String("pictures") ? home.filePath(picturesFolder)
                                                                   : home.path();
    QCOMPARE(loadConfiguration(program).imagePath,
             QDir::toNativeSeparators(folder) + QDir::separator());
    // Restores write permission so the temporary parent can remove bin.
    QFile::setPermissions(program,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A home of "/" (no home of one's own) once gave "//orvante_cw_….bmp".
void TestConfiguration::rootFolderTakesOneSeparator()
{
    // A home of "/" means the fallback home path is the root.
    qputenv("HOME", "/");
    QTemporaryDir parent;
    const QString missing = parent.filePath("bin");
    // defaultConfiguration gives the defaults without reading a file. The missing program folder
    // sends it to home, which must give a single separator.
    QCOMPARE(defaultConfiguration(missing).imagePath, QDir::separator());
}

// Installed, the programs share their folder with every user: a screenshot saved there by
// root would stay behind after the package is removed, and a conf.ini there would
// override every user's.
void TestConfiguration::installFolderHoldsNoFilesOfItsOwn()
{
    // With the install folder as program folder, screenshots go to ~/Pictures and conf.ini is
    // taken from the user's ~/.config, never from beside the programs.
    const QDir home(m_home->path());
    QVERIFY(home.mkpath("Pictures"));
    const QString installFolder = installedProgramsFolder();
    QVERIFY(!installFolder.isEmpty());
    QCOMPARE(loadConfiguration(installFolder).imagePath,
             QDir::toNativeSeparators(home.filePath("Pictures")) + QDir::separator());
    QCOMPARE(configurationFilePath(installFolder), home.filePath(".config/orvante-cw/conf.ini"));
}

// ownProgramFolder returns programFolder when it differs from installFolder, otherwise empty. A
// doubled slash, a trailing slash or a link to the install folder still counts as the install
// folder.
void TestConfiguration::ownProgramFolder_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("installFolder");
    QTest::addColumn<bool>("own");

    QTest::newRow("a build folder") << "/home/op/build/bin"
                                    << "/usr/bin" << true;
    QTest::newRow("the install folder") << "/usr/bin"
                                        << "/usr/bin" << false;
    QTest::newRow("the install folder, written another way") << "/usr//bin/"
                                                             << "/usr/bin" << false;
    // Added only where /bin resolves to /usr/bin on this machine.
    if (QFileInfo("/bin").canonicalFilePath() == QLatin1String("/usr/bin"))
        QTest::newRow("the install folder through a link") << "/bin"
                                                           << "/usr/bin" << false;
    QTest::newRow("no folder") << QString() << "/usr/bin" << false;
}

void TestConfiguration::ownProgramFolder()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, installFolder);
    QFETCH(bool, own);
    // The :: reaches the free function, which the slot of the same name hides.
    QCOMPARE(::ownProgramFolder(programFolder, installFolder), own ? programFolder : QString());
}

// Keys are written in a fixed order: SHARE, CALLSIGN, LOCATOR, NORAD_ID, then one SERVER line per
// server.
void TestConfiguration::sharingSectionWritten_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString values =
        QStringLiteral("SHARE=YES\nCALLSIGN=QM2PX\nLOCATOR=JO31LK\nNORAD_ID=99999\n"
                       "SERVER=http://127.0.0.1:8/a\nSERVER=http://127.0.0.1:8/b\n");
    QTest::newRow("no file") << QString() << QStringLiteral("[Sharing]\n") + values;
    // A missing last line end is added, and a blank line separates the new section.
    QTest::newRow("no section, no last line end")
        << QStringLiteral("IMAGE_PATH=/tmp/\nSCREENSHOT=NO")
        << QStringLiteral("IMAGE_PATH=/tmp/\nSCREENSHOT=NO\n\n[Sharing]\n") + values;
    // Keys of [Sharing] in any case make way, in every [Sharing] section; keys elsewhere,
    // comments and unknown keys stay.
    QTest::newRow("two sections")
        << QStringLiteral("[other]\nCALLSIGN=ELSEWHERE\n[ sharing ]\nshare=no\n#CALLSIGN=X\n"
                          "position=1N,2E\nFOO=1\n[Other]\nA=1\n[SHARING]\nServer=http://x/\n")
        << QStringLiteral("[other]\nCALLSIGN=ELSEWHERE\n[ sharing ]\n") + values +
               QStringLiteral("#CALLSIGN=X\nFOO=1\n[Other]\nA=1\n[SHARING]\n");
}

void TestConfiguration::sharingSectionWritten()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    SharingConfiguration sharing;
    sharing.enabled = true;
    sharing.callsign = QStringLiteral("QM2PX");
    sharing.locator = QStringLiteral("JO31LK");
    sharing.noradId = QStringLiteral("99999");
    sharing.servers = QStringList{"http://127.0.0.1:8/a", "http://127.0.0.1:8/b"};
    // Takes the whole file text and returns the new text.
    const QString written = withSharingSection(before, sharing);
    QCOMPARE(written, after);
    // What is written reads back as the same settings.
    QString section;
    // section carries the current section from line to line, so it lives outside the loop.
    Configuration read;
    for (const QString &line : written.split(QLatin1Char('\n')))
        applyConfigurationLine(read, line, section);
    QCOMPARE(read.sharing.callsign, sharing.callsign);
    QCOMPARE(read.sharing.servers, sharing.servers);
    // No position was set, so none is written and none reads back.
    QVERIFY(read.sharing.enabled && read.sharing.position.isEmpty());
}

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
