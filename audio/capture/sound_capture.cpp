// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/capture/sound_capture.h"

#include "audio/listening/live_hearing.h"
#include "audio/listening/receiver_monitor.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// The rate asked of the input; one that cannot give it gives its own.
constexpr int WANTED_RATE = 48000;
// The peak is sent ten times a second, and only once the hearing exists.
constexpr int LEVEL_INTERVAL_MS = 100;

// An empty text means there is no failure to report, and callers test for that emptiness.
QString stateError(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        break;
    case QAudio::OpenError:
        return QStringLiteral("The sound input could not be opened.");
    case QAudio::IOError:
        return QStringLiteral("The sound input could not be read.");
    case QAudio::UnderrunError:
        break; // an output's trouble, not an input's
    case QAudio::FatalError:
        return QStringLiteral("The sound input is no longer there.");
    }
    return {};
}

} // namespace

// Lives on the capture's thread: the audio source, the hearing and the recording.
class CaptureWorker : public QObject
{
    Q_OBJECT

public:
    // Runs on the capture's thread, posted there by SoundCapture::start. When the device cannot
    // give mono 16-bit samples at WANTED_RATE, its preferred format is used as it is; readSamples
    // copes with any channel count and sample format.
    void open(const QAudioDevice &device, const QString &recordingFolder, ReceiverMonitor *monitor)
    {
        m_recordingFolder = recordingFolder;
        m_monitor = monitor;
        QAudioFormat format;
        format.setSampleRate(WANTED_RATE);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        m_format = format;
        m_source = new QAudioSource(device, format, this);
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            const QString error = stateError(m_source->error());
            // A stop with an error counts as a failure, but not while close is stopping the source
            // itself.
            if (state == QAudio::StoppedState && !error.isEmpty() && !m_closing)
                emit failed(error);
        });
        m_input = m_source->start();
        // start gives the device the samples are read from. Without it the capture fails, and
        // SoundCapture then ends the thread.
        if (!m_input || m_source->error() != QAudio::NoError) {
            const QString error = stateError(m_source->error());
            emit failed(error.isEmpty() ? QStringLiteral("The sound input could not be opened.")
                                        : error);
            return;
        }
        connect(m_input, &QIODevice::readyRead, this, &CaptureWorker::readSamples);
        // The timer is the worker's child, so it fires on the capture's thread and goes away with
        // the worker.
        auto *levelTimer = new QTimer(this);
        connect(levelTimer, &QTimer::timeout, this, [this] {
            if (m_hearing)
                emit levelMeasured(m_hearing->takePeak());
        });
        levelTimer->start(LEVEL_INTERVAL_MS);
    }

    void close()
    {
        // Set before stopping, so the stateChanged that the stop causes is not taken for a
        // failure.
        m_closing = true;
        if (m_source) {
            // Samples still buffered are read first, so the last sound reaches the hearing before
            // it finishes.
            if (m_input)
                readSamples();
            m_source->stop();
        }
        if (!m_hearing)
            return;
        // Lines that finish gives through the callback are handed on by sendLines before close
        // returns.
        m_hearing->finish();
        sendLines();
        // The recording error is told here only when it has not been told already.
        if (!m_hearing->recordingError().isEmpty() && !m_recordingFailureTold)
            emit recordingFailed(m_hearing->recordingError());
    }

signals:
    void started(const QDateTime &startUtc, const QString &recordingPath);
    void linesHeard(const QStringList &lines);
    void levelMeasured(float peak);
    void failed(const QString &reason);
    void recordingFailed(const QString &reason);

