// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class GrowingFile;
class QFileSystemWatcher;
class QTimer;

// Follows a growing log for the window (a GrowingFile), handing on its text as it grows: the
// file system's change notices make the reading prompt, and a poll catches what they miss.
class LogFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int POLL_INTERVAL_MS = 300;
    // Characters handed on at a time at most: the rest of a large append follows soon
    // after, so that the window takes it in bounded pieces, its events handled between.
    static constexpr qsizetype READ_PART = 1 << 20;

    explicit LogFollower(QObject *parent = nullptr);
    ~LogFollower() override;

    // Starts following path, after reading its text so far into *text (up to READ_PART
    // characters; the rest comes as appended). On failure
    // *error gives the system's reason, and whatever was followed before goes on.
    bool follow(const QString &path, QString *text, QString *error);
    void stop();
    bool isFollowing() const { return m_file != nullptr; }

signals:
    // Text appended to the log since it was last read.
    void appended(const QString &text);
    // The log was written anew, in place or under its name, and starts otherwise than the
    // text read: its whole text, to stand for all before. What the old log got last comes
    // first, appended.
    void restarted(const QString &text);
    // The log can be read no more; following has stopped.
    void failed(const QString &reason);

private:
    void checkSoon();
    void check();
    void fail();
    void watchPath();

    QString m_path;
    std::unique_ptr<GrowingFile> m_file;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;
    QTimer *m_soon = nullptr; // gathers a burst of change notices into one reading
};
