// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a beacon log in the real window, offscreen. First the window's peak memory for a
// log of 64 MB, the largest it opens without asking (open_64mb_log_peak_mb, above what the
// window took before, and its ratio to the log's size), and the time until a sparse file of
// 100 GB is refused (open_100gb_sparse_ms). Then, for logs of 10 MB and 40 MB: reading the
// file in the background, the decode with the refresh after it and the log's first lines
// into the input box, until the window shows the log's frames (open_<n>mb_log_ms, with
// its processor time, as the machine may be shared); the part of it spent reading the file
// into text; and the time until the box holds the whole log, which goes in a part at a time
// (fill_<n>mb_log_ms); then File > Export frames of all of its frames as CSV and as JSON
// Lines (export_<n>mb_log_csv_ms, with the file's size). Meanwhile a timer measures the
// longest time the window left its events unanswered (..._unanswered_ms; target: 200).
// Last, a followed log to which 80 pieces of 1.24 MB are appended at once: the time until
// the box holds them, and the longest time unanswered. Medians in milliseconds.
#include "display/common/control_names.h"
#include "display/logs/frame_export.h"
#include "display/logs/log_loading.h"
#include "display/window/background_decode.h"
#include "display/window/main_window.h"
#include "sources/log_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A log of about `bytes` as a CW decoder writes it: every other line a frame, the others
// what it made of noise, 40 bytes a line on average (250,000 lines in 10 MB).
QByteArray beaconLog(qint64 bytes)
{
    QByteArray log;
    log.reserve(bytes + 100);
    for (int k = 0; log.size() < bytes; ++k) {
        log += QStringLiteral("HIHIDEQQ2SATORVANTE%1 5A1E6B4C3D2A8F7CB5A3C96E9BD2\n")
                   .arg(k % 65536, 4, 16, QLatin1Char('0'))
                   .toLatin1();
        log += "EEE TTT QRM QRM 5NN 73 TU\n";
    }
    return log;
}

