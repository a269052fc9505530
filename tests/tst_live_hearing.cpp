// SPDX-License-Identifier: GPL-3.0-or-later
// The listening pipeline fed as a sound card feeds it: frames heard with their UTC times as
// the samples come, the peak level, and the FLAC recording of what was heard, also when it
// cannot be made or its disk fills up.
#include "audio/input/sound_input.h"
#include "audio/listening/flac_recording.h"
#include "audio/listening/live_hearing.h"
#include "decoding/line_verdict.h"
#include "tests/support/beacon_synth.h"
#include "tests/support/fault_scope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QDateTime START = QDateTime(QDate(2026, 12, 13), QTime(14, 2), Qt::UTC);
constexpr int RATE = 48000;
// What a sound card hands on at a time: some 20 ms.
constexpr size_t CHUNK = 960;
constexpr double TAIL_S = 30;

struct Pass
{
    std::vector<float> samples;
    std::vector<SentLine> sent;
};

// Two beacon lines at 30 WPM, with a little lead-in, and the receiver's noise after them for
// as long as the decoder takes to be sure the last line has ended.
const Pass &pass()
{
    static const Pass made = [] {
        SynthSettings settings;
        settings.sampleRate = RATE;
        settings.wpm = 30;
        settings.snrDb = 10;
        settings.seed = 20;
        BeaconSynth synth(settings);
        synth.pause(1);
        synth.keyBeacon(synth.randomPayload(), 2);
        synth.keyBeacon(synth.randomPayload(), TAIL_S);
        return Pass{synth.render(), synth.sent()};
    }();
    return made;
}

struct Heard
{
    QStringList lines;
    QStringList payloads;
    QList<QDateTime> frameTimes;
};

void feed(LiveHearing &decoder, const std::vector<float> &samples)
{
    for (size_t at = 0; at < samples.size(); at += CHUNK)
        decoder.push(samples.data() + at, std::min(CHUNK, samples.size() - at));
}

LiveHearing::LineHandler collect(Heard &heard)
{
    return [&heard](const TranscriptLine &line) {
        heard.lines << QString::fromStdString(line.written());
        if (!line.isFrame())
            return;
        heard.payloads << QString::fromStdString(line.payload);
        heard.frameTimes << QDateTime::fromString(QString::fromStdString(line.time),
                                                  Qt::ISODateWithMs);
    };
}

QStringList sentPayloads()
{
    QStringList payloads;
    for (const SentLine &line : pass().sent)
        payloads << QString::fromStdString(line.payload);
    return payloads;
}

} // namespace

class TestLiveHearing : public QObject
{
    Q_OBJECT

private slots:
    void framesComeWithTheirTimes();
    void peakLevel();
    void recordingDecodesBack();
    void recordingNeverWritesOverAnother();
    void recordingThatCannotBeMade();
    void fullDiskStopsTheRecordingNotTheListening();
    void recordingCutByKillStillDecodes();

private:
    QTemporaryDir m_dir;
};

void TestLiveHearing::framesComeWithTheirTimes()
{
    Heard heard;
    LiveHearing decoder(RATE, START, collect(heard));
    feed(decoder, pass().samples);
    // Both frames are handed on while the listening goes on, not only at its end.
    QCOMPARE(heard.payloads, sentPayloads());
    decoder.finish();
    QCOMPARE(heard.payloads, sentPayloads());
    for (int i = 0; i < heard.frameTimes.size(); ++i) {
        const double sentS = pass().sent[size_t(i)].startS;
        QVERIFY2(qAbs(START.msecsTo(heard.frameTimes[i]) / 1000.0 - sentS) < 1,
                 qPrintable(heard.lines.join(QLatin1Char('\n'))));
    }
    QCOMPARE(decoder.heardS(), double(pass().samples.size()) / RATE);
}

void TestLiveHearing::peakLevel()
{
    LiveHearing decoder(RATE, START, [](const TranscriptLine &) {});
    QCOMPARE(decoder.takePeak(), 0.f);
    const std::vector<float> samples = {0.1f, -0.5f, 0.25f};
    decoder.push(samples.data(), samples.size());
    QCOMPARE(decoder.takePeak(), 0.5f);
    // Each reading covers what came since the one before.
    const float quiet = 0.01f;
    decoder.push(&quiet, 1);
    QCOMPARE(decoder.takePeak(), 0.01f);
}

