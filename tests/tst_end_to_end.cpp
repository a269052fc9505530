// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real X server: an operator types a frame, clicks "S", and gets
// a PNG whose highlighted value field shows light yellow; a log named on the command line
// opens with the window, its frames shown.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Types and clicks "S" in the program's window under xvfb-run; the package check drives the
// installed window with it too.
const char DRIVER[] = ORVANTE_SOURCE_DIR "/scripts/drive-window.sh";

bool copyExecutable(const QString &name, const QString &folder)
{
    const QString target = QDir(folder).filePath(name);
    return QFile::copy(QStringLiteral(ORVANTE_BIN_DIR "/") + name, target) &&
           QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
}

// Pixels of the area that are text: dark on the fields' light backgrounds.
int textPixels(const QImage &image, const QRect &area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            dark += image.pixelColor(x, y).lightness() < 128;
    }
    return dark;
}

// Value field 0 (Bus Volt), inside its border.
const QRect FIELD_0(144 + 2, 80 + 2, 41 - 4, 19 - 4);

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void typeAFrameAndSaveAScreenshot();
    void openALogGivenAsArgument_data();
    void openALogGivenAsArgument();

private:
    void runAndSaveScreenshot(const QString &typed, const QStringList &arguments);

    // The program reads conf.ini from its own folder: it gets a folder of its own.
    std::unique_ptr<QTemporaryDir> m_program;
    QString m_shots;
    QByteArray m_output; // of the driver
    QImage m_screenshot;
};

void TestEndToEnd::initTestCase()
{
    for (const char *tool : {"xvfb-run", "xdotool", "xauth"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh")
                                 .arg(QLatin1String(tool))));
    }
}

void TestEndToEnd::init()
{
    m_program = std::make_unique<QTemporaryDir>();
    QVERIFY(copyExecutable("orvante-cw", m_program->path()));
    QVERIFY(copyExecutable("nconvert", m_program->path()));
    m_shots = m_program->filePath("shots with blanks");
    QVERIFY(QDir().mkpath(m_shots));
    QFile conf(m_program->filePath("conf.ini"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("# written by the end-to-end test\nIMAGE_PATH=" + m_shots.toUtf8() + "/\n");
    conf.close();
}

// Starts the program with the arguments on a real X server, types into its input box
// (nothing when typed is empty), clicks "S" and keeps the PNG it saves.
void TestEndToEnd::runAndSaveScreenshot(const QString &typed, const QStringList &arguments)
{
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X11 platform
    xvfb.setProcessEnvironment(environment);
    xvfb.start(QStringLiteral("xvfb-run"),
               QStringList{"-a", "-s", "-screen 0 1024x900x24", QString::fromUtf8(DRIVER),
                           m_program->filePath("orvante-cw"), m_shots, typed} +
                   arguments);
    QVERIFY(xvfb.waitForFinished(90000));
    m_output = xvfb.readAll();
    QVERIFY2(xvfb.exitStatus() == QProcess::NormalExit && xvfb.exitCode() == 0,
             m_output.constData());

    const QStringList pngs = QDir(m_shots).entryList({"*.png"}, QDir::Files);
    QCOMPARE(pngs.size(), 1);
    QVERIFY(pngs[0].startsWith("orvante_cw_"));
    QVERIFY2(QDir(m_shots).entryList({"*.bmp"}, QDir::Files).isEmpty(), "the BMP was not removed");
    m_screenshot = QImage(QDir(m_shots).filePath(pngs[0]));
    QCOMPARE(m_screenshot.size(), QSize(667, 806));
    QCOMPARE(m_screenshot.format(), QImage::Format_Indexed8);
}

void TestEndToEnd::typeAFrameAndSaveAScreenshot()
{
    runAndSaveScreenshot("hihideqq2satorvante5a1e6b4c3d2a8f7cb5a3c96e9bd2e740", {});
    if (QTest::currentTestFailed())
        return;

    // Value field 0 (Bus Volt) is highlighted after the decode: most of its inside is
    // light yellow, the rest its text.
    int lightYellow = 0;
    for (int y = FIELD_0.top(); y <= FIELD_0.bottom(); ++y) {
        for (int x = FIELD_0.left(); x <= FIELD_0.right(); ++x)
            lightYellow += m_screenshot.pixelColor(x, y) == QColor(255, 255, 192);
    }
    QVERIFY2(lightYellow * 2 > FIELD_0.width() * FIELD_0.height(),
             qPrintable(QString::number(lightYellow)));
    // The input box's grey is the transparent colour.
    QCOMPARE(m_screenshot.pixelColor(20, 20).alpha(), 0);
}

void TestEndToEnd::openALogGivenAsArgument_data()
{
    QTest::addColumn<bool>("follow");
    QTest::newRow("opened") << false;
    QTest::newRow("followed, for a CW decoder's macro") << true;
}

// The log opens with the window: its name leads the title, its lines fill the input box,
// and the fields and the counter show a frame.
void TestEndToEnd::openALogGivenAsArgument()
{
    QFETCH(bool, follow);
    const QString log = m_program->filePath("pass 14 Nov.txt");
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int k = 1; k <= 12; ++k)
        file.write(
            QStringLiteral("14:02:%1 HIHIDEQQ2SATORVANTE %2 1E6B4C3D2A8F7CB5A3C96E9BD2E740\r\n")
                .arg(k, 2, 10, QLatin1Char('0'))
                .arg(k * 16, 2, 16, QLatin1Char('0'))
                .toLatin1());
    file.close();

    runAndSaveScreenshot(QString(), follow ? QStringList{"--follow", log} : QStringList{log});
    if (QTest::currentTestFailed())
        return;

    const QByteArray title = QByteArray("title: ") + (follow ? "following " : "") +
                             "pass 14 Nov.txt - ORVANTE CW Telemetry Decoder (QM2PX)\n";
    QVERIFY2(m_output.contains(title), m_output.constData());
    QVERIFY2(textPixels(m_screenshot, QRect(8, 0, 640, 49)) > 200, "the input box is empty");
    QVERIFY2(textPixels(m_screenshot, FIELD_0) > 10, "value field 0 is empty");
    QVERIFY2(textPixels(m_screenshot, QRect(536, 776, 41, 19)) > 10, "the counter is empty");
    QCOMPARE(m_screenshot.pixelColor(FIELD_0.topLeft()), QColor(255, 255, 192));
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
