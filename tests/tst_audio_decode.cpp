// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon heard in synthesized recordings: every file layout read, the frames of clean
// and weak passes, nothing from noise alone, and bad files refused with a reason.
#include "audio/audio_decode.h"
#include "decoding/line_verdict.h"
#include "tests/support/beacon_synth.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace {

// Every decoding run starts its transcript at this moment; passes() checks each frame's time as
// this plus the sent line's startS, so 3.2 s into the recording is expected as 14:02:03.200 UTC.
const QDateTime START = QDateTime(QDate(2026, 12, 13), QTime(14, 2), Qt::UTC);

// The result of one run: every transcript line's text, the payloads of those lines that
// lineVerdict calls frames, what decodeAudio returned, and the input's error text afterwards.
struct Heard
{
    QStringList lines;
    QStringList payloads; // of the lines that are frames by the line rule
    bool read = false;
    QString error;
};

Heard hear(SoundInput &input)
{
    Heard heard;
    // The callback returns true for every line. Payloads are collected in the order lines arrive,
    // so later comparisons check both the order and the count.
    heard.read = decodeAudio(input, START, [&](const TranscriptLine &line) {
        heard.lines.append(line.text);
        const LineVerdict verdict = lineVerdict(line.text);
        if (verdict.isFrame())
            heard.payloads.append(verdict.payload);
        return true;
    });
    // Read after decoding, so it also holds an error the input reported partway through. badFiles
    // relies on this for files that open but fail while being read.
    heard.error = input.error();
    return heard;
}

// The channel is passed through to openSoundFile unchanged. pickedChannel shows channels 1 and 2
// of a stereo file, and that 3 is refused for it.
Heard hearFile(const QString &path, int channel = 0)
{
    QString error;
    const std::unique_ptr<SoundInput> input = openSoundFile(path, channel, &error);
    // Brace order follows the struct: no lines, no payloads, read false, and the error from
    // opening. A refused file is thus reported like one that failed while being read.
    if (!input)
        return {{}, {}, false, error};
    return hear(*input);
}

// A pass of the given beacon lines, keyed at settings, with a little lead-in.
BeaconSynth pass(const SynthSettings &settings, int frames)
{
    // The 1 s pause before the first line puts the start of the recording in silence and noise.
    // rawSamples relies on this when it reads four samples early.
    BeaconSynth synth(settings);
    synth.pause(1);
    for (int i = 0; i < frames; ++i)
        synth.keyBeacon(synth.randomPayload(), 2);
    return synth;
}

// The payloads in keying order. Comparing the list with Heard::payloads fails on a missed, extra,
// reordered or misread frame alike.
QStringList sentPayloads(const BeaconSynth &synth)
{
    QStringList payloads;
    for (const SentLine &line : synth.sent())
        payloads.append(QString::fromStdString(line.payload));
    return payloads;
}

} // namespace

class TestAudioDecode : public QObject
{
    Q_OBJECT

private slots:
    void everyFileLayout_data();
    void everyFileLayout();
    void pickedChannel();
    void rawSamples();
    void passes_data();
    void passes();
    void noiseAloneGivesNoFrame();
    void otherTextIsWrappedShort();
    void badFiles_data();
    void badFiles();

private:
    // All files of the run are written here, some under reused names (layout.<tag>, whole,
    // bad.wav). Each write replaces the previous file, so rows do not depend on one another.
    QTemporaryDir m_dir;
};

void TestAudioDecode::everyFileLayout_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    // The rows cover unsigned 8-bit through double samples, RF64, FLAC and Ogg Vorbis, at rates
    // from 8 kHz to 96 kHz and with one to four channels.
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
}

void TestAudioDecode::everyFileLayout()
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
    // The data tag goes into the name, so each row leaves its own file behind if it fails.
    const QString path = m_dir.filePath(QStringLiteral("layout.%1").arg(QTest::currentDataTag()));
    QVERIFY(writeSound(path.toStdString(), synth.render(), rate, format, channels));

    const Heard heard = hearFile(path);
    QVERIFY2(heard.read, qPrintable(heard.error));
    // One frame is keyed, so this expects exactly that payload and nothing else.
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

