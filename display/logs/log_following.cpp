// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/log_following.h"

#include "display/common/control_names.h"
#include "display/common/message_box.h"
#include "display/logs/box_filling.h"
#include "display/logs/box_log.h"
#include "display/logs/load_progress.h"
#include "display/logs/log_file_checks.h"
#include "sources/log_follower.h"
#include "sources/log_text.h"

#include <QAction>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

// The message title is taken from the window once, here, so later messages keep that title even
// after the window's title comes to name a log.
LogFollowing::LogFollowing(QWidget *window, BoxLog *log, BoxFilling *filling,
                           LoadProgress *progress, QObject *parent)
    : QObject(parent), m_window(window), m_messageTitle(window->windowTitle()), m_log(log),
      m_filling(filling), m_progress(progress), m_follower(new LogFollower(this)),
      m_stopFollowing(new QAction(QStringLiteral("Stop following"), this))
{
    m_stopFollowing->setObjectName(MainWindowControl::STOP_FOLLOWING_ITEM);
    // The item stays disabled until follow succeeds, and stop disables it again, so it is live
    // only while a log is followed.
    m_stopFollowing->setEnabled(false);
    connect(m_stopFollowing, &QAction::triggered, this, &LogFollowing::stop);

    // Each appended piece is first announced through textAppended and then added to the box, both
    // inside the function handed to takeFollowed.
    connect(m_follower, &LogFollower::appended, this, [this](const QString &text) {
        m_filling->takeFollowed([&] {
            emit textAppended(text);
            m_filling->appendText(text);
        });
    });
    // A rewritten or shrunk log arrives whole again, and it replaces the box's text as follow's
    // first fill does, passing true in the same way.
    connect(m_follower, &LogFollower::restarted, this, [this](QString text) {
        m_filling->takeFollowed(
            [&] { m_filling->replaceText(fitForInputBox(std::move(text)), true); });
    });
    connect(m_follower, &LogFollower::failed, this, &LogFollowing::failed);
}

bool LogFollowing::follow(const QString &path)
{
    // The file is opened here only to see its first bytes and its status, then closed; the
    // follower gets only the path.
    struct stat info = {};
    QString text, error;
    const int fd = openLogFile(path, &info, &error);
    // holdsBinary is asked only of a file that is no recording, so a recording is never refused as
    // binary. When the open failed, both flags stay false and the follower's own error is reported
    // further down.
    const bool audio = fd >= 0 && holdsAudio(fd);
    const bool binary = fd >= 0 && !audio && holdsBinary(fd);
    if (fd >= 0)
        ::close(fd);
    // Its bytes would only be taken for text; a recording is heard once it is whole.
    if (audio) {
        report(QStringLiteral("Cannot follow %1: it is a recording, not a beacon log. File > Open "
                              "recording… hears it.")
                   .arg(quotedPath(path)));
        return false;
    }
    // info is filled only when the open succeeded, so the size is weighed only then. A file too
    // large is refused for its size before its binary bytes are mentioned.
    if (fd >= 0) {
        const QString refusal =
            memoryRefusal(path, info.st_size, QStringLiteral("Cannot follow %1"));
        if (!refusal.isEmpty()) {
            report(refusal);
            return false;
        }
    }
    if (binary) {
        report(binaryRefusal(path, QStringLiteral("Cannot follow %1")));
        return false;
    }
    if (!m_follower->follow(path, &text, &error)) {
        report(QStringLiteral("Cannot follow %1:\n%2").arg(quotedPath(path), error));
        return false;
    }
    // Whatever opened log is still being read or shown in the progress dialog is given up, because
    // the followed text is about to take the box.
    m_progress->abandonReading();
    m_progress->end();
    // Path, menu item and followed flag are all set before started is emitted and before any text
    // goes in.
    m_followedPath = path;
    m_log->setPath(path);
    m_stopFollowing->setEnabled(true);
    m_log->setFollowed(true);
    emit started();
    m_filling->replaceText(fitForInputBox(std::move(text)), true);
    m_filling->allowUndo();
    return true;
}

// This has no effect unless the box's log is marked followed, so a second call, or a call with
// nothing followed, does nothing.
void LogFollowing::stop()
{
    if (!m_log->isFollowed())
        return;
    m_follower->stop();
    m_filling->forgetFollowedText();
    m_stopFollowing->setEnabled(false);
    m_log->setFollowed(false);
    m_filling->allowUndo();
}

bool LogFollowing::isFollowing() const
{
    return m_follower->isFollowing();
}

void LogFollowing::failed(const QString &reason)
{
    // stop runs before the message, and m_followedPath is left as it was, so the message still
    // names the log that failed.
    stop();
    report(QStringLiteral("Stopped following %1:\n%2").arg(quotedPath(m_followedPath), reason));
}

void LogFollowing::report(const QString &message)
{
    showMessage(m_window, QMessageBox::Warning, m_messageTitle, message);
}
