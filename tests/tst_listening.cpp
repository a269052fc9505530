// SPDX-License-Identifier: GPL-3.0-or-later
// Listening as on a desk, with a sound server of the test's own: a PulseAudio server with a
// null sink whose monitor is remapped to a source, a synthesized pass played into the sink,
// and the window listening to that source. The frames must come into the box with times
// within the play's span, the pass must be recorded to FLAC, and closing the window must ask
// about the lines heard.
#include "audio/input/sound_input.h"
#include "decoding/line_verdict.h"
#include "display/common/control_names.h"
#include "display/receiver/receiver_window.h"
#include "display/window/main_window.h"
#include "tests/support/beacon_synth.h"
#include "tests/support/operator_actions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

const QString SINK = QStringLiteral("orvante_test");
const QString SOURCE = QStringLiteral("orvante_test_in");
const QString SOURCE_DESCRIPTION = QStringLiteral("Orvante test input");
constexpr int PLAY_RATE = 48000;
// Some 20 s a beacon line at 36 WPM.
constexpr double WPM = 36;

// Runs a PulseAudio tool against the test's server; its error output when it fails.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return QStringLiteral("%1 did not finish: %2").arg(program, tool.errorString());
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("%1 %2 failed: %3")
            .arg(program, arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(tool.readAll()));
    return {};
}

} // namespace

class TestListening : public QObject
{
    Q_OBJECT

public:
    explicit TestListening(const QString &runtimeDir) : m_runtimeDir(runtimeDir) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowHearsThePlayedPass();
    void clippingIsTold();
    void inputThatIsNotThere();

private:
    QString startServer();

    QString m_runtimeDir;
    QProcess m_server;
    QTemporaryDir m_dir;
};

// The server as a child of the test's, on a socket in the test's own runtime folder; as root
// it warns that it is meant for a user, and runs all the same.
QString TestListening::startServer()
{
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                    QStringLiteral("--load=module-native-protocol-unix"),
                    QStringLiteral("--load=module-null-sink sink_name=%1").arg(SINK)});
    if (!m_server.waitForStarted())
        return QStringLiteral("pulseaudio cannot start: %1").arg(m_server.errorString());
    const QString socket = m_runtimeDir + QStringLiteral("/pulse/native");
    QString notReady;
    for (int waited = 0; waited < 100; ++waited) {
        if (m_server.state() != QProcess::Running)
            return QStringLiteral("pulseaudio ended: %1")
                .arg(QString::fromLocal8Bit(m_server.readAll()));
        if (QFile::exists(socket) &&
            (notReady = runTool(QStringLiteral("pactl"), {QStringLiteral("info")})).isEmpty())
            break;
        QTest::qWait(100);
    }
    if (!notReady.isEmpty() || !QFile::exists(socket))
        return QStringLiteral("pulseaudio does not answer on %1: %2\n%3")
            .arg(socket, notReady, QString::fromLocal8Bit(m_server.readAll()));
    // Qt lists no monitor sources among its inputs: the sink's monitor as a source of its own.
    return runTool(
        QStringLiteral("pactl"),
        {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
         QStringLiteral("master=%1.monitor").arg(SINK),
         QStringLiteral("source_name=%1").arg(SOURCE),
         QStringLiteral("source_properties='device.description=\"%1\"'").arg(SOURCE_DESCRIPTION)});
}

void TestListening::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString failure = startServer();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The server this test started, by its process id.
void TestListening::cleanupTestCase()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

