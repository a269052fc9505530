// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the audio benchmark's runs share: a recording written for both decoders, each
// decoder run on it, and the tallies of what they heard against what was keyed.
#include "decoding/line_verdict.h"
#include "tests/support/beacon_synth.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

class SoundInput;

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

// The SNRs swept, and the frames at each (0: as the sweep's own table says).
struct SweepPlan
{
    std::vector<int> snrs;
    int frames = 0;
};

std::string withoutBlanks(const std::string &text);
// multimon-ng's text: what it could not read, written <...>, counts as one character.
std::string multimonCharacters(const std::string &text);
std::string sentText(const std::vector<SentLine> &sent);

// Ours: the transcript's lines through the line rule, as orvante-decode takes them.
Copy runOurs(const RawFile &file, int rate);
void tallyOurs(Tally &tally, const std::vector<SentLine> &sent, const Copy &copy);
// multimon-ng on a raw recording: its frames count when the 32 digits of one appear in order
// in its text, blanks ignored, which is more lenient than the line rule.
Copy runMultimon(const RawFile &file);
void tallyMultimon(Tally &tally, const std::vector<SentLine> &sent, const Copy &copy);

// The sweep's pass: 20 WPM, 50 Hz/s drift, mild fading, at the SNR.
SynthSettings passSettings(double snrDb, std::uint64_t seed);
// Samples brought to the recordings' level.
std::vector<float> atLevel(std::vector<float> samples);
// Another signal's samples added into a recording's, as far as both go.
void mixInto(std::vector<float> &samples, const std::vector<float> &other);
// Every sample of an input, to its end.
std::vector<float> allSamples(SoundInput &input);
// Samples through Ogg Vorbis and back, as a lossy recording holds them.
std::vector<float> throughVorbis(const std::vector<float> &samples, int rate);
