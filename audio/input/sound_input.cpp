// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/input/sound_input.h"

#include <QFile>

#include <sndfile.h>

#include <mpg123.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr float FLOAT_BOUND = 1e6f;

bool startsWith(const char *head, qint64 size, qint64 at, const char *magic)
{
    const qint64 length = qint64(std::strlen(magic));
    return size >= at + length && std::memcmp(head + at, magic, size_t(length)) == 0;
}

quint64 littleEndian(const char *bytes, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[i]);
    return value;
}

// Where a WAV's or RF64's samples lie, and how many bytes of them its header promises.
struct WavData
{
    bool found = false;
    qint64 offset = 0;    // of the first sample
    quint64 promised = 0; // bytes, as the header gives them
    qint64 held = 0;      // bytes the file holds from offset on
    // The header gives no size: a recorder that never came back to write it.
    bool unfilled = false;
    // RIFF's data size of 0xFFFFFFFF, which libsndfile itself reads to the end of the file.
    bool toTheEnd = false;
};

// The data chunk of a little-endian WAV (RIFF) or RF64, whose sizes libsndfile takes as they
// stand: a recording cut short, a header that lies, or one never filled in, is told here.
WavData wavData(const QString &path)
{
    WavData data;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return data; // libsndfile tells the error
    const qint64 fileSize = file.size();
    char head[12];
    if (file.read(head, 12) != 12)
        return data;
    const bool rf64 = startsWith(head, 12, 0, "RF64");
    if (!rf64 && !startsWith(head, 12, 0, "RIFF"))
        return data;                 // RIFX: taken as libsndfile reads it
    std::optional<quint64> ds64Data; // RF64: the 64-bit data size of its ds64 chunk
    qint64 at = 12;
    char chunk[8];
    while (file.seek(at) && file.read(chunk, 8) == 8) {
        const quint64 size = littleEndian(chunk + 4, 4);
        if (rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
            char sizes[16];
            if (file.read(sizes, 16) == 16)
                ds64Data = littleEndian(sizes + 8, 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data.found = true;
            data.offset = at + 8;
            data.held = fileSize - data.offset;
            data.promised = rf64 && size == 0xFFFFFFFFu && ds64Data ? *ds64Data : size;
            data.unfilled = data.promised == 0;
            data.toTheEnd = !rf64 && size == 0xFFFFFFFFu;
            return data;
        }
        at += 8 + qint64(size) + qint64(size & 1);
    }
    return data;
}

// A stretch of a file seen by libsndfile as a whole file: the samples of a WAV read as raw.
struct FileStretch
{
    int fd = -1;
    qint64 offset = 0;
    qint64 length = 0;
    qint64 position = 0;
};

sf_count_t stretchLength(void *user)
{
    return static_cast<FileStretch *>(user)->length;
}

sf_count_t stretchSeek(sf_count_t offset, int whence, void *user)
{
    auto *stretch = static_cast<FileStretch *>(user);
    const qint64 from = whence == SEEK_CUR   ? stretch->position
                        : whence == SEEK_END ? stretch->length
                                             : 0;
    stretch->position = std::clamp<qint64>(from + offset, 0, stretch->length);
    return stretch->position;
}

sf_count_t stretchRead(void *out, sf_count_t count, void *user)
{
    auto *stretch = static_cast<FileStretch *>(user);
    const qint64 wanted = std::min<qint64>(count, stretch->length - stretch->position);
    if (wanted <= 0)
        return 0;
    ssize_t got;
    do {
        got = ::pread(stretch->fd, out, size_t(wanted), stretch->offset + stretch->position);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    stretch->position += got;
    return got;
}

sf_count_t stretchWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t stretchTell(void *user)
{
    return static_cast<FileStretch *>(user)->position;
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

// One mono sample from a frame of channels: their mix, or the one picked (1 for the first).
float monoSample(const float *frame, int channels, int channel)
{
    float sample = 0;
    if (channel > 0) {
        sample = frame[channel - 1];
    } else {
        for (int c = 0; c < channels; ++c)
            sample += frame[c];
        sample /= float(channels);
    }
    // A float file may hold anything: what is no number is silence, and the rest stays far
    // from where the spectrum's powers would overflow.
    return std::isfinite(sample) ? std::clamp(sample, -FLOAT_BOUND, FLOAT_BOUND) : 0.0f;
}

const QString NO_AUDIO = QStringLiteral("it holds no audio");

class SoundFileInput : public SoundInput
{
public:
    SoundFileInput(SNDFILE *file, const SF_INFO &info, int channel, QString shortfall,
                   std::unique_ptr<FileStretch> stretch = nullptr)
        : m_file(file), m_info(info), m_channel(channel), m_shortfall(std::move(shortfall)),
          m_stretch(std::move(stretch))
    {
    }
    ~SoundFileInput() override
    {
        sf_close(m_file);
        if (m_stretch)
            ::close(m_stretch->fd);
    }

    void setNotice(const QString &notice) { m_notice = notice; }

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
        for (sf_count_t i = 0; i < got; ++i)
            out[i] = monoSample(m_frames.data() + i * channels, channels, m_channel);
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
            if (m_read == 0) {
                m_error = NO_AUDIO;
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
    std::unique_ptr<FileStretch> m_stretch; // the samples libsndfile reads as raw, if so
    std::vector<float> m_frames;
    sf_count_t m_read = 0;
};

// An MP3 decoded by libmpg123, quietly, to the end of the file: its length is only an
// estimate, so no check that it is cut short can stand on it.
class Mp3Input : public SoundInput
{
public:
    Mp3Input(mpg123_handle *handle, long rate, int channels, int channel)
        : m_handle(handle), m_rate(rate), m_channels(channels), m_channel(channel)
    {
        const off_t length = mpg123_length(m_handle);
        m_lengthS = length > 0 ? double(length) / double(rate) : 0;
    }
    ~Mp3Input() override
    {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }

    double sampleRate() const override { return double(m_rate); }
    double lengthS() const override { return m_lengthS; }

    qint64 read(float *out, qint64 count) override
    {
        m_frames.resize(size_t(count) * size_t(m_channels));
        // A reading that gives nothing, again and again, has no end to come.
        for (int empty = 0; empty < MAX_EMPTY_READS; ++empty) {
            size_t done = 0;
            const int result =
                mpg123_read(m_handle, m_frames.data(), m_frames.size() * sizeof(float), &done);
            const qint64 got = qint64(done / (sizeof(float) * size_t(m_channels)));
            for (qint64 i = 0; i < got; ++i)
                out[i] = monoSample(m_frames.data() + i * m_channels, m_channels, m_channel);
            m_read += got;
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_handle, &rate, &channels, &encoding);
                if (rate != m_rate || channels != m_channels) {
                    m_error = QStringLiteral("its sample rate or channels change within it");
                    return -1;
                }
            } else if (result == MPG123_DONE) {
                if (got == 0 && m_read == 0) {
                    m_error = NO_AUDIO;
                    return -1;
                }
                return got;
            } else if (result != MPG123_OK) {
                m_error = QString::fromUtf8(mpg123_strerror(m_handle));
                return -1;
            }
            if (got > 0)
                return got;
        }
        m_error = QStringLiteral("its decoder gives no more samples, and no end");
        return -1;
    }

private:
    static constexpr int MAX_EMPTY_READS = 1000;

    mpg123_handle *m_handle;
    long m_rate;
    int m_channels;
    int m_channel;
    double m_lengthS = 0;
    std::vector<float> m_frames;
    qint64 m_read = 0;
};

class RawS16Input : public SoundInput
{
public:
    RawS16Input(int fd, double sampleRate, const volatile std::sig_atomic_t *stop)
        : m_fd(fd), m_rate(sampleRate), m_stop(stop)
    {
    }

    double sampleRate() const override { return m_rate; }
    double lengthS() const override { return 0; }

    qint64 read(float *out, qint64 count) override
    {
        m_bytes.resize(size_t(count) * 2);
        size_t have = m_odd ? 1 : 0;
        if (m_odd)
            m_bytes[0] = m_oddByte;
        ssize_t got;
        for (;;) {
            if (m_stop && *m_stop)
                return 0; // ended as the stream's end ends it
            if (m_stop) {
                // Waited for a while at a time, so that a stop comes through a blocking read.
                pollfd ready = {m_fd, POLLIN, 0};
                const int polled = ::poll(&ready, 1, STOP_POLL_MS);
                if (polled == 0 || (polled < 0 && errno == EINTR))
                    continue;
            }
            got = ::read(m_fd, m_bytes.data() + have, m_bytes.size() - have);
            if (got >= 0 || errno != EINTR)
                break;
        }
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
    static constexpr int STOP_POLL_MS = 100;

    int m_fd;
    double m_rate;
    const volatile std::sig_atomic_t *m_stop;
    std::vector<char> m_bytes;
    bool m_odd = false;
    char m_oddByte = 0;
};

// An ID3v2 tag's header, as MP3 files open: "ID3", a version of 2 to 4, flags that version
// defines, and a size in four 7-bit bytes.
bool id3Header(const char *head, qint64 size)
{
    if (size < 10 || !startsWith(head, size, 0, "ID3"))
        return false;
    const quint8 version = quint8(head[3]), revision = quint8(head[4]), flags = quint8(head[5]);
    const quint8 undefinedFlags = version == 2 ? 0x3F : version == 3 ? 0x1F : 0x0F;
    if (version < 2 || version > 4 || revision == 0xFF || (flags & undefinedFlags) != 0)
        return false;
    return std::all_of(head + 6, head + 10, [](char c) { return quint8(c) < 0x80; });
}

// The length in bytes of the MPEG audio frame whose header is at head, with its version,
// layer and rate in *kind; 0 when the bytes are no frame header (free bit rates included).
qint64 mpegFrameLength(const char *head, quint32 *kind)
{
    const quint8 b1 = quint8(head[1]), b2 = quint8(head[2]), b3 = quint8(head[3]);
    if (quint8(head[0]) != 0xFF || (b1 & 0xE0) != 0xE0)
        return 0;
    const int version = (b1 >> 3) & 3;     // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((b1 >> 1) & 3); // 1 to 3; 4 is reserved
    const int bitrateIndex = b2 >> 4, rateIndex = (b2 >> 2) & 3, padding = (b2 >> 1) & 1;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
        (b3 & 3) == 2)
        return 0;
    static constexpr int KBPS[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2, II and III
    };
    static constexpr int RATES[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? layer - 1 : layer == 1 ? 3 : 4;
    const qint64 bitrate = qint64(KBPS[table][bitrateIndex]) * 1000;
    const qint64 rate = RATES[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    *kind = quint32(version) << 8 | quint32(layer) << 4 | quint32(rateIndex);
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 3 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

// The bytes of an ID3v2 tag from its header on, footer and all.
qint64 id3TagSize(const char *head)
{
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | quint8(head[i]);
    const bool footer = (quint8(head[5]) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

bool looksLikeMp3(const char *head, qint64 size)
{
    if (id3Header(head, size))
        return true;
    // FF FE opens a UTF-16 log as much as it may an MPEG frame.
    if (size < 4 || startsWith(head, size, 0, "\xFF\xFE"))
        return false;
    quint32 first = 0, second = 0;
    const qint64 length = mpegFrameLength(head, &first);
    return length > 0 && size >= length + 4 && mpegFrameLength(head + length, &second) > 0 &&
           first == second;
}

} // namespace

bool looksLikeAudio(const char *head, qint64 size)
{
    const bool riff = startsWith(head, size, 0, "RIFF") || startsWith(head, size, 0, "RIFX") ||
                      startsWith(head, size, 0, "RF64");
    return (riff && startsWith(head, size, 8, "WAVE")) || startsWith(head, size, 0, "fLaC") ||
           startsWith(head, size, 0, "OggS") || looksLikeMp3(head, size);
}

namespace {

std::unique_ptr<SoundInput> openMp3(const QString &path, int channel, QString *error)
{
    int result = MPG123_OK;
    mpg123_handle *handle = mpg123_new(nullptr, &result);
    if (!handle) {
        *error = QString::fromUtf8(mpg123_plain_strerror(result));
        return nullptr;
    }
    const auto fail = [&](const QString &why) {
        mpg123_close(handle);
        mpg123_delete(handle);
        *error = why;
        return nullptr;
    };
    // Quiet: a damaged frame is skipped, not told on standard error.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle);
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(handle, QFile::encodeName(path).constData()) != MPG123_OK ||
        mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        return fail(QStringLiteral("not an MP3 that can be read: %1")
                        .arg(QString::fromUtf8(mpg123_strerror(handle))));
    }
    if (channel > channels)
        return fail(QStringLiteral("it has %1 channels, no channel %2").arg(channels).arg(channel));
    return std::make_unique<Mp3Input>(handle, rate, channels, channel);
}

// The samples of a WAV whose header gives no size, read by libsndfile as raw from where they
// start to the end of the file; null when their format cannot be read so.
std::unique_ptr<SoundInput> openUnsizedWav(const QString &path, const SF_INFO &header,
                                           const WavData &data, int channel)
{
    const int sampleFormat = header.format & SF_FORMAT_SUBMASK;
    const int rawFormats[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16,
                              SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT,
                              SF_FORMAT_DOUBLE, SF_FORMAT_ULAW,   SF_FORMAT_ALAW};
    if (std::find(std::begin(rawFormats), std::end(rawFormats), sampleFormat) ==
        std::end(rawFormats))
        return nullptr;
    auto stretch = std::make_unique<FileStretch>();
    stretch->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (stretch->fd < 0)
        return nullptr;
    stretch->offset = data.offset;
    stretch->length = data.held;
    SF_VIRTUAL_IO io = {stretchLength, stretchSeek, stretchRead, stretchWrite, stretchTell};
    SF_INFO info = {};
    info.samplerate = header.samplerate;
    info.channels = header.channels;
    info.format = SF_FORMAT_RAW | sampleFormat | SF_ENDIAN_LITTLE;
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, stretch.get());
    if (!file) {
        ::close(stretch->fd);
        return nullptr;
    }
    auto input =
        std::make_unique<SoundFileInput>(file, info, channel, QString(), std::move(stretch));
    input->setNotice(QStringLiteral("its header gives no size for its samples, as a recorder "
                                    "leaves a file it did not close: read to the end of the "
                                    "file"));
    return input;
}

} // namespace

std::unique_ptr<SoundInput> openSoundFile(const QString &path, int channel, QString *error)
{
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray head = file.read(AUDIO_HEAD_SIZE);
            bool mp3 = looksLikeMp3(head.constData(), head.size());
            // Taggers put ID3 tags before FLAC too, which libsndfile reads past (and tells
            // that it cannot for the other formats it reads).
            if (mp3 && id3Header(head.constData(), head.size()) &&
                file.seek(id3TagSize(head.constData()))) {
                const QByteArray next = file.read(12);
                mp3 = !looksLikeAudio(next.constData(), next.size()) ||
                      looksLikeMp3(next.constData(), next.size());
            }
            if (mp3)
                return openMp3(path, channel, error);
        }
    }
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
    QString shortfall;
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64) {
        const WavData data = wavData(path);
        if (data.found && data.unfilled && data.held > 0) {
            if (std::unique_ptr<SoundInput> unsized = openUnsizedWav(path, info, data, channel)) {
                sf_close(file);
                return unsized;
            }
            shortfall = QStringLiteral("its header gives no size for its samples, and their "
                                       "format cannot be read without one");
        } else if (data.found && !data.unfilled && !data.toTheEnd &&
                   data.promised > quint64(data.held)) {
            shortfall = QStringLiteral("cut short, or its header is wrong: the header promises "
                                       "%1 bytes of samples, the file holds %2")
                            .arg(data.promised)
                            .arg(data.held);
        }
    }
    if (type == SF_FORMAT_OGG && !oggEnds(path))
        shortfall = QStringLiteral("cut short: its last page does not end the stream");
    return std::make_unique<SoundFileInput>(file, info, channel, shortfall);
}

std::unique_ptr<SoundInput> rawS16Input(int fd, double sampleRate,
                                        const volatile std::sig_atomic_t *stop)
{
    return std::make_unique<RawS16Input>(fd, sampleRate, stop);
}
