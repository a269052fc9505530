// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep of the air: a pass's Doppler, fading with spin, a second signal, crashes and
// AGC, lossy recordings and hand keying, mixed in fixed shares at each SNR.
#include "bench/audio/ideal_receiver.h"
#include "bench/audio/other_cw.h"
#include "bench/audio/runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>

namespace {

// The conditions of the air the sweep of the air mixes, in fixed shares: each recording
// takes the next in this cycle of ten.
enum class Air
{
    Pass,          // a pass's Doppler S with rig-control steps, fading 3 to 15 dB with spin
    SecondSignal,  // and a QSO 100 to 500 Hz away at -6 to +6 dB, drifting across the beacon
    CrashesAndAgc, // and static crashes, with the receiver's AGC pumping on them
    ThroughVorbis, // and the recording through Ogg Vorbis
    Triangle,      // the old triangle of drift, as a stress case
    HandKeyed      // keyed by hand: 12 to 30 WPM, weight within 20%, 15% jitter
};

// Frames per recording of the air: some 5 minutes of audio, so that a point of 100 frames
// takes each condition in its share.
constexpr int AIR_FRAMES_PER_RECORDING = 10;

constexpr Air AIR_CYCLE[] = {Air::Pass,          Air::Pass,          Air::Pass,
                             Air::SecondSignal,  Air::SecondSignal,  Air::CrashesAndAgc,
                             Air::ThroughVorbis, Air::ThroughVorbis, Air::Triangle,
                             Air::HandKeyed};

const char *airName(Air air)
{
    switch (air) {
    case Air::Pass:
        return "pass";
    case Air::SecondSignal:
        return "second_signal";
    case Air::CrashesAndAgc:
        return "crashes_agc";
    case Air::ThroughVorbis:
        return "vorbis";
    case Air::Triangle:
        return "triangle";
    case Air::HandKeyed:
        return "hand_keyed";
    }
    return "";
}

SynthSettings airSettings(Air air, double snrDb, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    SynthSettings settings = passSettings(snrDb, seed);
    settings.toneHz = 600 + 1400 * uniform(random);
    if (air != Air::Triangle) {
        settings.driftHzPerS = 0;
        settings.dopplerSwingHz = 200 + 600 * uniform(random);
        settings.dopplerCentreS = 100 + 300 * uniform(random);
        settings.dopplerTimeS = 60 + 120 * uniform(random);
        settings.rigStepHz = 10 + 30 * uniform(random);
        settings.rigStepS = 5 + 15 * uniform(random);
        settings.fadeDepthDb = 3 + 12 * uniform(random);
        settings.fadePeriodS = 10 + 30 * uniform(random);
        settings.spinFadeDepthDb = 2 + 6 * uniform(random);
        settings.spinPeriodS = 2 + 4 * uniform(random);
    }
    if (air == Air::CrashesAndAgc) {
        settings.crashesPerMinute = 5 + 25 * uniform(random);
        settings.agc = true;
    }
    if (air == Air::HandKeyed) {
        settings.wpm = 12 + 18 * uniform(random);
        settings.weight = -0.2 + 0.4 * uniform(random);
        settings.jitter = 0.15;
    }
    return settings;
}

// Where a QSO stands beside the beacon: its distance (either side), whether it drifts across
// the beacon over the recording, its level against the beacon's, and its pauses.
struct QsoBeside
{
    double nearestHz, farthestHz;
    bool crossing;
    double lowestDb, highestDb;
    double shortestPauseS, longestPauseS;
    std::uint64_t salt;       // its draws set apart from the beacon's
    std::uint64_t keyingSeed; // and its keying's
};

// A QSO keyed beside the beacon for the whole recording.
std::vector<float> qsoBeside(const SynthSettings &beacon, double lengthS, std::uint64_t seed,
                             const QsoBeside &how)
{
    std::mt19937_64 random(seed ^ how.salt);
    std::uniform_real_distribution<double> uniform(0, 1);
    SynthSettings settings;
    settings.sampleRate = beacon.sampleRate;
    settings.wpm = 18 + 10 * uniform(random);
    settings.jitter = 0.1;
    settings.seed = seed + how.keyingSeed;
    const double away = (how.nearestHz + (how.farthestHz - how.nearestHz) * uniform(random)) *
                        (uniform(random) < 0.5 ? -1 : 1);
    // Kept inside the passband, on the other side where this side has no room.
    settings.toneHz = beacon.toneHz + away;
    if (!how.crossing && (settings.toneHz < 300 || settings.toneHz > 2700))
        settings.toneHz = beacon.toneHz - away;
    if (how.crossing)
        settings.driftHzPerS = -2 * away / std::max(lengthS, 1.0);
    settings.amplitude =
        beacon.amplitude *
        std::pow(10.0, (how.lowestDb + (how.highestDb - how.lowestDb) * uniform(random)) / 20);
    BeaconSynth synth(settings);
    while (synth.lengthS() < lengthS)
        synth.key("CQ CQ DE " + randomCallsign(random) + " " +
                      otherCwLine(OtherCw::QsoText, random),
                  how.shortestPauseS + (how.longestPauseS - how.shortestPauseS) * uniform(random));
    std::vector<float> samples = synth.render();
    samples.resize(size_t(lengthS * settings.sampleRate), 0.0f);
    return samples;
}

// A QSO 100 to 500 Hz away at -6 to +6 dB, drifting across the beacon.
std::vector<float> secondSignal(const SynthSettings &beacon, double lengthS, std::uint64_t seed)
{
    return qsoBeside(beacon, lengthS, seed, {100, 500, true, -6, 6, 1, 3, 0xA5A5A5A5ull, 17});
}

// A QSO at a steady tone 300 to 700 Hz away, 6 dB stronger than the beacon.
std::vector<float> strongerQso(const SynthSettings &beacon, double lengthS, std::uint64_t seed)
{
    return qsoBeside(beacon, lengthS, seed, {300, 700, false, 6, 6, 0.5, 1.5, 0x5A5A5A5Aull, 29});
}

} // namespace

