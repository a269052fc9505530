// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sources/text_stream_decoder.h"

#include <QByteArray>
#include <QStringView>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

// A log that a CW decoder writes as it receives, read as it grows: each reading takes only
// the bytes appended since the last one, and a character or a CR LF cut between two writes
// comes out whole. A log written anew, in place or by another file put under its name, is
// read on from where reading was when it starts with the bytes read so far, and read again
// from its beginning otherwise. A pipe, FIFO or terminal is read as the stream it is, up to
// its end. No timer of its own: the command-line program and the window each drive it at
// their own pace. Errors are told by errno.
class GrowingFile
{
public:
    static constexpr qint64 READ_SIZE = 1 << 16;
    // The bytes kept from the start and from the end of what was read, to tell a log written
    // anew from one that only grew.
    static constexpr qsizetype KEPT_SIZE = 1 << 12;

    // What check() found.
    enum class Change
    {
        None,
        StartedOver, // the text so far has ended; what comes next is the log's from its start
        Failed
    };

    // Receives the text of the bytes read, a piece at a time; returns false to stop.
    using TextHandler = std::function<bool(QStringView text)>;

    // Follows the log at path, open as fd with the status info, from its first byte. The
    // descriptor is the reader's from now on.
    GrowingFile(int fd, const struct stat &info, std::string path);
    ~GrowingFile();
    GrowingFile(const GrowingFile &) = delete;
    GrowingFile &operator=(const GrowingFile &) = delete;

    // Looks whether the log was written anew, in place or under its name, and whether it
    // still starts with the bytes read. Before leaving a file, reads it to its end into
    // onText, with the bytes held back when it is left for good. While the name is missing
    // (removed, not yet written anew), the open file is read on. A log shorter than what
    // was read, that starts as it did, is taken to be written anew and waited for.
    Change check(const TextHandler &onText);
    // Reads on to the log's size as it stands now, or for a stream what it holds now up to a
    // bound: a writer that goes on meanwhile is read next time, so that a reading always
    // ends. False on a read error.
    bool readNew(const TextHandler &onText);
    // The text of the bytes still held back, at the end of the log.
    QString finish() { return m_decoder.finish(); }
    // TextStreamDecoder::markedLineStarts() of the text last handed on or finished.
    const QList<qsizetype> &markedLineStarts() const { return m_decoder.markedLineStarts(); }
    // A stream whose writers have all closed it: nothing more comes through it.
    bool atEnd() const { return m_atEnd; }
    // The last reading of a stream stopped at its bound with more to read.
    bool moreWaiting() const { return m_moreWaiting; }

private:
    void startOver(int fd, const struct stat &info);
    // Ends the text so far, its held-back bytes into onText, to read the file open as fd.
    Change leave(int fd, const struct stat &info, const TextHandler &onText);
    bool readStream(const TextHandler &onText);
    void keep(QByteArrayView bytes);
    bool startsAsRead(int fd, const struct stat &info) const;
    // Whether the two files hold the same first size bytes.
    bool sameBytes(int fd, int otherFd, qint64 size);

    std::string m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_stream = false; // not a regular file
    bool m_fifo = false;
    bool m_atEnd = false;
    bool m_moreWaiting = false;
    qint64 m_offset = 0; // bytes read so far
    QByteArray m_head;   // the first bytes read, up to KEPT_SIZE
    QByteArray m_tail;   // the last bytes read, up to KEPT_SIZE
    TextStreamDecoder m_decoder;
    std::vector<char> m_buffer;
};