void TestListening::windowHearsThePlayedPass()
{
    SynthSettings settings;
    settings.sampleRate = PLAY_RATE;
    settings.wpm = WPM;
    settings.snrDb = 15;
    settings.amplitude = 0.25;
    settings.seed = 7;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.keyBeacon(synth.randomPayload(), 2);
    synth.keyBeacon(synth.randomPayload(), 2);
    const QString pass = m_dir.filePath(QStringLiteral("pass.wav"));
    QVERIFY(writeSound(pass.toStdString(), synth.render(), PLAY_RATE,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *receiver = window.findChild<ReceiverWindow *>(ReceiverWindowControl::WINDOW);
    QVERIFY(receiver);
    const QString recordings = m_dir.filePath(QStringLiteral("recordings"));
    receiver->setRecordingFolder(recordings);
    receiver->setRecording(true);
    // The operator charts a channel of their own; it stays charted as frames come.
    auto *option = window.findChild<QRadioButton *>(
        MainWindowControl::channelControl(MainWindowControl::CHANNEL_OPTION, 5));
    option->click();

    // The remapped source is listed by its description, and found by it.
    window.findChild<QAction *>(MainWindowControl::LISTEN_ITEM)->trigger();
    QTRY_VERIFY(receiver->isVisible());
    auto *inputs = receiver->findChild<QComboBox *>(ReceiverWindowControl::INPUT_CHOICE);
    QVERIFY2(inputs->findText(SOURCE_DESCRIPTION) >= 0,
             qPrintable(QStringLiteral("inputs: %1").arg(inputs->count())));
    const QDateTime listenedFrom = QDateTime::currentDateTimeUtc();
    QVERIFY(window.listen(SOURCE_DESCRIPTION));
    QCOMPARE(inputs->currentText(), SOURCE_DESCRIPTION);
    auto *status = receiver->findChild<QLabel *>(ReceiverWindowControl::RECEIVER_STATUS);
    QTRY_VERIFY2(status->text().startsWith(QLatin1String("Listening to")),
                 qPrintable(status->text()));
    QVERIFY(window.windowTitle().startsWith(QLatin1String("listening ")));
    QVERIFY(window.findChild<QAction *>(MainWindowControl::STOP_LISTENING_ITEM)->isEnabled());
    QCOMPARE(receiver->findChild<QPushButton *>(ReceiverWindowControl::LISTEN_BUTTON)->text(),
             QStringLiteral("Stop listening"));

    auto *box = window.findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
    QStringList sent;
    for (const SentLine &line : synth.sent())
        sent << QString::fromStdString(line.payload);
    const auto heardPayloads = [box] {
        QStringList payloads;
        for (const QString &line : box->toPlainText().split(QLatin1Char('\n'))) {
            if (const LineVerdict verdict = lineVerdict(line); verdict.isFrame())
                payloads << verdict.payload;
        }
        return payloads;
    };

    // Played as a receiver plays it, the window going on meanwhile.
    QProcess player;
    player.setProcessChannelMode(QProcess::MergedChannels);
    const QDateTime playFrom = QDateTime::currentDateTimeUtc();
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=%1").arg(SINK), pass});
    QVERIFY2(player.waitForStarted(), qPrintable(player.errorString()));
    // The tone's peak is some 12 dB below full scale; the meter shows silence below -60.
    auto *meter = receiver->findChild<QProgressBar *>(ReceiverWindowControl::LEVEL_METER);
    QTRY_VERIFY2_WITH_TIMEOUT(meter->value() > -30, qPrintable(meter->text()), 10000);
    // The marker shows under the waterfall as it is keyed, while the first line is still being
    // played, long before its frame comes into the box.
    auto *keying = receiver->findChild<QLabel *>(WaterfallControl::KEYING_NOW);
    QTRY_VERIFY2_WITH_TIMEOUT(keying->text().contains(QLatin1String("HI HI DE QQ2SAT ORVANTE")),
                              qPrintable(keying->text()), 15000);
    QVERIFY(playFrom.msecsTo(QDateTime::currentDateTimeUtc()) < synth.sent().front().endS * 1000);
    QVERIFY2(heardPayloads().isEmpty(), qPrintable(box->toPlainText()));
    // While the pass plays, the receiver's waterfall shows the tone where it is played and the
    // keyed speed. Once it has ended, the tracker follows whatever the silence holds.
    const auto reading = [receiver](QLatin1String name) {
        const QString text = receiver->findChild<QLabel *>(name)->text();
        return text.section(QLatin1Char(' '), 1, 1).toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(reading(WaterfallControl::TONE) - settings.toneHz) < 40 &&
                                 std::abs(reading(WaterfallControl::SPEED) - WPM) < WPM / 10.0,
                             int(synth.lengthS() * 1000));
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), QProcess::NotRunning,
                              int(synth.lengthS() * 1000) + 30000);
    const QDateTime playTo = QDateTime::currentDateTimeUtc();
    QVERIFY2(player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(player.readAll())));
    // The first frame came in while the second was still being played.
    QVERIFY2(heardPayloads().startsWith(sent.front()), qPrintable(box->toPlainText()));

    // Each frame comes with a time within the play's span.
    QTRY_VERIFY2_WITH_TIMEOUT(heardPayloads() == sent, qPrintable(box->toPlainText()), 30000);
    for (const QString &line : box->toPlainText().split(QLatin1Char('\n'))) {
        if (!lineVerdict(line).isFrame())
            continue;
        const QDateTime time =
            QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs);
        QVERIFY2(time.isValid() && time >= playFrom.addSecs(-1) && time <= playTo.addSecs(1),
                 qPrintable(line));
    }
    // As with a followed log: the navigator moved on to the newest frame, the channel stayed.
    QCOMPARE(window.findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER)->text(),
             QStringLiteral("#2 / 2"));
    QVERIFY(option->isChecked());
    QVERIFY(window.windowTitle().startsWith(QLatin1String("*listening ")));

    // Closing while listening, with the lines heard not saved, asks first.
    QVERIFY(!window.close());
    QList<QMessageBox *> shown = shownMessages(&window);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0]->text().contains(QLatin1String("lines heard")), qPrintable(shown[0]->text()));
    shown[0]->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(shownMessages(&window).isEmpty());
    QVERIFY(window.isVisible());
    QVERIFY(receiver->isListening());

    window.findChild<QAction *>(MainWindowControl::STOP_LISTENING_ITEM)->trigger();
    QVERIFY(!receiver->isListening());
    const QDateTime stoppedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(window.windowTitle().startsWith(QLatin1String("*ORVANTE")));
    QVERIFY(!window.findChild<QAction *>(MainWindowControl::STOP_LISTENING_ITEM)->isEnabled());
    QCOMPARE(meter->value(), meter->minimum());

    // The recording holds all that was heard, named by the listening's start in UTC.
    const QStringList files = QDir(recordings).entryList({QStringLiteral("*.flac")});
    QCOMPARE(files.size(), 1);
    const QDateTime named =
        QDateTime::fromString(files[0], QStringLiteral("'orvante-'yyyy-MM-ddTHHmmss'Z.flac'"));
    QVERIFY2(named.isValid(), qPrintable(files[0]));
    QVERIFY(named.toSecsSinceEpoch() >= listenedFrom.toSecsSinceEpoch() - 1 && named <= playFrom);
    QString error;
    const std::unique_ptr<SoundInput> recording =
        openSoundFile(QDir(recordings).filePath(files[0]), 0, &error);
    QVERIFY2(recording, qPrintable(error));
    QVERIFY(recording->sampleRate() >= MIN_SAMPLE_RATE);
    QVERIFY2(recording->lengthS() >= synth.lengthS() &&
                 recording->lengthS() <= listenedFrom.msecsTo(stoppedAt) / 1000.0 + 1,
             qPrintable(QString::number(recording->lengthS())));

    // Still unsaved once the listening stopped: Discard lets the window close.
    QVERIFY(!window.close());
    shown = shownMessages(&window);
    QCOMPARE(shown.size(), 1);
    shown[0]->button(QMessageBox::Discard)->click();
    QTRY_VERIFY(!window.isVisible());
}

