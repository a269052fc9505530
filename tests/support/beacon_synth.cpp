// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/beacon_synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double PI = 3.14159265358979323846;
// Key-down and key-up edges rise and fall over this long, as a keyer shapes them, so that
// the tone does not click across the band.
constexpr double EDGE_S = 0.004;

// The synthesizer keys from a Morse table of its own, not the decoder's, so that a wrong
// sign in the decoder's table shows up in the tests instead of being keyed the same way.
struct MorseSign
{
    char character;
    const char *code;
};

// Only upper-case letters are in the table; key() upper-cases each character before the lookup.
constexpr MorseSign MORSE[] = {
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},  {'D', "-.."},    {'E', "."},
    {'F', "..-."},   {'G', "--."},   {'H', "...."},  {'I', ".."},     {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},  {'M', "--"},    {'N', "-."},     {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},   {'S', "..."},    {'T', "-"},
    {'U', "..-"},    {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},   {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"}, {'1', ".----"}, {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."}, {'6', "-...."}, {'7', "--..."},  {'8', "---.."},
    {'9', "----."},  {'/', "-..-."}, {'=', "-...-"}, {'?', "..--.."}, {'.', ".-.-.-"},
    {',', "--..--"},
};

// The search is linear over the table; a null return is what key() treats as a word break.
const char *morseOf(char c)
{
    for (const MorseSign &sign : MORSE) {
        if (sign.character == c)
            return sign.code;
    }
    return nullptr;
}

} // namespace

// With amplitude 0.025, an SNR of 0 dB and a rate of 8000, the tone power is 0.0003125. That is
// also the noise power in 2,500 Hz, so sigma = sqrt(0.0003125 * 4000 / 2500) = sqrt(0.0005) ≈
// 0.0224.
double noiseSigma(double amplitude, double snrDb, int sampleRate)
{
    // White noise of variance s^2 spreads over sampleRate / 2 Hz; 2,500 Hz of it hold
    // s^2 * 2500 / (sampleRate / 2). The tone's power is amplitude^2 / 2.
    const double tonePower = amplitude * amplitude / 2;
    const double noiseIn2500 = tonePower / std::pow(10.0, snrDb / 10);
    return std::sqrt(noiseIn2500 * (sampleRate / 2.0) / 2500.0);
}

// At 20 wpm a unit is 0.06 s. The keying generator is seeded from settings.seed, so the same
// settings key the same timing.
BeaconSynth::BeaconSynth(const SynthSettings &settings)
    : m_settings(settings), m_unitS(1.2 / settings.wpm), m_random(settings.seed)
{
}

// Scales the unit count by 1 plus a normal draw of spread jitter, floored at 0.2 units. With
// jitter off, the exact length comes back, even when it is below 0.2 units.
double BeaconSynth::jittered(double units)
{
    if (m_settings.jitter <= 0)
        return units * m_unitS;
    std::normal_distribution<double> spread(0.0, m_settings.jitter);
    return std::max(0.2, units * (1 + spread(m_random))) * m_unitS;
}

void BeaconSynth::key(const std::string &text, double gapAfterS)
{
    SentLine line;
    line.startS = m_timeS;
    bool wordGap = false, first = true;
    const double weight = m_settings.weight;
    for (char c : text) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
        const char *code = morseOf(c);
        if (!code) {
            wordGap = !first; // blanks and what Morse cannot send split words
            continue;
        }
        if (!first) {
            // Any run of blanks or unsendable characters gives one word gap of 7 − weight units
            // and one blank in the text. wordGap = !first keeps leading ones from adding a gap.
            m_timeS += jittered((wordGap ? 7 : 3) - weight);
            if (wordGap)
                line.text += ' ';
        }
        wordGap = false;
        first = false;
        line.text += c;
        for (const char *element = code; *element; ++element) {
            if (element != code)
                m_timeS += jittered(1 - weight);
            // A dash lasts dashUnits + weight units and a dot 1 + weight, both jittered.
            const double length = jittered((*element == '-' ? m_settings.dashUnits : 1) + weight);
            m_keyDowns.push_back({m_timeS, m_timeS + length});
            m_timeS += length;
        }
    }
    // endS is the last key-up, taken before the gap after the line is added.
    line.endS = m_timeS;
    m_sent.push_back(line);
    m_timeS += gapAfterS;
}

