// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings heard into the window (File > Open recording, a dropped recording, the command
// line), through the real main window: the transcript in the box and its frames with their
// times, the progress and its Cancel, bad files, and the transcript's corrections.
#include "decoding/line_verdict.h"
#include "display/common/control_names.h"
#include "display/logs/box_log.h"
#include "display/logs/log_loading.h"
#include "display/logs/log_saving.h"
#include "display/window/main_window.h"
#include "tests/support/beacon_synth.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/operator_actions.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <sndfile.h>

#include <cerrno>
#include <memory>
#include <random>

namespace {

const QString TITLE = QStringLiteral("ORVANTE CW Telemetry Decoder (QM2PX)");
// Hearing takes seconds in a sanitizer build.
constexpr int HEARING_MS = 120000;
// The start that the recordings' names carry, as SDR programs name them.
const QDateTime START(QDate(2026, 12, 13), QTime(14, 2), Qt::UTC);
const QString PASS_NAME = QStringLiteral("20261213_140200Z_pass.wav");

constexpr int SAMPLE_RATE = 8000;

// A clean pass of two beacon lines, keyed as the audio tests key a clean one.
BeaconSynth cleanPass()
{
    SynthSettings settings;
    settings.sampleRate = SAMPLE_RATE;
    settings.wpm = 30;
    settings.amplitude = 0.3;
    settings.snrDb = 15;
    settings.toneHz = 700;
    settings.seed = 20;
    BeaconSynth synth(settings);
    synth.pause(1);
    for (int i = 0; i < 2; ++i)
        synth.keyBeacon(synth.randomPayload(), 2);
    return synth;
}

QString frames(int first, int count)
{
    QString text;
    for (int k = first; k < first + count; ++k)
        text += MARKER + payloadWith({{1, hexByte(k)}}) + QLatin1Char('\n');
    return text;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 16-bit mono WAV header for dataBytes of samples, which need not be there.
QByteArray wavHeader(quint32 rate, quint32 dataBytes)
{
    const auto le = [](quint32 value, int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += char(value >> (8 * i) & 0xff);
        return bytes;
    };
    return QByteArray("RIFF") + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
           le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
           le(dataBytes, 4);
}

} // namespace

class TestOpenRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void transcriptGoesIntoTheBox_data();
    void transcriptGoesIntoTheBox();
    void cancelKeepsTheBox_data();
    void cancelKeepsTheBox();
    void badRecordingKeepsTheBox_data();
    void badRecordingKeepsTheBox();
    void unsavedCorrectionsAreAskedAbout_data();
    void unsavedCorrectionsAreAskedAbout();
    void transcriptIsNeverSavedOverItsRecording();
    void recordingIsNotFollowed();

private:
    QPlainTextEdit *input() const
    {
        return m_window->findChild<QPlainTextEdit *>(MainWindowControl::BEACON_INPUT);
    }
    QString counter() const
    {
        return m_window->findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER)->text();
    }
    QString statusLine() const
    {
        return m_window->findChild<QLabel *>(MainWindowControl::STATUS_LINE)->text();
    }
    LogLoading *loading() const { return m_window->findChild<LogLoading *>(); }
    BoxLog *boxLog() const { return m_window->findChild<BoxLog *>(); }
    LogSaving *saving() const { return m_window->findChild<LogSaving *>(); }
    QProgressDialog *progress() const
    {
        const QList<QProgressDialog *> dialogs = m_window->findChildren<QProgressDialog *>();
        return dialogs.isEmpty() ? nullptr : dialogs.constLast();
    }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The box holds a log of two frames, which a recording that fails must leave there.
    void openLogBefore();
    void checkLogBefore();

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Synthesized once: the clean pass and what it keyed, and a long recording of noise.
    std::unique_ptr<QTemporaryDir> m_recordings;
    QString m_pass, m_long;
    QString m_passMp3, m_passUnclosed; // the pass as an MP3, and as a WAV never closed
    QStringList m_sentPayloads;
    QList<double> m_sentStartsS;
};

