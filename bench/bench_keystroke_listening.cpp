// SPDX-License-Identifier: GPL-3.0-or-later
// Keystrokes in the beacon input box of the real window, offscreen, while the receiver
// listens, against the same keystrokes while it does not. The box holds a pass log of a few
// hundred lines. While listening, a worker thread pushes synthesized beacon audio at 48 kHz
// through the listening pipeline (LiveHearing) in the 20 ms pieces a sound card hands on, at
// four times real time; the receiver window stands open with its waterfall following the
// pipeline's monitor, and the lines heard go into the box the way the window takes them from
// its sound card. The two kinds of rounds take turns, so that both meet the same load of the
// machine. Prints, in milliseconds, the median, 99th percentile and worst keystroke with its
// repaint, the worst also in the GUI thread's processor time, and what taking a part of the
// lines heard costs the window.
//
//   bench_keystroke_listening [--seconds N]   N seconds of keystrokes in all (default 90)
#include "audio/listening/live_hearing.h"
#include "audio/listening/receiver_monitor.h"
#include "display/common/control_names.h"
#include "display/receiver/receiver_window.h"
#include "display/receiver/waterfall_view.h"
#include "display/window/beacon_input_box.h"
#include "display/window/main_window.h"
#include "tests/support/beacon_synth.h"
#include "tests/support/beacon_texts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int RATE = 48000;
// What a sound card hands on at a time: 20 ms.
constexpr size_t CHUNK = RATE / 50;
// The audio goes this many times faster than real time: four times the waterfall's rows, and
// a line heard every ten seconds or so, so that many keystrokes meet one.
constexpr double SPEED = 4;
// The audio is this long, played round again and again.
constexpr double LOOP_S = 180;
// A fast typist's pace.
constexpr int KEYSTROKE_INTERVAL_MS = 80;
constexpr int ROUNDS = 4;
// How often the capture tells the level meter the peak.
constexpr int LEVEL_INTERVAL_MS = 100;

// A pass as an operator's log holds it: a frame every 40 s with its time, a letter for a digit
// every 16 lines and a note of the operator's every 32. Fewer than the 300 frames the window
// keeps, so that the frames heard are stored and charted.
QString passLog(int lines, int *chatterLine)
{
    QStringList text;
    const QTime start(5, 58, 0);
    for (int k = 1; k <= lines; ++k) {
        const QString time = start.addSecs(40 * k).toString(QStringLiteral("HH:mm:ss"));
        if (k % 32 == 0) {
            text << time + QStringLiteral(" QRM QRM DE QM2PX K");
            if (*chatterLine == 0 && k > lines / 2)
                *chatterLine = k;
            continue;
        }
        QString payload = SAMPLE_PAYLOAD;
        payload.replace(0, 2, hexByte(k));
        if (k % 16 == 0)
            payload[30] = QLatin1Char('T');
        text << time + QLatin1Char(' ') + MARKER + QLatin1Char(' ') + payload;
    }
    return text.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Beacon lines at 20 WPM among noise at +6 dB, drifting slowly, with pauses between them as
// in a pass.
std::vector<float> beaconAudio()
{
    SynthSettings settings;
    settings.sampleRate = RATE;
    settings.wpm = 20;
    settings.snrDb = 6;
    settings.driftHzPerS = 5;
    settings.fadeDepthDb = 3;
    settings.seed = 20;
    BeaconSynth synth(settings);
    synth.pause(1);
    while (synth.lengthS() < LOOP_S - 40)
        synth.keyBeacon(synth.randomPayload(), 4);
    synth.pause(LOOP_S - synth.lengthS());
    return synth.render();
}

void press(QWidget *widget, Qt::Key key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &down);
    QCoreApplication::sendEvent(widget, &up);
}

double timedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The window's event loop runs between keystrokes, taking what the listening sends.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> samples)
{
    if (samples.empty())
        return NAN;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double percentile99(std::vector<double> samples)
{
    if (samples.empty())
        return NAN;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() * 99 / 100];
}

double worst(const std::vector<double> &samples)
{
    return samples.empty() ? NAN : *std::max_element(samples.begin(), samples.end());
}

// Keystrokes timed on the clock and in the GUI thread's processor time: on cores shared with
// other work the worst on the clock is often a wait for the core, which the processor time
// leaves out.
struct Keystrokes
{
    std::vector<double> ms;
    std::vector<double> cpuMs;

