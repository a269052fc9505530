// Opening a beacon log in the real window, offscreen, for logs of 10 MB and 40 MB: reading
// the file, the decode with the refresh after it, the log's first lines into the input box
// and the repaint, until the window shows the log's frames and is usable
// (open_<n>mb_log_ms, with its processor time, as the machine may be shared); the part
// of it spent reading the file into text; and the time until the box holds the whole log,
// which goes in a part at a time (fill_<n>mb_log_ms); then File > Export frames of all of
// its frames as CSV and as JSON Lines (export_<n>mb_log_csv_ms, with the file's size).
// Medians in milliseconds.
#include "display/common/control_names.h"
#include "display/window/frame_export.h"
#include "display/window/log_loading.h"
#include "display/window/main_window.h"
#include "sources/log_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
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
    const auto *loading = window.findChild<LogLoading *>();
    auto *frameExport = window.findChild<FrameExport *>();

    QTemporaryDir folder;
    bool allOpened = true;
    for (const int megabytes : {10, 40}) {
        const QString path = folder.filePath(QStringLiteral("pass-%1mb.txt").arg(megabytes));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(beaconLog(megabytes * 1000'000)) < 0)
            return 1;
        file.close();

        const double readMs = medianMs(5, [&] {
            QString text, error;
            allOpened = readLogText(path, &text, &error) && allOpened;
        });
        // Until the window shows the log's frames and the box its first lines; then until
        // the box holds the whole log, which goes in while the window stays usable. Each
        // open starts from an empty box.
        std::vector<double> openMs, openProcessorMs, filledMs;
        for (int i = 0; i < 5; ++i) {
            input->clear();
            QCoreApplication::processEvents();
            QElapsedTimer timer;
            const double processorStart = processorMs();
            timer.start();
            allOpened = window.openBeaconLog(path) && allOpened;
            window.repaint();
            openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            openProcessorMs.push_back(processorMs() - processorStart);
            if (loading->isFilling()) {
                QEventLoop wait;
                QObject::connect(input, &QPlainTextEdit::textChanged, &wait, &QEventLoop::quit);
                wait.exec();
            }
            filledMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        if (counter->text() != QLatin1String("#1 / 300") || loading->isFilling()) {
            std::printf("counter: %s\n", qPrintable(counter->text()));
            allOpened = false;
        }
        std::printf("read_%dmb_log_ms=%.0f\n", megabytes, readMs);
        std::printf("open_%dmb_log_ms=%.0f\n", megabytes, median(openMs));
        std::printf("open_%dmb_log_cpu_ms=%.0f\n", megabytes, median(openProcessorMs));
        std::printf("fill_%dmb_log_ms=%.0f\n", megabytes, median(filledMs));

        // File > Export frames of every frame of the opened log.
        for (const auto &kind : {std::pair(FrameWriter::Format::Csv, "csv"),
                                 std::pair(FrameWriter::Format::JsonLines, "jsonl")}) {
            // Named copies, since a lambda cannot capture a structured binding in C++17.
            const FrameWriter::Format format = kind.first;
            const char *name = kind.second;
            const QString exported = folder.filePath(QStringLiteral("frames.") + name);
            const double exportMs = medianMs(
                3, [&] { allOpened = frameExport->exportFrames(exported, format) && allOpened; });
            std::printf("export_%dmb_log_%s_ms=%.0f (%.0f MB)\n", megabytes, name, exportMs,
                        double(QFileInfo(exported).size()) / 1e6);
            QFile::remove(exported);
        }
    }
    if (!allOpened)
        std::printf("error: a log was not opened\n");
    return allOpened ? 0 : 1;
}
