// The real program on a real X server: an operator types a frame, clicks "S", and gets
// a PNG whose highlighted value field shows light yellow.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs inside xvfb-run: starts the program, types into the input box and clicks the
// screenshot button by its place in the window, then waits for the PNG.
const char DRIVER[] = R"script(#!/bin/sh
set -e
"$1" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
wid=$(timeout 30 xdotool search --sync --onlyvisible --name "ORVANTE CW Telemetry Decoder" |
      head -n 1)
[ -n "$wid" ] || { echo "the window did not appear"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
menu=$((HEIGHT - 806))                                  # the client area is 806 pixels high
xdotool mousemove --window "$wid" 100 $((menu + 20)) click 1      # into the input box
sleep 0.3
xdotool type --delay 10 "$3"
sleep 0.5
xdotool mousemove --window "$wid" 24 $((menu + 784)) click 1      # the "S" button
i=0
while [ $i -lt 200 ] && ! ls "$2"/*.png >/dev/null 2>&1; do sleep 0.1; i=$((i + 1)); done
sleep 0.5
)script";

bool copyExecutable(const QString &name, const QString &folder)
{
    const QString target = QDir(folder).filePath(name);
    return QFile::copy(QStringLiteral(ORVANTE_BIN_DIR "/") + name, target) &&
           QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void typeAFrameAndSaveAScreenshot();
};

void TestEndToEnd::typeAFrameAndSaveAScreenshot()
{
    for (const char *tool : {"xvfb-run", "xdotool", "xauth"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh")
                                 .arg(QLatin1String(tool))));
    }

    // The program reads conf.ini from its own folder: give it a folder of its own.
    QTemporaryDir program;
    QVERIFY(copyExecutable("orvante-cw", program.path()));
    QVERIFY(copyExecutable("nconvert", program.path()));
    const QString shots = program.filePath("shots with blanks");
    QVERIFY(QDir().mkpath(shots));
    QFile conf(program.filePath("conf.ini"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("# written by the end-to-end test\nIMAGE_PATH=" + shots.toUtf8() + "/\n");
    conf.close();
    QFile driver(program.filePath("drive.sh"));
    QVERIFY(driver.open(QIODevice::WriteOnly));
    driver.write(DRIVER);
    driver.close();
    driver.setPermissions(driver.permissions() | QFileDevice::ExeOwner);

    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X11 platform
    xvfb.setProcessEnvironment(environment);
    xvfb.start(QStringLiteral("xvfb-run"), {"-a", "-s", "-screen 0 1024x900x24", driver.fileName(),
                                            program.filePath("orvante-cw"), shots,
                                            "hihideqq2satorvante5a1e6b4c3d2a8f7cb5a3c96e9bd2e740"});
    QVERIFY(xvfb.waitForFinished(90000));
    const QByteArray output = xvfb.readAll();
    QVERIFY2(xvfb.exitStatus() == QProcess::NormalExit && xvfb.exitCode() == 0, output.constData());

    const QStringList pngs = QDir(shots).entryList({"*.png"}, QDir::Files);
    QCOMPARE(pngs.size(), 1);
    QVERIFY(pngs[0].startsWith("orvante_cw_"));
    QVERIFY2(QDir(shots).entryList({"*.bmp"}, QDir::Files).isEmpty(), "the BMP was not removed");

    const QImage png(QDir(shots).filePath(pngs[0]));
    QCOMPARE(png.size(), QSize(667, 806));
    QCOMPARE(png.format(), QImage::Format_Indexed8);
    // Value field 0 (Bus Volt) is highlighted after the decode: most of its inside is
    // light yellow, the rest its text.
    const QRect field0(144 + 2, 80 + 2, 41 - 4, 19 - 4);
    int lightYellow = 0;
    for (int y = field0.top(); y <= field0.bottom(); ++y) {
        for (int x = field0.left(); x <= field0.right(); ++x)
            lightYellow += png.pixelColor(x, y) == QColor(255, 255, 192);
    }
    QVERIFY2(lightYellow * 2 > field0.width() * field0.height(),
             qPrintable(QString::number(lightYellow)));
    // The input box's grey is the transparent colour.
    QCOMPARE(png.pixelColor(20, 20).alpha(), 0);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