void TestLiveHearing::recordingDecodesBack()
{
    const QString folder = m_dir.filePath(QStringLiteral("decodes-back/new"));
    Heard heard;
    LiveHearing decoder(RATE, START, collect(heard));
    QString error;
    QVERIFY2(decoder.recordTo(folder, &error), qPrintable(error));
    const QString path = folder + QStringLiteral("/orvante-2026-12-13T140200Z.flac");
    QCOMPARE(decoder.recordingPath(), path);
    feed(decoder, pass().samples);
    decoder.finish();
    QVERIFY(decoder.recordingError().isEmpty());

    const std::unique_ptr<SoundInput> input = openSoundFile(path, 0, &error);
    QVERIFY2(input, qPrintable(error));
    QCOMPARE(input->sampleRate(), double(RATE));
    std::vector<float> back(pass().samples.size() + 1);
    QCOMPARE(input->read(back.data(), qint64(back.size())), qint64(pass().samples.size()));
    // 16 bits: within half a step of each sample.
    for (size_t i = 0; i < pass().samples.size(); i += 997)
        QVERIFY(qAbs(back[i] - pass().samples[i]) < 1.0f / 32768);
}

void TestLiveHearing::recordingNeverWritesOverAnother()
{
    const QString folder = m_dir.filePath(QStringLiteral("twice"));
    const std::vector<float> second(RATE, 0.f);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        LiveHearing decoder(RATE, START, [](const TranscriptLine &) {});
        QString error;
        QVERIFY2(decoder.recordTo(folder, &error), qPrintable(error));
        paths << QFileInfo(decoder.recordingPath()).fileName();
        for (int s = 0; s <= i; ++s)
            decoder.push(second.data(), second.size());
        decoder.finish();
    }
    QCOMPARE(paths, QStringList({QStringLiteral("orvante-2026-12-13T140200Z.flac"),
                                 QStringLiteral("orvante-2026-12-13T140200Z-2.flac"),
                                 QStringLiteral("orvante-2026-12-13T140200Z-3.flac")}));
    // The first recording is as it was: one second long.
    QString error;
    const auto first = openSoundFile(QDir(folder).filePath(paths[0]), 0, &error);
    QVERIFY2(first, qPrintable(error));
    QCOMPARE(first->lengthS(), 1.0);
}

void TestLiveHearing::recordingThatCannotBeMade()
{
    // A file stands where the folder should be.
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Heard heard;
    LiveHearing decoder(RATE, START, collect(heard));
    QString error;
    QVERIFY(!decoder.recordTo(blocked + QStringLiteral("/sub"), &error));
    QVERIFY2(error.contains(QLatin1String("blocked")), qPrintable(error));
    QVERIFY(decoder.recordingPath().isEmpty());
    feed(decoder, pass().samples);
    decoder.finish();
    QCOMPARE(heard.payloads, sentPayloads());
}

void TestLiveHearing::fullDiskStopsTheRecordingNotTheListening()
{
    QVERIFY2(FaultScope::loaded(), "run through ctest, with the fault injection preloaded");
    const QString folder = m_dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/orvante-2026-12-13T140200Z.flac");
    const FaultScope full(path, FaultAt::Write, 64 << 10);
    Heard heard;
    LiveHearing decoder(RATE, START, collect(heard));
    QString error;
    QVERIFY2(decoder.recordTo(folder, &error), qPrintable(error));
    feed(decoder, pass().samples);
    decoder.finish();
    QVERIFY2(decoder.recordingError().contains(path), qPrintable(decoder.recordingError()));
    QCOMPARE(heard.payloads, sentPayloads());
}

// A program killed while it records leaves a recording that reads back up to the last
// block the encoder finished: all but some tens of milliseconds.
void TestLiveHearing::recordingCutByKillStillDecodes()
{
    const QString folder = m_dir.filePath(QStringLiteral("killed"));
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        LiveHearing decoder(RATE, START, [](const TranscriptLine &) {});
        QString error;
        if (decoder.recordTo(folder, &error))
            feed(decoder, pass().samples);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    QString error;
    const auto input =
        openSoundFile(folder + QStringLiteral("/orvante-2026-12-13T140200Z.flac"), 0, &error);
    QVERIFY2(input, qPrintable(error));
    QCOMPARE(input->sampleRate(), double(RATE));
    std::vector<float> back(pass().samples.size());
    qint64 read = 0, got = 0;
    while ((got = input->read(back.data() + read, qint64(back.size()) - read)) > 0)
        read += got;
    QCOMPARE(got, qint64(0));
    QVERIFY2(read >= qint64(pass().samples.size()) - RATE / 10, qPrintable(QString::number(read)));
    QVERIFY(qAbs(back[size_t(read) - 1] - pass().samples[size_t(read) - 1]) < 1.0f / 32768);
}

QTEST_GUILESS_MAIN(TestLiveHearing)
#include "tst_live_hearing.moc"
