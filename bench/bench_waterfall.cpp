// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver's waterfall, offscreen: what a spectrum row costs the window (the image
// scrolled by a row, the row drawn in, the tone marked and the whole waterfall painted,
// as it is for each row while listening), and what the monitor adds to the decoder's thread
// (its rows, tone, speed and SNR, emitted for the window), against a decoder that no one
// watches. Prints each as a percent of one core at the row rate.
#include "audio/listening/receiver_monitor.h"
#include "audio/reading/band_hearing.h"
#include "display/common/control_names.h"
#include "display/receiver/waterfall_view.h"
#include "tests/support/beacon_synth.h"

#include <QApplication>
#include <QEvent>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts the paint events a widget gets, to be sure each row was painted.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(int *paints) : m_paints(paints) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        *m_paints += event->type() == QEvent::Paint;
        return false;
    }

private:
    int *m_paints;
};

// Processor seconds a row costs the window: added, marked and painted at once.
double rowSeconds(WaterfallView &view, int rows, int *paints)
{
    QWidget *canvas = view.findChild<QWidget *>(WaterfallControl::WATERFALL);
    PaintCounter counter(paints);
    canvas->installEventFilter(&counter);
    QRandomGenerator random(5);
    QList<float> row(ToneTracker::BAND_BINS);
    const double start = threadSeconds();
    for (int n = 0; n < rows; ++n) {
        for (float &level : row)
            level = float(random.generateDouble() * 4 - 1);
        row[30] = 25;
        view.addRow(n, row);
        view.setTone(n - 50, 1200 + n % 7);
        canvas->repaint();
    }
    return (threadSeconds() - start) / rows;
}

// Processor seconds the decoder's thread takes for the audio, watched by a monitor that the
// view follows, or by none.
double decodeSeconds(const std::vector<float> &samples, int sampleRate, WaterfallView *view)
{
    BandHearing decoder(
        sampleRate, [](const HeardLine &) {}, [](const HeardFrame &) {});
    ReceiverMonitor monitor;
    if (view) {
        monitor.watch(decoder);
        view->follow(&monitor);
    }
    double seconds = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const double start = threadSeconds();
        const size_t block = size_t(sampleRate / 50); // 20 ms, as the sound card hands it on
        for (size_t at = 0; at < samples.size(); at += block)
            decoder.push(samples.data() + at, std::min(block, samples.size() - at));
        seconds = threadSeconds() - start;
    }));
    worker->start();
    worker->wait();
    QCoreApplication::sendPostedEvents(); // the rows queued for the view, let go
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double rowsPerS = 1 / ReceiverMonitor::ROW_S;

    WaterfallView view;
    view.resize(700, 340);
    view.show();
    QCoreApplication::processEvents();
    int paints = 0;
    constexpr int WARM_UP_ROWS = 200, ROWS = 2000, RUNS = 3;
    rowSeconds(view, WARM_UP_ROWS, &paints);
    double row = 1e9;
    for (int run = 0; run < RUNS; ++run)
        row = std::min(row, rowSeconds(view, ROWS, &paints));
    const double viewPercent = row * rowsPerS * 100;
    std::printf("rows_per_s=%.0f\n", rowsPerS);
    std::printf("waterfall_row_us=%.1f (%dx%d, scrolled, marked and painted)\n", row * 1e6,
                view.width(), view.height());
    std::printf("waterfall_view_cpu_pct=%.2f (%d rows, %d paints)\n", viewPercent,
                WARM_UP_ROWS + RUNS * ROWS, paints);

    // Two minutes of a beacon at 48 kHz, decoded with and without the monitor.
    SynthSettings settings;
    settings.sampleRate = 48000;
    settings.snrDb = 3;
    settings.driftHzPerS = 20;
    BeaconSynth synth(settings);
    while (synth.lengthS() < 120)
        synth.keyBeacon(synth.randomPayload(), 3);
    const std::vector<float> samples = synth.render();
    double alone = 1e9, watched = 1e9;
    for (int run = 0; run < 3; ++run) {
        alone = std::min(alone, decodeSeconds(samples, settings.sampleRate, nullptr));
        watched = std::min(watched, decodeSeconds(samples, settings.sampleRate, &view));
    }
    const double monitorPercent = std::max(0.0, watched - alone) / synth.lengthS() * 100;
    std::printf("decoder_48khz_cpu_pct=%.3f (%.1f s of audio)\n", alone / synth.lengthS() * 100,
                synth.lengthS());
    std::printf("monitor_extra_cpu_pct=%.3f\n", monitorPercent);
    std::printf("waterfall_total_cpu_pct=%.2f (target: within a few percent of one core)\n",
                viewPercent + monitorPercent);
    return 0;
}
