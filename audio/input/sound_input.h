// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <csignal>
#include <cstdint>
#include <memory>

// Whether bytes that open a file are those of a recording read here: WAV (RIFF, RIFX, RF64),
// FLAC, Ogg, or MP3 (a valid ID3v2 tag header, or two MPEG audio frame headers in a row; FF FE
// is the byte-order mark of a UTF-16 log). Audio is told by its content, never by its name.
// head holds the file's first AUDIO_HEAD_SIZE bytes, or all of a shorter file.
bool looksLikeAudio(const char *head, qint64 size);
inline constexpr qint64 AUDIO_HEAD_SIZE = 4096;

// The sample rates taken for a recording; outside them a header is broken or the file is no
// recording of a receiver's audio.
inline constexpr int MIN_SAMPLE_RATE = 4000;
inline constexpr int MAX_SAMPLE_RATE = 768000;

// Mono samples, full scale 1, from a recording or a stream.
class SoundInput
{
public:
    virtual ~SoundInput() = default;
    virtual double sampleRate() const = 0;
    // Seconds the recording lasts, 0 when unknown (a stream).
    virtual double lengthS() const = 0;
    // Up to count samples into out: how many, 0 at the end, -1 on an error (see error()).
    virtual qint64 read(float *out, qint64 count) = 0;
    // Why the input failed: opening, reading, or found short of what its header promised
    // once read to its end (read() then returns -1 where the samples ran out).
    QString error() const { return m_error; }
    // What the reader did otherwise than the header says, worth telling the user (a length
    // that was never written, the samples read to the end of the file); empty when nothing.
    QString notice() const { return m_notice; }

protected:
    QString m_error;
    QString m_notice;
};

// A recording read through libsndfile, any rate, channel count and sample format (8-32 bit
// integer or float), or an MP3 through libmpg123: the channels mixed, or one picked by
// channel (1 for the first; 0 mixes). A WAV or RF64 whose sizes were never written (a
// recorder that did not close it) is read to the end of the file, with a notice() saying
// so. Null, with *error telling why, when it cannot be opened or its header is absurd.
std::unique_ptr<SoundInput> openSoundFile(const QString &path, int channel, QString *error);

// Signed 16-bit little-endian mono samples from a file descriptor, as SDR programs pipe
// them; the rate is the caller's. A last odd byte is dropped. Once *stop is set (by a signal
// handler, say), the input ends as at the end of the stream, within a tenth of a second.
std::unique_ptr<SoundInput> rawS16Input(int fd, double sampleRate,
                                        const volatile std::sig_atomic_t *stop = nullptr);
