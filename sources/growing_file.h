#pragma once

#include "sources/text_stream_decoder.h"

#include <QStringView>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

// A log that a CW decoder writes as it receives, read as it grows: each reading takes only
// the bytes appended since the last one, and a character or a CR LF cut between two writes
// comes out whole. A log that shrinks, or that another file replaces under its name, is
// read again from its beginning. No timer of its own: the command-line program and the
// window each drive it at their own pace. Errors are told by errno.
class GrowingFile
{
public:
    static constexpr qint64 READ_SIZE = 1 << 16;

    // What check() found.
    enum class Change
    {
        None,
        StartedOver, // the text that comes next is that of the log from its beginning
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

    // Looks whether the log was replaced or shrank, to start over then. While its name is
    // missing (removed, not yet written anew), the open file is read on.
    Change check();
    // Reads on to the log's size as it stands now: a writer that goes on meanwhile is read
    // next time, so that a reading always ends. False on a read error.
    bool readNew(const TextHandler &onText);
    // The text of the bytes still held back, at the end of the log.
    QString finish() { return m_decoder.finish(); }
    // TextStreamDecoder::markedLineStarts() of the text last handed on or finished.
    const QList<qsizetype> &markedLineStarts() const { return m_decoder.markedLineStarts(); }

private:
    void startOver(int fd, const struct stat &info);

    std::string m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_offset = 0; // bytes read so far
    TextStreamDecoder m_decoder;
    std::vector<char> m_buffer;
};