void BeaconSynth::keyBeacon(const std::string &payload, double gapAfterS)
{
    // With payloadGroupDigits 5, "0123456789" becomes "01234 56789"; the blank after the marker
    // puts a word gap before the payload.
    std::string keyed;
    const size_t group = size_t(m_settings.payloadGroupDigits);
    for (size_t i = 0; i < payload.size(); ++i)
        keyed += (group > 0 && i > 0 && i % group == 0 ? " " : "") + payload.substr(i, 1);
    key(BEACON_MARKER_TEXT + ' ' + keyed, gapAfterS);
    // key() has just pushed this line, so back() is it.
    m_sent.back().payload = payload;
}

void BeaconSynth::pause(double seconds)
{
    m_timeS += seconds;
}

std::string BeaconSynth::randomPayload()
{
    // This draws from the same generator as the jitter, so calling it changes the jitter of
    // everything keyed afterwards.
    std::string payload(32, '0');
    for (char &digit : payload)
        digit = "0123456789ABCDEF"[m_random() % 16];
    return payload;
}

std::vector<float> BeaconSynth::render() const
{
    const int rate = m_settings.sampleRate;
    // The length includes the gap keyed after the last line.
    const size_t count = size_t(std::ceil(m_timeS * rate));
    std::vector<float> out(count, 0.0f);

    // The keying envelope, with raised-cosine edges.
    const double edgeSamples = EDGE_S * rate;
    // Each key-down rises over 4 ms from its start, stays full to its end and falls over 4 ms
    // after it (32 samples at 8000 Hz). Taking the max with what is already there merges
    // overlapping key-downs.
    for (const KeyDown &down : m_keyDowns) {
        const double start = down.startS * rate, end = down.endS * rate;
        const size_t first = size_t(std::max(0.0, std::floor(start)));
        const size_t last = std::min(count, size_t(std::ceil(end + edgeSamples)));
        for (size_t i = first; i < last; ++i) {
            const double rise = std::clamp((double(i) - start) / edgeSamples, 0.0, 1.0);
            const double fall = std::clamp((end + edgeSamples - double(i)) / edgeSamples, 0.0, 1.0);
            const double level = std::min(rise, fall);
            out[i] = std::max(out[i], float(0.5 - 0.5 * std::cos(PI * level)));
        }
    }

    // The tone, its phase carried on through drift; its level fading around the nominal.
    double phase = 0, frequency = m_settings.toneHz, slope = m_settings.driftHzPerS;
    const double fadeHalfDb = m_settings.fadeDepthDb / 2;
    const double spinHalfDb = m_settings.spinFadeDepthDb / 2;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        // Key-up samples stay zero, but the phase still advances for them, so the tone keeps its
        // phase across gaps.
        if (out[i] != 0.0f) {
            double gain = m_settings.amplitude;
            // With a fadeDepthDb of 10, the gain swings ±5 dB, a factor from about 0.56 to 1.78.
            if (fadeHalfDb > 0)
                gain *= std::pow(10.0,
                                 fadeHalfDb * std::sin(2 * PI * t / m_settings.fadePeriodS) / 20.0);
            if (spinHalfDb > 0)
                gain *= std::pow(10.0,
                                 spinHalfDb * std::sin(2 * PI * t / m_settings.spinPeriodS) / 20.0);
            out[i] = float(out[i] * gain * std::sin(phase));
        }
        // Here the frequency is recomputed from t on every sample, so the slope added below does
        // not build up. With rigStepS 10 and t = 25 s, the residual is 0.5 × rigStepHz. The tanh
        // goes from +swing/2 before dopplerCentreS to −swing/2 after it.
        if (m_settings.dopplerSwingHz != 0 || m_settings.rigStepHz != 0) {
            const double step = t / m_settings.rigStepS;
            frequency = m_settings.toneHz +
                        m_settings.dopplerSwingHz / 2 *
                            std::tanh((m_settings.dopplerCentreS - t) / m_settings.dopplerTimeS) +
                        m_settings.rigStepHz * (step - std::floor(step));
        }
        phase = std::fmod(phase + 2 * PI * frequency / rate, 2 * PI);
        frequency += slope / rate;
        // Reversing the slope at the bounds makes the drift a triangle between minHz and maxHz.
        if (frequency > m_settings.maxHz || frequency < m_settings.minHz)
            slope = -slope;
    }

    // White Gaussian noise from a generator of the recording's own seed, so that adding
    // a line does not change the noise under the ones before.
    if (m_settings.snrDb < 150) {
        // Noise is added only below 150 dB, so the default of 200 leaves a clean tone.
        std::mt19937_64 noise(m_settings.seed * 0x9E3779B97F4A7C15ull + 1);
        std::normal_distribution<float> gauss(
            0.0f, float(noiseSigma(m_settings.amplitude, m_settings.snrDb, rate)));
        for (float &sample : out)
            sample += gauss(noise);
    }
    if (m_settings.crashesPerMinute > 0)
        addCrashes(out);
    if (m_settings.agc)
        applyAgc(out);
    return out;
}

