// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/sound_input.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr float FLOAT_BOUND = 1e6f;

bool startsWith(const char *head, qint64 size, qint64 at, const char *magic)
{
    const qint64 length = qint64(std::strlen(magic));
    return size >= at + length && std::memcmp(head + at, magic, size_t(length)) == 0;
}

// The bytes of samples a WAV header promises against those the file holds. libsndfile
// quietly reads what is there; a recording cut short, or a header that lies, is told here.
// Sizes of 0 and 0xFFFFFFFF are those of a recorder that never came back to write them.
bool wavDataFits(const QString &path, qint64 &promised, qint64 &held)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // libsndfile tells the error
    const qint64 fileSize = file.size();
    char head[12];
    if (file.read(head, 12) != 12 || !startsWith(head, 12, 0, "RIFF"))
        return true; // RIFX, RF64: taken as libsndfile reads them
    qint64 at = 12;
    char chunk[8];
    while (file.seek(at) && file.read(chunk, 8) == 8) {
        const quint32 size = quint32(quint8(chunk[4])) | quint32(quint8(chunk[5])) << 8 |
                             quint32(quint8(chunk[6])) << 16 | quint32(quint8(chunk[7])) << 24;
        if (std::memcmp(chunk, "data", 4) == 0) {
            promised = size;
            held = fileSize - at - 8;
            return size == 0 || size == 0xFFFFFFFFu || promised <= held;
        }
        at += 8 + qint64(size) + (size & 1);
    }
    return true;
}

// Whether an Ogg file's last page ends its stream, as a whole file's does: libsndfile takes
// the length from the last page it finds, so one cut short reads as whole.
bool oggEnds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;               // libsndfile tells the error
    constexpr qint64 TAIL = 65536; // pages are at most 65,307 bytes long
    file.seek(std::max<qint64>(0, file.size() - TAIL));
    const QByteArray tail = file.read(TAIL);
    const qsizetype page = tail.lastIndexOf("OggS");
    // The header's type flags: 4 marks the stream's last page.
    return page >= 0 && page + 5 < tail.size() && (tail[page + 5] & 4) != 0;
}

class SoundFileInput : public SoundInput
{
public:
    SoundFileInput(SNDFILE *file, const SF_INFO &info, int channel, QString shortfall)
        : m_file(file), m_info(info), m_channel(channel), m_shortfall(std::move(shortfall))
    {
    }
    ~SoundFileInput() override { sf_close(m_file); }

    double sampleRate() const override { return m_info.samplerate; }
    double lengthS() const override
    {
        return m_info.frames > 0 && m_info.frames != SF_COUNT_MAX
                   ? double(m_info.frames) / m_info.samplerate
                   : 0;
    }

    qint64 read(float *out, qint64 count) override
    {
        const int channels = m_info.channels;
        m_frames.resize(size_t(count) * size_t(channels));
        const sf_count_t got = sf_readf_float(m_file, m_frames.data(), count);
        if (got < 0 || sf_error(m_file) != SF_ERR_NO_ERROR) {
            m_error = QString::fromUtf8(sf_strerror(m_file));
            return -1;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            const float *frame = m_frames.data() + i * channels;
            float sample = 0;
            if (m_channel > 0) {
                sample = frame[m_channel - 1];
            } else {
                for (int c = 0; c < channels; ++c)
                    sample += frame[c];
                sample /= float(channels);
            }
            // A float file may hold anything: what is no number is silence, and the rest
            // stays far from where the spectrum's powers would overflow.
            out[i] = std::isfinite(sample) ? std::clamp(sample, -FLOAT_BOUND, FLOAT_BOUND) : 0.0f;
        }
        m_read += got;
        if (got == 0) {
            if (!m_shortfall.isEmpty()) {
                m_error = m_shortfall;
                return -1;
            }
            // A FLAC stream states its length; one that ends before it is cut short.
            if (m_info.frames > 0 && m_info.frames != SF_COUNT_MAX && m_read < m_info.frames) {
                m_error = QStringLiteral("cut short: it ends after %1 of the %2 samples its "
                                         "header promises")
                              .arg(m_read)
                              .arg(m_info.frames);
                return -1;
            }
        }
        return got;
    }

private:
    SNDFILE *m_file;
    SF_INFO m_info;
    int m_channel;
    QString m_shortfall;
    std::vector<float> m_frames;
    sf_count_t m_read = 0;
};

