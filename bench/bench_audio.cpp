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
//   bench_audio --speed [--quick]: the decoding speed only
#include "audio/audio_decode.h"
#include "audio/morse_code.h"
#include "decoding/line_verdict.h"
#include "tests/support/beacon_synth.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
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
    std::string text;                // what a decoder printed, lines joined by blanks
    std::vector<LineVerdict> frames; // ours: the frame lines of its transcript
    double seconds = 0;              // ours: the time it took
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

// A recording as the raw file both decoders read.
struct RawFile
{
    explicit RawFile(const std::vector<char> &raw)
    {
        const int fd = mkstemp(path);
        if (fd < 0)
            return;
        written = write(fd, raw.data(), raw.size()) == ssize_t(raw.size());
        close(fd);
    }
    ~RawFile() { unlink(path); }
    char path[32] = "/tmp/bench_audio_XXXXXX";
    bool written = false;
};

// Ours: the transcript's lines through the line rule, as orvante-decode takes them.
Copy runOurs(const RawFile &file, int rate)
{
    Copy copy;
    const int fd = open(file.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return copy;
    const std::unique_ptr<SoundInput> input = rawS16Input(fd, rate);
    QElapsedTimer timer;
    timer.start();
    decodeAudio(*input, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), [&](const TranscriptLine &line) {
        LineVerdict verdict = lineVerdict(line.text);
        if (verdict.isFrame())
            copy.frames.push_back(std::move(verdict));
        // The text without its time.
        copy.text += line.text.mid(line.text.indexOf(QLatin1Char(' '))).toStdString();
        copy.text += ' ';
        return true;
    });
    copy.seconds = double(timer.nsecsElapsed()) / 1e9;
    close(fd);
    return copy;
}

void tallyOurs(Tally &tally, const std::vector<SentLine> &sent, const Copy &copy)
{
    std::set<std::string> payloads;
    for (const SentLine &line : sent) {
        if (!line.payload.empty())
            payloads.insert(line.payload);
    }
    std::set<std::string> heard;
    for (const LineVerdict &frame : copy.frames) {
        const std::string payload = frame.payload.toStdString();
        ++tally.written;
        if (payloads.count(payload))
            heard.insert(payload);
        else
            tally.wrongWeighted += frame.kind == VerdictKind::UnsureFrame ? 1 : 2;
    }
    tally.sent += long(payloads.size());
    tally.exact += long(heard.size());
    const std::string reference = sentText(sent);
    tally.sentCharacters += long(reference.size());
    tally.characterErrors += long(editDistance(reference, withoutBlanks(copy.text)));
}

// multimon-ng on a raw recording: its frames count when the 32 digits of one appear in order
// in its text, blanks ignored, which is more lenient than the line rule.
Copy runMultimon(const RawFile &file)
{
    Copy copy;
    if (file.written) {
        const std::string command =
            std::string("multimon-ng -q -a MORSE_CW -t raw ") + file.path + " 2>/dev/null";
        if (FILE *pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                copy.text.append(buffer, n);
            pclose(pipe);
        }
    }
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
        const bool found = heard.find(line.payload) != std::string::npos;
        tally.exact += found;
        // Frames it wrote are those the lenient count finds; it writes no others by that count.
        tally.written += found;
    }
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

// What an ideal receiver would make of the sweep's lines at an SNR, for scale: one that knows
// the tone's phase and amplitude and the keying's timing exactly, and tells a digit from
// another by the units in which their keying differs. Mid-line, only a digit of the same
// length can take another's place (the signs after it hold the timing); the last digit of a
// line can be read as any. By d such units, the right digit's log-likelihood beats the other's
// by a normal amount of mean d E/N0 and variance twice that (E: a unit's tone energy). Lines
// are drawn at random; a line's doubt, by which the surest are written first, sums
// 1 / (1 + e^margin) over its digits' rivals, as a receiver whose likelihoods are exact would
// reckon it.
struct IdealFigures
{
    double exactPct = 0; // payloads read right, with no gate at all
    double gatedPct = 0; // written right when no more than 0.5% of written frames are wrong
};