double processorMs()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The longest time between two turns of the event loop, while it runs: how long the window
// would leave a keystroke or a click unanswered.
class Responsiveness
{
public:
    Responsiveness()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double longestMs()
    {
        m_timer.stop();
        return std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// Runs the event loop until done() holds.
void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double medianMs(int samples, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    const auto *counter = window.findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER);
    auto *input = window.findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
    auto *loading = window.findChild<LogLoading *>();
    auto *frameExport = window.findChild<FrameExport *>();
    const auto *decode = window.findChild<BackgroundDecode *>();

    QTemporaryDir folder;
    bool allOpened = true;
    Responsiveness responsiveness;
    // A long text is decoded in the background: loaded once its frames are shown too.
    const auto loaded = [&] {
        return !loading->isLoading() && !loading->isFilling() && !decode->isRunning();
    };
    // Empties the box by opening an empty log: a box cleared by hand would hold corrections
    // to the log before, and the next open would wait for the question about saving them.
    const QString emptyLog = folder.filePath(QStringLiteral("empty.txt"));
    const auto emptyBox = [&] {
        allOpened =
            writeFile(emptyLog, QByteArray()) && window.openBeaconLog(emptyLog) && allOpened;
        waitUntil(loaded);
    };

    // The peak first, while the process's high-water mark is still the window's own.
    {
        const QString path = folder.filePath(QStringLiteral("pass-64mb.txt"));
        const QByteArray log = beaconLog(64 * 1000'000);
        if (!writeFile(path, log))
            return 1;
        const double before = peakRssMb();
        allOpened = window.openBeaconLog(path) && allOpened;
        waitUntil(loaded);
        const double peak = peakRssMb() - before;
        std::printf("open_64mb_log_peak_mb=%.0f (%.1f times the log)\n", peak,
                    peak * 1048576.0 / double(log.size()));
        emptyBox();
        QFile::remove(path);

        const QString huge = folder.filePath(QStringLiteral("huge.txt"));
        QFile sparse(huge);
        if (!sparse.open(QIODevice::WriteOnly) || ::ftruncate(sparse.handle(), off_t(100) << 30))
            return 1;
        sparse.close();
        QElapsedTimer timer;
        timer.start();
        const bool refused = !window.openBeaconLog(huge);
        std::printf("open_100gb_sparse_ms=%.1f (%s)\n", double(timer.nsecsElapsed()) / 1e6,
                    refused ? "refused" : "not refused");
        allOpened = refused && allOpened;
        for (QWidget *message : window.findChildren<QMessageBox *>())
            delete message;
        QFile::remove(huge);
    }

    for (const int megabytes : {10, 40}) {
        const QString path = folder.filePath(QStringLiteral("pass-%1mb.txt").arg(megabytes));
        if (!writeFile(path, beaconLog(megabytes * 1000'000)))
            return 1;

        const double readMs = medianMs(5, [&] {
            QString text, error;
            allOpened = readLogText(path, &text, &error) && allOpened;
        });
        // Until the window shows the log's frames and the box its first lines; then until
        // the box holds the whole log, which goes in while the window stays usable. Each
        // open starts from an empty box.
        std::vector<double> openMs, openProcessorMs, filledMs, unansweredMs;
        for (int i = 0; i < 5; ++i) {
            emptyBox();
            QCoreApplication::processEvents();
            QElapsedTimer timer;
            const double processorStart = processorMs();
            responsiveness.start();
            timer.start();
            allOpened = window.openBeaconLog(path) && allOpened;
            waitUntil([&] {
                return (!loading->isLoading() || loading->isFilling()) && !decode->isRunning() &&
                       counter->text() != QLatin1String("#0 / 0");
            });
            window.repaint();
            openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            openProcessorMs.push_back(processorMs() - processorStart);
            waitUntil(loaded);
            filledMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            unansweredMs.push_back(responsiveness.longestMs());
        }
        if (counter->text() != QLatin1String("#1 / 300") || !loaded()) {
            std::printf("counter: %s\n", qPrintable(counter->text()));
            allOpened = false;
        }
        std::printf("read_%dmb_log_ms=%.0f\n", megabytes, readMs);
        std::printf("open_%dmb_log_ms=%.0f\n", megabytes, median(openMs));
        std::printf("open_%dmb_log_cpu_ms=%.0f\n", megabytes, median(openProcessorMs));
        std::printf("fill_%dmb_log_ms=%.0f\n", megabytes, median(filledMs));
        std::printf("open_%dmb_log_unanswered_ms=%.0f\n", megabytes, median(unansweredMs));

        // File > Export frames of every frame of the opened log.
        for (const auto &kind : {std::pair(FrameWriter::Format::Csv, "csv"),
                                 std::pair(FrameWriter::Format::JsonLines, "jsonl")}) {
            // Named copies, since a lambda cannot capture a structured binding in C++17.
            const FrameWriter::Format format = kind.first;
            const char *name = kind.second;
            const QString exported = folder.filePath(QStringLiteral("frames.") + name);
            std::vector<double> exportUnansweredMs;
            const double exportMs = medianMs(3, [&] {
                responsiveness.start();
                allOpened = frameExport->exportFrames(exported, format) && allOpened;
                waitUntil([&] { return !frameExport->isExporting(); });
                exportUnansweredMs.push_back(responsiveness.longestMs());
            });
            std::printf("export_%dmb_log_%s_ms=%.0f (%.0f MB)\n", megabytes, name, exportMs,
                        double(QFileInfo(exported).size()) / 1e6);
            std::printf("export_%dmb_log_%s_unanswered_ms=%.0f\n", megabytes, name,
                        median(exportUnansweredMs));
            QFile::remove(exported);
        }
        QFile::remove(path);
    }

    // A followed log to which a CW decoder's burst is appended: 80 pieces of 1.24 MB.
    {
        const QString path = folder.filePath(QStringLiteral("followed.txt"));
        if (!writeFile(path, beaconLog(1000)) || !loading->followLog(path))
            return 1;
        waitUntil(loaded);
        const QByteArray piece = beaconLog(1240'000);
        QFile file(path);
        if (!file.open(QIODevice::Append))
            return 1;
        const qint64 expected = input->document()->characterCount() + 80 * piece.size();
        QElapsedTimer timer;
        timer.start();
        responsiveness.start();
        for (int i = 0; i < 80; ++i) {
            file.write(piece);
            file.flush();
        }
        waitUntil([&] { return input->document()->characterCount() >= expected && loaded(); });
        std::printf("follow_80_appends_of_1.24mb_ms=%.0f\n", double(timer.nsecsElapsed()) / 1e6);
        std::printf("follow_80_appends_of_1.24mb_unanswered_ms=%.0f\n", responsiveness.longestMs());
        loading->stopFollowing();
    }
    if (!allOpened)
        std::printf("error: a log was not opened\n");
    return allOpened ? 0 : 1;
}
