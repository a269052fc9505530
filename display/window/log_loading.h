// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class LogFollower;
class QAction;
class QMimeData;
class QPlainTextEdit;
class QProgressDialog;
class QTimer;
class QWidget;
struct stat;

// Beacon logs into the input box: a log opened, dropped on the window or named on the
// command line replaces the box's text, and a followed log adds what its CW decoder appends.
// A recording (told by its content, never by its name) is heard in the background, and its
// transcript replaces the box's text as a log's does.
// A long log is read in the background, and goes in a part at a time, so that the window
// stays usable meanwhile; a dialog shows how far it got, and its Cancel brings back the box
// as it was. A log too large for the computer's memory is refused at once, and one above
// ASK_ABOVE is opened only when the operator wants it.
class LogLoading : public QObject
{
    Q_OBJECT

public:
    // Takes the logs dropped on window or the box, and shows its dialogs over window.
    LogLoading(QWidget *window, QPlainTextEdit *input);
    ~LogLoading() override;

    // For the File menu: "Open beacon log…", "Open recording…", "Follow beacon log…" and
    // "Stop following".
    QList<QAction *> menuItems() const;

    // A log that cannot be read is reported in a message with the system's reason, and
    // leaves the box as it was. True when the log was read, is being read, or the
    // operator is asked whether to read it. A recording is heard (openRecording).
    bool openLog(const QString &path);
    // Hears a recording in the background, with a dialog that shows how far it got and whose
    // Cancel leaves the box as it was; its transcript then replaces the box's text. A file
    // that is no recording, or one that cannot be read whole, is reported in a message and
    // leaves the box as it was. True when it is being heard, or the operator is asked first.
    bool openRecording(const QString &path);
    // A recording is refused: it can only be heard whole.
    bool followLog(const QString &path);
    void stopFollowing();
    bool isFollowing() const;
    // The file name of the log the box's text came from; empty while none was opened.
    QString logName() const { return m_logName; }
    QString logPath() const { return m_logPath; }
    // When the box's text was heard in a recording (logPath), the start its times stand on
    // and how it was found: "2026-12-13T14:02:00.000Z, from its file name, taken as UTC".
    // Empty for a log's text.
    QString recordingStart() const { return m_recordingStart; }
    bool isFromRecording() const { return !m_recordingStart.isEmpty(); }
    // The start the box's times stand on when it was only guessed from a recording file's age
    // (its modification time less its length), else invalid: kept, through corrections and
    // "Save log as…", until the box's text is replaced.
    QDateTime guessedStart() const { return m_guessedStart; }
    // The box's text belongs to the log at path from now on, as after File > "Save log as…",
    // and is no recording's.
    void setLogName(const QString &path);
    // Whether the box's text is being changed here, by a log rather than by the operator.
    bool isChangingText() const { return m_changingText; }
    // Asked before another log replaces the box's text: true to go on, false when the check
    // calls again itself once it may go on, or never.
    using ReplaceCheck = std::function<bool(const std::function<void()> &again)>;
    void setReplaceCheck(const ReplaceCheck &check) { m_replaceCheck = check; }
    // Whether a long log is still going into the box.
    bool isFilling() const { return m_fillPosition >= 0; }
    // Whether an opened log is being read or going into the box, its progress shown.
    bool isLoading() const { return m_readCancel || m_progress; }
    // Whether the box's change told now is text that the followed log brought, which keeps
    // the operator's choice of channel and frame.
    bool isTakingFollowedText() const { return m_takingFollowed; }
    // While a log is followed and the box holds only what it brought, no edit by hand: the
    // text the box holds once all of it is in, lines ended by LF, so that a long text is
    // decoded without being read back from the box.
    bool hasFollowedText() const { return m_followedTextKept; }
    QString followedText() const { return m_followedText; }
    // Lines heard by the receiver go below the box's text as a followed log's lines do:
    // the charted channel is kept and a navigator on the last frame moves on to the newest.
    void appendHeardText(const QString &text);

