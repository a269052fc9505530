// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class BoxFilling;
class BoxLog;
class LoadProgress;
class LogFollower;
class QAction;
class QWidget;

// A log followed in the box: its text so far replaces the box's, and what its CW decoder
// appends goes below it; a log rewritten or shrunk is taken whole again. A recording, a
// plainly binary file and a log too large for memory are refused; a log that can be read no
// more is followed no more, and the operator is told why.
class LogFollowing : public QObject
{
    Q_OBJECT

public:
    // Its messages stand over window.
    LogFollowing(QWidget *window, BoxLog *log, BoxFilling *filling, LoadProgress *progress,
                 QObject *parent);

    // For the File menu: "Stop following".
    QAction *stopItem() const { return m_stopFollowing; }

    // A log that cannot be followed is reported in a message, and leaves the box as it was.
    bool follow(const QString &path);
    void stop();
    bool isFollowing() const;
    // The log followed last, while it is followed or since.
    QString followedPath() const { return m_followedPath; }

signals:
    // The followed log's text is going into the box.
    void started();
    // What the followed log appended, as it was read, before it goes into the box.
    void textAppended(const QString &text);

private:
    void failed(const QString &reason);
    void report(const QString &message);

    QWidget *m_window;
    QString m_messageTitle; // the window's own, without a log's name
    BoxLog *m_log;
    BoxFilling *m_filling;
    LoadProgress *m_progress;
    LogFollower *m_follower;
    QAction *m_stopFollowing;
    QString m_followedPath;
};
