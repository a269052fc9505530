// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class BoxFilling;
class BoxLog;
class LoadProgress;
class LogFollowing;
class LogOpening;
class QAction;
class QMimeData;
class QPlainTextEdit;
class QWidget;
class RecordingOpening;

// Beacon logs into the input box, from the File menu, dropped on the window or named on the
// command line: a log opened (LogOpening) or a recording heard (RecordingOpening, told by its
// content, never by its name) replaces the box's text, and a followed log (LogFollowing) adds
// what its CW decoder appends; a long text goes in a part at a time (BoxFilling). While a log
// is read, heard or going into the box, a dialog shows how far it got, and its Cancel brings
// back the box as it was. Which log the box's text belongs to is kept in log, which saving
// reads too.
class LogLoading : public QObject
{
    Q_OBJECT

public:
    // Takes the logs dropped on window or the box, and shows its dialogs over window.
    LogLoading(QWidget *window, QPlainTextEdit *input, BoxLog *log);

    // For the File menu: "Open beacon log…", "Open recording…", "Follow beacon log…" and
    // "Stop following".
    QList<QAction *> menuItems() const;

    // A log that cannot be read is reported in a message with the system's reason, and
    // leaves the box as it was. True when the log was read, is being read, or the
    // operator is asked whether to read it. A recording is heard (openRecording).
    bool openLog(const QString &path);
    // Hears a recording in the background; its transcript then replaces the box's text. A
    // file that is no recording, or one that cannot be read whole, is reported in a message
    // and leaves the box as it was. True when it is being heard, or the operator is asked
    // first.
    bool openRecording(const QString &path);
    // A recording is refused: it can only be heard whole.
    bool followLog(const QString &path);
    void stopFollowing();
    bool isFollowing() const;
    // Asked before another log replaces the box's text: true to go on, false when the check
    // calls again itself once it may go on, or never.
    using ReplaceCheck = std::function<bool(const std::function<void()> &again)>;
    void setReplaceCheck(const ReplaceCheck &check) { m_replaceCheck = check; }
    // Whether a long log is still going into the box.
    bool isFilling() const;
    // Whether an opened log is being read or going into the box, its progress shown.
    bool isLoading() const;
    // Whether the box's change told now is text that the followed log brought, which keeps
    // the operator's choice of channel and frame.
    bool isTakingFollowedText() const;
    // While a log is followed and the box holds only what it brought, no edit by hand: the
    // text the box holds once all of it is in, lines ended by LF, so that a long text is
    // decoded without being read back from the box.
    bool hasFollowedText() const;
    QString followedText() const;
    // Lines heard by the receiver go below the box's text as a followed log's lines do:
    // the charted channel is kept and a navigator on the last frame moves on to the newest.
    void appendHeardText(const QString &text);

signals:
    void followingChanged(bool following);
    // A long log starts going into the box: its whole text, for its frames to be shown at
    // once. Until textLoaded, the box's changes are parts of it. A large append to a
    // followed log goes in the same way, without textLoading.
    void textLoading(const QString &text);
    // The box holds it all; changed tells whether it holds more than textLoading told,
    // to be decoded again.
    void textLoaded(bool changed);
    // A log's text is going into the box, opened or followed.
    void logShown(bool following);
    // What happened, for the status line.
    void statusMessage(const QString &message);
    // What the followed log appended, as it was read, before it goes into the box.
    void followedTextAppended(const QString &text);
    // Lines heard by the receiver went to the box: text of the operator's to save.
    void heardTextAppended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Wanted
    {
        LogOrRecording,
        Recording
    };
    bool openFile(const QString &path, Wanted wanted);
    void createMenuItems();
    QAction *fileItem(const QString &text, QLatin1String name, const QString &caption,
                      const QString &filters, bool (LogLoading::*take)(const QString &));
    QString chooseFile(const QString &caption, const QString &filters);
    void cancelLoading();
    void report(const QString &message);
    static QString droppedLog(const QMimeData *data);

    QWidget *m_window;
    QPlainTextEdit *m_input;
    BoxLog *m_log;
    LoadProgress *m_progress;
    BoxFilling *m_filling;
    LogFollowing *m_following;
    LogOpening *m_opening;
    RecordingOpening *m_hearing;
    QAction *m_open = nullptr;
    QAction *m_openRecording = nullptr;
    QAction *m_follow = nullptr;
    QString m_messageTitle; // the window's own, without a log's name
    ReplaceCheck m_replaceCheck;
    QString m_folder; // where the file dialog opens
};
