// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver's waterfall fed by the decoder through the monitor, pushed on a worker as the
// sound card's audio is: the marked tone where the synthesized tone is, also as it drifts, the
// speed and SNR beside it near what was keyed, and a click on the beacon's trace telling the
// frequency under the mouse, which the decoder then follows instead of a carrier.
#include "audio/listening/receiver_monitor.h"
#include "audio/reading/band_hearing.h"
#include "display/common/control_names.h"
#include "display/receiver/waterfall_canvas.h"
#include "display/receiver/waterfall_view.h"
#include "tests/support/beacon_synth.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double TOLERANCE_HZ = 2 * ToneTracker::BAND_BIN_HZ;

// The axis runs across the whole waterfall, 200 Hz at its left edge, 3000 Hz at its right.
double hzAt(double x, int width)
{
    return 200 + x / width * 2800;
}

// A decoder, its monitor and the waterfall that shows it, as the receiver window joins them.
struct Receiver
{
    BandHearing decoder;
    ReceiverMonitor monitor;
    WaterfallView view;
    QString heard;         // the lines heard, the frames the listener heard among them
    QStringList textLines; // the lines heard that are no frame
    QSignalSpy tones{&monitor, &ReceiverMonitor::toneFollowed};

    explicit Receiver(int sampleRate)
        : decoder(
              sampleRate,
              [this](const HeardLine &line) {
                  heard += QString::fromStdString(line.text()) + '\n';
                  textLines << QString::fromStdString(line.text());
              },
              [this](const HeardFrame &frame) {
                  heard += QStringLiteral("HI HI DE QQ2SAT ORVANTE %1\n")
                               .arg(QString::fromStdString(frame.payload));
              })
    {
        monitor.watch(decoder);
        view.follow(&monitor);
        view.resize(700, 340);
        view.show();
    }

    // Pushes samples [from, to) on a worker in blocks of 20 ms, then lets the readings queued
    // for the window arrive.
    bool push(const std::vector<float> &samples, size_t from, size_t to, bool finish = false)
    {
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (size_t at = from; at < to; at += 160)
                decoder.push(samples.data() + at, std::min<size_t>(160, to - at));
            if (finish)
                decoder.finish();
        }));
        worker->start();
        const bool done = worker->wait(120000);
        QCoreApplication::sendPostedEvents();
        return done;
    }

    QWidget *canvas() const { return view.findChild<QWidget *>(WaterfallControl::WATERFALL); }

    // The frequency the axis's marker of the tone followed (red) points at, from the pixels
    // drawn: NaN when there is none. With otherTones, the mean of the other signals' marks
    // (blue).
    double markedHz(bool otherTones = false) const
    {
        const QImage image = canvas()->grab().toImage();
        double sum = 0;
        int count = 0;
        for (int y = 0; y < WaterfallCanvas::AXIS_HEIGHT; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const bool red = c.red() > 200 && c.green() < 100 && c.blue() < 100;
                const bool blue = c.blue() > 200 && c.red() < 100 && c.green() > 100;
                if (otherTones ? blue : red) {
                    sum += x + 0.5;
                    ++count;
                }
            }
        }
        return count ? hzAt(sum / count, image.width()) : NAN;
    }

    // The frequency of the brightest column of the waterfall's newest second of rows, above
    // the trace of the tone followed.
    double brightestHz() const
    {
        const QImage image = canvas()->grab().toImage();
        const int top = WaterfallCanvas::AXIS_HEIGHT;
        const int lines = (image.height() - top) / 10;
        int brightest = 0;
        double most = -1;
        for (int x = 0; x < image.width(); ++x) {
            double sum = 0;
            for (int y = top; y < top + lines; ++y)
                sum += QColor(image.pixel(x, y)).lightnessF();
            if (sum > most) {
                most = sum;
                brightest = x;
            }
        }
        return hzAt(brightest + 0.5, image.width());
    }

    // The time (seconds into the audio) of the last row whose tone has come.
    double lastToneS() const
    {
        return (tones.last().at(0).toLongLong() + 0.5) * ReceiverMonitor::ROW_S +
               ToneTracker::WINDOW / 2.0 / ToneTracker::TONE_RATE;
    }

    double reading(QLatin1String label, const QString &pattern) const
    {
        const QString text = view.findChild<QLabel *>(label)->text();
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
        return match.hasMatch() ? match.captured(1).toDouble() : NAN;
    }
};

QString sentLine(const SentLine &line)
{
    return QString::fromStdString(line.text);
}

