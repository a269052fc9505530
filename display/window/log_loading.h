#pragma once

#include <QList>
#include <QObject>
#include <QString>

class LogFollower;
class QAction;
class QMimeData;
class QPlainTextEdit;
class QTimer;
class QWidget;

// Beacon logs into the input box: a log opened, dropped on the window or named on the
// command line replaces the box's text, and a followed log adds what its CW decoder appends.
// A long log goes in a part at a time, so that the window stays usable while the box takes
// it in.
class LogLoading : public QObject
{
    Q_OBJECT

public:
    // Takes the logs dropped on window or the box, and shows its dialogs over window.
    LogLoading(QWidget *window, QPlainTextEdit *input);

    // For the File menu: "Open beacon log…", "Follow beacon log…" and "Stop following".
    QList<QAction *> menuItems() const;

    // A log that cannot be read is reported in a message with the system's reason, and
    // leaves the box as it was.
    bool openLog(const QString &path);
    bool followLog(const QString &path);
    void stopFollowing();
    bool isFollowing() const;
    // The file name of the log the box's text came from; empty while none was opened.
    QString logName() const { return m_logName; }
    // Whether a long log is still going into the box.
    bool isFilling() const { return m_fillPosition >= 0; }

    // Characters put into the box at a time: some ten thousand lines of a log.
    static constexpr qsizetype FILL_PART = 1 << 19;

signals:
    void logNameChanged(const QString &logName);
    void followingChanged(bool following);
    // A long log starts going into the box: its whole text, for its frames to be shown at
    // once. Until textLoaded, the box's changes are parts of it.
    void textLoading(const QString &text);
    void textLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenuItems();
    void chooseLogToOpen();
    void chooseLogToFollow();
    QString chooseLog(const QString &caption);
    void replaceText(QString text, bool showEnd);
    void appendText(const QString &text);
    void appendToBox(const QString &text, bool followEnd);
    void fillPart();
    void stopFilling();
    void allowUndo();
    void followingFailed(const QString &reason);
    void endFollowing();
    void setLogName(const QString &path);
    void report(const QString &message);
    static QString droppedLog(const QMimeData *data);

    QWidget *m_window;
    QPlainTextEdit *m_input;
    LogFollower *m_follower;
    QTimer *m_fillTimer;
    QAction *m_open = nullptr;
    QAction *m_follow = nullptr;
    QAction *m_stopFollowing = nullptr;
    QString m_messageTitle; // the window's own, without a log's name
    QString m_logName;
    QString m_followedPath;
    QString m_folder;              // where the file dialog opens
    QString m_fillText;            // what goes into the box, from m_fillPosition on
    qsizetype m_fillPosition = -1; // -1 while nothing is going in
    bool m_fillKeepsEnd = false;   // the box shows its end as the parts come in
};
