#include "sources/growing_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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
    m_offset = 0;
    m_decoder.reset();
}

GrowingFile::Change GrowingFile::check()
{
    struct stat named = {};
    if (::stat(m_path.c_str(), &named) == 0 &&
        (named.st_dev != m_device || named.st_ino != m_inode)) {
        // Without O_NONBLOCK, opening a pipe put in its place would wait for a writer.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info = {};
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            startOver(fd, info);
            return Change::StartedOver;
        }
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        errno = error;
        // Gone again since: the next check sees what comes.
        return error == ENOENT ? Change::None : Change::Failed;
    }
    struct stat info = {};
    if (::fstat(m_fd, &info) != 0)
        return Change::Failed;
    if (info.st_size < m_offset) {
        startOver(m_fd, info);
        return Change::StartedOver;
    }
    return Change::None;
}

bool GrowingFile::readNew(const TextHandler &onText)
{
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
        m_offset += n;
        if (!onText(m_decoder.decode(QByteArrayView(m_buffer.data(), n))))
            break;
    }
    return true;
}
