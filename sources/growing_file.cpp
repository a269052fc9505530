// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/growing_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A reading of a stream takes at most this many pieces, so that it ends even while a writer
// keeps the stream full.
constexpr int STREAM_PIECES = 16;

// Reads up to size bytes at offset; fewer at the file's end, -1 on an error.
qint64 readAt(int fd, char *data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool holds(int fd, const QByteArray &bytes, qint64 offset)
{
    QByteArray read(bytes.size(), Qt::Uninitialized);
    return readAt(fd, read.data(), read.size(), offset) == read.size() && read == bytes;
}

// A FIFO read at its end has either had its writers close it or has had none yet; only a
// writer that came and went makes it hang up.
bool waitsForWriter(int fd)
{
    pollfd polled{fd, POLLIN, 0};
    return ::poll(&polled, 1, 0) >= 0 && !(polled.revents & POLLHUP);
}

} // namespace

GrowingFile::GrowingFile(int fd, const struct stat &info, std::string path)
    : m_path(std::move(path)), m_buffer(size_t(READ_SIZE))
{
    startOver(fd, info);
}

GrowingFile::~GrowingFile()
{
    const int error = errno; // tells the caller why a reading failed
    ::close(m_fd);
    errno = error;
}

void GrowingFile::startOver(int fd, const struct stat &info)
{
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_fifo = S_ISFIFO(info.st_mode);
    m_stream = !S_ISREG(info.st_mode);
    if (m_stream) {
        // A stream is read for what it holds, without waiting on it.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    m_atEnd = false;
    m_moreWaiting = false;
    m_offset = 0;
    m_head.clear();
    m_tail.clear();
    m_decoder.reset();
}

GrowingFile::Change GrowingFile::check(const TextHandler &onText)
{
    if (!m_stream) {
        // Written anew in place, or while it was waited for: the name is looked at next time.
        struct stat info = {};
        if (::fstat(m_fd, &info) != 0)
            return Change::Failed;
        if (!startsAsRead(m_fd, info))
            return leave(m_fd, info, onText);
    }
    struct stat named = {};
    if (::stat(m_path.c_str(), &named) != 0 ||
        (named.st_dev == m_device && named.st_ino == m_inode))
        return Change::None;
    // Without O_NONBLOCK, opening a FIFO put in its place would wait for a writer.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        errno = error;
        // Gone again since: the next check sees what comes.
        return error == ENOENT ? Change::None : Change::Failed;
    }
    // What the old file got before it was replaced comes first.
    if (!readNew(onText)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return Change::Failed;
    }
    if (!m_stream && S_ISREG(info.st_mode) && startsAsRead(fd, info) &&
        sameBytes(fd, m_fd, std::min<qint64>(info.st_size, m_offset))) {
        ::close(m_fd);
        m_fd = fd;
        m_device = info.st_dev;
        m_inode = info.st_ino;
        return Change::None;
    }
    return leave(fd, info, onText);
}

GrowingFile::Change GrowingFile::leave(int fd, const struct stat &info, const TextHandler &onText)
{
    const QString rest = m_decoder.finish();
    if (!rest.isEmpty())
        onText(rest);
    startOver(fd, info);
    return Change::StartedOver;
}

// As far as the file reaches, by the bytes kept: one shorter than what was read may be
// on its way to being written whole again.
bool GrowingFile::startsAsRead(int fd, const struct stat &info) const
{
    const qint64 size = info.st_size;
    if (!holds(fd, m_head.first(std::min<qint64>(m_head.size(), size)), 0))
        return false;
    return size < m_offset || holds(fd, m_tail, m_offset - m_tail.size());
}

bool GrowingFile::sameBytes(int fd, int otherFd, qint64 size)
{
    std::vector<char> other(m_buffer.size());
    for (qint64 at = 0; at < size;) {
        const qint64 wanted = std::min(READ_SIZE, size - at);
        if (readAt(fd, m_buffer.data(), wanted, at) != wanted ||
            readAt(otherFd, other.data(), wanted, at) != wanted ||
            !std::equal(other.begin(), other.begin() + wanted, m_buffer.begin()))
            return false;
        at += wanted;
    }
    return true;
}

void GrowingFile::keep(QByteArrayView bytes)
{
    if (m_head.size() < KEPT_SIZE)
        m_head.append(bytes.first(std::min(bytes.size(), KEPT_SIZE - m_head.size())));
    m_tail.append(bytes.last(std::min(bytes.size(), KEPT_SIZE)));
    if (m_tail.size() > KEPT_SIZE)
        m_tail.remove(0, m_tail.size() - KEPT_SIZE);
}

bool GrowingFile::readNew(const TextHandler &onText)
{
    if (m_stream)
        return readStream(onText);
    struct stat info = {};
    if (::fstat(m_fd, &info) != 0)
        return false;
    while (m_offset < info.st_size) {
        const ssize_t n =
            ::pread(m_fd, m_buffer.data(), size_t(std::min(READ_SIZE, info.st_size - m_offset)),
                    off_t(m_offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // shrunk meanwhile: the next check starts over
        const QByteArrayView bytes(m_buffer.data(), n);
        m_offset += n;
        keep(bytes);
        if (!onText(m_decoder.decode(bytes)))
            break;
    }
    return true;
}

bool GrowingFile::readStream(const TextHandler &onText)
{
    m_moreWaiting = false;
    for (int piece = 0; !m_atEnd; ++piece) {
        if (piece == STREAM_PIECES) {
            m_moreWaiting = true;
            break;
        }
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0)
            return false;
        if (n == 0) {
            m_atEnd = !m_fifo || !waitsForWriter(m_fd);
            break;
        }
        m_offset += n;
        if (!onText(m_decoder.decode(QByteArrayView(m_buffer.data(), n))))
            break;
    }
    return true;
}