void TestAudioDecode::pickedChannel()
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
    // Pausing for the beacon's full length in seconds makes the noise about as many samples long.
    // The loop below pads with zeros if it falls short.
    noise.pause(synth.lengthS());
    const std::vector<float> left = noise.render();
    // Interleaved stereo: even indices are the left channel (noise), odd indices the right
    // (beacon). The buffer holds beacon.size() frames of two floats each.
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
    // sf_writef_float counts frames, not floats. beacon.size() frames therefore write all 2 *
    // beacon.size() values.
    QCOMPARE(sf_writef_float(file, frames.data(), sf_count_t(beacon.size())),
             sf_count_t(beacon.size()));
    sf_close(file);

    // Channel 2 is the right channel and carries the frame; channel 1 holds only noise. Channel 3
    // of a two-channel file is refused at open, with a message that names both counts.
    QCOMPARE(hearFile(path, 2).payloads, sentPayloads(synth));
    QCOMPARE(hearFile(path, 1).payloads, QStringList());
    QString error;
    QVERIFY(!openSoundFile(path, 3, &error));
    QVERIFY2(error.contains(QLatin1String("2 channels, no channel 3")), qPrintable(error));
}

void TestAudioDecode::rawSamples()
{
    // Signed 16-bit little-endian, as SDR programs pipe it, through a pipe with an odd
    // last byte.
    SynthSettings settings;
    settings.sampleRate = 48000;
    settings.wpm = 25;
    settings.snrDb = 10;
    settings.seed = 14;
    const BeaconSynth synth = pass(settings, 1);
    // The extra byte leaves half a sample at the end, so the reader must cope with a length that
    // is not a multiple of two bytes.
    std::vector<char> bytes = rawS16(synth.render());
    bytes.push_back('\x7f');
    const QString path = m_dir.filePath(QStringLiteral("raw.s16"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    file.close();

    // rawS16Input takes a file descriptor rather than a path, hence the POSIX open.
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const std::unique_ptr<SoundInput> input = rawS16Input(fd, 48000);
    float first[4];
    // Four samples at 48 kHz last under 0.1 ms, well inside the 1 s lead-in. Decoding from an
    // input that has already been read must still yield the one frame.
    QCOMPARE(input->read(first, 4), qint64(4));
    const Heard heard = hear(*input);
    close(fd);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, sentPayloads(synth));
}

void TestAudioDecode::passes_data()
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
    // From here the rows add frequency drift, fading and timing jitter, with the SNR falling from
    // 6 dB to -8 dB. Each row has its own seed, so a given row always renders the same audio.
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

void TestAudioDecode::passes()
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
    // Two frames, so a decoder that stops after its first frame fails the comparison below.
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
        // Heard and sent start times are compared in milliseconds. Sent at 3.2 s and heard at
        // 14:02:03.350 differ by 150 ms and pass; 300 ms would fail.
        QVERIFY2(std::abs(START.msecsTo(time) - qint64(sent->startS * 1000)) < 250,
                 qPrintable(line));
    }
}

