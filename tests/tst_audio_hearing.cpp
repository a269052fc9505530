// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon heard in synthesized recordings: every file layout read (also MP3, and WAVs whose
// sizes were never written), recordings told by their first bytes, the frames of clean and
// weak passes, a line cut by the recording's end never sure, nothing from noise alone, and
// bad files refused with a reason.
#include "audio/transcript/audio_hearing.h"
#include "decoding/heard_verdict.h"
#include "tests/support/beacon_synth.h"
#include "tests/support/file_bytes.h"
#include "tests/support/verdict_text.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace {

const QDateTime START = QDateTime(QDate(2026, 12, 13), QTime(14, 2), Qt::UTC);

struct Heard
{
    QStringList lines;
    QStringList payloads; // of the lines that are frames by the line rule
    bool read = false;
    QString error;
    // Of each frame: the payload positions heard unsure (bit k - 1 for k), and when it began.
    QList<quint32> unsure;
    QList<double> frameTimesS;
};

Heard hear(SoundInput &input)
{
    Heard heard;
    heard.read = hearAudio(input, START, [&](const TranscriptLine &line) {
        const QString written = QString::fromStdString(line.written());
        heard.lines.append(written);
        const LineVerdict verdict = heardLineVerdict(line);
        if (verdict.isFrame()) {
            heard.payloads.append(verdict.payload);
            heard.unsure.append(verdict.unsurePositions);
            heard.frameTimesS.append(line.timeS);
        }
        // The transcript's line read back gives the same verdict.
        QTest::qCompare(verdictText(verdict), verdictText(lineVerdict(written)), "heard", "written",
                        __FILE__, __LINE__);
        return true;
    });
    heard.error = input.error();
    return heard;
}

// How a recording reaches the decoder: as keyed, behind a receiver's narrow CW filter, or
// through a lossy codec.
enum class Reception
{
    Direct,
    NarrowFilter,
    OggVorbis
};

// A receiver's CW filter, some 300 Hz wide about the tone: four resonators in a row.
std::vector<float> throughNarrowFilter(std::vector<float> samples, int sampleRate, double centreHz)
{
    const double w = 2 * M_PI * centreHz / sampleRate, q = centreHz / 300,
                 alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0,
                 a2 = (1 - alpha) / a0;
    for (int stage = 0; stage < 4; ++stage) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float &sample : samples) {
            const double y = b0 * sample + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = sample;
            y2 = y1;
            y1 = y;
            sample = float(y);
        }
    }
    return samples;
}

Heard hearFile(const QString &path, int channel = 0)
{
    QString error;
    const std::unique_ptr<SoundInput> input = openSoundFile(path, channel, &error);
    if (!input) {
        Heard failed;
        failed.error = error;
        return failed;
    }
    return hear(*input);
}

// A pass of the given beacon lines, keyed at settings, with a little lead-in.
BeaconSynth pass(const SynthSettings &settings, int frames)
{
    BeaconSynth synth(settings);
    synth.pause(1);
    for (int i = 0; i < frames; ++i)
        synth.keyBeacon(synth.randomPayload(), 2);
    return synth;
}

void putLittleEndian(QByteArray &bytes, qsizetype at, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i) & 0xff);
}

// A WAV or RF64 as a recorder leaves it when it never came back to write its sizes: RIFF's
// size that of the header alone, the data chunk's 0; RF64's ds64 sizes 0.
QByteArray withSizesUnwritten(QByteArray bytes)
{
    if (bytes.startsWith("RF64")) {
        const qsizetype ds64 = bytes.indexOf("ds64");
        for (int size = 0; size < 3; ++size) // RIFF's, the data's and the samples'
            putLittleEndian(bytes, ds64 + 8 + 8 * size, 0, 8);
    } else {
        putLittleEndian(bytes, 4, 36, 4);
        putLittleEndian(bytes, bytes.indexOf("data") + 4, 0, 4);
    }
    return bytes;
}

// The frames heard with a digit wrong that is not marked unsure, each against the beacon
// line keyed nearest its time: "12 (at 44.1 s): 5A1E… for 5B1E…".
QStringList unmarkedWrongFrames(const Heard &heard, const BeaconSynth &synth)
{
    QStringList wrong;
    for (qsizetype f = 0; f < heard.payloads.size(); ++f) {
        const SentLine *nearest = nearestSent(synth.sent(), heard.frameTimesS[f], true);
        const QString sent = QString::fromStdString(nearest ? nearest->payload : std::string());
        for (int k = 0; k < heard.payloads[f].size(); ++k) {
            if ((k >= sent.size() || heard.payloads[f][k] != sent[k]) &&
                !(heard.unsure[f] >> k & 1u)) {
                wrong << QStringLiteral("%1 (at %2 s): %3 for %4")
                             .arg(k + 1)
                             .arg(heard.frameTimesS[f], 0, 'f', 1)
                             .arg(heard.payloads[f], sent);
                break;
            }
        }
    }
    return wrong;
}

QStringList sentPayloads(const BeaconSynth &synth)
{
    QStringList payloads;
    for (const SentLine &line : synth.sent())
        payloads.append(QString::fromStdString(line.payload));
    return payloads;
}

} // namespace