void BeaconSynth::addCrashes(std::vector<float> &samples) const
{
    const int rate = m_settings.sampleRate;
    // The crashes use a generator of their own, so their number and timing do not shift the noise
    // drawn before them.
    std::mt19937_64 random(m_settings.seed * 0xD1B54A32D192ED03ull + 3);
    // Exponential gaps make the crashes a Poisson process: 6 per minute puts them 10 s apart on
    // average.
    std::exponential_distribution<double> between(m_settings.crashesPerMinute / 60);
    std::uniform_real_distribution<double> uniform(0, 1);
    // The SNR is capped at 20 dB here, so crashes keep a size even when noise is off.
    const double sigma = noiseSigma(m_settings.amplitude, std::min(m_settings.snrDb, 20.0), rate);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    for (double at = between(random); at * rate < double(samples.size()); at += between(random)) {
        const double lengthS = 0.02 + 0.04 * uniform(random);
        // From 20 to 30 dB over sigma: a factor from 10 to about 31.6.
        const double level = sigma * std::pow(10.0, (20 + 10 * uniform(random)) / 20);
        const size_t first = size_t(at * rate);
        const size_t last = std::min(samples.size(), first + size_t(lengthS * rate));
        for (size_t i = first; i < last; ++i) {
            // A crash dies away over its length.
            const double decay = std::exp(-3.0 * double(i - first) / double(last - first));
            samples[i] += float(level * decay) * gauss(random);
        }
    }
}

void BeaconSynth::applyAgc(std::vector<float> &samples) const
{
    const int rate = m_settings.sampleRate;
    // These give time constants of 2 ms and 500 ms; at 8000 Hz the coefficients are about 0.061
    // and 0.00025.
    const double attack = 1 - std::exp(-1.0 / (0.002 * rate));
    const double release = 1 - std::exp(-1.0 / (0.5 * rate));
    // It holds the level where the noise alone would sit, with the tone on top.
    const double target = std::max(m_settings.amplitude,
                                   3 * noiseSigma(m_settings.amplitude, m_settings.snrDb, rate));
    double envelope = target;
    for (float &sample : samples) {
        const double level = std::abs(double(sample));
        envelope += (level > envelope ? attack : release) * (level - envelope);
        // The envelope is divided out only where it exceeds target, so the gain never rises above
        // 1.
        sample = float(sample * target / std::max(envelope, target));
    }
}

bool writeSound(const std::string &path, const std::vector<float> &samples, int sampleRate,
                int format, int channels)
{
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Full scale is clipped rather than wrapped in integer formats.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    bool written = true;
    constexpr size_t BLOCK = 4096;
    // Interleaved frames: each sample is copied into every channel of its frame.
    std::vector<float> frames(BLOCK * size_t(channels));
    for (size_t at = 0; at < samples.size() && written; at += BLOCK) {
        const size_t n = std::min(BLOCK, samples.size() - at);
        for (size_t i = 0; i < n; ++i)
            std::fill_n(frames.begin() + long(i) * channels, channels, samples[at + i]);
        // A short write ends the loop; the file is still closed, and both the close and the writes
        // must succeed for true.
        written = sf_writef_float(file, frames.data(), sf_count_t(n)) == sf_count_t(n);
    }
    return sf_close(file) == 0 && written;
}

std::vector<char> rawS16(const std::vector<float> &samples)
{
    std::vector<char> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Clamping to [-1, 32767/32768] keeps values within −32768 to 32767. For example, 0.5
        // becomes 16384, written low byte first as 00 40.
        const long value = std::lround(std::clamp(samples[i], -1.0f, 32767.0f / 32768) * 32768);
        bytes[2 * i] = char(value & 0xff);
        bytes[2 * i + 1] = char((value >> 8) & 0xff);
    }
    return bytes;
}

std::size_t editDistance(const std::string &a, const std::string &b)
{
    // One row of the Levenshtein table; diagonal carries the previous row's entry at j − 1. "ABC"
    // against "AXC" gives 1, and an empty a gives b.size().
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

const SentLine *nearestSent(const std::vector<SentLine> &sent, double timeS, bool beaconLinesOnly)
{
    const SentLine *nearest = nullptr;
    // The strict < keeps the earlier of two equally near lines. Beacon lines are those with a
    // payload, that is, those from keyBeacon.
    for (const SentLine &line : sent) {
        if ((!beaconLinesOnly || !line.payload.empty()) &&
            (!nearest || std::abs(line.startS - timeS) < std::abs(nearest->startS - timeS)))
            nearest = &line;
    }
    return nearest;
}