double sentHz(const SynthSettings &settings, double timeS)
{
    return settings.toneHz + settings.driftHzPerS * timeS;
}

} // namespace

class TestWaterfall : public QObject
{
    Q_OBJECT

private slots:
    void showsTheBeacon_data();
    void showsTheBeacon();
    void clickHintsTheTone();
    void silenceClaimsNoTone_data();
    void silenceClaimsNoTone();
};

void TestWaterfall::showsTheBeacon_data()
{
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("driftHzPerS");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<int>("sampleRate");
    QTest::newRow("1234 Hz, 20 WPM, +10 dB") << 1234.0 << 0.0 << 20.0 << 10.0 << 8000;
    QTest::newRow("drifting 60 Hz/s, 30 WPM, +3 dB at 48 kHz")
        << 700.0 << 60.0 << 30.0 << 3.0 << 48000;
}

void TestWaterfall::showsTheBeacon()
{
    QFETCH(double, toneHz);
    QFETCH(double, driftHzPerS);
    QFETCH(double, wpm);
    QFETCH(double, snrDb);
    QFETCH(int, sampleRate);
    SynthSettings settings;
    settings.sampleRate = sampleRate;
    settings.toneHz = toneHz;
    settings.driftHzPerS = driftHzPerS;
    settings.wpm = wpm;
    settings.snrDb = snrDb;
    settings.seed = 41;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.keyBeacon(synth.randomPayload(), 2);
    const std::vector<float> samples = synth.render();

    Receiver receiver(sampleRate);
    // Two thirds into the beacon line, while it is being keyed.
    const SentLine &line = synth.sent().front();
    const double nowS = line.startS + (line.endS - line.startS) * 2 / 3;
    QVERIFY(receiver.push(samples, 0, size_t(nowS * sampleRate)));

    QVERIFY(!receiver.tones.isEmpty());
    const double toneS = receiver.lastToneS();
    QVERIFY2(toneS > nowS - 3 && toneS < nowS, qPrintable(QString::number(toneS)));
    const double marked = receiver.markedHz();
    QVERIFY2(std::abs(marked - sentHz(settings, toneS)) < TOLERANCE_HZ,
             qPrintable(QStringLiteral("marked at %1 Hz, %2 Hz sent")
                            .arg(marked)
                            .arg(sentHz(settings, toneS))));
    const double bright = receiver.brightestHz();
    QVERIFY2(std::abs(bright - sentHz(settings, nowS - 0.5)) < TOLERANCE_HZ,
             qPrintable(QString::number(bright)));
    const double tone = receiver.reading(WaterfallControl::TONE, QStringLiteral("(\\d+) Hz"));
    QVERIFY2(std::abs(tone - marked) < TOLERANCE_HZ, qPrintable(QString::number(tone)));

    const double speed = receiver.reading(WaterfallControl::SPEED, QStringLiteral("(\\d+) WPM"));
    QVERIFY2(std::abs(speed - wpm) <= 0.1 * wpm, qPrintable(QString::number(speed)));
    const double snr = receiver.reading(WaterfallControl::SNR, QStringLiteral("([-+]\\d+) dB"));
    QVERIFY2(std::abs(snr - snrDb) <= 3, qPrintable(QString::number(snr)));
    // What is being keyed shows as it is keyed, the marker and digits read so far on the
    // tone, long before the line is sure.
    const QString keying = receiver.view.findChild<QLabel *>(WaterfallControl::KEYING_NOW)->text();
    const QString sentSoFar = sentLine(line).left(sentLine(line).size() / 2);
    QVERIFY2(keying.contains(sentSoFar), qPrintable(keying));
    QVERIFY2(std::abs(keying.section(QLatin1Char(' '), 0, 0).toDouble() - marked) < TOLERANCE_HZ,
             qPrintable(keying));
    QVERIFY(receiver.heard.isEmpty());

    // The rest of the audio: the line is heard as when no one watches.
    QVERIFY(receiver.push(samples, size_t(nowS * sampleRate), samples.size(), true));
    QVERIFY2(receiver.heard.contains(sentLine(line)), qPrintable(receiver.heard));
}