private:
    void readSamples()
    {
        // Bytes are cut into whole frames, and each frame is averaged over its channels into one
        // float. For example, stereo 16-bit frames take 4 bytes each, so 10 pending bytes give 2
        // samples and leave 2 bytes in m_pending.
        const QByteArray bytes = m_input->readAll();
        const int frameBytes = m_format.bytesPerFrame();
        const int channels = m_format.channelCount();
        const int sampleBytes = m_format.bytesPerSample();
        // A format without a frame size would make the division below divide by zero.
        if (frameBytes <= 0)
            return;
        m_pending.append(bytes);
        const qsizetype frames = m_pending.size() / frameBytes;
        if (frames == 0)
            return;
        m_samples.resize(size_t(frames));
        const char *data = m_pending.constData();
        for (qsizetype i = 0; i < frames; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += m_format.normalizedSampleValue(data + i * frameBytes + c * sampleBytes);
            m_samples[size_t(i)] = sum / float(channels);
        }
        m_pending.remove(0, frames * frameBytes);
        // The hearing is created at the first whole frames, so its start time is anchored to real
        // sound.
        if (!m_hearing)
            startDecoding(frames);
        m_hearing->push(m_samples.data(), m_samples.size());
        sendLines();
        if (!m_recordingFailureTold && !m_hearing->recordingError().isEmpty()) {
            m_recordingFailureTold = true;
            emit recordingFailed(m_hearing->recordingError());
        }
    }

    // The listening starts with the first samples, which were heard as long before they came
    // as they last.
    void startDecoding(qsizetype firstFrames)
    {
        // For example, 4800 first frames at 48000 Hz put the start 100 ms before now.
        const double rate = m_format.sampleRate();
        const QDateTime start =
            QDateTime::currentDateTimeUtc().addMSecs(-qint64(double(firstFrames) * 1000 / rate));
        // The callback only collects lines; sendLines emits them as one batch after each push or
        // at close.
        m_hearing = std::make_unique<LiveHearing>(rate, start, [this](const TranscriptLine &line) {
            m_lines << QString::fromStdString(line.written());
        });
        m_hearing->watch(*m_monitor);
        QString error;
        // A recording that cannot start is told once and marked as told, and the listening goes
        // on.
        if (!m_recordingFolder.isEmpty() && !m_hearing->recordTo(m_recordingFolder, &error)) {
            m_recordingFailureTold = true;
            emit recordingFailed(error);
        }
        emit started(start, m_hearing->recordingPath());
    }

    void sendLines()
    {
        if (m_lines.isEmpty())
            return;
        emit linesHeard(m_lines);
        m_lines.clear();
    }

    QAudioFormat m_format;
    QAudioSource *m_source = nullptr;
    QIODevice *m_input = nullptr;
    QString m_recordingFolder;
    ReceiverMonitor *m_monitor = nullptr; // the capture's, which outlives this thread
    std::unique_ptr<LiveHearing> m_hearing;
    QByteArray m_pending; // the start of a frame not yet whole
    std::vector<float> m_samples;
    QStringList m_lines;
    bool m_closing = false;
    bool m_recordingFailureTold = false;
};

// The monitor belongs to SoundCapture and stays on its thread; the worker only borrows a pointer
// to it.
SoundCapture::SoundCapture(QObject *parent) : QObject(parent), m_monitor(new ReceiverMonitor(this))
{
}

SoundCapture::~SoundCapture()
{
    // Whoever would take the last lines is going away too.
    blockSignals(true);
    // Signals are blocked first, so the lines and errors that end flushes are dropped rather than
    // emitted.
    end();
}

void SoundCapture::start(const QAudioDevice &device, const QString &recordingFolder)
{
    if (isListening())
        return;
    // The thread is this object's child. The worker has no parent, because Qt cannot move an
    // object with a parent to another thread, and it is deleted when the thread finishes.
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Sound capture"));
    m_worker = new CaptureWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &CaptureWorker::started, this, &SoundCapture::started);
    connect(m_worker, &CaptureWorker::linesHeard, this, &SoundCapture::linesHeard);
    connect(m_worker, &CaptureWorker::levelMeasured, this, &SoundCapture::levelMeasured);
    connect(m_worker, &CaptureWorker::recordingFailed, this, &SoundCapture::recordingFailed);
    // end runs before failed and stopped are emitted, so the last lines arrive first and receivers
    // see the capture already ended.
    connect(m_worker, &CaptureWorker::failed, this, [this](const QString &reason) {
        if (!isListening())
            return; // told already
        end();
        emit failed(reason);
        emit stopped();
    });
    m_thread->start();
    CaptureWorker *worker = m_worker;
    ReceiverMonitor *monitor = m_monitor;
    // The worker lives on the new thread, so open is queued there and runs after start returns.
    QMetaObject::invokeMethod(worker, [worker, device, recordingFolder, monitor] {
        worker->open(device, recordingFolder, monitor);
    });
}

void SoundCapture::stop()
{
    if (!isListening())
        return;
    end();
    emit stopped();
}

// The worker's last lines are handed on here, before whatever follows the end.
void SoundCapture::end()
{
    if (!m_thread)
        return;
    CaptureWorker *worker = m_worker;
    // end must be called from a thread other than the capture's. The blocking call waits until
    // close has run there, so every line close emits is already queued to this object.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread; // the worker went with the thread's end
    m_thread = nullptr;
    m_worker = nullptr;
    // Queued signals from the worker, close's last lines among them, are delivered now rather than
    // later from the event loop, so they come before any stopped or failed.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

#include "sound_capture.moc"