    void time(const std::function<void()> &keystroke)
    {
        const double cpuBefore = threadMs();
        ms.push_back(timedMs(keystroke));
        cpuMs.push_back(threadMs() - cpuBefore);
    }
    void print(const char *name) const
    {
        std::printf("%s_ms=%.3f\n", name, median(ms));
        std::printf("%s_cpu_ms=%.3f\n", name, median(cpuMs));
        std::printf("%s_p99_ms=%.3f\n", name, percentile99(ms));
        std::printf("%s_worst_ms=%.3f\n", name, worst(ms));
        std::printf("%s_worst_cpu_ms=%.3f\n", name, worst(cpuMs));
    }
};

// Counts the paint events a widget gets, to be sure the waterfall was painted as it scrolled.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    long paints = 0;
};

// The listening's worker: pushes the audio round and round while listening is on, at SPEED
// times real time, and hands the lines heard and the level to the window as a sound card's
// capture does, queued to the GUI thread.
class Listening
{
public:
    Listening(const std::vector<float> &audio, ReceiverMonitor *monitor, ReceiverWindow *receiver,
              QProgressBar *meter)
        : m_audio(audio), m_monitor(monitor), m_receiver(receiver), m_meter(meter)
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
    ~Listening()
    {
        m_ending = true;
        m_thread->wait();
        // The last lines heard are taken while this is still here to time them.
        QCoreApplication::sendPostedEvents(m_receiver, QEvent::MetaCall);
    }

    void setOn(bool on) { m_on = on; }
    double audioS() const { return double(m_pushed.load()) / RATE; }
    // How long the window took for each part of the lines heard, on its thread: what a
    // keystroke that came meanwhile waited for.
    const std::vector<double> &takingMs() const { return m_takingMs; }

private:
    void run()
    {
        QStringList lines;
        LiveHearing decoder(RATE, QDateTime::currentDateTimeUtc(),
                            [&lines](const TranscriptLine &line) {
                                lines << QString::fromStdString(line.written());
                            });
        decoder.watch(*m_monitor);
        QElapsedTimer clock;
        size_t at = 0;
        qint64 pacedSamples = 0; // since the clock started
        qint64 lastLevelMs = 0;
        while (!m_ending) {
            if (!m_on) {
                QThread::msleep(5);
                clock.invalidate();
                continue;
            }
            if (!clock.isValid()) {
                clock.start();
                pacedSamples = 0;
                lastLevelMs = 0;
            }
            const size_t count = std::min(CHUNK, m_audio.size() - at);
            decoder.push(m_audio.data() + at, count);
            at = (at + count) % m_audio.size();
            pacedSamples += qint64(count);
            m_pushed += qint64(count);
            if (!lines.isEmpty()) {
                QString text;
                for (const QString &line : std::as_const(lines))
                    text += line + QLatin1Char('\n');
                lines.clear();
                QMetaObject::invokeMethod(
                    m_receiver,
                    [this, text] {
                        m_takingMs.push_back(timedMs([&] { emit m_receiver->linesHeard(text); }));
                    },
                    Qt::QueuedConnection);
            }
            if (clock.elapsed() - lastLevelMs >= LEVEL_INTERVAL_MS) {
                lastLevelMs = clock.elapsed();
                const float peak = decoder.takePeak();
                QProgressBar *meter = m_meter;
                QMetaObject::invokeMethod(
                    meter,
                    [meter, peak] {
                        const int db = peak > 0 ? int(std::lround(20 * std::log10(double(peak))))
                                                : meter->minimum();
                        meter->setValue(std::clamp(db, meter->minimum(), 0));
                    },
                    Qt::QueuedConnection);
            }
            const qint64 dueNs = qint64(double(pacedSamples) / (RATE * SPEED) * 1e9);
            const qint64 aheadNs = dueNs - clock.nsecsElapsed();
            if (aheadNs > 0)
                QThread::usleep(unsigned(aheadNs / 1000));
        }
        decoder.finish();
    }

    const std::vector<float> &m_audio;
    ReceiverMonitor *m_monitor;
    ReceiverWindow *m_receiver;
    QProgressBar *m_meter;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_on{false};
    std::atomic<bool> m_ending{false};
    std::atomic<qint64> m_pushed{0};
    std::vector<double> m_takingMs; // the GUI thread's
};

} // namespace

