#pragma once

#include <QObject>
#include <QString>

class LogFollower;
class QAction;
class QMainWindow;
class QMimeData;
class QPlainTextEdit;
class QTimer;

// Beacon logs into the input box: File > "Open beacon log…" (Ctrl+O), a file dropped onto
// the window, or a file named on the command line, each replacing the box's text; and
// File > "Follow beacon log…", which goes on adding what a CW decoder appends to its log,
// until File > "Stop following" or another log is opened. The window's title names the
// log. A log that cannot be read is reported with the system's reason and leaves the box
// as it was.
//
// The box takes some microseconds for each line it is given, seconds for a log of
// megabytes; a long log goes in a part at a time, the box read-only meanwhile, while
// the window shows its frames and stays usable.
class LogLoading : public QObject
{
    Q_OBJECT

public:
    // Puts its items into the window's File menu, before "Exit".
    LogLoading(QMainWindow *window, QPlainTextEdit *input);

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
    // The whole text of a log that goes into the box a part at a time, for its frames to
    // be shown at once. When the box holds it all, it reports the change as for any edit.
    void textComing(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addMenuItems();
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
    void showTitle();
    void report(const QString &message);
    static QString droppedLog(const QMimeData *data);

    QMainWindow *m_window;
    QPlainTextEdit *m_input;
    LogFollower *m_follower;
    QTimer *m_fillTimer;
    QAction *m_stopFollowing = nullptr;
    QString m_baseTitle;
    QString m_logName;
    QString m_followedPath;
    QString m_folder;              // where the file dialog opens
    QString m_fillText;            // what goes into the box, from m_fillPosition on
    qsizetype m_fillPosition = -1; // -1 while nothing is going in
    bool m_fillKeepsEnd = false;   // the box shows its end as the parts come in
};
