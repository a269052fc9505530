// SPDX-License-Identifier: GPL-3.0-or-later
// The batch decoder's speed on a log of a million lines, to each of its outputs: CSV, CSV
// of display texts (--text) and JSON lines, against the floor of its CSV, the same numbers
// formatted by std::to_chars into memory. Times are CPU seconds (user and system) of the
// best of a few runs, so that other work on the machine counts little; wall seconds are
// printed beside them.
#include "decoding/beacon_log.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long LINES = 1000000;
constexpr int RUNS = 5;

// Frames with and without time stamps, CW chatter and near misses, with payloads that
// differ from frame to frame.
bool writeLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(41);
    const auto payload = [&random](int length) {
        QByteArray digits(length, '0');
        for (char &digit : digits)
            digit = "0123456789ABCDEF"[random.bounded(16)];
        return digits;
    };
    QByteArray block;
    for (long i = 0; i < LINES; ++i) {
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02ld:%02ld:%02ld ", i / 3600 % 24, i / 60 % 60,
                      i % 60);
        switch (i % 5) {
        case 0:
        case 1:
            block += stamp + QByteArray("HIHIDEQQ2SATORVANTE") + payload(32) + "\r\n";
            break;
        case 2:
            block += "HIHIDEQQ2SATORVANTE" + payload(32) + "\n";
            break;
        case 3:
            block += stamp + QByteArray("CQ DE QM2PX K\n");
            break;
        default:
            block += stamp + QByteArray("HIHIDEQQ2SATORVANTE") + payload(31) + "\n";
            break;
        }
        if (block.size() > (1 << 20)) {
            if (file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return file.write(block) == block.size();
}

struct Times
{
    double cpu = 0;
    double wall = 0;
};

// The decoder with the given options on the log, its output thrown away.
Times runDecoder(const char *decoder, const QStringList &options, const QByteArray &log)
{
    std::vector<QByteArray> arguments{decoder};
    for (const QString &option : options)
        arguments.push_back(option.toUtf8());
    arguments.push_back(log);
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO); // the warnings of --report
        execv(decoder, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Times times;
    times.wall = double(timer.nsecsElapsed()) / 1e9;
    times.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "bench_batch: the decoder failed\n");
    return times;
}

Times fastest(const Times &a, const Times &b)
{
    return {std::min(a.cpu, b.cpu), std::min(a.wall, b.wall)};
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The CSV rows' numbers alone: every frame's 58 values by std::to_chars into memory, a
// chunk of frames at a time so that only the formatting is timed.
double formatFloor(const QByteArray &log, long *frames)
{
    constexpr size_t CHUNK = 4096;
    std::vector<ChannelValues> chunk;
    chunk.reserve(CHUNK);
    std::vector<char> out(CHUNK * CHANNEL_COUNT * 32);
    double seconds = 0;
    size_t checksum = 0;
    const auto format = [&] {
        const double start = threadSeconds();
        char *p = out.data();
        for (const ChannelValues &values : chunk) {
            for (double value : values) {
                p = std::to_chars(p, p + 32, value).ptr;
                *p++ = ',';
            }
            p[-1] = '\r';
            *p++ = '\n';
        }
        seconds += threadSeconds() - start;
        checksum += size_t(p - out.data());
        *frames += long(chunk.size());
        chunk.clear();
    };
    QFile file(QString::fromUtf8(log));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    readBeaconLog(deviceSource(file), [&](const QString &, const ChannelValues &values) {
        chunk.push_back(values);
        if (chunk.size() == CHUNK)
            format();
        return true;
    });
    format();
    if (checksum == 0)
        std::printf("nothing formatted\n");
    return seconds;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QByteArray log = dir.filePath("beacon.log").toUtf8();
    if (!writeLog(QString::fromUtf8(log))) {
        std::fprintf(stderr, "bench_batch: cannot write the log\n");
        return 1;
    }
    const char *decoder = ORVANTE_BIN_DIR "/orvante-decode";
    std::printf("lines=%ld log_mb=%.1f runs=%d\n", LINES,
                double(QFile(QString::fromUtf8(log)).size()) / 1e6, RUNS);

    // The runs take turns, so that a busy spell of the machine falls on all alike.
    const Times none{1e30, 1e30};
    Times csv = none, text = none, jsonl = none, report = none;
    double floor = 1e30;
    long frames = 0;
    for (int run = 0; run < RUNS; ++run) {
        csv = fastest(csv, runDecoder(decoder, {}, log));
        text = fastest(text, runDecoder(decoder, {"--text"}, log));
        jsonl = fastest(jsonl, runDecoder(decoder, {"--format", "jsonl"}, log));
        report = fastest(report, runDecoder(decoder, {"--report"}, log));
        frames = 0;
        floor = std::min(floor, formatFloor(log, &frames));
    }

    std::printf("frames=%ld\n", frames);
    std::printf("csv_s=%.3f (wall %.3f)\n", csv.cpu, csv.wall);
    std::printf("text_s=%.3f (wall %.3f)\n", text.cpu, text.wall);
    std::printf("jsonl_s=%.3f (wall %.3f)\n", jsonl.cpu, jsonl.wall);
    std::printf("csv_report_s=%.3f (wall %.3f)\n", report.cpu, report.wall);
    std::printf("format_floor_s=%.3f\n", floor);
    std::printf("text_vs_csv_ratio=%.2f\n", text.cpu / csv.cpu);
    std::printf("jsonl_vs_csv_ratio=%.2f\n", jsonl.cpu / csv.cpu);
    std::printf("csv_vs_format_floor_ratio=%.2f\n", csv.cpu / floor);
    return 0;
}