class RawS16Input : public SoundInput
{
public:
    RawS16Input(int fd, double sampleRate) : m_fd(fd), m_rate(sampleRate) {}

    double sampleRate() const override { return m_rate; }
    double lengthS() const override { return 0; }

    qint64 read(float *out, qint64 count) override
    {
        m_bytes.resize(size_t(count) * 2);
        size_t have = m_odd ? 1 : 0;
        if (m_odd)
            m_bytes[0] = m_oddByte;
        ssize_t got;
        do {
            got = ::read(m_fd, m_bytes.data() + have, m_bytes.size() - have);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
        have += size_t(got);
        if (got == 0)
            return 0; // a last odd byte is no sample
        const size_t samples = have / 2;
        for (size_t i = 0; i < samples; ++i) {
            const auto value =
                qint16(quint16(quint8(m_bytes[2 * i])) | quint16(quint8(m_bytes[2 * i + 1])) << 8);
            out[i] = float(value) / 32768.0f;
        }
        m_odd = have % 2 != 0;
        if (m_odd)
            m_oddByte = m_bytes[have - 1];
        return qint64(samples);
    }

private:
    int m_fd;
    double m_rate;
    std::vector<char> m_bytes;
    bool m_odd = false;
    char m_oddByte = 0;
};

} // namespace

bool looksLikeAudio(const char *head, qint64 size)
{
    const bool riff = startsWith(head, size, 0, "RIFF") || startsWith(head, size, 0, "RIFX") ||
                      startsWith(head, size, 0, "RF64");
    return (riff && startsWith(head, size, 8, "WAVE")) || startsWith(head, size, 0, "fLaC") ||
           startsWith(head, size, 0, "OggS");
}

std::unique_ptr<SoundInput> openSoundFile(const QString &path, int channel, QString *error)
{
    SF_INFO info = {};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        *error = QStringLiteral("not a recording that can be read: %1")
                     .arg(QString::fromUtf8(sf_strerror(nullptr)));
        return nullptr;
    }
    const auto fail = [&](const QString &why) {
        sf_close(file);
        *error = why;
        return nullptr;
    };
    if (info.channels < 1)
        return fail(QStringLiteral("its header gives %1 channels").arg(info.channels));
    if (info.samplerate < MIN_SAMPLE_RATE || info.samplerate > MAX_SAMPLE_RATE) {
        return fail(QStringLiteral("its header gives a sample rate of %1 Hz; recordings here "
                                   "are of %2 to %3 Hz")
                        .arg(info.samplerate)
                        .arg(MIN_SAMPLE_RATE)
                        .arg(MAX_SAMPLE_RATE));
    }
    if (channel > info.channels) {
        return fail(
            QStringLiteral("it has %1 channels, no channel %2").arg(info.channels).arg(channel));
    }
    qint64 promised = 0, held = 0;
    QString shortfall;
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && !wavDataFits(path, promised, held)) {
        shortfall = QStringLiteral("cut short, or its header is wrong: the header promises %1 "
                                   "bytes of samples, the file holds %2")
                        .arg(promised)
                        .arg(held);
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && !oggEnds(path))
        shortfall = QStringLiteral("cut short: its last page does not end the stream");
    return std::make_unique<SoundFileInput>(file, info, channel, shortfall);
}

std::unique_ptr<SoundInput> rawS16Input(int fd, double sampleRate)
{
    return std::make_unique<RawS16Input>(fd, sampleRate);
}