// An input driven to full scale: the meter says "clipping", in red, so that the operator turns
// the gain down; once the listening stops, it shows the level again.
void TestListening::clippingIsTold()
{
    std::vector<float> samples(size_t(3 * PLAY_RATE));
    for (size_t i = 0; i < samples.size(); ++i) // clipped to full scale as it is written
        samples[i] = float(1.5 * std::sin(2 * M_PI * 700 * double(i) / PLAY_RATE));
    const QString loud = m_dir.filePath(QStringLiteral("loud.wav"));
    QVERIFY(writeSound(loud.toStdString(), samples, PLAY_RATE, SF_FORMAT_WAV | SF_FORMAT_PCM_16));

    ReceiverWindow receiver;
    receiver.show();
    QVERIFY(receiver.listen(SOURCE_DESCRIPTION));
    auto *meter = receiver.findChild<QProgressBar *>(ReceiverWindowControl::LEVEL_METER);
    QCOMPARE(meter->text(), QStringLiteral("-60 dBFS"));
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=%1").arg(SINK), loud});
    QVERIFY2(player.waitForStarted(), qPrintable(player.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(meter->text(), QStringLiteral("clipping"), 10000);
    QCOMPARE(meter->palette().color(QPalette::Highlight), QColor(Qt::red));
    QVERIFY(player.waitForFinished(10000));
    receiver.stopListening();
    QTRY_VERIFY(!receiver.isListening());
    QCOMPARE(meter->text(), QStringLiteral("-60 dBFS"));
    QVERIFY(meter->palette().color(QPalette::Highlight) != QColor(Qt::red));
}

// An input no one has is told over the window, which keeps on as it was.
void TestListening::inputThatIsNotThere()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.listen(QStringLiteral("no such card")));
    QTRY_COMPARE(shownMessages(&window).size(), 1);
    const QString text = shownMessages(&window).front()->text();
    QVERIFY2(text.contains(QLatin1String("\"no such card\"")) && text.contains(SOURCE),
             qPrintable(text));
    auto *receiver = window.findChild<ReceiverWindow *>(ReceiverWindowControl::WINDOW);
    QVERIFY(!receiver->isListening());
    QVERIFY(!window.windowTitle().contains(QLatin1String("listening")));
}

// The sound server's place is set before the toolkit starts, so that Qt's audio backend and
// the PulseAudio tools find the test's server and no other.
int main(int argc, char *argv[])
{
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fputs("tst_listening: no temporary folder for HOME\n", stderr);
        return 1;
    }
    const QString runtimeDir = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtimeDir);
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(runtimeDir) + "/pulse/native");
    QApplication app(argc, argv);
    TestListening test(runtimeDir);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_listening.moc"
