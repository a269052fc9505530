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
//   bench_audio --other-cw [--quick]: the frames written from hours of other CW (QSO text,
//                              other satellites' beacons, hexadecimal telemetry, markers
//                              three characters off), which must be none
//   bench_audio --real DIR:    the recordings a MANIFEST.tsv in DIR names (file, …,
//                              transcript or "none" in its fourth column): the frames
//                              written from each, and character errors against its
//                              transcript for ours and for multimon-ng
#include "audio/input/sound_input.h"
#include "audio/keying/morse_code.h"
#include "audio/transcript/audio_hearing.h"
#include "decoding/heard_verdict.h"
#include "tests/support/beacon_synth.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <liquid/liquid.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sndfile.h>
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
    std::vector<double> frameTimes;  // ours: when each began, in the recording
    double seconds = 0;              // ours: the time it took
};

// The counts behind one decoder's figures at one SNR.
struct Tally
{
    long sent = 0, exact = 0, written = 0, wrongWeighted = 0;
    long sentCharacters = 0, characterErrors = 0;
    // Ours: written frames whose every wrong digit is marked unsure, the marks in all, and
    // written frames with a wrong digit left unmarked.
    long usable = 0, marks = 0, unmarkedWrong = 0;

    void printMarks() const
    {
        std::printf("  %-12s frames_usable_pct=%.1f marks_per_frame=%.2f "
                    "unmarked_wrong_pct=%.2f (%ld usable, %ld with a wrong digit unmarked)\n",
                    "ours", sent ? 100.0 * double(usable) / double(sent) : 0.0,
                    written ? double(marks) / double(written) : 0.0,
                    written ? 100.0 * double(unmarkedWrong) / double(written) : 0.0, usable,
                    unmarkedWrong);
    }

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
    hearAudio(*input, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), [&](const TranscriptLine &line) {
        LineVerdict verdict = heardLineVerdict(line);
        if (verdict.isFrame()) {
            copy.frames.push_back(std::move(verdict));
            copy.frameTimes.push_back(line.timeS);
        }
        // The text without its time.
        copy.text += line.written().substr(line.time.size());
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
    for (size_t f = 0; f < copy.frames.size(); ++f) {
        const LineVerdict &frame = copy.frames[f];
        const std::string payload = frame.payload.toStdString();
        ++tally.written;
        // Against the beacon line keyed nearest its time: which digits are wrong, and which
        // of those the receiver marked.
        const SentLine *nearest = nullptr;
        for (const SentLine &line : sent) {
            if (!line.payload.empty() &&
                (!nearest || std::abs(line.startS - copy.frameTimes[f]) <
                                 std::abs(nearest->startS - copy.frameTimes[f])))
                nearest = &line;
        }
        quint32 wrong = 0;
        for (size_t k = 0; nearest && k < 32; ++k) {
            if (k >= payload.size() || payload[k] != nearest->payload[k])
                wrong |= 1u << k;
        }
        tally.marks += std::bitset<32>(frame.unsurePositions).count();
        if ((wrong & ~frame.unsurePositions) == 0)
            ++tally.usable;
        else
            ++tally.unmarkedWrong;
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

// How the ideal receiver hears: with the sweep's mild fading taken as none, or with the air's
// (3 to 15 dB over 10 to 40 s, and 2 to 8 dB of spin over 2 to 6 s); knowing the tone's
// phase, or only its timing and amplitude (phase-blind: each unit's energy, as a
// non-coherent receiver has it).
struct IdealHearing
{
    bool airFading = false;
    bool phaseBlind = false;
};

// ln I0(x), without overflow.
double logBesselI0(double x)
{
    if (x < 30)
        return std::log(std::cyl_bessel_i(0.0, x));
    return x - 0.5 * std::log(2 * 3.14159265358979323846 * x) + std::log1p(1 / (8 * x));
}

IdealFigures idealReceiver(double snrDb, double wpm, IdealHearing hearing = {})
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
    // The units by which each digit differs from each other, mid-line and at the line's end:
    // those where the digit is keyed and the rival not, and the other way round.
    struct Rival
    {
        int on = 0, off = 0;
    };
    std::vector<std::vector<Rival>> midRivals(16), lastRivals(16);
    for (size_t a = 0; a < 16; ++a) {
        for (size_t b = 0; b < 16; ++b) {
            if (a == b)
                continue;
            const size_t length = std::max(keyed[a].size(), keyed[b].size());
            Rival rival;
            for (size_t u = 0; u < length; ++u) {
                const bool inA = u < keyed[a].size() && keyed[a][u];
                const bool inB = u < keyed[b].size() && keyed[b][u];
                rival.on += inA && !inB;
                rival.off += inB && !inA;
            }
            lastRivals[a].push_back(rival);
            if (keyed[a].size() == keyed[b].size())
                midRivals[a].push_back(rival);
        }
    }
    const double unitEnergy = std::pow(10.0, snrDb / 10) * 2500 * 1.2 / wpm; // E / N0
    const double digitS = 14 * 1.2 / wpm; // a digit and its gap, on average
    std::mt19937_64 random(7);
    std::mt19937_64 fading(11);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> digit(0, 15);
    // A phase-blind receiver's evidence from one unit, for the digit's keying being right.
    const auto blindUnit = [&](double energy, bool keyedOn) {
        const double re = (keyedOn ? std::sqrt(energy) : 0) + normal(random) / std::sqrt(2.0);
        const double im = normal(random) / std::sqrt(2.0);
        const double onEvidence = logBesselI0(2 * std::sqrt(energy) * std::hypot(re, im)) - energy;
        return keyedOn ? onEvidence : -onEvidence;
    };
    std::vector<std::pair<double, bool>> lines; // each line's summed doubt, and whether it is right
    long right = 0;
    for (int n = 0; n < LINES; ++n) {
        double doubt = 0;
        bool wrong = false;
        double fadeDb = 0, fadeS = 1, spinDb = 0, spinS = 1, fadePhase = 0, spinPhase = 0;
        if (hearing.airFading) {
            fadeDb = 3 + 12 * uniform(fading);
            fadeS = 10 + 30 * uniform(fading);
            spinDb = 2 + 6 * uniform(fading);
            spinS = 2 + 4 * uniform(fading);
            fadePhase = 6.283185307179586 * uniform(fading);
            spinPhase = 6.283185307179586 * uniform(fading);
        }
        for (int k = 0; k < 32; ++k) {
            const int c = digit(random);
            double energy = unitEnergy;
            if (hearing.airFading) {
                const double t = k * digitS;
                energy *= std::pow(
                    10.0, (fadeDb / 2 * std::sin(6.283185307179586 * t / fadeS + fadePhase) +
                           spinDb / 2 * std::sin(6.283185307179586 * t / spinS + spinPhase)) /
                              10);
            }
            for (const Rival &rival : (k == 31 ? lastRivals : midRivals)[size_t(c)]) {
                double margin = 0;
                if (hearing.phaseBlind) {
                    for (int u = 0; u < rival.on; ++u)
                        margin += blindUnit(energy, true);
                    for (int u = 0; u < rival.off; ++u)
                        margin += blindUnit(energy, false);
                } else {
                    const double mean = (rival.on + rival.off) * energy;
                    margin = mean + std::sqrt(2 * mean) * normal(random);
                }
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
        ours.printMarks();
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

// The speed runs' recording: beacon lines for 15 minutes (3 when quick) at 48 kHz.
BeaconSynth speedRecording(bool quick)
{
    const double minutes = quick ? 3 : 15;
    SynthSettings settings = passSettings(-6, 99);
    settings.sampleRate = 48000;
    BeaconSynth synth(settings);
    synth.pause(2);
    while (synth.lengthS() < minutes * 60 - 45)
        synth.keyBeacon(synth.randomPayload());
    synth.pause(minutes * 60 - synth.lengthS());
    return synth;
}

// Decoding time against the length of a 15-minute recording at 48 kHz.
void speed(bool quick)
{
    const BeaconSynth synth = speedRecording(quick);
    const RawFile file(rawS16(atLevel(synth.render())));
    const Copy ours = runOurs(file, synth.settings().sampleRate);
    std::printf("recording_min=%.0f rate_hz=48000 decode_s=%.2f realtime_factor=%.0f\n",
                synth.lengthS() / 60, ours.seconds, synth.lengthS() / ours.seconds);
}

// Another signal's samples added into a recording's, as far as both go.
void mixInto(std::vector<float> &samples, const std::vector<float> &other)
{
    for (size_t i = 0; i < std::min(samples.size(), other.size()); ++i)
        samples[i] += other[i];
}

// The kinds of other CW a receiver hears, none of which is a beacon frame.
enum class OtherCw
{
    QsoText,
    OtherBeacons,
    HexTelemetry,
    NearMarkers
};

const char *otherCwName(OtherCw kind)
{
    switch (kind) {
    case OtherCw::QsoText:
        return "qso_text";
    case OtherCw::OtherBeacons:
        return "other_beacons";
    case OtherCw::HexTelemetry:
        return "hex_telemetry";
    case OtherCw::NearMarkers:
        return "near_markers";
    }
    return "";
}

std::string randomHex(std::mt19937_64 &random, int digits)
{
    std::string text;
    for (int i = 0; i < digits; ++i)
        text += "0123456789ABCDEF"[random() % 16];
    return text;
}

std::string randomCallsign(std::mt19937_64 &random)
{
    static const char *const prefixes[] = {"QM", "QN", "QR", "QS", "QT", "QU"};
    return std::string(prefixes[random() % 6]) + char('0' + random() % 10) +
           char('A' + random() % 26) + char('A' + random() % 26) + char('A' + random() % 26);
}

// One line of the kind, as an operator or another satellite keys it.
std::string otherCwLine(OtherCw kind, std::mt19937_64 &random)
{
    static const char *const words[] = {
        "CQ",  "DE",   "K",    "UR",   "RST",    "599",   "579", "NAME", "IS",   "QTH",  "NR",
        "TNX", "FER",  "QSO",  "73",   "ES",     "GL",    "HW",  "CPY",  "RIG",  "ANT",  "WX",
        "FB",  "OM",   "PSE",  "AGN",  "BK",     "TU",    "SK",  "HR",   "THE",  "AND",  "WAS",
        "SUN", "COLD", "RAIN", "VERT", "DIPOLE", "WATTS", "100", "5W",   "NEAR", "CITY", "RPT"};
    std::string line;
    switch (kind) {
    case OtherCw::QsoText: {
        line = random() % 3 == 0 ? "CQ CQ DE " + randomCallsign(random) : randomCallsign(random);
        const int count = 4 + int(random() % 8);
        for (int i = 0; i < count; ++i)
            line += std::string(" ") + words[random() % (sizeof words / sizeof *words)];
        break;
    }
    case OtherCw::OtherBeacons:
        line = "HI HI DE QQ" + std::to_string(3 + random() % 7) + "SAT " + randomHex(random, 32);
        break;
    case OtherCw::HexTelemetry:
        line = randomHex(random, 16 + int(random() % 33));
        break;
    case OtherCw::NearMarkers: {
        // The keyed marker with three of its letters changed: beyond what a misread allows.
        std::string marker = "HI HI DE QQ2SAT ORVANTE";
        std::vector<size_t> letters;
        for (size_t i = 0; i < marker.size(); ++i) {
            if (marker[i] != ' ')
                letters.push_back(i);
        }
        std::shuffle(letters.begin(), letters.end(), random);
        for (int i = 0; i < 3; ++i) {
            char &c = marker[letters[size_t(i)]];
            const char was = c;
            while (c == was)
                c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[random() % 36];
        }
        line = marker + " " + randomHex(random, 32);
        break;
    }
    }
    return line;
}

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

// A QSO beside the beacon for the whole recording, its tone drifting across the beacon's.
std::vector<float> secondSignal(const SynthSettings &beacon, double lengthS, std::uint64_t seed)
{
    std::mt19937_64 random(seed ^ 0xA5A5A5A5ull);
    std::uniform_real_distribution<double> uniform(0, 1);
    SynthSettings settings;
    settings.sampleRate = beacon.sampleRate;
    settings.wpm = 18 + 10 * uniform(random);
    settings.jitter = 0.1;
    settings.seed = seed + 17;
    const double away = (100 + 400 * uniform(random)) * (uniform(random) < 0.5 ? -1 : 1);
    settings.toneHz = beacon.toneHz + away;
    settings.driftHzPerS = -2 * away / std::max(lengthS, 1.0);
    settings.amplitude = beacon.amplitude * std::pow(10.0, (-6 + 12 * uniform(random)) / 20);
    BeaconSynth synth(settings);
    while (synth.lengthS() < lengthS)
        synth.key("CQ CQ DE " + randomCallsign(random) + " " +
                      otherCwLine(OtherCw::QsoText, random),
                  1 + 2 * uniform(random));
    std::vector<float> samples = synth.render();
    samples.resize(size_t(lengthS * settings.sampleRate), 0.0f);
    return samples;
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

// Every sample of an input, to its end.
std::vector<float> allSamples(SoundInput &input)
{
    std::vector<float> samples;
    std::vector<float> block(65536);
    for (qint64 got; (got = input.read(block.data(), qint64(block.size()))) > 0;)
        samples.insert(samples.end(), block.begin(), block.begin() + got);
    return samples;
}

// Samples through Ogg Vorbis and back, as a lossy recording holds them.
std::vector<float> throughVorbis(const std::vector<float> &samples, int rate)
{
    char path[] = "/tmp/bench_audio_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return samples;
    close(fd);
    std::vector<float> out;
    if (writeSound(path, samples, rate, SF_FORMAT_OGG | SF_FORMAT_VORBIS)) {
        QString error;
        if (const std::unique_ptr<SoundInput> input =
                openSoundFile(QString::fromLocal8Bit(path), 0, &error))
            out = allSamples(*input);
    }
    unlink(path);
    return out.empty() ? samples : out;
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
            tallyOurs(ours, synth.sent(), runOurs(file, SWEEP_RATE));
            shares[airName(air)] += count;
            done += count;
        }
        std::printf("air snr_db=%d frames=%d (", snr, frames);
        for (const auto &[name, count] : shares)
            std::printf(" %s=%d", name.c_str(), count);
        std::printf(" )\n");
        ours.print("ours");
        ours.printMarks();
        for (const bool blind : {false, true}) {
            const IdealFigures ideal = idealReceiver(snr, 20, {true, blind});
            std::printf("  %-12s frames_exact_pct=%.1f with no gate, %.1f with frames_wrong_pct "
                        "under 0.5 (the air's fading; %s)\n",
                        blind ? "ideal_blind" : "ideal", ideal.exactPct, ideal.gatedPct,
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

// Hours of other CW at SNRs from -6 to 20 dB, at speeds of 12 to 30 WPM, in recordings of a
// quarter of an hour: every frame written from them is a false one.
void otherCw(bool quick)
{
    const double hoursEach = quick ? 0.25 : 2.5;
    long inAll = 0;
    double hours = 0;
    std::printf("other_cw:");
    for (OtherCw kind :
         {OtherCw::QsoText, OtherCw::OtherBeacons, OtherCw::HexTelemetry, OtherCw::NearMarkers}) {
        long frames = 0, sure = 0;
        for (int part = 0; part * 0.25 < hoursEach; ++part) {
            const std::uint64_t seed = 5000 + 100 * std::uint64_t(kind) + std::uint64_t(part);
            std::mt19937_64 random(seed);
            SynthSettings settings = passSettings(-6 + double(random() % 27), seed);
            settings.wpm = 12 + double(random() % 19);
            BeaconSynth synth(settings);
            synth.pause(2);
            while (synth.lengthS() < 900)
                synth.key(otherCwLine(kind, random), 2 + double(random() % 4));
            const RawFile file(rawS16(atLevel(synth.render())));
            for (const LineVerdict &frame : runOurs(file, SWEEP_RATE).frames) {
                ++frames;
                sure += frame.kind == VerdictKind::Frame;
            }
            hours += synth.lengthS() / 3600;
        }
        std::printf(" %s=%ld (%ld sure)", otherCwName(kind), frames, sure);
        inAll += frames;
    }
    std::printf("\nother_cw_hours=%.1f other_cw_frames=%ld (target: 0)\n", hours, inAll);
    std::fflush(stdout);
}

// Character errors of heard text against a transcript whose '~' matches any run of
// characters (a span that could not be settled), blanks left out of both.
std::size_t errorsAgainstTranscript(const std::string &truth, const std::string &heard)
{
    const std::string a = withoutBlanks(truth), b = withoutBlanks(heard);
    std::vector<std::size_t> previous(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        if (a[i - 1] == '~') {
            // Any run of the heard text, of any length, for nothing.
            row[0] = previous[0];
            for (std::size_t j = 1; j <= b.size(); ++j)
                row[j] = std::min(previous[j], row[j - 1]);
        } else {
            row[0] = previous[0] + 1;
            for (std::size_t j = 1; j <= b.size(); ++j)
                row[j] = std::min({previous[j] + 1, row[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, row);
    }
    return previous[b.size()];
}

std::size_t transcriptLength(const std::string &truth)
{
    const std::string text = withoutBlanks(truth);
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return c != '~'; }));
}

// A recording's samples, mixed to mono, at multimon-ng's rate.
std::vector<float> samplesForMultimon(const QString &path)
{
    QString error;
    const std::unique_ptr<SoundInput> input = openSoundFile(path, 0, &error);
    if (!input)
        return {};
    std::vector<float> samples = allSamples(*input); // liquid-dsp reads it through a plain pointer
    const float ratio = float(SWEEP_RATE / input->sampleRate());
    msresamp_rrrf resampler = msresamp_rrrf_create(ratio, 60.0f);
    std::vector<float> out(size_t(double(samples.size()) * ratio) + 64);
    unsigned int written = 0;
    msresamp_rrrf_execute(resampler, samples.data(), unsigned(samples.size()), out.data(),
                          &written);
    msresamp_rrrf_destroy(resampler);
    out.resize(written);
    return out;
}

// Real recordings as a folder's MANIFEST.tsv lists them: no frame may come from any of them,
// and ours should read their text at least as well as multimon-ng, given the better of the
// recording as it is and brought to the sweep's level.
int realRecordings(const QString &folder)
{
    QFile manifest(QDir(folder).filePath(QStringLiteral("MANIFEST.tsv")));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "bench_audio: cannot read %s\n", qPrintable(manifest.fileName()));
        return 1;
    }
    long framesInAll = 0;
    manifest.readLine(); // the columns' names
    while (!manifest.atEnd()) {
        const QStringList fields = QString::fromUtf8(manifest.readLine()).trimmed().split('\t');
        if (fields.size() < 4)
            continue;
        const QString path = QDir(folder).filePath(fields[0]);
        std::string truth;
        if (fields[3] != QLatin1String("none")) {
            QFile file(QDir(folder).filePath(fields[3]));
            if (file.open(QIODevice::ReadOnly))
                truth = QString::fromUtf8(file.readAll()).simplified().toStdString();
        }
        // Ours, from the file as the batch decoder opens it.
        QString error;
        const std::unique_ptr<SoundInput> input = openSoundFile(path, 0, &error);
        if (!input) {
            std::printf("real %s: cannot open: %s\n", qPrintable(fields[0]), qPrintable(error));
            continue;
        }
        Copy ours;
        hearAudio(
            *input, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), [&](const TranscriptLine &line) {
                LineVerdict verdict = heardLineVerdict(line);
                if (verdict.isFrame())
                    ours.frames.push_back(std::move(verdict));
                // What was heard, without the notes.
                ours.text += line.isFrame() ? std::string(KEYED_MARKER) + ' ' + line.payload + ' '
                                            : line.text + ' ';
                return true;
            });
        framesInAll += long(ours.frames.size());
        std::printf("real %s: %.0f s, frames=%zu\n", qPrintable(fields[0]), input->lengthS(),
                    ours.frames.size());
        for (const LineVerdict &frame : ours.frames)
            std::printf("  false frame: %s\n", qPrintable(frame.payload));
        if (truth.empty()) {
            std::printf("  no transcript\n");
            continue;
        }
        const std::vector<float> samples = samplesForMultimon(path);
        double best = 1e9;
        for (const bool levelled : {false, true}) {
            const RawFile file(rawS16(levelled ? atLevel(samples) : samples));
            const Copy multimon = runMultimon(file);
            best = std::min(
                best, double(errorsAgainstTranscript(truth, multimonCharacters(multimon.text))));
        }
        const double length = double(std::max<std::size_t>(1, transcriptLength(truth)));
        std::printf("  cer_pct ours=%.1f multimon-ng=%.1f (the better of raw and levelled input; "
                    "target: ours no worse)\n",
                    100.0 * double(errorsAgainstTranscript(truth, ours.text)) / length,
                    100.0 * best / length);
        std::fflush(stdout);
    }
    std::printf("real_frames_written=%ld (target: 0)\n", framesInAll);
    return 0;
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
    bool noise = false, speedOnly = false, otherOnly = false, airOnly = false;
    QString realFolder;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        if (std::strncmp(argv[i], "--snr=", 6) == 0)
            plan.snrs.push_back(std::atoi(argv[i] + 6));
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            plan.frames = std::atoi(argv[i] + 9);
        noise = noise || std::strcmp(argv[i], "--noise") == 0;
        speedOnly = speedOnly || std::strcmp(argv[i], "--speed") == 0;
        otherOnly = otherOnly || std::strcmp(argv[i], "--other-cw") == 0;
        airOnly = airOnly || std::strcmp(argv[i], "--air") == 0;
        if (std::strcmp(argv[i], "--real") == 0 && i + 1 < argc)
            realFolder = QString::fromLocal8Bit(argv[++i]);
    }
    if (!realFolder.isEmpty())
        return realRecordings(realFolder);
    if (airOnly) {
        airSweep(quick, plan);
        return 0;
    }
    if (otherOnly) {
        otherCw(quick);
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
    noiseAlone(quick);
    otherCw(quick);
    return 0;
}
