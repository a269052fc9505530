// SPDX-License-Identifier: GPL-3.0-or-later
// Listening for an hour, faster than real time: synthesized beacon audio at 48 kHz pushed
// through the listening pipeline (LiveHearing) in the pieces a sound card hands on. Prints
// the processor time it takes as a share of one core in real time (target under 10%) and
// the resident memory at the start, the middle and the end (target: flat). Then ten minutes
// more with the FLAC recording on, for what recording adds.
//
//   bench_listen [--minutes N]   N minutes instead of 60 (and N/6 recorded); a shorter run
//                                prints what it measured under the same names
#include "audio/listening/live_hearing.h"
#include "decoding/line_verdict.h"
#include "tests/support/beacon_synth.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RATE = 48000;
// What a sound card hands on at a time: some 20 ms.
constexpr size_t CHUNK = 960;
// The audio is this long, played round again and again.
constexpr double LOOP_S = 300;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Beacon lines at 20 WPM among noise at +3 dB, drifting and fading, with pauses between
// them as in a pass.
std::vector<float> passLoop(long *frames)
{
    SynthSettings settings;
    settings.sampleRate = RATE;
    settings.wpm = 20;
    settings.snrDb = 3;
    settings.driftHzPerS = 50;
    settings.fadeDepthDb = 6;
    settings.seed = 60;
    BeaconSynth synth(settings);
    synth.pause(2);
    while (synth.lengthS() < LOOP_S - 50) {
        synth.keyBeacon(synth.randomPayload(), 4);
        ++*frames;
    }
    synth.pause(LOOP_S - synth.lengthS());
    return synth.render();
}

struct Run
{
    double cpuS = 0;
    long frames = 0;
    QString recordingError;
};

// Pushes minutes of the loop; at calls onMinute after each minute.
template <typename OnMinute>
Run listen(const std::vector<float> &loop, double minutes, const QString &recordingFolder,
           OnMinute onMinute)
{
    Run run;
    LiveHearing decoder(RATE, QDateTime::currentDateTimeUtc(), [&run](const TranscriptLine &line) {
        if (line.isFrame())
            ++run.frames;
    });
    if (!recordingFolder.isEmpty()) {
        QString error;
        if (!decoder.recordTo(recordingFolder, &error))
            run.recordingError = error;
    }
    const size_t total = size_t(minutes * 60 * RATE);
    const size_t perMinute = size_t(60 * RATE);
    size_t at = 0;
    int minute = 0;
    while (at < total) {
        const size_t from = at % loop.size();
        const size_t count = std::min({CHUNK, loop.size() - from, total - at});
        const double before = cpuSeconds();
        decoder.push(loop.data() + from, count);
        decoder.takePeak();
        run.cpuS += cpuSeconds() - before;
        at += count;
        if (at / perMinute > size_t(minute))
            onMinute(++minute);
    }
    const double before = cpuSeconds();
    decoder.finish();
    run.cpuS += cpuSeconds() - before;
    if (run.recordingError.isEmpty())
        run.recordingError = decoder.recordingError();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    double minutes = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            minutes = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_listen [--minutes N]\n");
            return 2;
        }
    }
    if (minutes <= 0) {
        std::fprintf(stderr, "bench_listen: --minutes must be above 0\n");
        return 2;
    }

    long framesPerLoop = 0;
    const std::vector<float> loop = passLoop(&framesPerLoop);
    std::printf("listening to %.0f minutes at %d Hz, %ld frames every %.0f s\n", minutes, RATE,
                framesPerLoop, LOOP_S);
    std::printf("listen_rss_mb_before=%.1f\n", residentMegabytes());
    std::fflush(stdout);

    const int middle = int(minutes / 2);
    const Run plain = listen(loop, minutes, QString(), [&](int minute) {
        if (minute == 1)
            std::printf("listen_rss_mb_start=%.1f\n", residentMegabytes());
        else if (minute == middle)
            std::printf("listen_rss_mb_%dmin=%.1f\n", minute, residentMegabytes());
        std::fflush(stdout);
    });
    std::printf("listen_rss_mb_%.0fmin=%.1f\n", minutes, residentMegabytes());
    const double audioS = minutes * 60;
    std::printf("listen_cpu_pct_of_core_at_48k=%.2f (%.1f s of processor time for %.0f s of "
                "audio; target < 10)\n",
                100 * plain.cpuS / audioS, plain.cpuS, audioS);
    const long sent = long(audioS / LOOP_S * double(framesPerLoop));
    std::printf("listen_frames_heard=%ld of about %ld sent\n", plain.frames, sent);
    std::fflush(stdout);

    QTemporaryDir folder;
    const double recordedMinutes = minutes / 6;
    const Run recorded = listen(loop, recordedMinutes, folder.path(), [](int) {});
    if (!recorded.recordingError.isEmpty()) {
        std::fprintf(stderr, "bench_listen: %s\n", qPrintable(recorded.recordingError));
        return 1;
    }
    std::printf("listen_recording_cpu_pct_of_core_at_48k=%.2f (%.0f s of audio recorded to "
                "FLAC)\n",
                100 * recorded.cpuS / (recordedMinutes * 60), recordedMinutes * 60);
    return 0;
}