void TestOpenRecording::initTestCase()
{
    m_recordings = std::make_unique<QTemporaryDir>();
    const BeaconSynth synth = cleanPass();
    m_pass = m_recordings->filePath(PASS_NAME);
    QVERIFY(writeSound(m_pass.toStdString(), synth.render(), SAMPLE_RATE,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    m_passMp3 = m_recordings->filePath(QStringLiteral("pass.mp3"));
    QVERIFY(writeSound(m_passMp3.toStdString(), synth.render(), SAMPLE_RATE,
                       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    // A recorder that did not close its WAV leaves its sizes as they were when it began.
    QByteArray unclosed = readFile(m_pass);
    unclosed.replace(4, 4, QByteArray("\x24\0\0\0", 4));
    unclosed.replace(unclosed.indexOf("data") + 4, 4, QByteArray(4, '\0'));
    m_passUnclosed = m_recordings->filePath(QStringLiteral("unclosed.wav"));
    writeFile(m_passUnclosed, unclosed);
    for (const SentLine &line : synth.sent()) {
        m_sentPayloads << QString::fromStdString(line.payload);
        m_sentStartsS << line.startS;
    }

    // Half an hour of noise: seconds of hearing on any machine. Written a minute at a time.
    m_long = m_recordings->filePath(QStringLiteral("long.wav"));
    SF_INFO info = {};
    info.samplerate = SAMPLE_RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(m_long.toLocal8Bit().constData(), SFM_WRITE, &info);
    QVERIFY(file);
    std::vector<float> noise(size_t(SAMPLE_RATE) * 60);
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0, 0.01f);
    for (int minute = 0; minute < 30; ++minute) {
        for (float &sample : noise)
            sample = normal(random);
        QCOMPARE(sf_writef_float(file, noise.data(), sf_count_t(noise.size())),
                 sf_count_t(noise.size()));
    }
    QCOMPARE(sf_close(file), 0);
}

void TestOpenRecording::init()
{
    m_window = std::make_unique<MainWindow>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestOpenRecording::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void TestOpenRecording::openLogBefore()
{
    const QString before = path(QStringLiteral("before.txt"));
    writeFile(before, frames(1, 2).toUtf8());
    QVERIFY(loading()->openLog(before));
    checkLogBefore();
}

void TestOpenRecording::checkLogBefore()
{
    QCOMPARE(input()->toPlainText(), frames(1, 2));
    QCOMPARE(counter(), QStringLiteral("#1 / 2"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("before.txt - ") + TITLE);
}

void TestOpenRecording::transcriptGoesIntoTheBox_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");   // the recording's, in the test's folder
    QTest::addColumn<QString>("format"); // "wav", "mp3", or "unclosed" (a WAV's sizes unwritten)
    QTest::addColumn<QString>("told");   // what the status line tells beyond the start
    QTest::newRow("Open recording") << "open recording" << PASS_NAME << "wav" << QString();
    // A recording is told by its content, whatever its name.
    QTest::newRow("command line, named as a log")
        << "command line" << QStringLiteral("20261213_140200Z_pass.txt") << "wav" << QString();
    QTest::newRow("dropped onto the box") << "drop" << PASS_NAME << "wav" << QString();
    QTest::newRow("an MP3, opened as a log")
        << "command line" << QStringLiteral("20261213_140200Z_pass.mp3") << "mp3" << QString();
    QTest::newRow("a WAV never closed")
        << "open recording" << PASS_NAME << "unclosed"
        << QStringLiteral("its header gives no size for its samples");
}

// The transcript replaces the box's text; its frames are shown with the times they were
// heard at, counted from the start in the recording's name.
void TestOpenRecording::transcriptGoesIntoTheBox()
{
    QFETCH(QString, way);
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, told);
    const QString recording = path(name);
    QVERIFY(QFile::copy(format == QLatin1String("mp3")        ? m_passMp3
                        : format == QLatin1String("unclosed") ? m_passUnclosed
                                                              : m_pass,
                        recording));
    input()->setPlainText(frames(20, 3) + QStringLiteral("QRM"));

    if (way == QLatin1String("open recording")) {
        QVERIFY(m_window->openRecording(recording));
    } else if (way == QLatin1String("command line")) {
        QVERIFY(m_window->openBeaconLog(recording));
    } else {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(recording)});
        QVERIFY(drop(input()->viewport(), &data));
    }
    QVERIFY(loading()->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isLoading(), HEARING_MS);
    QVERIFY(!progress() || !progress()->isVisible());
    QVERIFY(takeMessages(m_window.get()).isEmpty());

    QStringList payloads;
    QStringList times;
    const QStringList lines = input()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const LineVerdict verdict = lineVerdict(line);
        if (!verdict.isFrame())
            continue;
        payloads << verdict.payload;
        times << verdict.time;
        const QDateTime heardAt = QDateTime::fromString(verdict.time, Qt::ISODateWithMs);
        const double sentAtS = m_sentStartsS.value(payloads.size() - 1);
        QVERIFY2(heardAt.isValid() && qAbs(START.msecsTo(heardAt) / 1000.0 - sentAtS) < 0.5,
                 qPrintable(line));
    }
    QCOMPARE(payloads, m_sentPayloads);
    QCOMPARE(counter(), QStringLiteral("#1 / 2"));
    // The first frame is stored with its time.
    const QString place =
        m_window->findChild<QScrollBar *>(MainWindowControl::FRAME_NAVIGATOR)->toolTip();
    QVERIFY2(place.startsWith(QStringLiteral("Frame 1 of 2: ") + times[0]), qPrintable(place));
    QCOMPARE(m_window->windowTitle(), name + QStringLiteral(" - ") + TITLE);
    QVERIFY2(statusLine().contains(name + QStringLiteral(": 2 frames")) &&
                 statusLine().contains(QStringLiteral("starts 2026-12-13T14:02:00.000Z, from its "
                                                      "file name")) &&
                 statusLine().contains(told),
             qPrintable(statusLine()));
    // The transcript takes the operator's corrections.
    QVERIFY(!input()->isReadOnly());
}