Q_DECLARE_METATYPE(Reception)

class TestAudioHearing : public QObject
{
    Q_OBJECT

private slots:
    void everyFileLayout_data();
    void everyFileLayout();
    void sizesNeverWritten_data();
    void sizesNeverWritten();
    void mp3ReadToItsEnd();
    void flacBehindAnId3Tag();
    void recordingToldByFirstBytes_data();
    void recordingToldByFirstBytes();
    void pickedChannel();
    void rawSamples();
    void passes_data();
    void passes();
    void keyingVariants_data();
    void keyingVariants();
    void staticCrashes_data();
    void staticCrashes();
    void wrongDigitsAreMarked_data();
    void wrongDigitsAreMarked();
    void handSentText_data();
    void handSentText();
    void noiseAloneGivesNoFrame();
    void otherCwGivesNoFrame_data();
    void otherCwGivesNoFrame();
    void otherTextIsWrappedShort();
    void besideAStrongerSignal_data();
    void besideAStrongerSignal();
    void lineCutByTheEndIsNeverSure_data();
    void lineCutByTheEndIsNeverSure();
    void badFiles_data();
    void badFiles();

private:
    QTemporaryDir m_dir;
};

void TestAudioHearing::everyFileLayout_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("WAV unsigned 8-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 8000 << 1;
    QTest::newRow("WAV 16-bit stereo") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 48000 << 2;
    QTest::newRow("WAV 24-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 44100 << 1;
    QTest::newRow("WAV 32-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_32) << 11025 << 1;
    QTest::newRow("WAV float, 4 channels") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 96000 << 4;
    QTest::newRow("WAV double") << (SF_FORMAT_WAV | SF_FORMAT_DOUBLE) << 16000 << 1;
    QTest::newRow("RF64 16-bit") << (SF_FORMAT_RF64 | SF_FORMAT_PCM_16) << 24000 << 1;
    QTest::newRow("FLAC 16-bit") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 48000 << 2;
    QTest::newRow("FLAC 24-bit") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) << 22050 << 1;
    QTest::newRow("Ogg Vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << 44100 << 1;
    QTest::newRow("MP3 stereo") << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << 44100 << 2;
    QTest::newRow("MP3 at 8 kHz") << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << 8000 << 1;
}

void TestAudioHearing::everyFileLayout()
{
    QFETCH(int, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    SynthSettings settings;
    settings.sampleRate = rate;
    settings.wpm = 30;
    settings.amplitude = 0.3;
    settings.snrDb = 15;
    settings.toneHz = 700;
    settings.seed = 11;
    const BeaconSynth synth = pass(settings, 1);
    const QString path = m_dir.filePath(QStringLiteral("layout.%1").arg(QTest::currentDataTag()));
    QVERIFY(writeSound(path.toStdString(), synth.render(), rate, format, channels));

    const Heard heard = hearFile(path);
    QVERIFY2(heard.read, qPrintable(heard.error));
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

void TestAudioHearing::sizesNeverWritten_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("WAV 16-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QTest::newRow("WAV float") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    QTest::newRow("RF64 16-bit") << (SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
}

// libsndfile reads nothing of a data chunk of size 0: its samples are read to the file's end.
void TestAudioHearing::sizesNeverWritten()
{
    QFETCH(int, format);
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 15;
    settings.seed = 16;
    const BeaconSynth synth = pass(settings, 2);
    const QString path = m_dir.filePath(QStringLiteral("unclosed.wav"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate, format));
    QVERIFY(writeAll(path, withSizesUnwritten(readAll(path))));

    QString error;
    const std::unique_ptr<SoundInput> input = openSoundFile(path, 0, &error);
    QVERIFY2(input, qPrintable(error));
    QVERIFY2(input->notice().contains(QLatin1String("read to the end of the file")),
             qPrintable(input->notice()));
    QVERIFY(std::abs(input->lengthS() - synth.lengthS()) < 0.01);
    const Heard heard = hear(*input);
    QVERIFY2(heard.read, qPrintable(heard.error));
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

// An MP3's stated length is an estimate: it is decoded to its end, and one cut short is no
// error, only shorter.
void TestAudioHearing::mp3ReadToItsEnd()
{
    SynthSettings settings;
    settings.sampleRate = 16000;
    settings.wpm = 30;
    settings.snrDb = 15;
    settings.seed = 17;
    const BeaconSynth synth = pass(settings, 2);
    const QString path = m_dir.filePath(QStringLiteral("pass.mp3"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    const QByteArray whole = readAll(path);
    // Behind a tag, as most MP3s are.
    QByteArray tag("ID3\x04\0\0\0\0\0\x0a", 10);
    tag += QByteArray(10, '\0');
    QVERIFY(writeAll(path, tag + whole));
    const Heard heard = hearFile(path);
    QVERIFY2(heard.read, qPrintable(heard.error));
    QCOMPARE(heard.payloads, sentPayloads(synth));

    const double firstEndS = synth.sent().front().endS, secondStartS = synth.sent().back().startS;
    const double cutAt = (firstEndS + 1 + secondStartS) / 2 / synth.lengthS();
    QVERIFY(writeAll(path, whole.left(qsizetype(double(whole.size()) * cutAt))));
    const Heard cut = hearFile(path);
    QVERIFY2(cut.read, qPrintable(cut.error));
    QCOMPARE(cut.payloads, sentPayloads(synth).mid(0, 1));
}

// Some taggers put an ID3 tag before a FLAC too: it is read as the FLAC it is.
void TestAudioHearing::flacBehindAnId3Tag()
{
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 15;
    settings.seed = 18;
    const BeaconSynth synth = pass(settings, 1);
    const QString path = m_dir.filePath(QStringLiteral("tagged"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    // Version 3, a tag of 300 bytes: 2 * 128 + 44.
    QByteArray tag("ID3\x03\0\0\0\0\x02\x2c", 10);
    tag += QByteArray(300, '\0');
    QVERIFY(writeAll(path, tag + readAll(path)));

    const Heard heard = hearFile(path);
    QVERIFY2(heard.read, qPrintable(heard.error));
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

void TestAudioHearing::recordingToldByFirstBytes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("audio");
    // MPEG-1 Layer III, 128 kbit/s at 44.1 kHz: frames of 417 bytes.
    const QByteArray frame = QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(413, '\x55');
    QTest::newRow("WAV") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << true;
    QTest::newRow("RF64") << QByteArray("RF64\xff\xff\xff\xffWAVEds64", 16) << true;
    QTest::newRow("FLAC") << QByteArray("fLaC\0\0\0\x22") << true;
    QTest::newRow("ID3v2 tag") << QByteArray("ID3\x03\0\0\0\0\x10\x7f", 10) << true;
    QTest::newRow("two MPEG frames") << frame + frame << true;
    QTest::newRow("MPEG frame, then text") << frame + "14:02 HIHIDEQQ2SATORVANTE" << false;
    QTest::newRow("MPEG frames of two rates")
        << frame + QByteArray("\xff\xfb\x94\x00", 4) + QByteArray(413, '\x55') << false;
    QTest::newRow("ID3 with an unknown version")
        << QByteArray("ID3\x05\0\0\0\0\x10\x7f", 10) << false;
    QTest::newRow("ID3 with a size byte over 127")
        << QByteArray("ID3\x03\0\0\0\0\x90\x7f", 10) << false;
    // FF FE opens UTF-16 logs, and reads as an MPEG-1 Layer I header too.
    QByteArray utf16("\xff\xfe", 2);
    for (const char c : QByteArray("\x90\x00 14:02 HIHIDEQQ2SATORVANTE"))
        utf16 += QByteArray(1, c) + '\0';
    QTest::newRow("UTF-16 log") << utf16 << false;
    QTest::newRow("text log") << QByteArray("14:02:11 HIHIDEQQ2SATORVANTE") << false;
}

void TestAudioHearing::recordingToldByFirstBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, audio);
    QCOMPARE(looksLikeAudio(head.constData(), head.size()), audio);
}

void TestAudioHearing::pickedChannel()
{
    // The beacon on the right channel only; the left holds noise alone.
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 10;
    settings.seed = 12;
    const BeaconSynth synth = pass(settings, 1);
    const std::vector<float> beacon = synth.render();
    SynthSettings quiet = settings;
    quiet.seed = 13;
    BeaconSynth noise(quiet);
    noise.pause(synth.lengthS());
    const std::vector<float> left = noise.render();
    std::vector<float> frames(beacon.size() * 2);
    for (size_t i = 0; i < beacon.size(); ++i) {
        frames[2 * i] = i < left.size() ? left[i] : 0;
        frames[2 * i + 1] = beacon[i];
    }
    const QString path = m_dir.filePath(QStringLiteral("stereo.wav"));
    SF_INFO info = {};
    info.samplerate = settings.sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    QVERIFY(file);
    QCOMPARE(sf_writef_float(file, frames.data(), sf_count_t(beacon.size())),
             sf_count_t(beacon.size()));
    sf_close(file);

    QCOMPARE(hearFile(path, 2).payloads, sentPayloads(synth));
    QCOMPARE(hearFile(path, 1).payloads, QStringList());
    QString error;
    QVERIFY(!openSoundFile(path, 3, &error));
    QVERIFY2(error.contains(QLatin1String("2 channels, no channel 3")), qPrintable(error));
}

void TestAudioHearing::rawSamples()
{
    // Signed 16-bit little-endian, as SDR programs pipe it, through a pipe with an odd
    // last byte.
    SynthSettings settings;
    settings.sampleRate = 48000;
    settings.wpm = 25;
    settings.snrDb = 10;
    settings.seed = 14;
    const BeaconSynth synth = pass(settings, 1);
    std::vector<char> bytes = rawS16(synth.render());
    bytes.push_back('\x7f');
    const QString path = m_dir.filePath(QStringLiteral("raw.s16"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    file.close();

    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const std::unique_ptr<SoundInput> input = rawS16Input(fd, 48000);
    float first[4];
    QCOMPARE(input->read(first, 4), qint64(4));
    const Heard heard = hear(*input);
    close(fd);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

void TestAudioHearing::passes_data()
{
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("weight");
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("driftHzPerS");
    QTest::addColumn<double>("fadeDepthDb");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<int>("seed");
    QTest::newRow("clean, 20 WPM") << 20.0 << 20.0 << 0.0 << 800.0 << 0.0 << 0.0 << 0.0 << 1;
    QTest::newRow("clean, 12 WPM, low tone")
        << 20.0 << 12.0 << 0.0 << 300.0 << 0.0 << 0.0 << 0.0 << 2;
    QTest::newRow("clean, 38 WPM, high tone")
        << 20.0 << 38.0 << 0.0 << 2800.0 << 0.0 << 0.0 << 0.0 << 3;
    QTest::newRow("heavy keying") << 15.0 << 20.0 << 0.3 << 1000.0 << 0.0 << 0.0 << 0.05 << 4;
    QTest::newRow("drifting and fading") << 6.0 << 22.0 << 0.0 << 900.0 << 60.0 << 3.0 << 0.05 << 5;
    QTest::newRow("Doppler at an overhead pass's middle")
        << 3.0 << 20.0 << 0.0 << 700.0 << 200.0 << 3.0 << 0.05 << 7;
    QTest::newRow("moderately weak") << 0.0 << 20.0 << 0.0 << 1200.0 << 50.0 << 3.0 << 0.05 << 6;
    // Too weak to cut into dots and dashes: heard by what the beacon can be.
    QTest::newRow("weak") << -4.0 << 20.0 << 0.0 << 1000.0 << 50.0 << 3.0 << 0.05 << 15;
    // Weaker still: heard only through the tone's power at its smoothed frequency, weighed
    // against what each digit can be.
    QTest::newRow("very weak") << -8.0 << 20.0 << 0.0 << 900.0 << 50.0 << 3.0 << 0.05 << 22;
}

void TestAudioHearing::passes()
{
    QFETCH(double, snrDb);
    QFETCH(double, wpm);
    QFETCH(double, weight);
    QFETCH(double, toneHz);
    QFETCH(double, driftHzPerS);
    QFETCH(double, fadeDepthDb);
    QFETCH(double, jitter);
    QFETCH(int, seed);
    SynthSettings settings;
    settings.snrDb = snrDb;
    settings.wpm = wpm;
    settings.weight = weight;
    settings.toneHz = toneHz;
    settings.driftHzPerS = driftHzPerS;
    settings.fadeDepthDb = fadeDepthDb;
    settings.jitter = jitter;
    settings.seed = std::uint64_t(seed);
    const BeaconSynth synth = pass(settings, 2);
    const QString path = m_dir.filePath(QStringLiteral("pass.wav"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT));

    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, sentPayloads(synth));
    // Each frame line opens with its reception time, within a quarter second (a first dot
    // lost in the noise moves it by a dot).
    for (const QString &line : heard.lines) {
        const LineVerdict verdict = lineVerdict(line);
        if (!verdict.isFrame())
            continue;
        const QDateTime time = QDateTime::fromString(verdict.time, Qt::ISODateWithMs);
        const auto sent =
            std::find_if(synth.sent().begin(), synth.sent().end(), [&](const SentLine &s) {
                return QString::fromStdString(s.payload) == verdict.payload;
            });
        QVERIFY(sent != synth.sent().end());
        QVERIFY2(std::abs(START.msecsTo(time) - qint64(sent->startS * 1000)) < 250,
                 qPrintable(line));
    }
}

// The beacon as other stations may key it: its digits in groups with a word's gap between
// them, or by hand, slow and uneven.
void TestAudioHearing::keyingVariants_data()
{
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<int>("group");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("weight");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<int>("seed");
    QTest::newRow("pairs, clean") << 20.0 << 2 << 20.0 << 0.0 << 0.0 << 31;
    QTest::newRow("pairs, weak") << -4.0 << 2 << 20.0 << 0.0 << 0.05 << 32;
    QTest::newRow("fours, 28 WPM") << 6.0 << 4 << 28.0 << 0.0 << 0.05 << 33;
    QTest::newRow("by hand, 14 WPM, light") << 10.0 << 0 << 14.0 << -0.2 << 0.15 << 34;
}

void TestAudioHearing::keyingVariants()
{
    QFETCH(double, snrDb);
    QFETCH(int, group);
    QFETCH(double, wpm);
    QFETCH(double, weight);
    QFETCH(double, jitter);
    QFETCH(int, seed);
    SynthSettings settings;
    settings.snrDb = snrDb;
    settings.payloadGroupDigits = group;
    settings.wpm = wpm;
    settings.weight = weight;
    settings.jitter = jitter;
    settings.seed = std::uint64_t(seed);
    const BeaconSynth synth = pass(settings, 2);
    const QString path = m_dir.filePath(QStringLiteral("keyed.wav"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

// Static crashes, each 20 to 60 ms of noise far above the band's, with the receiver's AGC
// pulling the gain down on each and letting it back over half a second: the beacon between
// and under them is read whole.
void TestAudioHearing::staticCrashes_data()
{
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<double>("crashesPerMinute");
    QTest::addColumn<int>("seed");
    QTest::newRow("a few") << 0.0 << 10.0 << 41;
    QTest::newRow("many") << 0.0 << 30.0 << 42;
    QTest::newRow("many, weak") << -4.0 << 30.0 << 43;
}

void TestAudioHearing::staticCrashes()
{
    QFETCH(double, snrDb);
    QFETCH(double, crashesPerMinute);
    QFETCH(int, seed);
    SynthSettings settings;
    settings.snrDb = snrDb;
    settings.crashesPerMinute = crashesPerMinute;
    settings.agc = true;
    settings.seed = std::uint64_t(seed);
    const BeaconSynth synth = pass(settings, 2);
    const QString path = m_dir.filePath(QStringLiteral("crashes.wav"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

// Where the beacon is too weak or too unevenly keyed to be read whole, what is written of it
// marks every digit it may have wrong: doubtful copy is never passed off as sure.
void TestAudioHearing::wrongDigitsAreMarked_data()
{
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<int>("group");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("weight");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<double>("fadeDepthDb");
    QTest::addColumn<double>("spinDepthDb"); // a spin of 3 s on top of the fading
    QTest::addColumn<int>("seed");
    QTest::addColumn<Reception>("reception");
    QTest::newRow("by hand, 14 WPM")
        << 10.0 << 0 << 14.0 << 0.0 << 0.15 << 0.0 << 0.0 << 34 << Reception::Direct;
    QTest::newRow("by hand in pairs, heavy")
        << 10.0 << 2 << 16.0 << 0.2 << 0.15 << 0.0 << 0.0 << 35 << Reception::Direct;
    QTest::newRow("by hand, weak")
        << -2.0 << 0 << 18.0 << 0.0 << 0.12 << 3.0 << 0.0 << 41 << Reception::Direct;
    QTest::newRow("pairs, weak and fading")
        << -6.0 << 2 << 20.0 << 0.0 << 0.05 << 10.0 << 0.0 << 42 << Reception::Direct;
    QTest::newRow("very weak and fading")
        << -9.0 << 0 << 20.0 << 0.0 << 0.05 << 10.0 << 0.0 << 43 << Reception::Direct;
    // A dip of the spin inside a dash read as a gap, with a margin that noise alone would
    // make sure.
    QTest::newRow("weak, fading with a spin")
        << -6.0 << 0 << 20.0 << 0.0 << 0.0 << 10.0 << 6.0 << 2 << Reception::Direct;
    QTest::newRow("weak, fading with a spin, again")
        << -6.0 << 0 << 20.0 << 0.0 << 0.0 << 10.0 << 6.0 << 8 << Reception::Direct;
    // Weaker and deeper: digits misread with margins that would be sure in noise alone; such
    // fading makes a misreading far likelier than the hops' likelihoods say.
    QTest::newRow("fading deep with a spin")
        << -8.0 << 0 << 20.0 << 0.0 << 0.0 << 10.0 << 6.0 << 114 << Reception::Direct;
    QTest::newRow("fading deeper with a spin")
        << -7.0 << 0 << 20.0 << 0.0 << 0.0 << 12.0 << 6.0 << 132 << Reception::Direct;
    // Lines whose reading lost its way at two digits or more, their key-downs not sounding
    // keyed as read: the rest of such a line cannot be trusted either.
    QTest::newRow("lost in two places")
        << -8.0 << 0 << 20.0 << 0.0 << 0.0 << 10.0 << 6.0 << 128 << Reception::Direct;
    QTest::newRow("lost in two places, again")
        << -7.0 << 0 << 20.0 << 0.0 << 0.0 << 12.0 << 6.0 << 138 << Reception::Direct;
    // Behind a receiver's narrow filter the band's floor lies far below the noise about the
    // tone: read on that scale, lines lost their way with every digit sure.
    QTest::newRow("behind a narrow filter")
        << -6.0 << 0 << 20.0 << 0.0 << 0.03 << 3.0 << 0.0 << 9 << Reception::NarrowFilter;
    QTest::newRow("behind a narrow filter, weaker")
        << -7.0 << 0 << 20.0 << 0.0 << 0.03 << 3.0 << 0.0 << 15 << Reception::NarrowFilter;
    // Strong, through a lossy codec, fading with a spin: lines read with a sign added or lost,
    // the digits after it shifted, and every digit sure.
    QTest::newRow("through Ogg Vorbis")
        << 0.0 << 0 << 20.0 << 0.0 << 0.0 << 12.0 << 6.0 << 4 << Reception::OggVorbis;
    QTest::newRow("through Ogg Vorbis, again")
        << 0.0 << 0 << 20.0 << 0.0 << 0.0 << 12.0 << 6.0 << 23 << Reception::OggVorbis;
}

void TestAudioHearing::wrongDigitsAreMarked()
{
    QFETCH(double, snrDb);
    QFETCH(int, group);
    QFETCH(double, wpm);
    QFETCH(double, weight);
    QFETCH(double, jitter);
    QFETCH(double, fadeDepthDb);
    QFETCH(double, spinDepthDb);
    QFETCH(int, seed);
    QFETCH(Reception, reception);
    SynthSettings settings;
    settings.snrDb = snrDb;
    settings.payloadGroupDigits = group;
    settings.wpm = wpm;
    settings.weight = weight;
    settings.jitter = jitter;
    settings.fadeDepthDb = fadeDepthDb;
    settings.fadePeriodS = 25;
    settings.spinFadeDepthDb = spinDepthDb;
    settings.spinPeriodS = 3;
    settings.seed = std::uint64_t(seed);
    if (reception == Reception::OggVorbis)
        settings.sampleRate = 22050;
    const BeaconSynth synth = pass(settings, 6);
    const QString path =
        m_dir.filePath(reception == Reception::OggVorbis ? QStringLiteral("hard.ogg")
                                                         : QStringLiteral("hard.wav"));
    const std::vector<float> samples = synth.render();
    QVERIFY(writeSound(path.toStdString(),
                       reception == Reception::NarrowFilter
                           ? throughNarrowFilter(samples, settings.sampleRate, settings.toneHz)
                           : samples,
                       settings.sampleRate,
                       reception == Reception::OggVorbis ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                                                         : SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(unmarkedWrongFrames(heard, synth), QStringList());
}

// QSO text as a hand keys it: dashes short of three dots, the gaps uneven. It reads as
// sent, give or take a character.
void TestAudioHearing::handSentText_data()
{
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("dashUnits");
    QTest::addColumn<double>("weight");
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("narrowMp3");
    QTest::newRow("short dashes") << 18.0 << 2.4 << 0.0 << 51 << false;
    QTest::newRow("short dashes, slow and light") << 13.0 << 2.5 << -0.15 << 52 << false;
    QTest::newRow("heavy") << 22.0 << 3.0 << 0.25 << 53 << false;
    // Through a receiver's narrow filter and then MP3: the band outside the filter holds
    // only what the codec left there, which comes and goes with the keying.
    QTest::newRow("narrow filter, MP3") << 20.0 << 3.0 << 0.1 << 54 << true;
}

void TestAudioHearing::handSentText()
{
    QFETCH(double, wpm);
    QFETCH(double, dashUnits);
    QFETCH(double, weight);
    QFETCH(int, seed);
    QFETCH(bool, narrowMp3);
    SynthSettings settings;
    settings.snrDb = 12;
    settings.wpm = wpm;
    settings.dashUnits = dashUnits;
    settings.weight = weight;
    settings.jitter = 0.08;
    settings.seed = std::uint64_t(seed);
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.key("CQ CQ DE QM2PXK QM2PXK K", 2);
    synth.key("QM2PXK DE QN7ABC GM OM TNX FER CALL UR RST 579 579 NAME IS JOE HW CPY", 2);
    const QString path =
        m_dir.filePath(narrowMp3 ? QStringLiteral("qso.mp3") : QStringLiteral("qso.wav"));
    QVERIFY(narrowMp3 ? writeSound(path.toStdString(),
                                   throughNarrowFilter(synth.render(), settings.sampleRate,
                                                       settings.toneHz),
                                   settings.sampleRate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)
                      : writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    std::string sent, text;
    for (const SentLine &line : synth.sent())
        sent += line.text;
    for (QString line : heard.lines) // after the time and the tone's tag
        text +=
            line.remove(QRegularExpression(QStringLiteral("^\\S+ \\[\\d+ Hz\\] "))).toStdString();
    sent.erase(std::remove(sent.begin(), sent.end(), ' '), sent.end());
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    QVERIFY2(editDistance(sent, text) <= 1, text.c_str());
}

void TestAudioHearing::noiseAloneGivesNoFrame()
{
    SynthSettings settings;
    settings.snrDb = 0;
    settings.seed = 21;
    BeaconSynth noise(settings);
    noise.pause(180);
    const QString path = m_dir.filePath(QStringLiteral("noise.wav"));
    QVERIFY(writeSound(path.toStdString(), noise.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, QStringList());
}

// Keyed text that looks like a beacon line to a receiver listening for one, but is none:
// each line is the row's opening, then, where the row says, 32 hexadecimal digits.
void TestAudioHearing::otherCwGivesNoFrame_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<int>("seed");

    QTest::newRow("another satellite's beacon") << "HI HI DE QQ3SAT" << true << 6.0 << 5;
    QTest::newRow("a marker three letters off") << "HI HO DE QQ2SAT ORVENTA" << true << 6.0 << 6;
    QTest::newRow("hexadecimal telemetry") << "" << true << 3.0 << 7;
    QTest::newRow("a QSO") << "CQ CQ DE QM2PXK QM2PXK PSE K" << false << 10.0 << 8;
    QTest::newRow("a QSO naming the satellite")
        << "QQ2SAT ORVANTE HRD HR UR RST 599 HI HI TU" << false << 10.0 << 9;
}

void TestAudioHearing::otherCwGivesNoFrame()
{
    QFETCH(QString, opening);
    QFETCH(bool, digits);
    QFETCH(double, snrDb);
    QFETCH(int, seed);

    SynthSettings settings;
    settings.snrDb = snrDb;
    settings.seed = std::uint64_t(seed);
    settings.jitter = 0.05;
    BeaconSynth synth(settings);
    synth.pause(1);
    for (int line = 0; line < 12; ++line) {
        std::string text = opening.toStdString();
        if (digits)
            text += (text.empty() ? "" : " ") + synth.randomPayload();
        synth.key(text, 2);
    }
    const QString path = m_dir.filePath(QStringLiteral("other.wav"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, QStringList());
}

void TestAudioHearing::otherTextIsWrappedShort()
{
    // A CQ and a long run of characters that is no beacon line: plain lines, none a frame
    // or near one, even with the time in front.
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 20;
    settings.seed = 22;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.key("CQ CQ DE QQ2SAT K", 2);
    synth.key("ORVANTE 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", 2);
    const QString path = m_dir.filePath(QStringLiteral("cq.wav"));
    QVERIFY(writeSound(path.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QString text;
    for (const QString &line : heard.lines) {
        const LineVerdict verdict = lineVerdict(line);
        QCOMPARE(verdict.kind, VerdictKind::Other);
        // With the time, what follows (the tone's tag and the text) is read as the rule reads
        // it, so it must stay as short.
        QString solid = line.mid(line.indexOf(QLatin1Char(' '))).remove(QLatin1Char(' '));
        QVERIFY2(solid.size() <= PLAIN_LINE_CHARACTERS, qPrintable(line));
        text += solid.remove(QRegularExpression(QStringLiteral("^\\[\\d+HZ\\]"),
                                                QRegularExpression::CaseInsensitiveOption));
    }
    QCOMPARE(text, QStringLiteral("CQCQDEQQ2SATKORVANTE0123456789ABCDEF0123456789ABCDEF0123456789"
                                  "ABCDEF"));
}

void TestAudioHearing::besideAStrongerSignal_data()
{
    QTest::addColumn<double>("awayHz"); // the QSO's tone from the beacon's
    QTest::addColumn<double>("strongerDb");
    QTest::newRow("300 Hz above, 6 dB stronger") << 300.0 << 6.0;
    QTest::newRow("500 Hz below, 6 dB stronger") << -500.0 << 6.0;
    QTest::newRow("700 Hz above, 12 dB stronger") << 700.0 << 12.0;
}

// A QSO keyed all the while beside the beacon, stronger than it: the beacon's lines are
// heard all the same, and the QSO's text too.
void TestAudioHearing::besideAStrongerSignal()
{
    QFETCH(double, awayHz);
    QFETCH(double, strongerDb);
    SynthSettings settings;
    settings.wpm = 22;
    settings.toneHz = 1200;
    settings.snrDb = 3;
    settings.seed = 31;
    const BeaconSynth beacon = pass(settings, 3);

    SynthSettings other;
    other.wpm = 25;
    other.toneHz = settings.toneHz + awayHz;
    other.amplitude = settings.amplitude * std::pow(10.0, strongerDb / 20);
    other.jitter = 0.1;
    other.seed = 32;
    BeaconSynth qso(other);
    while (qso.lengthS() < beacon.lengthS())
        qso.key("CQ CQ DE QM2PXK QM2PXK PSE K", 0.5);
    std::vector<float> samples = beacon.render();
    const std::vector<float> qsoSamples = qso.render();
    for (size_t i = 0; i < samples.size() && i < qsoSamples.size(); ++i)
        samples[i] += qsoSamples[i];

    const QString path = m_dir.filePath(QStringLiteral("beside.wav"));
    QVERIFY(writeSound(path.toStdString(), samples, settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, sentPayloads(beacon));
    QVERIFY2(heard.lines.join(QLatin1Char(' ')).contains(QStringLiteral("QM2PXK")),
             qPrintable(heard.lines.join(QLatin1Char('\n'))));
}

void TestAudioHearing::lineCutByTheEndIsNeverSure_data()
{
    QTest::addColumn<double>("cutBeforeEndS"); // seconds before the line's last key-up
    QTest::addColumn<double>("snrDb");
    for (const double snrDb : {20.0, 6.0}) {
        for (const double cutS : {0.05, 0.2, 0.5, 1.0, 1.6, 3.0}) {
            QTest::addRow("%g s before the end, %g dB", cutS, snrDb) << cutS << snrDb;
        }
    }
}

// A digit whose keying the recording's end cuts may have been a longer one: the reading
// never claims it for sure, and every digit read wrong is marked, or the line is no frame.
void TestAudioHearing::lineCutByTheEndIsNeverSure()
{
    QFETCH(double, cutBeforeEndS);
    QFETCH(double, snrDb);
    SynthSettings settings;
    settings.wpm = 25;
    settings.snrDb = snrDb;
    settings.seed = 23;
    BeaconSynth synth = pass(settings, 1);
    const SentLine sent = synth.sent().back();
    std::vector<float> samples = synth.render();
    const double cutS = sent.endS - cutBeforeEndS;
    samples.resize(size_t(cutS * settings.sampleRate));
    // Where each digit's last key-up falls, keyed the same way.
    std::vector<double> digitEndS;
    for (size_t k = 1; k <= sent.payload.size(); ++k) {
        BeaconSynth prefix(settings);
        prefix.pause(1);
        prefix.key(BEACON_MARKER_TEXT + ' ' + sent.payload.substr(0, k), 0);
        digitEndS.push_back(prefix.lengthS());
    }
    const QString path = m_dir.filePath(QStringLiteral("cut.wav"));
    QVERIFY(writeSound(path.toStdString(), samples, settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT));

    const Heard heard = hearFile(path);
    QVERIFY2(heard.read, qPrintable(heard.error));
    const QRegularExpression unsureNote(QStringLiteral("\\[unsure ([0-9,]+)\\]"));
    for (const QString &line : heard.lines) {
        const LineVerdict verdict = lineVerdict(line);
        if (!verdict.isFrame())
            continue;
        QSet<int> unsure;
        const QRegularExpressionMatch match = unsureNote.match(line);
        if (match.hasMatch()) {
            for (const QString &position : match.captured(1).split(QLatin1Char(',')))
                unsure.insert(position.toInt());
        }
        const QString truth = QString::fromStdString(sent.payload);
        for (int i = 0; i < 32; ++i) {
            const bool cut = digitEndS[size_t(i)] > cutS;
            const bool wrong = verdict.payload[i] != truth[i];
            QVERIFY2(unsure.contains(i + 1) || (!cut && !wrong),
                     qPrintable(QStringLiteral("position %1 (%2) of %3, sent %4")
                                    .arg(i + 1)
                                    .arg(cut ? QStringLiteral("cut") : QStringLiteral("wrong"),
                                         line, truth)));
        }
    }
}

void TestAudioHearing::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // A good 16-bit WAV of a second at 8 kHz, and broken copies of it.
    QByteArray wav("RIFF\0\0\0\0WAVEfmt ", 16);
    const auto le = [](quint32 value, int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += char(value >> (8 * i) & 0xff);
        return bytes;
    };
    const auto header = [&](quint32 channels, quint32 rate, quint32 dataBytes) {
        return QByteArray("RIFF") + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
               le(channels, 2) + le(rate, 4) + le(rate * 2 * channels, 4) + le(2 * channels, 2) +
               le(16, 2) + "data" + le(dataBytes, 4);
    };
    const QByteArray samples(16000, '\x10');
    QTest::newRow("truncated") << header(1, 8000, 16000) + samples.left(7000)
                               << QStringLiteral("cut short");
    QTest::newRow("header lies about its size")
        << header(1, 8000, 100000000) + samples << QStringLiteral("header promises 100000000");
    QTest::newRow("0 channels") << header(0, 8000, 16000) + samples
                                << QStringLiteral("not a recording that can be read");
    QTest::newRow("absurd sample rate")
        << header(1, 3, 16000) + samples << QStringLiteral("a sample rate of 3 Hz");
    QTest::newRow("huge sample rate") << header(1, 4000000000u, 16000) + samples
                                      << QStringLiteral("not a recording that can be read");
    QTest::newRow("not audio at all") << QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunkjunk", 24)
                                      << QStringLiteral("not a recording");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("not a recording");
    QTest::newRow("a header and no audio") << header(1, 8000, 0) << QStringLiteral("no audio");

    // Compressed files cut in half.
    SynthSettings settings;
    settings.snrDb = 10;
    settings.amplitude = 0.2;
    settings.wpm = 30;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.keyBeacon(synth.randomPayload());
    const std::vector<float> keyed = synth.render();
    for (const auto &[name, format] : {std::pair{"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                       std::pair{"Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}}) {
        const QString path = m_dir.filePath(QStringLiteral("whole"));
        QVERIFY(writeSound(path.toStdString(), keyed, settings.sampleRate, format));
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QTest::addRow("%s cut short", name)
            << bytes.left(bytes.size() / 2) << QStringLiteral("cut short");
    }

    // RF64 sizes are those of its ds64 chunk.
    const QString path = m_dir.filePath(QStringLiteral("whole.rf64"));
    QVERIFY(writeSound(path.toStdString(), keyed, settings.sampleRate,
                       SF_FORMAT_RF64 | SF_FORMAT_PCM_16));
    const QByteArray rf64 = readAll(path);
    QTest::newRow("RF64 cut short") << rf64.left(rf64.size() / 2) << QStringLiteral("cut short");
    QByteArray lying = rf64;
    putLittleEndian(lying, lying.indexOf("ds64") + 16, quint64(1) << 62, 8);
    QTest::newRow("RF64 header lies about its size")
        << lying << QStringLiteral("header promises 4611686018427387904");
}

void TestAudioHearing::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("bad.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    const Heard heard = hearFile(path);
    QVERIFY(!heard.read);
    QVERIFY2(heard.error.contains(reason), qPrintable(heard.error));
}

QTEST_GUILESS_MAIN(TestAudioHearing)
#include "tst_audio_hearing.moc"
