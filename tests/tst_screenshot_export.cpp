// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/screenshot_export.h"
#include "outputs/screenshot_name.h"
#include "tests/support/fault_scope.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QDate DAY(2014, 11, 18);

struct SeenBox
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
    QTimer watch; // ends with the test, so a box that never came leaves nothing behind
};

// Message boxes are modal: close the next one from the event loop and keep its texts.
void closeNextMessageBox(SeenBox *seen)
{
    QObject::connect(&seen->watch, &QTimer::timeout, [seen] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->seen = true;
            seen->watch.stop();
            box->accept();
        }
    });
    seen->watch.start(10);
}

// Records its arguments, writes the PNG beside the BMP and deletes the BMP, or fails.
QString writeConverterStandIn(const QTemporaryDir &dir, bool succeeds)
{
    const QString path = dir.filePath(succeeds ? "good-converter" : "bad-converter");
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\n"
                 "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.txt\"\n");
    if (succeeds) {
        script.write("for last; do :; done\n"
                     "cp \"$last\" \"${last%.bmp}.png\" && rm \"$last\"\n");
    } else {
        script.write("exit 3\n");
    }
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class TestScreenshotExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savesTheClientAreaAndConverts();
    void failedConversionIsReported();
    void missingConverter();
    void unwritableFolder();
    void fullDiskOnTheBmp_data();
    void fullDiskOnTheBmp();
    void fullDiskOnThePng();
    void laterScreenshotsOfTheDayGetNewNames();
    void screenshotHasTheClientAreasSizeAsItIs();

private:
    QWidget *m_client = nullptr;
    QLabel *m_status = nullptr;
    ScreenshotExport *m_export = nullptr;
    QTemporaryDir *m_dir = nullptr;
    QString m_imagePath;
};

void TestScreenshotExport::init()
{
    m_dir = new QTemporaryDir;
    m_imagePath = m_dir->filePath("shots with blanks") + "/";
    QDir().mkpath(m_imagePath);
    m_client = new QWidget;
    m_client->resize(120, 90);
    auto *box = new QWidget(m_client);
    box->setGeometry(10, 10, 50, 40);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    box->setPalette(palette);
    m_status = new QLabel(m_client);
    m_status->setGeometry(0, 70, 120, 20);
    m_client->show();
    m_export = new ScreenshotExport(m_client, m_client);
    connect(m_export, &ScreenshotExport::statusMessage, m_status, &QLabel::setText);
    m_export->setImagePath(m_imagePath);
    m_export->setToday([] { return DAY; });
    m_export->prepareScreenshotSurface();
}

void TestScreenshotExport::cleanup()
{
    delete m_client;
    delete m_dir;
}

void TestScreenshotExport::savesTheClientAreaAndConverts()
{
    m_export->setConverterProgram(writeConverterStandIn(*m_dir, true));
    QSignalSpy finished(m_export, &ScreenshotExport::conversionFinished);
    m_export->saveScreenshot();
    const QString bmp = m_imagePath + "orvante_cw_18112014.bmp";
    const QString png = m_imagePath + "orvante_cw_18112014.png";
    QCOMPARE(m_status->text(), bmp + " saved");

    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toString(), png);
    QVERIFY(finished.first().at(1).toBool());
    QCOMPARE(m_status->text(), png + " converted and saved");

    QFile arguments(m_dir->filePath("arguments.txt"));
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    const QStringList received =
        QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(received, (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors",
                                    "256", "-quiet", "-D", bmp}));

    const QImage image(png, "BMP"); // the stand-in copies the BMP unchanged
    QCOMPARE(image.size(), m_client->size());
    QCOMPARE(image.pixelColor(20, 20), QColor(240, 240, 240));
    QVERIFY(!QFile::exists(bmp));
}

void TestScreenshotExport::failedConversionIsReported()
{
    m_export->setConverterProgram(writeConverterStandIn(*m_dir, false));
    QSignalSpy finished(m_export, &ScreenshotExport::conversionFinished);
    m_export->saveScreenshot();
    QVERIFY(finished.wait(10000));
    QVERIFY(!finished.first().at(1).toBool());
    const QString bmp = m_imagePath + "orvante_cw_18112014.bmp";
    QCOMPARE(m_status->text(), bmp + " saved; conversion to PNG failed");
    QVERIFY(QFile::exists(bmp));
}

void TestScreenshotExport::missingConverter()
{
    m_export->setConverterProgram(m_dir->filePath("no-such-converter"));
    SeenBox box;
    closeNextMessageBox(&box);
    m_export->saveScreenshot();
    QTRY_VERIFY(box.seen);
    QCOMPARE(box.text, QString("nconvert.exe not found"));
    QCOMPARE(box.title, QString("Error"));
    QCOMPARE(box.icon, QMessageBox::Information);
    const QString bmp = m_imagePath + "orvante_cw_18112014.bmp";
    QCOMPARE(m_status->text(), bmp + " saved");
    QVERIFY(QFile::exists(bmp));
}

