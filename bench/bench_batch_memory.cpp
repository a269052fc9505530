// Peak memory of the batch decoder on a log of a thousand lines and on one of a million:
// it reads and writes line by line, so the two should be about the same.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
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
        "12:00:01 HIHIDEQQ2SATORVANTE5A1E6B4C3D2A8F7CB5A3C96E9BD2E740\r\n",
        "12:00:02 hi hi de qq2sat orvante ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff\n",
        "12:00:03 CQ CQ DE QM2PX QM2PX K  RST 599 QSL TU 73\n"};
    for (long i = 0; i < lines; ++i)
        file.write(block[i % 3]);
    return true;
}

// Runs the decoder on the log, output to /dev/null; returns its peak RSS in MB.
double peakMegabytes(const char *decoder, const QString &log, double *seconds)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        const QByteArray path = log.toLocal8Bit();
        execl(decoder, decoder, "--format", "csv", path.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    *seconds = timer.elapsed() / 1000.0;
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *decoder = argc > 1 ? argv[1] : ORVANTE_BIN_DIR "/orvante-decode";
    QTemporaryDir dir;
    double small = 0, large = 0, smallSeconds = 0, largeSeconds = 0;
    const QString smallLog = dir.filePath("small.txt"), largeLog = dir.filePath("large.txt");
    if (!writeLog(smallLog, 1000) || !writeLog(largeLog, 1000000)) {
        std::fprintf(stderr, "cannot write the logs in %s\n", qPrintable(dir.path()));
        return 1;
    }
    small = peakMegabytes(decoder, smallLog, &smallSeconds);
    large = peakMegabytes(decoder, largeLog, &largeSeconds);
    std::printf("lines_1000_peak_rss_mb=%.1f seconds=%.2f\n", small, smallSeconds);
    std::printf("lines_1000000_peak_rss_mb=%.1f seconds=%.2f\n", large, largeSeconds);
    std::printf("peak_rss_ratio=%.2f\n", small > 0 ? large / small : 0.0);
    return 0;
}
