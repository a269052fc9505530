// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// The log the box's text belongs to, as what fills the box and what saves it both see it:
// its path and file name (empty while the box holds no log's text), whether the box follows
// it, and, for text heard in a recording, the start its times stand on. While a log changes
// the box's text, the change is the log's and not the operator's.
class BoxLog : public QObject
{
    Q_OBJECT

public:
    explicit BoxLog(QObject *parent = nullptr) : QObject(parent) {}

    QString path() const { return m_path; }
    QString name() const { return m_name; }
    // The box's text belongs to the log at path from now on, as after File > "Save log as…".
    // recordingStart, when the text was heard in the recording at path: where its times
    // come from, "2026-12-13T14:02:00.000Z, from its file name, taken as UTC".
    void setPath(const QString &path, const QString &recordingStart = {});

    QString recordingStart() const { return m_recordingStart; }
    bool isFromRecording() const { return !m_recordingStart.isEmpty(); }
    // The start the box's times stand on when it was only guessed from a recording file's age
    // (its modification time less its length), else invalid: kept, through corrections and
    // "Save log as…", until the box's text is replaced.
    QDateTime guessedStart() const { return m_guessedStart; }
    void setGuessedStart(const QDateTime &start) { m_guessedStart = start; }

    bool isFollowed() const { return m_followed; }
    void setFollowed(bool followed);

    bool isChangingText() const { return m_changingText; }
    // Marks the box's changes as the log's while it lives.
    class TextChange
    {
    public:
        explicit TextChange(BoxLog *log) : m_log(log), m_was(log->m_changingText)
        {
            log->m_changingText = true;
        }
        ~TextChange() { m_log->m_changingText = m_was; }
        TextChange(const TextChange &) = delete;
        TextChange &operator=(const TextChange &) = delete;

    private:
        BoxLog *m_log;
        bool m_was;
    };

signals:
    void nameChanged(const QString &name);
    void followedChanged(bool followed);

private:
    QString m_path;
    QString m_name;
    QString m_recordingStart;
    QDateTime m_guessedStart;
    bool m_followed = false;
    bool m_changingText = false;
};
