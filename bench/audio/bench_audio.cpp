// SPDX-License-Identifier: GPL-3.0-or-later
// How well beacon frames are heard from audio: a sweep of signal-to-noise ratios over
// synthesized passes (20 WPM, 50 Hz/s drift, mild fading), multimon-ng's CW decoder on the
// same recordings and an ideal receiver's figures beside them, the decoding speed against
// real time, and the frames heard in noise alone.
//
//   bench_audio [--quick]      (or ORVANTE_BENCH_QUICK=1): far fewer frames, for trials
//   bench_audio --snr=-10 [--snr=-14 …] [--frames=N]: the sweep at those SNRs only, with N
//                              frames each when given, and neither speed nor noise alone
//                              (but noise alone with --noise)
//   bench_audio --speed [--quick]: the decoding speed only, alone and among nine other
//                              signals
//   bench_audio --air [--quick] [--snr=…] [--frames=N]: the sweep of the air, from -6 to
//                              -16 dB in 1 dB steps, mixing a pass's Doppler, fading,
//                              a second signal, crashes and AGC, Ogg Vorbis and hand keying
//   bench_audio --beside [--quick] [--snr=…] [--frames=N]: the sure frames of the beacon
//                              alone and beside a QSO 6 dB stronger, 300 to 700 Hz away
//   bench_audio --other-cw[=KIND] [--quick]: the frames written from hours of other CW (QSO
//                              text, other satellites' beacons, hexadecimal telemetry,
//                              markers three characters off: qso_text, other_beacons,
//                              hex_telemetry, near_markers), which must be none, each
//                              printed on standard error with the line keyed nearest it
//   bench_audio --real DIR:    the recordings a MANIFEST.tsv in DIR names (file, …,
//                              transcript or "none" in its fourth column): the frames
//                              written from each, and character errors against its
//                              transcript for ours and for multimon-ng
#include "bench/audio/runs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void anchors()
{
    std::printf("published anchors: fldigi's CW decoder (matched filter) under 2%% character "
                "errors at -9.2 dB in 2,500 Hz, 20 WPM; a trained operator copies perfectly "
                "down to about -7 dB in 2 kHz (-8 dB in 2,500 Hz)\n");
}

} // namespace

int main(int argc, char **argv)
{
    const char *quickEnv = std::getenv("ORVANTE_BENCH_QUICK");
    bool quick = quickEnv && *quickEnv && std::strcmp(quickEnv, "0") != 0;
    SweepPlan plan;
    bool noise = false, speedOnly = false, otherOnly = false, airOnly = false, besideOnly = false;
    std::string otherKind;
    QString realFolder;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        if (std::strncmp(argv[i], "--snr=", 6) == 0)
            plan.snrs.push_back(std::atoi(argv[i] + 6));
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            plan.frames = std::atoi(argv[i] + 9);
        noise = noise || std::strcmp(argv[i], "--noise") == 0;
        speedOnly = speedOnly || std::strcmp(argv[i], "--speed") == 0;
        if (std::strncmp(argv[i], "--other-cw", 10) == 0 && (!argv[i][10] || argv[i][10] == '=')) {
            otherOnly = true;
            otherKind = argv[i][10] ? argv[i] + 11 : "";
        }
        airOnly = airOnly || std::strcmp(argv[i], "--air") == 0;
        besideOnly = besideOnly || std::strcmp(argv[i], "--beside") == 0;
        if (std::strcmp(argv[i], "--real") == 0 && i + 1 < argc)
            realFolder = QString::fromLocal8Bit(argv[++i]);
    }
    if (!realFolder.isEmpty())
        return realRecordings(realFolder);
    if (besideOnly) {
        besideStronger(quick, plan);
        return 0;
    }
    if (airOnly) {
        airSweep(quick, plan);
        return 0;
    }
    if (otherOnly) {
        otherCw(quick, otherKind);
        return 0;
    }
    anchors();
    if (speedOnly) {
        speed(quick);
        speedAmongSignals(quick);
        return 0;
    }
    if (!plan.snrs.empty()) {
        sweep(quick, plan);
        if (noise)
            noiseAlone(quick);
        return 0;
    }
    speed(quick);
    speedAmongSignals(quick);
    sweep(quick, plan);
    airSweep(quick, plan);
    besideStronger(quick, plan);
    noiseAlone(quick);
    otherCw(quick);
    return 0;
}