void TestWaterfall::clickHintsTheTone()
{
    // A steady carrier as strong as the beacon draws the decoder away from it, until the
    // operator clicks where the beacon is, some seconds before it starts its line.
    constexpr double CARRIER_HZ = 2000;
    SynthSettings settings;
    settings.toneHz = 1234;
    settings.wpm = 25;
    settings.snrDb = 6;
    settings.seed = 42;
    BeaconSynth synth(settings);
    synth.pause(8);
    synth.keyBeacon(synth.randomPayload(), 2);
    std::vector<float> samples = synth.render();
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += float(settings.amplitude *
                            std::sin(2 * M_PI * CARRIER_HZ * double(i) / settings.sampleRate));

    Receiver receiver(settings.sampleRate);
    QVERIFY(receiver.push(samples, 0, size_t(4 * settings.sampleRate)));
    // The carrier is heard, but as no keyed tone: no tone is claimed.
    QVERIFY(std::abs(receiver.markedHz(true) - CARRIER_HZ) < TOLERANCE_HZ);
    QVERIFY(std::isnan(receiver.markedHz()));

    QWidget *canvas = receiver.canvas();
    QSignalSpy clicked(&receiver.view, &WaterfallView::toneClicked);
    const int x = int(std::lround((settings.toneHz - 200) / 2800 * canvas->width()));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(x, canvas->height() / 2));
    QCOMPARE(clicked.size(), 1);
    QVERIFY(std::abs(clicked.first().at(0).toDouble() - settings.toneHz) <
            2800.0 / canvas->width());

    const SentLine &line = synth.sent().front();
    QVERIFY(receiver.push(samples, size_t(4 * settings.sampleRate),
                          size_t(line.endS * settings.sampleRate)));
    QVERIFY2(std::abs(receiver.markedHz() - settings.toneHz) < TOLERANCE_HZ,
             qPrintable(QString::number(receiver.markedHz())));
    // The carrier is still heard, and marked as another signal.
    QVERIFY2(std::abs(receiver.markedHz(true) - CARRIER_HZ) < TOLERANCE_HZ,
             qPrintable(QString::number(receiver.markedHz(true))));
    QVERIFY(receiver.push(samples, size_t(line.endS * settings.sampleRate), samples.size(), true));
    QVERIFY2(receiver.heard.contains(sentLine(line)), qPrintable(receiver.heard));
}

// Where no keyed tone stands out, no tone, speed or trace is shown, and no text is heard:
// silence, faint hiss, and the squelch's zeros or a quiet input after a pass.
void TestWaterfall::silenceClaimsNoTone_data()
{
    QTest::addColumn<bool>("passFirst");
    QTest::addColumn<double>("hiss"); // the noise's spread after the pass, or alone; 0: zeros
    QTest::newRow("digital silence") << false << 0.0;
    QTest::newRow("faint hiss") << false << 1e-5;
    QTest::newRow("a pass, then the squelch's zeros") << true << 0.0;
    QTest::newRow("a pass, then a quiet input") << true << 1e-4;
}

void TestWaterfall::silenceClaimsNoTone()
{
    QFETCH(bool, passFirst);
    QFETCH(double, hiss);
    SynthSettings settings;
    settings.snrDb = 10;
    settings.seed = 43;
    BeaconSynth synth(settings);
    if (passFirst) {
        synth.pause(1);
        synth.keyBeacon(synth.randomPayload(), 2);
    }
    std::vector<float> samples = passFirst ? synth.render() : std::vector<float>();
    const size_t quietFrom = samples.size();
    samples.resize(quietFrom + size_t(40 * settings.sampleRate), 0.0f);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, float(hiss));
    for (size_t i = quietFrom; i < samples.size() && hiss > 0; ++i)
        samples[i] = noise(random);

    Receiver receiver(settings.sampleRate);
    QVERIFY(receiver.push(samples, 0, samples.size()));
    for (const QLatin1String label :
         {WaterfallControl::TONE, WaterfallControl::SPEED, WaterfallControl::SNR}) {
        const QString text = receiver.view.findChild<QLabel *>(label)->text();
        QVERIFY2(text.endsWith(QStringLiteral(": –")), qPrintable(text));
    }
    QVERIFY2(std::isnan(receiver.markedHz()), qPrintable(QString::number(receiver.markedHz())));
    QCOMPARE(receiver.view.findChild<QLabel *>(WaterfallControl::KEYING_NOW)->text(), QString());
    QVERIFY(receiver.push(samples, samples.size(), samples.size(), true));
    QCOMPARE(receiver.textLines, QStringList());
    if (passFirst)
        QVERIFY2(receiver.heard.contains(sentLine(synth.sent().front())),
                 qPrintable(receiver.heard));
}

QTEST_MAIN(TestWaterfall)
#include "tst_waterfall.moc"
