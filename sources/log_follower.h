#pragma once

#include "sources/text_stream_decoder.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

class QFileSystemWatcher;
class QTimer;

// Keeps reading a log that a CW decoder writes as it receives, and hands on its text as
// it grows. Only the new bytes are read each time; a character or a CR LF cut between two
// writes comes out whole. The file system's change notices make the reading prompt, and
// a poll catches what they miss. A log that shrinks, or is replaced by another file of
// its name, is read again from its beginning.
class LogFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int POLL_INTERVAL_MS = 300;

    explicit LogFollower(QObject *parent = nullptr);
    ~LogFollower() override;

    // Starts following path, after reading its text so far into *text. On failure
    // *error gives the system's reason, and whatever was followed before goes on.
    bool follow(const QString &path, QString *text, QString *error);
    void stop();
    bool isFollowing() const { return m_fd >= 0; }

signals:
    // Text appended to the log since it was last read.
    void appended(const QString &text);
    // The log shrank or was replaced: its whole text, to stand for all before.
    void restarted(const QString &text);
    // The log can be read no more; following has stopped.
    void failed(const QString &reason);

private:
    void checkSoon();
    void check();
    bool readNewBytes(QString *text, QString *error);
    void adopt(int fd, const struct stat &info);
    void watchPath();

    QString m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_offset = 0; // bytes read so far
    TextStreamDecoder m_decoder;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;
    QTimer *m_soon = nullptr; // gathers a burst of change notices into one reading
};