int main(int argc, char *argv[])
{
    double seconds = 90;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_keystroke_listening [--seconds N]\n");
            return 2;
        }
    }
    if (seconds <= 0) {
        std::fprintf(stderr, "bench_keystroke_listening: --seconds must be above 0\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::vector<float> audio = beaconAudio();

    MainWindow window;
    window.show();
    window.findChild<QAction *>(MainWindowControl::LISTEN_ITEM)->trigger();
    auto *receiver = window.findChild<ReceiverWindow *>(ReceiverWindowControl::WINDOW);
    auto *meter = receiver->findChild<QProgressBar *>(ReceiverWindowControl::LEVEL_METER);
    auto *waterfall = receiver->findChild<WaterfallView *>();
    auto *input = window.findChild<BeaconInputBox *>(MainWindowControl::BEACON_INPUT);
    auto *counter = window.findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER);
    QCoreApplication::processEvents();

    // The receiver's pipeline as a sound card would feed it, its waterfall in the window.
    ReceiverMonitor monitor;
    waterfall->follow(&monitor);
    PaintCounter waterfallPaints;
    waterfall->findChild<QWidget *>(WaterfallControl::WATERFALL)
        ->installEventFilter(&waterfallPaints);
    long rows = 0, heardTexts = 0, linesHeard = 0;
    QObject::connect(&monitor, &ReceiverMonitor::spectrumRow, &app, [&rows] { ++rows; });
    QObject::connect(receiver, &ReceiverWindow::linesHeard, &app, [&](const QString &text) {
        ++heardTexts;
        linesHeard += text.count(QLatin1Char('\n'));
    });

    int noteLine = 0;
    input->setPlainText(passLog(250, &noteLine));
    // The last frame shown, as during a pass: the navigator moves on to each frame heard.
    auto *navigator = window.findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR);
    navigator->setValue(navigator->maximum());
    const QString framesBefore = counter->text();
    // The operator adds to a note of the pass's middle, typing and taking it back in turns.
    QTextCursor cursor(input->document()->findBlockByNumber(noteLine - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    input->setTextCursor(cursor);
    const auto repaint = [&] {
        window.repaint();
        QCoreApplication::processEvents();
    };
    int typed = 0;
    const auto type = [&] {
        if (typed++ % 2 == 0)
            press(input, Qt::Key_X, QStringLiteral("x"));
        else
            press(input, Qt::Key_Backspace, QString());
        repaint();
    };
    for (int i = 0; i < 20; ++i)
        type();

    Listening listening(audio, &monitor, receiver, meter);
    Keystrokes idleKeystrokes, listeningKeystrokes;
    std::vector<double> idleRepaints;
    const int perRound = int(seconds * 1000 / ROUNDS / 2 / KEYSTROKE_INTERVAL_MS);
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < perRound; ++i) {
            idle(KEYSTROKE_INTERVAL_MS);
            idleKeystrokes.time(type);
            idleRepaints.push_back(timedMs(repaint));
        }
        listening.setOn(true);
        idle(500); // the first rows come
        for (int i = 0; i < perRound; ++i) {
            idle(KEYSTROKE_INTERVAL_MS);
            listeningKeystrokes.time(type);
        }
        listening.setOn(false);
        idle(200); // what was sent before the pause is taken
    }
    const double audioS = listening.audioS();

    const double idleMs = median(idleKeystrokes.ms);
    const double listeningMs = median(listeningKeystrokes.ms);
    const double repaintMs = median(idleRepaints);
    std::printf("listening at %.0f times real time: %.0f s of audio at %d Hz, %ld waterfall rows "
                "in %ld paints, "
                "%ld lines heard in %ld parts, frames %s before and %s after\n",
                SPEED, audioS, RATE, rows, waterfallPaints.paints, linesHeard, heardTexts,
                qPrintable(framesBefore), qPrintable(counter->text()));
    std::printf("keystrokes into a pass log of 250 lines: %zu not listening, %zu listening\n",
                idleKeystrokes.ms.size(), listeningKeystrokes.ms.size());
    idleKeystrokes.print("keystroke");
    listeningKeystrokes.print("keystroke_while_listening");
    std::printf("lines_heard_taken_ms=%.3f\n", median(listening.takingMs()));
    std::printf("lines_heard_taken_worst_ms=%.3f\n", worst(listening.takingMs()));
    std::printf("repaint_ms=%.3f\n", repaintMs);
    std::printf("keystroke_vs_repaint_ratio=%.2f\n", idleMs / repaintMs);
    std::printf("keystroke_while_listening_vs_repaint_ratio=%.2f (target: at most 2)\n",
                listeningMs / repaintMs);
    if (waterfallPaints.paints == 0 || linesHeard == 0) {
        std::printf("error: the listening %s\n",
                    waterfallPaints.paints == 0 ? "painted no waterfall" : "heard no line");
        return 1;
    }
    return 0;
}
