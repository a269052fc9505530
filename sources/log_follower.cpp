#include "sources/log_follower.h"

#include "sources/log_text.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A burst of writes sends a burst of notices: they are read together, a moment later.
constexpr int NOTICE_DELAY_MS = 20;
constexpr qint64 READ_SIZE = 1 << 16;

// Reads the bytes from offset to the file's size, as it is now, into text. A writer that
// goes on meanwhile is read at the next check, so that a reading always ends.
bool readAppended(int fd, qint64 &offset, TextStreamDecoder &decoder, QString *text, QString *error)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        *error = qt_error_string(errno);
        return false;
    }
    QByteArray buffer(READ_SIZE, Qt::Uninitialized);
    while (offset < info.st_size) {
        const ssize_t n = ::pread(
            fd, buffer.data(), size_t(std::min(READ_SIZE, info.st_size - offset)), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = qt_error_string(errno);
            return false;
        }
        if (n == 0)
            break; // shrunk meanwhile: the next check starts over
        offset += n;
        *text += decoder.decode(QByteArrayView(buffer.constData(), n));
    }
    return true;
}

} // namespace

LogFollower::LogFollower(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_poll(new QTimer(this)),
      m_soon(new QTimer(this))
{
    m_poll->setInterval(POLL_INTERVAL_MS);
    m_soon->setInterval(NOTICE_DELAY_MS);
    m_soon->setSingleShot(true);
    connect(m_poll, &QTimer::timeout, this, &LogFollower::check);
    connect(m_soon, &QTimer::timeout, this, &LogFollower::check);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &LogFollower::checkSoon);
}

LogFollower::~LogFollower()
{
    stop();
}

bool LogFollower::follow(const QString &path, QString *text, QString *error)
{
    struct stat info = {};
    const int fd = openLogFile(path, &info, error);
    if (fd < 0)
        return false;
    TextStreamDecoder decoder;
    qint64 offset = 0;
    QString read;
    if (!readAppended(fd, offset, decoder, &read, error)) {
        ::close(fd);
        return false;
    }
    stop();
    m_path = path;
    adopt(fd, info);
    m_offset = offset;
    m_decoder = decoder;
    watchPath();
    m_poll->start();
    *text = std::move(read);
    return true;
}

void LogFollower::stop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_poll->stop();
    m_soon->stop();
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
}

void LogFollower::adopt(int fd, const struct stat &info)
{
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_offset = 0;
    m_decoder.reset();
}

// A file replaced by renaming another onto its name drops out of the watch.
void LogFollower::watchPath()
{
    if (!m_watcher->files().contains(m_path))
        m_watcher->addPath(m_path);
}

void LogFollower::checkSoon()
{
    if (isFollowing() && !m_soon->isActive())
        m_soon->start();
}

void LogFollower::check()
{
    if (!isFollowing())
        return;
    bool restart = false;
    struct stat named = {};
    // While the name is missing (removed, not yet created anew), the open file is read on.
    if (::stat(QFile::encodeName(m_path).constData(), &named) == 0) {
        if (named.st_dev != m_device || named.st_ino != m_inode) {
            struct stat info = {};
            QString error;
            const int fd = openLogFile(m_path, &info, &error);
            if (fd < 0) {
                if (!QFile::exists(m_path))
                    return; // gone again: the next check sees what comes
                stop();
                emit failed(error);
                return;
            }
            adopt(fd, info);
            restart = true;
        }
        watchPath();
    }
    struct stat info = {};
    if (!restart && ::fstat(m_fd, &info) == 0 && info.st_size < m_offset) {
        m_offset = 0;
        m_decoder.reset();
        restart = true;
    }

    QString text, error;
    if (!readAppended(m_fd, m_offset, m_decoder, &text, &error)) {
        stop();
        emit failed(error);
        return;
    }
    if (restart)
        emit restarted(text);
    else if (!text.isEmpty())
        emit appended(text);
}