void TestOpenRecording::cancelKeepsTheBox_data()
{
    QTest::addColumn<bool>("waitForProgress");
    QTest::addColumn<CancelBy>("how");
    QTest::newRow("at once") << false << CancelBy::Button;
    QTest::newRow("once the progress shows") << true << CancelBy::Button;
    QTest::newRow("Escape once the progress shows") << true << CancelBy::Escape;
    QTest::newRow("the close button") << false << CancelBy::CloseButton;
}

// While the recording is heard, the box, its frames and the title stay as they were; so they
// do after Cancel, and the hearing tells nothing more.
void TestOpenRecording::cancelKeepsTheBox()
{
    QFETCH(bool, waitForProgress);
    QFETCH(CancelBy, how);
    openLogBefore();
    QVERIFY(m_window->openRecording(m_long));
    QVERIFY(loading()->isLoading());
    QVERIFY(progress());
    QCOMPARE(statusLine(), QStringLiteral("hearing long.wav…"));
    if (waitForProgress) {
        // The progress moves before the hearing ends.
        QTRY_VERIFY_WITH_TIMEOUT(!loading()->isLoading() || progress()->value() > 0, HEARING_MS);
        QVERIFY(loading()->isLoading());
        QVERIFY(progress()->value() > 0);
        QVERIFY(progress()->value() < progress()->maximum());
        checkLogBefore();
    }
    cancelProgress(progress(), how);

    QVERIFY(!loading()->isLoading());
    // The hearing stops, and tells nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(loading()->findChildren<QThread *>().isEmpty(), HEARING_MS);
    QTest::qWait(50);
    checkLogBefore();
    QCOMPARE(statusLine(), QStringLiteral("opening cancelled"));
    QVERIFY(takeMessages(m_window.get()).isEmpty());
    QVERIFY(!boxLog()->isFromRecording());
}

void TestOpenRecording::badRecordingKeepsTheBox_data()
{
    QTest::addColumn<QByteArray>("bytes"); // of bad.wav; empty for none
    QTest::addColumn<QString>("reason");
    const QByteArray samples(16000, '\x10');
    QTest::newRow("missing") << QByteArray() << qt_error_string(ENOENT);
    QTest::newRow("not audio") << frames(1, 3).toUtf8()
                               << QStringLiteral("no recording: neither WAV, FLAC, Ogg nor MP3");
    QTest::newRow("truncated") << wavHeader(8000, 16000) + samples.left(7000)
                               << QStringLiteral("cut short");
    QTest::newRow("header promises more than the file holds")
        << wavHeader(8000, 100000000) + samples << QStringLiteral("header promises 100000000");
    QTest::newRow("absurd sample rate")
        << wavHeader(3, 16000) + samples << QStringLiteral("a sample rate of 3 Hz");
}