IdealFigures idealReceiver(double snrDb, double wpm)
{
    constexpr int LINES = 20000;
    constexpr char DIGITS[] = "0123456789ABCDEF";
    // Each digit's key-down units and length.
    std::vector<std::vector<bool>> keyed(16);
    for (int c = 0; c < 16; ++c) {
        bool first = true;
        for (char element : morseCode(DIGITS[c])) {
            if (!first)
                keyed[size_t(c)].push_back(false);
            first = false;
            keyed[size_t(c)].insert(keyed[size_t(c)].end(), element == '-' ? 3 : 1, true);
        }
    }
    // The units by which each digit differs from each other: mid-line and at the line's end.
    std::vector<std::vector<int>> midRivals(16), lastRivals(16);
    for (size_t a = 0; a < 16; ++a) {
        for (size_t b = 0; b < 16; ++b) {
            if (a == b)
                continue;
            const size_t length = std::max(keyed[a].size(), keyed[b].size());
            int differ = 0;
            for (size_t u = 0; u < length; ++u)
                differ +=
                    (u < keyed[a].size() && keyed[a][u]) != (u < keyed[b].size() && keyed[b][u]);
            lastRivals[a].push_back(differ);
            if (keyed[a].size() == keyed[b].size())
                midRivals[a].push_back(differ);
        }
    }
    const double unitEnergy = std::pow(10.0, snrDb / 10) * 2500 * 1.2 / wpm; // E / N0
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> digit(0, 15);
    std::vector<std::pair<double, bool>> lines; // each line's summed doubt, and whether it is right
    long right = 0;
    for (int n = 0; n < LINES; ++n) {
        double doubt = 0;
        bool wrong = false;
        for (int k = 0; k < 32; ++k) {
            const int c = digit(random);
            for (int differ : (k == 31 ? lastRivals : midRivals)[size_t(c)]) {
                const double mean = differ * unitEnergy;
                const double margin = mean + std::sqrt(2 * mean) * normal(random);
                wrong = wrong || margin < 0;
                doubt += 1 / (1 + std::exp(std::min(std::abs(margin), 50.0)));
            }
        }
        right += !wrong;
        lines.emplace_back(doubt, !wrong);
    }
    // The gate writes the surest lines first, as many as keep the wrong ones under 0.5%.
    std::sort(lines.begin(), lines.end());
    long written = 0, writtenRight = 0, best = 0;
    for (const auto &[doubt, isRight] : lines) {
        ++written;
        writtenRight += isRight;
        if (200 * (written - writtenRight) <= written)
            best = std::max(best, writtenRight);
    }
    return {100.0 * double(right) / LINES, 100.0 * double(best) / LINES};
}

// The SNRs swept, and the frames at each (0: as the sweep's own table says).
struct SweepPlan
{
    std::vector<int> snrs;
    int frames = 0;
};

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
        const bool heavy = snr == -10 || snr == -14;
        const int frames = plan.frames > 0 ? plan.frames
                           : quick         ? (heavy ? 10 : 4)
                                           : (heavy ? 200 : 40);
        Tally ours, multimon;
        for (int done = 0, batch = 0; done < frames; ++batch) {
            const int count = std::min(FRAMES_PER_RECORDING, frames - done);
            BeaconSynth synth(passSettings(snr, std::uint64_t(1000 * (snr + 100) + batch)));
            synth.pause(2);
            for (int i = 0; i < count; ++i)
                synth.keyBeacon(synth.randomPayload());
            const RawFile file(rawS16(atLevel(synth.render())));
            tallyOurs(ours, synth.sent(), runOurs(file, SWEEP_RATE));
            tallyMultimon(multimon, synth.sent(), runMultimon(file));
            done += count;
        }
        std::printf("snr_db=%d frames=%d\n", snr, frames);
        ours.print("ours");
        multimon.print("multimon-ng");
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
    synth.pause(seconds);
    const RawFile file(rawS16(atLevel(synth.render())));
    const Copy ours = runOurs(file, SWEEP_RATE);
    const Copy multimon = runMultimon(file);
    std::printf("noise_alone_s=%.0f frames=%zu characters=%zu multimon-ng_characters=%zu\n",
                seconds, ours.frames.size(), withoutBlanks(ours.text).size(),
                withoutBlanks(multimon.text).size());
}

// Decoding time against the length of a 15-minute recording at 48 kHz.
void speed(bool quick)
{
    const double minutes = quick ? 3 : 15;
    SynthSettings settings = passSettings(-6, 99);
    settings.sampleRate = 48000;
    BeaconSynth synth(settings);
    synth.pause(2);
    while (synth.lengthS() < minutes * 60 - 45)
        synth.keyBeacon(synth.randomPayload());
    synth.pause(minutes * 60 - synth.lengthS());
    const RawFile file(rawS16(atLevel(synth.render())));
    const Copy ours = runOurs(file, settings.sampleRate);
    std::printf("recording_min=%.0f rate_hz=48000 decode_s=%.2f realtime_factor=%.0f\n", minutes,
                ours.seconds, synth.lengthS() / ours.seconds);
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
    SweepPlan plan;
    bool noise = false, speedOnly = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        if (std::strncmp(argv[i], "--snr=", 6) == 0)
            plan.snrs.push_back(std::atoi(argv[i] + 6));
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            plan.frames = std::atoi(argv[i] + 9);
        noise = noise || std::strcmp(argv[i], "--noise") == 0;
        speedOnly = speedOnly || std::strcmp(argv[i], "--speed") == 0;
    }
    anchors();
    if (speedOnly) {
        speed(quick);
        return 0;
    }
    if (!plan.snrs.empty()) {
        sweep(quick, plan);
        if (noise)
            noiseAlone(quick);
        return 0;
    }
    speed(quick);
    sweep(quick, plan);
    noiseAlone(quick);
    return 0;
}