void TestAudioDecode::noiseAloneGivesNoFrame()
{
    SynthSettings settings;
    settings.snrDb = 0;
    settings.seed = 21;
    BeaconSynth noise(settings);
    // Three minutes of noise alone at an SNR of 0 dB. Any payload heard here is a false frame.
    noise.pause(180);
    const QString path = m_dir.filePath(QStringLiteral("noise.wav"));
    QVERIFY(writeSound(path.toStdString(), noise.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const Heard heard = hearFile(path);
    QVERIFY(heard.read);
    QCOMPARE(heard.payloads, QStringList());
}

void TestAudioDecode::otherTextIsWrappedShort()
{
    // A CQ and a long run of characters that is no beacon line: plain lines, none a frame
    // or near one, even with the time in front.
    SynthSettings settings;
    settings.wpm = 30;
    settings.snrDb = 20;
    settings.seed = 22;
    BeaconSynth synth(settings);
    synth.pause(1);
    // Neither line is a beacon line: a CQ, then the marker word followed by 48 hex digits instead
    // of a payload.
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
        // Dropping everything before the first space removes the line's time, then the spaces go.
        // The rest must fit PLAIN_LINE_CHARACTERS, and all the lines joined must give back the
        // keyed text, so wrapping neither loses nor repeats characters.
        QString solid = line.mid(line.indexOf(QLatin1Char(' '))).remove(QLatin1Char(' '));
        QVERIFY2(solid.size() <= PLAIN_LINE_CHARACTERS, qPrintable(line));
        text += solid;
    }
    QCOMPARE(text, QStringLiteral("CQCQDEQQ2SATKORVANTE0123456789ABCDEF0123456789ABCDEF0123456789"
                                  "ABCDEF"));
}

void TestAudioDecode::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // A good 16-bit WAV of a second at 8 kHz, and broken copies of it.
    QByteArray wav("RIFF\0\0\0\0WAVEfmt ", 16);
    // Writes a value as size little-endian bytes; for example, le(16000, 4) gives 80 3E 00 00.
    const auto le = [](quint32 value, int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += char(value >> (8 * i) & 0xff);
        return bytes;
    };
    // A 44-byte PCM WAV header with 16-bit samples. The RIFF size is 36 plus the data, the byte
    // rate is rate * 2 * channels, and the block align is 2 * channels. header(1, 8000, 16000)
    // therefore describes one second of mono audio at 8 kHz.
    const auto header = [&](quint32 channels, quint32 rate, quint32 dataBytes) {
        return QByteArray("RIFF") + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
               le(channels, 2) + le(rate, 4) + le(rate * 2 * channels, 4) + le(2 * channels, 2) +
               le(16, 2) + "data" + le(dataBytes, 4);
    };
    const QByteArray samples(16000, '\x10');
    // Only 7000 of the 16000 promised data bytes follow the header.
    QTest::newRow("truncated") << header(1, 8000, 16000) + samples.left(7000)
                               << QStringLiteral("cut short");
    // The data chunk claims 100000000 bytes while 16000 follow, and the error must quote the
    // claimed size.
    QTest::newRow("header lies about its size")
        << header(1, 8000, 100000000) + samples << QStringLiteral("header promises 100000000");
    QTest::newRow("0 channels") << header(0, 8000, 16000) + samples
                                << QStringLiteral("not a recording that can be read");
    // A rate of 3 Hz is expected to be refused with that rate named. The 0-channel and 4 GHz rows
    // expect only the general message.
    QTest::newRow("absurd sample rate")
        << header(1, 3, 16000) + samples << QStringLiteral("a sample rate of 3 Hz");
    QTest::newRow("huge sample rate") << header(1, 4000000000u, 16000) + samples
                                      << QStringLiteral("not a recording that can be read");
    // The explicit length keeps the embedded NULs: a RIFF/WAVE file whose only chunk is not a
    // format chunk.
    QTest::newRow("not audio at all") << QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunkjunk", 24)
                                      << QStringLiteral("not a recording");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("not a recording");

    // Compressed files cut in half.
    SynthSettings settings;
    settings.snrDb = 10;
    settings.amplitude = 0.2;
    settings.wpm = 30;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.keyBeacon(synth.randomPayload());
    const std::vector<float> keyed = synth.render();
    // Files are written as FLAC and then as Ogg, each halved. The halves are built here in the
    // data function, so each row's bytes are fixed before any test runs.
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
}

void TestAudioDecode::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("bad.wav"));
    QFile file(path);
    // Truncate ensures a shorter row does not leave bytes from a longer earlier row at the end of
    // bad.wav.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    const Heard heard = hearFile(path);
    // Each row must fail, either at open or while decoding, with its reason found inside the error
    // text.
    QVERIFY(!heard.read);
    QVERIFY2(heard.error.contains(reason), qPrintable(heard.error));
}

// The test runs with a core application only and needs no display.
QTEST_GUILESS_MAIN(TestAudioDecode)
#include "tst_audio_decode.moc"
