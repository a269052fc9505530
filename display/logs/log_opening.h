// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class BoxFilling;
class BoxLog;
class LoadProgress;
class LogFollowing;
class QPlainTextEdit;
class QWidget;

// A log opened in the window: its text replaces the box's, and whatever log was followed is
// followed no more. A log is read at once up to READ_AT_ONCE, and in the background above,
// with the dialog that shows how far it got. A log too large for the computer's memory is
// refused at once, and one above ASK_ABOVE is opened only when the operator wants it.
class LogOpening : public QObject
{
    Q_OBJECT

public:
    // Logs up to this size are read at once, in some tens of milliseconds; longer ones in
    // the background.
    static constexpr qint64 READ_AT_ONCE = 4 << 20;
    // Logs above this size are opened only when the operator wants it.
    static constexpr qint64 ASK_ABOVE = 64 << 20;

    // Its dialogs and messages stand over window.
    LogOpening(QWidget *window, QPlainTextEdit *input, BoxLog *log, BoxFilling *filling,
               LogFollowing *following, LoadProgress *progress, QObject *parent);

    // Opens the log at path, of size bytes, told to be text. A log that cannot be read is
    // reported in a message with the system's reason, and leaves the box as it was. True
    // when the log was read, is being read, or the operator is asked whether to read it.
    bool open(const QString &path, qint64 size);
    // The text read in the background, or heard in a recording (then with the start its
    // times stand on, and that start again when it was only guessed), into the box; while it
    // goes in, Cancel brings back the box as it was.
    void takeRead(const QString &path, const QString &text, const QString &recordingStart = {},
                  const QDateTime &guessedStart = {});

signals:
    // A log's text is going into the box.
    void shown();
    void statusMessage(const QString &message);

private:
    void askBeforeReading(const QString &path, qint64 size);
    void startReading(const QString &path);
    void readFailed(const QString &path, const QString &reason);
    void showLog(const QString &path, QString text, const QString &recordingStart = {},
                 const QDateTime &guessedStart = {});
    void report(const QString &message);

    QWidget *m_window;
    QString m_messageTitle; // the window's own, without a log's name
    QPlainTextEdit *m_input;
    BoxLog *m_log;
    BoxFilling *m_filling;
    LogFollowing *m_following;
    LoadProgress *m_progress;
};