    // Characters put into the box at a time: some ten thousand lines of a log.
    static constexpr qsizetype FILL_PART = 1 << 19;
    // Logs up to this size are read at once, in some tens of milliseconds; longer ones in
    // the background.
    static constexpr qint64 READ_AT_ONCE = 4 << 20;
    // Logs above this size are opened only when the operator wants it.
    static constexpr qint64 ASK_ABOVE = 64 << 20;
    // The window's memory for each byte of a log at most: its text, the box's and the
    // decoder's (bench_open_log measures it).
    static constexpr qint64 MEMORY_PER_BYTE = 8;

signals:
    void logNameChanged(const QString &logName);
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
    void createMenuItems();
    void chooseLogToOpen();
    void chooseLogToFollow();
    void chooseRecordingToOpen();
    QString chooseFile(const QString &caption, const QString &filters);
    enum class FileKind
    {
        Unreadable,
        Text,
        Recording
    };
    FileKind fileKind(const QString &path, struct stat *info);
    bool fitsInMemory(const QString &path, qint64 size, const QString &refusal);
    void askBeforeReading(const QString &path, qint64 size);
    quint64 startInBackground(const QString &path, const QString &label, const QString &status);
    void startReading(const QString &path);
    void startHearing(const QString &path);
    void readFinished(const QString &path, const QString &text, const QString &recordingStart = {},
                      const QDateTime &guessedStart = {});
    void readFailed(const QString &path, const QString &reason);
    // refusal: "Cannot open %1" or the like, %1 taking the file's name.
    void refuseBinary(const QString &path, const QString &refusal);
    void abandonReading();
    void cancelLoading();
    void showProgress(int steps);
    void endProgress();
    void showLog(const QString &path, QString text, const QString &recordingStart = {},
                 const QDateTime &guessedStart = {});
    void replaceText(QString text, bool showEnd);
    void appendText(const QString &text);
    void appendToBox(const QString &text, bool followEnd);
    void fillPart();
    void stopFilling();
    void allowUndo();
    void keepFollowedText(const QString &text);
    void forgetFollowedText();
    void followingFailed(const QString &reason);
    void endFollowing();
    void report(const QString &message);
    static QString droppedLog(const QMimeData *data);

    QWidget *m_window;
    QPlainTextEdit *m_input;
    LogFollower *m_follower;
    QTimer *m_fillTimer;
    QAction *m_open = nullptr;
    QAction *m_openRecording = nullptr;
    QAction *m_follow = nullptr;
    QAction *m_stopFollowing = nullptr;
    QString m_messageTitle; // the window's own, without a log's name
    QString m_logName;
    QString m_logPath;
    QString m_recordingStart;
    QDateTime m_guessedStart;
    bool m_changingText = false; // the box's change is this loader's own
    ReplaceCheck m_replaceCheck;
    QString m_followedPath;
    QString m_folder;              // where the file dialog opens
    QString m_fillText;            // what goes into the box, from m_fillPosition on
    qsizetype m_fillPosition = -1; // -1 while nothing is going in
    qsizetype m_fillReleased = 0;  // characters in the box that m_fillText no longer holds
    bool m_fillKeepsEnd = false;   // the box shows its end as the parts come in
    bool m_fillDecoded = false;    // the text going in was decoded whole, nothing added since
    bool m_fillFollowed = false;   // the text going in came from the followed log as it grew
    bool m_takingFollowed = false;
    QString m_followedText;
    bool m_followedTextKept = false;
    // Set, for the thread that reads a log or hears a recording in the background, to stop it.
    std::shared_ptr<std::atomic<bool>> m_readCancel;
    quint64 m_readId = 0; // the reading whose results count; those of one stopped do not
    QProgressDialog *m_progress = nullptr;
    QString m_textBefore, m_logPathBefore; // what Cancel brings back while a log goes in
    QDateTime m_guessedStartBefore;
    QString m_followedBefore; // the log followed before, which Cancel follows again
};
