// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of the batch decoder on a log of a thousand lines and on one of a million,
// on a single line of 200 MB with a frame at its end, and on /dev/zero, which it refuses as
// binary once it has looked at its start (stopped after ten seconds at most). It reads line
// by line, and a long line in pieces, so all of them should be about the same.
#include "tests/support/beacon_texts.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeLog(const QString &path, long lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block[3] = {
        "12:00:01 " + frameLine(SAMPLE_PAYLOAD).toLatin1() + "\r\n",
        "12:00:02 hi hi de qq2sat orvante ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff\n",
        "12:00:03 CQ CQ DE QM2PX QM2PX K  RST 599 QSL TU 73\n"};
    for (long i = 0; i < lines; ++i)
        file.write(block[i % 3]);
    return true;
}

struct Run
{
    double peakMegabytes = 0;
    double seconds = 0;
    int exitStatus = -1; // -1 when it did not exit by itself
};

// Runs the decoder on input (a file, or "-" for what writeInput writes to it) with its
// output going to output; stopAfterSeconds > 0 ends it then, if it has not ended.
Run runDecoder(const char *decoder, const QByteArray &input, const QByteArray &output,
               const std::function<void(int fd)> &writeInput = {}, int stopAfterSeconds = 0)
{
    int pipeEnds[2] = {-1, -1};
    if (writeInput && pipe(pipeEnds) != 0)
        return {};
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        if (writeInput) {
            dup2(pipeEnds[0], STDIN_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        execl(decoder, decoder, "--format", "csv", input.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (writeInput) {
        close(pipeEnds[0]);
        writeInput(pipeEnds[1]);
        close(pipeEnds[1]);
    }
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    if (stopAfterSeconds > 0) {
        while ((ended = wait4(child, &status, WNOHANG, &usage)) == 0 &&
               timer.elapsed() < stopAfterSeconds * 1000)
            usleep(10000);
        if (ended == 0)
            kill(child, SIGTERM);
    }
    if (ended == 0)
        wait4(child, &status, 0, &usage);
    return {usage.ru_maxrss / 1024.0, timer.elapsed() / 1000.0,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// 200 MB of chatter without a line end, then a frame: only the frame's marker counts.
void writeLongLine(int fd)
{
    const QByteArray chatter =
        QByteArray("12:00:03 CQ CQ DE QM2PX K  RST 599 QSL TU 73 ").repeated(1500);
    for (qint64 written = 0; written < 200ll << 20; written += chatter.size()) {
        if (write(fd, chatter.constData(), size_t(chatter.size())) != chatter.size())
            return;
    }
    const QByteArray frame = frameLine(SAMPLE_PAYLOAD).toLatin1() + "\n";
    if (write(fd, frame.constData(), size_t(frame.size())) != frame.size())
        std::fprintf(stderr, "cannot write the long line\n");
}

qsizetype frameRows(const QString &csv)
{
    QFile file(csv);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') - 1 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    const char *decoder = argc > 1 ? argv[1] : ORVANTE_BIN_DIR "/orvante-decode";
    QTemporaryDir dir;
    const QString smallLog = dir.filePath("small.txt"), largeLog = dir.filePath("large.txt");
    if (!writeLog(smallLog, 1000) || !writeLog(largeLog, 1000000)) {
        std::fprintf(stderr, "cannot write the logs in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const Run small = runDecoder(decoder, smallLog.toLocal8Bit(), "/dev/null");
    const Run large = runDecoder(decoder, largeLog.toLocal8Bit(), "/dev/null");
    const QString longLineCsv = dir.filePath("long_line.csv");
    const Run longLine = runDecoder(decoder, "-", longLineCsv.toLocal8Bit(), writeLongLine);
    const Run zeros = runDecoder(decoder, "/dev/zero", "/dev/null", {}, 10);

    std::printf("lines_1000_peak_rss_mb=%.1f seconds=%.2f\n", small.peakMegabytes, small.seconds);
    std::printf("lines_1000000_peak_rss_mb=%.1f seconds=%.2f\n", large.peakMegabytes,
                large.seconds);
    std::printf("peak_rss_ratio=%.2f\n",
                small.peakMegabytes > 0 ? large.peakMegabytes / small.peakMegabytes : 0.0);
    std::printf("line_200mb_peak_rss_mb=%.1f seconds=%.2f frames=%lld\n", longLine.peakMegabytes,
                longLine.seconds, static_cast<long long>(frameRows(longLineCsv)));
    std::printf("dev_zero_peak_rss_mb=%.1f seconds=%.2f exit=%d\n", zeros.peakMegabytes,
                zeros.seconds, zeros.exitStatus);
    return 0;
}
