// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Keys text in Morse into audio the way a receiver hears the beacon: a tone of a chosen
// speed, weight and pitch, drifting and fading, with timing jitter and white noise at a
// chosen signal-to-noise ratio. Written here, Morse table and all, apart from the program's
// decoder, so that what the tests and benchmarks measure stands on its own.
struct SynthSettings
{
    int sampleRate = 8000;
    double wpm = 20;        // PARIS timing: a unit lasts 1.2 / wpm seconds
    double weight = 0;      // units added to each key-down, taken from the key-up after it
    double dashUnits = 3;   // a dash's length: a hand's dashes are often shorter
    double toneHz = 800;    // the tone when the recording starts
    double driftHzPerS = 0; // the tone's slope; it turns back at minHz and maxHz
    double minHz = 300;     // (a pass's Doppler swing, kept inside the receiver's passband)
    double maxHz = 2700;
    double fadeDepthDb = 0;   // slow fading (QSB): the level swings this much, peak to peak,
    double fadePeriodS = 20;  // around its nominal level
    double jitter = 0;        // each element and gap lengthened by a normal share of this spread
    double snrDb = 200;       // nominal key-down tone power over the noise power in 2,500 Hz
    double amplitude = 0.025; // the tone's nominal peak, full scale being 1
    std::uint64_t seed = 1;

    // The air's harder conditions, all off by default.
    // A pass's Doppler curve, corrected by the receiver but for this much, as a smooth S
    // (tanh) centred at dopplerCentreS and dopplerTimeS wide; it replaces the triangle's
    // drift when not 0.
    double dopplerSwingHz = 0;
    double dopplerCentreS = 300;
    double dopplerTimeS = 120;
    // Rig control retuning in steps: a residual that climbs rigStepHz over rigStepS, then
    // jumps back.
    double rigStepHz = 0;
    double rigStepS = 10;
    // Spin fading: a second, faster swing of the level, peak to peak.
    double spinFadeDepthDb = 0;
    double spinPeriodS = 4;
    // Static crashes: bursts of loud noise (some 20 to 60 ms, 20 to 30 dB over the noise).
    double crashesPerMinute = 0;
    // A receiver's AGC pumping on them: the level held at the recording's own, with a fast
    // attack and a slow release.
    bool agc = false;
    // The payload keyed in groups of this many digits, a word's gap between them ("5A 1E …");
    // 0 keys it as one word.
    int payloadGroupDigits = 0;
};

// What was keyed, for the measures to compare against.
struct SentLine
{
    std::string text;    // as keyed: upper case, words split by one blank
    std::string payload; // the 32 hexadecimal digits of a beacon line, else empty
    double startS = 0;   // the first key-down, in seconds from the recording's start
    double endS = 0;     // the last key-up
};

class BeaconSynth
{
public:
    explicit BeaconSynth(const SynthSettings &settings);

    // Keys a line of text (letters, digits, / = ? . , and blanks), then the gap after it.
    void key(const std::string &text, double gapAfterS = 3);
    // A beacon line: the marker and the 32 hexadecimal digits of payload.
    void keyBeacon(const std::string &payload, double gapAfterS = 3);
    // Key-up time: silence, but for the noise.
    void pause(double seconds);
    // 32 random upper-case hexadecimal digits from the synthesizer's own random sequence.
    std::string randomPayload();

    // The recording so far: the tone keyed, faded and drifting, plus the noise.
    std::vector<float> render() const;
    double lengthS() const { return m_timeS; }
    const std::vector<SentLine> &sent() const { return m_sent; }
    const SynthSettings &settings() const { return m_settings; }

private:
    struct KeyDown
    {
        double startS;
        double endS;
    };
    double jittered(double units);
    void addCrashes(std::vector<float> &samples) const;
    void applyAgc(std::vector<float> &samples) const;

    SynthSettings m_settings;
    double m_unitS;
    double m_timeS = 0;
    std::mt19937_64 m_random;
    std::vector<KeyDown> m_keyDowns;
    std::vector<SentLine> m_sent;
};

// The beacon marker as keyed.
inline const std::string BEACON_MARKER_TEXT = "HI HI DE QQ2SAT ORVANTE";

// The standard deviation of white noise at sampleRate that gives snrDb against a tone of
// the given peak amplitude, the noise being measured in 2,500 Hz.
double noiseSigma(double amplitude, double snrDb, int sampleRate);

// Writes samples (mono) through libsndfile: format is a SF_FORMAT_* major and subtype; each
// of the channels carries the same samples. Returns false when the file cannot be written.
bool writeSound(const std::string &path, const std::vector<float> &samples, int sampleRate,
                int format, int channels = 1);

// Signed 16-bit little-endian samples, as SDR programs pipe them; clipped at full scale.
std::vector<char> rawS16(const std::vector<float> &samples);

// The line keyed nearest a time (seconds), by its start; of beacon lines only when asked.
// Null when there is none.
const SentLine *nearestSent(const std::vector<SentLine> &sent, double timeS, bool beaconLinesOnly);

// Edits (a character changed, added or dropped) between two texts: the character error
// count that benchmarks divide by the length of what was sent.
std::size_t editDistance(const std::string &a, const std::string &b);
