// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a long beacon log against copying the same text once: the decode runs at
// every keystroke, so it must stay within a small multiple of a plain copy.
#include "tests/support/beacon_texts.h"

#include "decoding/beacon_decoder.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// The log has this many lines, and the stamps below count seconds from its first line.
constexpr int LINES = 32768;

QString hexPayload(QRandomGenerator &random, int length)
{
    QString payload;
    for (int i = 0; i < length; ++i)
        payload += QLatin1Char("0123456789ABCDEF"[random.bounded(16)]);
    return payload;
}

// Frames with time stamps and blanks, near misses (a digit short or long, the marker
// twice), and operator chatter, about 80 characters a line.
QString beaconLog()
{
    // A fixed seed makes the log the same on every run, so timings compare the same text.
    QRandomGenerator random(2014);
    const QString &marker = MARKER;
    QStringList lines;
    for (int i = 0; i < LINES; ++i) {
        // Line i gets the stamp of i seconds: i = 3725 gives 01:02:05 (3725/3600 = 1, 3725/60 % 60
        // = 2, 3725 % 60 = 5).
        const QString stamp = QStringLiteral("2026-12-13 %1:%2:%3 ")
                                  .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        // Cases 0 to 3 come once in six lines each; the default takes cases 4 and 5, so a third of
        // the lines are chatter.
        switch (i % 6) {
        case 0:
            lines << stamp + marker + hexPayload(random, 32);
            break;
        case 1:
            lines << stamp + QStringLiteral("hi hi de qq2sat orvante ") +
                         hexPayload(random, 32).toLower();
            break;
        case 2:
            // bounded(2) is 0 or 1, so the payload has 31 or 33 digits.
            lines << stamp + marker + hexPayload(random, 31 + 2 * random.bounded(2));
            break;
        case 3:
            lines << stamp + marker + marker + hexPayload(random, 13);
            break;
        default:
            lines << stamp + QStringLiteral(
                                 "CQ CQ DE QM2PX QM2PX K  RST 599 599 QSL TU 73 GL ES HPE CUAGN");
            break;
        }
    }
    // CRLF joins the lines, and the last line has no line end.
    return lines.join(QStringLiteral("\r\n"));
}

const QString &sharedLog()
{
    // Built once, on the first call, then shared by both benchmarks and main.
    static const QString log = beaconLog();
    return log;
}

void BM_Decode(benchmark::State &state)
{
    const QString &text = sharedLog();
    // One store serves all iterations; each decode is given the same store.
    auto store = std::make_unique<FrameStore>();
    for (auto _ : state) {
        decodeBeaconText(text, *store);
        benchmark::DoNotOptimize(store->frameCount());
    }
    // Read after the loop, so the counts come from the last decode, with frames beyond the store's
    // capacity added to the stored ones.
    state.counters["frames"] = store->frameCount() + double(store->framesBeyondCapacity());
    state.counters["chars"] = double(text.size());
}

void BM_Copy(benchmark::State &state)
{
    const QString &text = sharedLog();
    for (auto _ : state) {
        QString copy(text.constData(), text.size()); // a deep copy, not a shared one
        benchmark::DoNotOptimize(copy.data());
    }
}

// The repetitions yield the median aggregate that MedianReporter collects.
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->Repetitions(15);

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // The adjusted time is in the benchmark's unit, here milliseconds, keyed by the
            // function's name.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] gives 0 for a benchmark that did not run, which the check on copy below keeps out
    // of the ratio.
    const double decode = reporter.medians["BM_Decode"];
    const double copy = reporter.medians["BM_Copy"];
    std::printf("lines=%d chars=%lld\n", LINES, static_cast<long long>(sharedLog().size()));
    std::printf("decode_ms=%.3f\ncopy_ms=%.3f\n", decode, copy);
    std::printf("decode_vs_copy_ratio=%.2f\n", copy > 0 ? decode / copy : 0.0);
    return 0;
}
