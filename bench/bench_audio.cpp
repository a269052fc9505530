// SPDX-License-Identifier: GPL-3.0-or-later
// How well beacon frames are heard from audio: a sweep of signal-to-noise ratios over
// synthesized passes (20 WPM, 50 Hz/s drift, mild fading), multimon-ng's CW decoder on the
// same recordings beside the figures, and the frames heard in noise alone.
//
//   bench_audio [--quick]      (or ORVANTE_BENCH_QUICK=1): far fewer frames, for trials
#include "tests/support/beacon_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// multimon-ng reads 22,050 Hz; every decoder hears the same samples.
constexpr int SWEEP_RATE = 22050;
// The recordings' level, as a receiver's AGC holds it: multimon-ng copies best about here.
constexpr double RECORDING_RMS = 0.03;
// Frames per recording: about 15 minutes of audio at a time.
constexpr int FRAMES_PER_RECORDING = 20;

struct Copy
{
    std::string text; // what a decoder printed, lines joined by blanks
};

// The counts behind one decoder's figures at one SNR.
struct Tally
{
    long sent = 0, exact = 0, written = 0, wrongWeighted = 0;
    long sentCharacters = 0, characterErrors = 0;

    void print(const char *name) const
    {
        std::printf("  %-12s frames_exact_pct=%.1f frames_wrong_pct=%.2f cer_pct=%.2f "
                    "(%ld of %ld exact, %ld written)\n",
                    name, sent ? 100.0 * double(exact) / double(sent) : 0.0,
                    written ? 100.0 * double(wrongWeighted) / double(written) : 0.0,
                    sentCharacters ? 100.0 * double(characterErrors) / double(sentCharacters) : 0.0,
                    exact, sent, written);
    }
};

std::string withoutBlanks(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            out += c;
    }
    return out;
}

// multimon-ng's text: what it could not read, written <...>, counts as one character.
std::string multimonCharacters(const std::string &text)
{
    std::string out;
    bool inAngle = false;
    for (char c : withoutBlanks(text)) {
        if (c == '<') {
            inAngle = true;
            out += '?';
        } else if (c == '>') {
            inAngle = false;
        } else if (!inAngle) {
            out += c;
        }
    }
    return out;
}

std::string sentText(const std::vector<SentLine> &sent)
{
    std::string text;
    for (const SentLine &line : sent)
        text += line.text;
    return withoutBlanks(text);
}

// multimon-ng on a raw recording: its frames count when the 32 digits of one appear in order
// in its text, blanks ignored, which is more lenient than the line rule.
Copy runMultimon(const std::vector<char> &raw)
{
    char path[] = "/tmp/bench_audio_XXXXXX";
    const int fd = mkstemp(path);
    Copy copy;
    if (fd < 0)
        return copy;
    const bool written = write(fd, raw.data(), raw.size()) == ssize_t(raw.size());
    close(fd);
    if (written) {
        const std::string command =
            std::string("multimon-ng -q -a MORSE_CW -t raw ") + path + " 2>/dev/null";
        if (FILE *pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                copy.text.append(buffer, n);
            pclose(pipe);
        }
    }
    unlink(path);
    for (char &c : copy.text) {
        if (c == '\n')
            c = ' ';
    }
    return copy;
}

void tallyMultimon(Tally &tally, const std::vector<SentLine> &sent, const Copy &copy)
{
    const std::string heard = withoutBlanks(copy.text);
    for (const SentLine &line : sent) {
        if (line.payload.empty())
            continue;
        ++tally.sent;
        tally.exact += heard.find(line.payload) != std::string::npos;
    }
    // Frames it wrote are those the lenient count finds; it writes no others by that count.
    tally.written += tally.exact;
    const std::string reference = sentText(sent);
    tally.sentCharacters += long(reference.size());
    tally.characterErrors += long(editDistance(reference, multimonCharacters(copy.text)));
}

SynthSettings passSettings(double snrDb, std::uint64_t seed)
{
    SynthSettings settings;
    settings.sampleRate = SWEEP_RATE;
    settings.wpm = 20;
    settings.driftHzPerS = 50;
    settings.fadeDepthDb = 3; // mild: 6 dB already throws multimon-ng's threshold off
    settings.fadePeriodS = 20;
    settings.jitter = 0.05;
    settings.snrDb = snrDb;
    settings.seed = seed;
    settings.toneHz = 400 + double(seed * 7919 % 2200);
    return settings;
}

std::vector<float> atLevel(std::vector<float> samples)
{
    double energy = 0;
    for (float sample : samples)
        energy += double(sample) * sample;
    const double rms = std::sqrt(energy / double(std::max<size_t>(1, samples.size())));
    if (rms > 0) {
        for (float &sample : samples)
            sample = float(sample * RECORDING_RMS / rms);
    }
    return samples;
}

void sweep(bool quick)
{
    std::printf("sweep: %d Hz, 20 WPM, 50 Hz/s drift, 3 dB fading over 20 s, 5%% jitter%s\n",
                SWEEP_RATE, quick ? " (quick)" : "");
    for (int snr = 10; snr >= -16; snr -= 2) {
        const bool heavy = snr == -10 || snr == -14;
        const int frames = quick ? (heavy ? 10 : 4) : (heavy ? 200 : 40);
        Tally multimon;
        for (int done = 0, batch = 0; done < frames; ++batch) {
            const int count = std::min(FRAMES_PER_RECORDING, frames - done);
            BeaconSynth synth(passSettings(snr, std::uint64_t(1000 * (snr + 100) + batch)));
            synth.pause(2);
            for (int i = 0; i < count; ++i)
                synth.keyBeacon(synth.randomPayload());
            const std::vector<char> raw = rawS16(atLevel(synth.render()));
            tallyMultimon(multimon, synth.sent(), runMultimon(raw));
            done += count;
        }
        std::printf("snr_db=%d frames=%d\n", snr, frames);
        multimon.print("multimon-ng");
        std::fflush(stdout);
    }
}

void noiseAlone(bool quick)
{
    const double seconds = quick ? 120 : 600;
    SynthSettings settings = passSettings(0, 77);
    BeaconSynth synth(settings);
    synth.pause(seconds);
    const Copy copy = runMultimon(rawS16(atLevel(synth.render())));
    std::string heard = withoutBlanks(copy.text);
    std::printf("noise_alone_s=%.0f multimon-ng_characters=%zu\n", seconds, heard.size());
}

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
    for (int i = 1; i < argc; ++i)
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
    anchors();
    sweep(quick);
    noiseAlone(quick);
    return 0;
}