// The beacon alone and beside a QSO 6 dB stronger, 300 to 700 Hz away, at the same SNRs
// (-6, -8 and -10 dB unless told): as many sure frames beside it as alone.
void besideStronger(bool quick, const SweepPlan &plan)
{
    std::vector<int> snrs = plan.snrs.empty() ? std::vector<int>{-6, -8, -10} : plan.snrs;
    const int frames = plan.frames > 0 ? plan.frames : quick ? 10 : 50;
    for (const int snr : snrs) {
        Tally alone, beside;
        for (int done = 0, batch = 0; done < frames; ++batch) {
            const int count = std::min(AIR_FRAMES_PER_RECORDING, frames - done);
            const std::uint64_t seed = std::uint64_t(9100 * (snr + 100) + batch);
            SynthSettings settings = passSettings(snr, seed);
            settings.driftHzPerS = 0; // the QSO keeps its distance
            settings.toneHz = 800 + double(seed * 7919 % 1400);
            BeaconSynth synth(settings);
            synth.pause(2);
            for (int i = 0; i < count; ++i)
                synth.keyBeacon(synth.randomPayload());
            std::vector<float> samples = synth.render();
            tallyOurs(alone, synth.sent(), runOurs(RawFile(rawS16(atLevel(samples))), SWEEP_RATE));
            mixInto(samples, strongerQso(settings, synth.lengthS(), seed));
            tallyOurs(beside, synth.sent(), runOurs(RawFile(rawS16(atLevel(samples))), SWEEP_RATE));
            done += count;
        }
        std::printf("beside_stronger snr_db=%d frames=%d exact alone=%ld beside=%ld written "
                    "alone=%ld beside=%ld unmarked_wrong beside=%ld (target: beside at least 95%% "
                    "of alone)\n",
                    snr, frames, alone.exact, beside.exact, alone.written, beside.written,
                    beside.unmarkedWrong);
        std::fflush(stdout);
    }
}

// The decoding speed with the beacon among nine other CW signals across the band, at
// 48 kHz: every signal the band holds is work for the decoder.
void speedAmongSignals(bool quick)
{
    constexpr int OTHER_SIGNALS = 9;
    const BeaconSynth synth = speedRecording(quick);
    std::vector<float> samples = synth.render();
    for (int n = 0; n < OTHER_SIGNALS; ++n)
        mixInto(samples,
                secondSignal(synth.settings(), synth.lengthS(), std::uint64_t(300 + 37 * n)));
    const RawFile file(rawS16(atLevel(samples)));
    const Copy ours = runOurs(file, synth.settings().sampleRate);
    std::printf("signals=%d recording_min=%.0f rate_hz=48000 decode_s=%.2f "
                "realtime_factor_among_signals=%.0f (target: at least 100 once every signal "
                "is followed)\n",
                OTHER_SIGNALS + 1, synth.lengthS() / 60, ours.seconds,
                synth.lengthS() / ours.seconds);
}

