// SPDX-License-Identifier: GPL-3.0-or-later
// Real recordings: the frames written from each, and character errors against their
// transcripts, ours beside multimon-ng's.
#include "audio/input/sound_input.h"
#include "audio/transcript/audio_hearing.h"
#include "bench/audio/runs.h"
#include "decoding/heard_verdict.h"

#include <QDir>
#include <QFile>

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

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

// The lines heard, each with the signal it was heard on: lines on tones within
// SAME_SIGNAL_HZ of a signal's last are that signal's.
struct HeardLines
{
    static constexpr float SAME_SIGNAL_HZ = 60;
    std::vector<float> signalTones;                    // each signal's last tone
    std::vector<std::pair<size_t, std::string>> lines; // signal, text

    void add(float toneHz, std::string text)
    {
        size_t k = 0;
        while (k < signalTones.size() && !(std::abs(signalTones[k] - toneHz) < SAME_SIGNAL_HZ))
            ++k;
        if (k == signalTones.size())
            signalTones.push_back(toneHz);
        signalTones[k] = toneHz;
        lines.emplace_back(k, std::move(text));
    }
    // The text of the signals chosen, in the order heard.
    std::string textOf(const std::vector<bool> &chosen) const
    {
        std::string text;
        for (const auto &[k, line] : lines)
            text += chosen[k] ? line : std::string();
        return text;
    }
};

// The transcript is of one signal, which a tone's tracking may have split: the signals
// heard whose text, taken together, reads nearest it, each taken only where it lowers the
// errors. The errors, and the characters of the signals left out.
std::pair<std::size_t, std::size_t> ownSignalErrors(const std::string &truth,
                                                    const HeardLines &heard)
{
    const size_t count = heard.signalTones.size();
    std::vector<bool> chosen(count, false);
    std::size_t errors = errorsAgainstTranscript(truth, std::string());
    for (bool better = true; better;) {
        better = false;
        size_t bestK = count;
        for (size_t k = 0; k < count; ++k) {
            if (chosen[k])
                continue;
            chosen[k] = true;
            const std::size_t e = errorsAgainstTranscript(truth, heard.textOf(chosen));
            chosen[k] = false;
            if (e < errors) {
                errors = e;
                bestK = k;
            }
        }
        if (bestK < count) {
            chosen[bestK] = true;
            better = true;
        }
    }
    std::vector<bool> others(count);
    for (size_t k = 0; k < count; ++k)
        others[k] = !chosen[k];
    return {errors, withoutBlanks(heard.textOf(others)).size()};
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

} // namespace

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
        HeardLines heard;
        hearAudio(*input, QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                  [&](const TranscriptLine &line) {
                      LineVerdict verdict = heardLineVerdict(line);
                      if (verdict.isFrame())
                          ours.frames.push_back(std::move(verdict));
                      // What was heard, without the notes.
                      std::string text = line.isFrame()
                                             ? std::string(KEYED_MARKER) + ' ' + line.payload + ' '
                                             : line.text + ' ';
                      ours.text += text;
                      heard.add(line.toneHz, std::move(text));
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
        const auto [ownErrors, others] = ownSignalErrors(truth, heard);
        std::printf("  cer_pct ours=%.1f multimon-ng=%.1f (the better of raw and levelled input; "
                    "target: ours no worse); ours of all %zu signals heard %.1f, %zu characters "
                    "beside the signal's own\n",
                    100.0 * double(ownErrors) / length, 100.0 * best / length,
                    heard.signalTones.size(),
                    100.0 * double(errorsAgainstTranscript(truth, ours.text)) / length, others);
        std::fflush(stdout);
    }
    std::printf("real_frames_written=%ld (target: 0)\n", framesInAll);
    return 0;
}