// A message names the file and tells why; the box, its frames and the title stay those of
// the log before.
void TestOpenRecording::badRecordingKeepsTheBox()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    openLogBefore();
    const QString recording = path(QStringLiteral("bad.wav"));
    if (!bytes.isEmpty())
        writeFile(recording, bytes);

    m_window->openRecording(recording);
    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isLoading(), HEARING_MS);
    const QStringList messages = takeMessages(m_window.get());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("bad.wav")) && messages[0].contains(reason),
             qPrintable(messages[0]));
    checkLogBefore();
    QVERIFY(!boxLog()->isFromRecording());
}

void TestOpenRecording::unsavedCorrectionsAreAskedAbout_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("discard them") << int(QMessageBox::Discard);
    QTest::newRow("cancel") << int(QMessageBox::Cancel);
}

// As before another log: the recording is heard once the corrections are dealt with.
void TestOpenRecording::unsavedCorrectionsAreAskedAbout()
{
    QFETCH(int, answer);
    openLogBefore();
    input()->appendPlainText(QStringLiteral("QRM"));
    QVERIFY(saving()->hasUnsavedChanges());
    const QString corrected = input()->toPlainText();

    QVERIFY(m_window->openRecording(m_pass));
    QVERIFY(!loading()->isLoading());
    const QList<QMessageBox *> questions = m_window->findChildren<QMessageBox *>();
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0]->text().contains(QStringLiteral("before.txt")),
             qPrintable(questions[0]->text()));
    questions[0]->button(QMessageBox::StandardButton(answer))->click();

    if (answer == QMessageBox::Cancel) {
        QVERIFY(!loading()->isLoading());
        QCOMPARE(input()->toPlainText(), corrected);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("*before.txt - ") + TITLE);
        return;
    }
    QVERIFY(loading()->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isLoading(), HEARING_MS);
    QCOMPARE(counter(), QStringLiteral("#1 / 2"));
    QCOMPARE(m_window->windowTitle(), PASS_NAME + QStringLiteral(" - ") + TITLE);
}

// A transcript corrected by hand is unsaved text of its recording's name, saved under a name
// of its own: never over the recording.
void TestOpenRecording::transcriptIsNeverSavedOverItsRecording()
{
    const QString recording = path(PASS_NAME);
    QVERIFY(QFile::copy(m_pass, recording));
    const QByteArray audio = readFile(recording);
    QVERIFY(m_window->openRecording(recording));
    QTRY_VERIFY_WITH_TIMEOUT(!loading()->isLoading(), HEARING_MS);
    input()->appendPlainText(QStringLiteral("QRM"));
    QVERIFY(saving()->hasUnsavedChanges());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("*") + PASS_NAME + " - " + TITLE);

    QVERIFY(!saving()->saveLogAs(recording));
    const QStringList messages = takeMessages(m_window.get());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(PASS_NAME), qPrintable(messages[0]));
    QCOMPARE(readFile(recording), audio);
    QVERIFY(saving()->hasUnsavedChanges());

    const QString transcript = path(QStringLiteral("pass.txt"));
    QVERIFY(saving()->saveLogAs(transcript));
    QTRY_VERIFY(!saving()->isSaving());
    QCOMPARE(QString::fromUtf8(readFile(transcript)).trimmed(), input()->toPlainText().trimmed());
    QVERIFY(!saving()->hasUnsavedChanges());
    QVERIFY(!boxLog()->isFromRecording());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("pass.txt - ") + TITLE);
    QCOMPARE(readFile(recording), audio);
}

// A recording, still being written or not, is no log whose lines grow: its bytes are not
// taken for text.
void TestOpenRecording::recordingIsNotFollowed()
{
    openLogBefore();
    QVERIFY(!m_window->followBeaconLog(m_pass));
    const QStringList messages = takeMessages(m_window.get());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(PASS_NAME) && messages[0].contains(QStringLiteral("recording")),
             qPrintable(messages[0]));
    QVERIFY(!loading()->isFollowing());
    checkLogBefore();
}

QTEST_MAIN(TestOpenRecording)
#include "tst_open_recording.moc"