// The sweep of the air: SNR in 1 dB steps from -6 to -16 dB, each point mixing the
// conditions above.
void airSweep(bool quick, const SweepPlan &plan)
{
    std::printf("air: %d Hz, recordings of 10 frames in turn: 3 pass, 2 second_signal, "
                "1 crashes_agc, 2 vorbis, 1 triangle, 1 hand_keyed of each ten%s\n",
                SWEEP_RATE, quick ? " (quick)" : "");
    std::vector<int> snrs = plan.snrs;
    if (snrs.empty()) {
        for (int snr = -6; snr >= -16; --snr)
            snrs.push_back(snr);
    }
    Tally pooled;
    for (int snr : snrs) {
        const int frames = plan.frames > 0 ? plan.frames : quick ? 10 : 100;
        Tally ours;
        std::map<std::string, int> shares;
        std::map<std::string, Tally> byCondition;
        for (int done = 0, batch = 0; done < frames; ++batch) {
            const int count = std::min(AIR_FRAMES_PER_RECORDING, frames - done);
            const Air air = AIR_CYCLE[size_t(batch + snr + 100) % std::size(AIR_CYCLE)];
            const std::uint64_t seed = std::uint64_t(7000 * (snr + 100) + batch);
            const SynthSettings settings = airSettings(air, snr, seed);
            BeaconSynth synth(settings);
            synth.pause(2);
            for (int i = 0; i < count; ++i)
                synth.keyBeacon(synth.randomPayload());
            std::vector<float> samples = synth.render();
            if (air == Air::SecondSignal)
                mixInto(samples, secondSignal(settings, synth.lengthS(), seed));
            samples = atLevel(samples);
            if (air == Air::ThroughVorbis)
                samples = throughVorbis(samples, SWEEP_RATE);
            const RawFile file(rawS16(samples));
            const Copy copy = runOurs(file, SWEEP_RATE);
            const long unmarkedBefore = ours.unmarkedWrong;
            tallyOurs(ours, synth.sent(), copy);
            tallyOurs(byCondition[airName(air)], synth.sent(), copy);
            // Where to look again: the recordings that wrote a wrong digit unmarked.
            if (ours.unmarkedWrong > unmarkedBefore)
                std::fprintf(stderr, "unmarked wrong digits: snr_db=%d %s seed=%llu (%ld frames)\n",
                             snr, airName(air), static_cast<unsigned long long>(seed),
                             ours.unmarkedWrong - unmarkedBefore);
            shares[airName(air)] += count;
            done += count;
        }
        std::printf("air snr_db=%d frames=%d (", snr, frames);
        for (const auto &[name, count] : shares)
            std::printf(" %s=%d", name.c_str(), count);
        std::printf(" )\n");
        ours.print("ours");
        ours.printMarks();
        std::printf("  %-12s exact/written/sent:", "by condition");
        for (const auto &[name, tally] : byCondition)
            std::printf(" %s=%ld/%ld/%ld", name.c_str(), tally.exact, tally.written, tally.sent);
        std::printf("\n");
        for (const bool blind : {false, true}) {
            const IdealFigures ideal = idealReceiver(snr, 20, {true, blind});
            std::printf("  %-12s frames_exact_pct=%.1f with no gate, %.1f with frames_wrong_pct "
                        "under 0.5; usable_pct=%.1f with at most 1 mark a frame, %.1f with at "
                        "most 10 (the air's fading; %s)\n",
                        blind ? "ideal_blind" : "ideal", ideal.exactPct, ideal.gatedPct,
                        ideal.usableOneMarkPct, ideal.usableTenMarksPct,
                        blind ? "timing and amplitude known, not the phase"
                              : "phase, amplitude and timing known");
        }
        std::fflush(stdout);
        pooled.sent += ours.sent;
        pooled.written += ours.written;
        pooled.unmarkedWrong += ours.unmarkedWrong;
    }
    std::printf("air pooled: %ld frames written, unmarked_wrong_pct=%.2f (target: at most 0.5)\n",
                pooled.written,
                pooled.written ? 100.0 * double(pooled.unmarkedWrong) / double(pooled.written)
                               : 0.0);
}
