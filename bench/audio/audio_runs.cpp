// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/audio/audio_runs.h"

#include "audio/input/sound_input.h"
#include "audio/transcript/audio_hearing.h"
#include "decoding/heard_verdict.h"

#include <QElapsedTimer>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sndfile.h>

// Drops spaces, newlines, tabs and carriage returns, so that character counts and edit distances
// compare only the keyed characters and ignore how either side spaced or wrapped them.
std::string withoutBlanks(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            out += c;
    }
    return out;
}

// Works on the text without blanks and turns each bracketed group multimon-ng writes into one '?',
// dropping what is inside: "AB<XY>C" becomes "AB?C".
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

// When the file cannot be opened, this returns an empty Copy with zero seconds; otherwise the
// timer covers the hearing of the whole file.
Copy runOurs(const RawFile &file, int rate)
{
    Copy copy;
    const int fd = open(file.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return copy;
    const std::unique_ptr<SoundInput> input = rawS16Input(fd, rate);
    QElapsedTimer timer;
    timer.start();
    // Starting the recording at the epoch makes each line's time its seconds into the file; the
    // callback always returns true.
    hearAudio(*input, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), [&](const TranscriptLine &line) {
        LineVerdict verdict = heardLineVerdict(line);
        if (verdict.isFrame()) {
            // The frames and their times are kept in step, so frameTimes[f] is the time of
            // frames[f], as tallyOurs expects.
            copy.frames.push_back(std::move(verdict));
            copy.frameTimes.push_back(line.timeS);
        }
        // The text without its time and its tone's tag.
        const std::string tag = line.toneTag();
        // The written form opens with the time and then, where a tone is known, a blank and the
        // tag, so both are cut. A 24-character time and " [1500 Hz]" cut 34 characters and leave
        // the text from its leading blank.
        copy.text += line.written().substr(line.time.size() + (tag.empty() ? 0 : tag.size() + 1));
        copy.text += ' ';
        return true;
    });
    copy.seconds = double(timer.nsecsElapsed()) / 1e9;
    close(fd);
    return copy;
}

// The payload sets count each sent payload once, so a payload written twice adds one to exact,
// while written counts every frame.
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
        const SentLine *nearest = nearestSent(sent, copy.frameTimes[f], true);
        // Bit k is set when digit k is wrong or missing. Without a nearest sent line, no bit is
        // set and the frame counts as usable.
        quint32 wrong = 0;
        for (size_t k = 0; nearest && k < 32; ++k) {
            if (k >= payload.size() || payload[k] != nearest->payload[k])
                wrong |= 1u << k;
        }
        tally.marks += std::bitset<32>(frame.unsurePositions).count();
        // A frame is usable when every wrong digit's bit is also set in its unsure positions. Any
        // wrong digit left unmarked makes it unmarkedWrong.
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

// multimon-ng runs only on a file that was written. Its errors are discarded, and its lines are
// joined with blanks so they read as one text.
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
        // A payload counts as found wherever it appears in the blank-free copy, even across lines,
        // so written always equals exact here.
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
    // The tone falls between 400 and 2599 Hz: seed 1 gives 400 + 7919 % 2200 = 1719 Hz.
    settings.toneHz = 400 + double(seed * 7919 % 2200);
    return settings;
}

// Scales the samples to RECORDING_RMS. Empty or silent input comes back unchanged, and the max
// with 1 keeps the empty case from dividing by zero.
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

// Only the overlap is mixed; samples of other beyond the recording's length are dropped.
void mixInto(std::vector<float> &samples, const std::vector<float> &other)
{
    for (size_t i = 0; i < std::min(samples.size(), other.size()); ++i)
        samples[i] += other[i];
}

std::vector<float> allSamples(SoundInput &input)
{
    std::vector<float> samples;
    std::vector<float> block(65536);
    // Reads in blocks until read returns zero or less.
    for (qint64 got; (got = input.read(block.data(), qint64(block.size()))) > 0;)
        samples.insert(samples.end(), block.begin(), block.begin() + got);
    return samples;
}

// Encodes to Ogg Vorbis and decodes it back through a temporary file, which is closed first so
// writeSound can open it by path. On any failure the input is returned unchanged.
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
