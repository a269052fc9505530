// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/log_follower.h"

#include "sources/growing_file.h"
#include "sources/log_text.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cerrno>

namespace {

// A burst of writes sends a burst of notices: they are read together, a moment later.
constexpr int NOTICE_DELAY_MS = 20;

// Gathers the text of a reading, up to READ_PART characters; *more tells whether it stopped
// there.
GrowingFile::TextHandler gatherInto(QString &text, bool *more)
{
    *more = false;
    return [&text, more](QStringView piece) {
        text += piece;
        *more = text.size() >= LogFollower::READ_PART;
        return !*more;
    };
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
    auto file = std::make_unique<GrowingFile>(fd, info, QFile::encodeName(path).toStdString());
    QString read;
    bool more = false;
    if (!file->readNew(gatherInto(read, &more))) {
        *error = qt_error_string(errno);
        return false;
    }
    stop();
    m_path = path;
    m_file = std::move(file);
    watchPath();
    m_poll->start();
    if (more)
        checkSoon();
    *text = std::move(read);
    return true;
}

void LogFollower::stop()
{
    m_file.reset();
    m_poll->stop();
    m_soon->stop();
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
}

void LogFollower::fail()
{
    const QString reason = qt_error_string(errno);
    stop();
    emit failed(reason);
}

// A file replaced by renaming another onto its name drops out of the watch.
void LogFollower::watchPath()
{
    if (!m_watcher->files().contains(m_path) && QFile::exists(m_path))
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
    // What a log that is left got last comes before what follows it.
    QString last;
    const GrowingFile::Change change = m_file->check([&last](QStringView piece) {
        last += piece;
        return true;
    });
    if (!last.isEmpty())
        emit appended(last);
    if (!isFollowing())
        return;
    if (change == GrowingFile::Change::Failed) {
        fail();
        return;
    }
    watchPath();
    QString text;
    bool more = false;
    if (!m_file->readNew(gatherInto(text, &more))) {
        fail();
        return;
    }
    if (more)
        checkSoon();
    if (change == GrowingFile::Change::StartedOver)
        emit restarted(text);
    else if (!text.isEmpty())
        emit appended(text);
}
