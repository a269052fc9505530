#include "settings/screenshot_export.h"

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

const QDate kDay(2014, 11, 18);

struct SeenBox
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

// Message boxes are modal: close the next one from the event loop and keep its texts.
void closeNextMessageBox(SeenBox *seen)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, seen] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *seen = {box->windowTitle(), box->text(), box->icon(), true};
            box->accept();
            timer->deleteLater();
        }
    });
    timer->start(10);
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
    void pngPathReplacesTheExtensionOnly_data();
    void pngPathReplacesTheExtensionOnly();
    void savesTheClientAreaAndConverts();
    void failedConversionIsReported();
    void missingConverter();
    void unwritableFolder();
    void laterScreenshotsOfTheDayGetNewNames();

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
    m_export = new ScreenshotExport(m_client, m_status, m_client);
    m_export->setImagePath(m_imagePath);
    m_export->setToday([] { return kDay; });
    m_export->prepareScreenshotSurface();
}

void TestScreenshotExport::cleanup()
{
    delete m_client;
    delete m_dir;
}

void TestScreenshotExport::pngPathReplacesTheExtensionOnly_data()
{
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("png");
    QTest::newRow("plain") << "/a/orvante_cw_18112014.bmp"
                           << "/a/orvante_cw_18112014.png";
    QTest::newRow("bmp in a folder name") << "/bmp/x.bmp.d/o.bmp"
                                          << "/bmp/x.bmp.d/o.png";
    QTest::newRow("second of the day") << "/a/o_2.bmp"
                                       << "/a/o_2.png";
}

void TestScreenshotExport::pngPathReplacesTheExtensionOnly()
{
    QFETCH(QString, bmp);
    QFETCH(QString, png);
    QCOMPARE(ScreenshotExport::pngPath(bmp), png);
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
    QVERIFY(box.seen);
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
    QVERIFY(box.seen);
    const QString bmp = missingFolder + "orvante_cw_18112014.bmp";
    QVERIFY2(box.text.contains(bmp), qPrintable(box.text));
    QCOMPARE(m_status->text(), bmp + " not saved");
    QVERIFY(!QFile::exists(m_dir->filePath("arguments.txt"))); // converter not started
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"good-converter"});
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
    QCOMPARE(ScreenshotExport::screenshotPath(m_imagePath, kDay),
             m_imagePath + "orvante_cw_18112014_5.bmp");
}

QTEST_MAIN(TestScreenshotExport)
#include "tst_screenshot_export.moc"
