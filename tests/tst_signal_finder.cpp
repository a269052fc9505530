// SPDX-License-Identifier: GPL-3.0-or-later
// The tones that stand out in the band: keyed tones are found where they are, also weak and
// between two bins, a weaker tone right beside a stronger one is taken as its skirt, and
// noise alone gives none.
#include "audio/tracking/signal_finder.h"

#include <QTest>

#include <random>
#include <vector>

namespace {

constexpr int BINS = 90;

struct Tone
{
    double bin;   // where it lies, between bins too
    double level; // its power over a bin's noise while keyed
};

// The bins a finder found after FIND_WINDOW_HOPS and more of spectra holding the tones,
// keyed on and off at random in dots' lengths some half of the time, in noise.
std::vector<SignalFinder::Found> findIn(const std::vector<Tone> &tones)
{
    SignalFinder finder(BINS);
    std::mt19937 random(5);
    std::exponential_distribution<float> noise(1.0f);
    std::bernoulli_distribution keyed(0.5);
    std::vector<float> row(BINS);
    std::vector<bool> down(tones.size());
    for (int hop = 0; hop < 3 * SignalFinder::FIND_WINDOW_HOPS; ++hop) {
        for (float &bin : row)
            bin = noise(random);
        for (size_t t = 0; t < tones.size(); ++t) {
            if (hop % 12 == 0) // a dot at 20 WPM is some 12 hops
                down[t] = keyed(random);
            if (!down[t])
                continue;
            const int below = int(tones[t].bin);
            const double share = tones[t].bin - below;
            row[size_t(below)] += float(tones[t].level * (1 - share));
            if (share > 0)
                row[size_t(below + 1)] += float(tones[t].level * share);
        }
        finder.push(row.data());
    }
    return finder.found();
}

} // namespace

class TestSignalFinder : public QObject
{
    Q_OBJECT

private slots:
    void tonesFound_data()
    {
        QTest::addColumn<std::vector<Tone>>("tones");
        QTest::addColumn<std::vector<double>>("found");
        QTest::newRow("noise alone") << std::vector<Tone>{} << std::vector<double>{};
        QTest::newRow("a tone at -14 dB in 2500 Hz")
            << std::vector<Tone>{{40, 2.1}} << std::vector<double>{40};
        QTest::newRow("between two bins")
            << std::vector<Tone>{{20.4, 8}} << std::vector<double>{20.4};
        QTest::newRow("two signals five bins apart")
            << std::vector<Tone>{{30, 20}, {35, 4}} << std::vector<double>{30, 35};
        QTest::newRow("a weaker tone on a stronger one's skirt")
            << std::vector<Tone>{{60, 20}, {62, 4}} << std::vector<double>{60};
        QTest::newRow("at the band's edges")
            << std::vector<Tone>{{0, 10}, {89, 10}} << std::vector<double>{0, 89};
    }

    void tonesFound()
    {
        QFETCH(std::vector<Tone>, tones);
        QFETCH(std::vector<double>, found);
        const std::vector<SignalFinder::Found> heard = findIn(tones);
        QString seen;
        for (const SignalFinder::Found &f : heard)
            seen += QStringLiteral(" %1").arg(f.bin, 0, 'f', 2);
        QVERIFY2(heard.size() == found.size(), qPrintable(seen));
        for (size_t k = 0; k < found.size(); ++k)
            QVERIFY2(std::abs(heard[k].bin - found[k]) < 0.3, qPrintable(seen));
    }
};

QTEST_GUILESS_MAIN(TestSignalFinder)
#include "tst_signal_finder.moc"
