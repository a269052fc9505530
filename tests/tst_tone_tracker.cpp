// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's hint of where the tone is: a beacon beside a steady carrier as strong is lost
// to the carrier, and heard once the hint points near it, also as it drifts away; let go of,
// the hint leaves the tracker free to take the carrier again. Trackers made and let go of on
// several threads at once.
#include "audio/reading/cw_hearing.h"
#include "tests/support/beacon_synth.h"

#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr double CARRIER_HZ = 2000;

// A beacon line and, all the while, an unkeyed carrier as strong as the beacon's key-down.
std::vector<float> beaconBesideCarrier(BeaconSynth &synth, double leadS)
{
    synth.pause(leadS);
    synth.keyBeacon(synth.randomPayload(), 2);
    std::vector<float> samples = synth.render();
    const SynthSettings &settings = synth.settings();
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += float(settings.amplitude *
                            std::sin(2 * M_PI * CARRIER_HZ * double(i) / settings.sampleRate));
    return samples;
}

struct Heard
{
    QString text;              // the lines heard, the frames the listener heard among them
    std::vector<float> toneHz; // a hop each
};

// Decodes the samples with the hint given before them, and let go of after releaseS.
Heard decode(const std::vector<float> &samples, int sampleRate, float hintHz,
             double releaseS = INFINITY)
{
    Heard heard;
    CwHearing decoder(
        sampleRate,
        [&](const HeardLine &line) { heard.text += QString::fromStdString(line.text()) + '\n'; },
        [&](const HeardFrame &frame) {
            heard.text += QStringLiteral("HI HI DE QQ2SAT ORVANTE %1\n")
                              .arg(QString::fromStdString(frame.payload));
        });
    decoder.setToneHandler([&](float, float frequencyHz) { heard.toneHz.push_back(frequencyHz); });
    decoder.hintTone(hintHz);
    const size_t release = size_t(std::min(releaseS * sampleRate, double(samples.size())));
    decoder.push(samples.data(), release);
    decoder.hintTone(NAN);
    decoder.push(samples.data() + release, samples.size() - release);
    decoder.finish();
    return heard;
}

} // namespace

class TestToneTracker : public QObject
{
    Q_OBJECT

private slots:
    void hintTakesTheBeacon_data();
    void hintTakesTheBeacon();
    void releasedHintSearchesTheBand();
    void trackersOnManyThreads();
};

void TestToneTracker::hintTakesTheBeacon_data()
{
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("driftHzPerS");
    QTest::addColumn<float>("hintHz");
    QTest::addColumn<double>("leadS"); // noise alone before the line: the hint must stay put
    QTest::newRow("steady, hint a bin off") << 1234.0 << 0.0 << 1260.0f << 6.0;
    QTest::newRow("drifting 30 Hz/s away from the hint") << 1400.0 << -30.0 << 1420.0f << 1.0;
}

void TestToneTracker::hintTakesTheBeacon()
{
    QFETCH(double, toneHz);
    QFETCH(double, driftHzPerS);
    QFETCH(float, hintHz);
    QFETCH(double, leadS);
    SynthSettings settings;
    settings.wpm = 25;
    settings.toneHz = toneHz;
    settings.driftHzPerS = driftHzPerS;
    settings.snrDb = 6;
    settings.seed = 31;
    BeaconSynth synth(settings);
    const std::vector<float> samples = beaconBesideCarrier(synth, leadS);
    const QString sent =
        QStringLiteral("HI HI DE QQ2SAT ORVANTE %1").arg(synth.sent().front().payload.c_str());

    // Left to itself, the tracker takes the carrier, and the beacon line is not heard.
    const Heard free = decode(samples, settings.sampleRate, NAN);
    QVERIFY(!free.toneHz.empty());
    const float middleHz = free.toneHz[free.toneHz.size() / 2];
    QVERIFY2(std::abs(middleHz - CARRIER_HZ) < 40, qPrintable(QString::number(middleHz)));
    QVERIFY2(!free.text.contains(sent), qPrintable(free.text));

    // Hinted, it follows the beacon to its end, and the line is heard.
    const Heard hinted = decode(samples, settings.sampleRate, hintHz);
    QVERIFY2(hinted.text.contains(sent), qPrintable(hinted.text));
    const double endS = synth.sent().front().endS;
    const size_t endHop = size_t(endS / ToneTracker::HOP_S);
    QVERIFY(endHop < hinted.toneHz.size());
    const double sentHz = toneHz + driftHzPerS * endS;
    QVERIFY2(
        std::abs(hinted.toneHz[endHop] - sentHz) < 2 * ToneTracker::BAND_BIN_HZ,
        qPrintable(
            QStringLiteral("%1 Hz followed, %2 Hz sent").arg(hinted.toneHz[endHop]).arg(sentHz)));
}

void TestToneTracker::releasedHintSearchesTheBand()
{
    SynthSettings settings;
    settings.toneHz = 1234;
    settings.snrDb = 6;
    settings.seed = 32;
    BeaconSynth synth(settings);
    const std::vector<float> samples = beaconBesideCarrier(synth, 1);
    const double releaseS = synth.lengthS() / 3;
    const Heard heard = decode(samples, settings.sampleRate, 1234, releaseS);
    const size_t releaseHop = size_t(releaseS / ToneTracker::HOP_S);
    // Until then the beacon; the path may move to the reach's edge just before it is let go.
    QVERIFY(std::abs(heard.toneHz[releaseHop - 100] - settings.toneHz) <
            2 * ToneTracker::BAND_BIN_HZ);
    // Then the carrier, to a fraction of a bin.
    QVERIFY2(std::abs(heard.toneHz.back() - CARRIER_HZ) < ToneTracker::BAND_BIN_HZ / 4,
             qPrintable(QString::number(heard.toneHz.back())));
}

// Hearings start and end on several threads at once (a recording opened while listening,
// each with a tracker for every signal it follows): their transforms are made and let go of
// concurrently, and every tracker still hears its tone.
void TestToneTracker::trackersOnManyThreads()
{
    constexpr int THREADS = 4;
    constexpr int TRACKERS_EACH = 300;
    std::vector<float> tone(ToneTracker::TONE_RATE / 10);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2 * M_PI * 1000 * double(i) / ToneTracker::TONE_RATE));
    std::atomic<int> heardNothing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < TRACKERS_EACH; ++n) {
                float loudest = 0;
                ToneTracker tracker(
                    [&](float level, float) { loudest = std::max(loudest, level); });
                tracker.push(tone.data(), tone.size());
                tracker.finish();
                if (!(loudest > 1))
                    ++heardNothing;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(heardNothing.load(), 0);
}

QTEST_GUILESS_MAIN(TestToneTracker)
#include "tst_tone_tracker.moc"