void TestScreenshotExport::unwritableFolder()
{
    m_export->setConverterProgram(writeConverterStandIn(*m_dir, true));
    const QString missingFolder = m_dir->filePath("no such folder") + "/";
    m_export->setImagePath(missingFolder);
    SeenBox box;
    closeNextMessageBox(&box);
    m_export->saveScreenshot();
    QTRY_VERIFY(box.seen);
    const QString bmp = missingFolder + "orvante_cw_18112014.bmp";
    QVERIFY2(box.text.contains(bmp), qPrintable(box.text));
    QCOMPARE(m_status->text(), bmp + " not saved");
    QVERIFY(!QFile::exists(m_dir->filePath("arguments.txt"))); // converter not started
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"good-converter"});
}

void TestScreenshotExport::fullDiskOnTheBmp_data()
{
    QTest::addColumn<FaultAt>("faultAt");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("reason");

    const QString full = QStringLiteral("No space left on device");
    QTest::newRow("no room") << FaultAt::Write << 0 << full;
    QTest::newRow("room for part") << FaultAt::Write << 1000 << full;
    QTest::newRow("sync fails") << FaultAt::Fsync << 0 << full;
    QTest::newRow("close fails") << FaultAt::Close << 0 << full;
    QTest::newRow("bytes lost without an error")
        << FaultAt::Lose << 1000 << QStringLiteral("read back");
}

void TestScreenshotExport::fullDiskOnTheBmp()
{
    QFETCH(FaultAt, faultAt);
    QFETCH(int, room);
    QFETCH(QString, reason);
    if (!FaultScope::loaded())
        QSKIP("needs the fault-injection library preloaded, as ctest does");

    m_export->setConverterProgram(writeConverterStandIn(*m_dir, true));
    const QString bmp = m_imagePath + "orvante_cw_18112014.bmp";
    SeenBox box;
    closeNextMessageBox(&box);
    {
        const FaultScope fullDisk(bmp, faultAt, room);
        m_export->saveScreenshot();
    }

    QTRY_VERIFY(box.seen);
    QVERIFY2(box.text.contains(bmp) && box.text.contains(reason), qPrintable(box.text));
    QCOMPARE(m_status->text(), bmp + " not saved");
    QCOMPARE(QDir(m_imagePath).entryList(QDir::Files), QStringList()); // no partial file
    QVERIFY(!QFile::exists(m_dir->filePath("arguments.txt")));         // converter not started
}

// The real converter on a full disk keeps the BMP, and the window says so.
void TestScreenshotExport::fullDiskOnThePng()
{
    if (!FaultScope::loaded())
        QSKIP("needs the fault-injection library preloaded, as ctest does");

    m_export->setConverterProgram(ORVANTE_BIN_DIR "/nconvert");
    const QString bmp = m_imagePath + "orvante_cw_18112014.bmp";
    const QString png = m_imagePath + "orvante_cw_18112014.png";
    SeenBox box; // none should come; closed should one come all the same
    closeNextMessageBox(&box);
    QSignalSpy finished(m_export, &ScreenshotExport::conversionFinished);
    {
        const FaultScope fullDisk(png, FaultAt::Write);
        m_export->saveScreenshot();
        QVERIFY2(!box.seen, qPrintable(box.text));
        QVERIFY(finished.wait(30000));
    }

    QVERIFY(!finished.first().at(1).toBool());
    QCOMPARE(m_status->text(), bmp + " saved; conversion to PNG failed");
    QCOMPARE(QDir(m_imagePath).entryList(QDir::Files), QStringList{"orvante_cw_18112014.bmp"});
    QCOMPARE(QImage(bmp, "BMP").size(), m_client->size());
}

void TestScreenshotExport::laterScreenshotsOfTheDayGetNewNames()
{
    m_export->setConverterProgram(writeConverterStandIn(*m_dir, true));
    QSignalSpy finished(m_export, &ScreenshotExport::conversionFinished);
    for (int i = 0; i < 3; ++i) {
        m_export->saveScreenshot();
        QVERIFY(finished.wait(10000));
    }
    const QStringList files = QDir(m_imagePath).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{"orvante_cw_18112014.png", "orvante_cw_18112014_2.png",
                                 "orvante_cw_18112014_3.png"}));
    // A BMP left by a failed conversion also holds its name.
    QFile(m_imagePath + "orvante_cw_18112014_4.bmp").open(QIODevice::WriteOnly);
    QCOMPARE(screenshotPath(m_imagePath, DAY), m_imagePath + "orvante_cw_18112014_5.bmp");
}

// A window made larger (View > "Resizable window") is saved as it is, not at its fixed size.
void TestScreenshotExport::screenshotHasTheClientAreasSizeAsItIs()
{
    m_export->setConverterProgram(writeConverterStandIn(*m_dir, true));
    m_client->resize(300, 200);
    QSignalSpy finished(m_export, &ScreenshotExport::conversionFinished);
    m_export->saveScreenshot();
    QVERIFY(finished.wait(10000));
    const QImage image(m_imagePath + "orvante_cw_18112014.png", "BMP");
    QCOMPARE(image.size(), QSize(300, 200));
}

QTEST_MAIN(TestScreenshotExport)
#include "tst_screenshot_export.moc"
