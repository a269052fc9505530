// SPDX-License-Identifier: GPL-3.0-or-later
// The first sweep, noise alone and the speed: synthesized passes with mild conditions.
#include "bench/audio/ideal_receiver.h"
#include "bench/audio/runs.h"

#include <algorithm>
#include <cstdio>

void sweep(bool quick, const SweepPlan &plan)
{
    std::printf("sweep: %d Hz, 20 WPM, 50 Hz/s drift, 3 dB fading over 20 s, 5%% jitter%s\n",
                SWEEP_RATE, quick ? " (quick)" : "");
    std::vector<int> snrs = plan.snrs;
    if (snrs.empty()) {
        for (int snr = 10; snr >= -16; snr -= 2)
            snrs.push_back(snr);
    }
    for (int snr : snrs) {
        // The two heavy points get five times the frames: 200 instead of 40, or 10 instead of 4
        // when quick; a positive plan.frames overrides this table.
        const bool heavy = snr == -10 || snr == -14;
        const int frames = plan.frames > 0 ? plan.frames
                           : quick         ? (heavy ? 10 : 4)
                                           : (heavy ? 200 : 40);
        Tally ours, multimon;
        for (int done = 0, batch = 0; done < frames; ++batch) {
            // A recording holds at most FRAMES_PER_RECORDING frames, so 45 frames become
            // recordings of 20, 20 and 5.
            const int count = std::min(FRAMES_PER_RECORDING, frames - done);
            // The seed differs for each SNR and batch, so recordings are distinct but repeatable:
            // at -10 dB, batch 3 gives 90003.
            BeaconSynth synth(passSettings(snr, std::uint64_t(1000 * (snr + 100) + batch)));
            synth.pause(2);
            for (int i = 0; i < count; ++i)
                synth.keyBeacon(synth.randomPayload());
            // Both decoders read the same file, at the same level.
            const RawFile file(rawS16(atLevel(synth.render())));
            tallyOurs(ours, synth.sent(), runOurs(file, SWEEP_RATE));
            tallyMultimon(multimon, synth.sent(), runMultimon(file));
            done += count;
        }
        std::printf("snr_db=%d frames=%d\n", snr, frames);
        ours.print("ours");
        ours.printMarks();
        multimon.print("multimon-ng");
        // Only the wpm is taken from these settings, and passSettings sets it to 20 whatever the
        // seed.
        const IdealFigures ideal = idealReceiver(snr, passSettings(snr, 0).wpm);
        std::printf("  %-12s frames_exact_pct=%.1f with no gate, %.1f with frames_wrong_pct "
                    "under 0.5 (phase, amplitude and timing known)\n",
                    "ideal", ideal.exactPct, ideal.gatedPct);
        std::fflush(stdout);
    }
}

void noiseAlone(bool quick)
{
    const double seconds = quick ? 120 : 600;
    SynthSettings settings = passSettings(0, 77);
    BeaconSynth synth(settings);
    // Nothing is keyed, so every frame or character either decoder writes is a false one.
    synth.pause(seconds);
    const RawFile file(rawS16(atLevel(synth.render())));
    const Copy ours = runOurs(file, SWEEP_RATE);
    const Copy multimon = runMultimon(file);
    std::printf("noise_alone_s=%.0f frames=%zu characters=%zu multimon-ng_characters=%zu\n",
                seconds, ours.frames.size(), withoutBlanks(ours.text).size(),
                withoutBlanks(multimon.text).size());
}

BeaconSynth speedRecording(bool quick)
{
    const double minutes = quick ? 3 : 15;
    SynthSettings settings = passSettings(-6, 99);
    settings.sampleRate = 48000;
    BeaconSynth synth(settings);
    synth.pause(2);
    // Lines are keyed until within 45 s of the target; the rest is silence. At 15 minutes, keying
    // stops past 855 s and the pause fills up to 900 s.
    while (synth.lengthS() < minutes * 60 - 45)
        synth.keyBeacon(synth.randomPayload());
    synth.pause(minutes * 60 - synth.lengthS());
    return synth;
}

void speed(bool quick)
{
    const BeaconSynth synth = speedRecording(quick);
    const RawFile file(rawS16(atLevel(synth.render())));
    const Copy ours = runOurs(file, synth.settings().sampleRate);
    // The realtime factor is the recording's length over the decode time: 900 s decoded in 3 s
    // gives 300.
    std::printf("recording_min=%.0f rate_hz=48000 decode_s=%.2f realtime_factor=%.0f\n",
                synth.lengthS() / 60, ours.seconds, synth.lengthS() / ours.seconds);
}
