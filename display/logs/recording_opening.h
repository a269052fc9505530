// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class LoadProgress;
class QWidget;

// A recording opened in the window: heard in the background, with the dialog that shows how
// far it got and whose Cancel leaves the box as it was. A recording that cannot be heard
// whole is reported in a message, and leaves the box as it was.
class RecordingOpening : public QObject
{
    Q_OBJECT

public:
    // Its messages stand over window.
    RecordingOpening(QWidget *window, LoadProgress *progress, QObject *parent);

    // Starts hearing the recording at path; whatever was read or heard before stops.
    void hear(const QString &path);

signals:
    // The transcript, to replace the box's text, with the start its times stand on
    // ("2026-12-13T14:02:00.000Z, from its file name, taken as UTC"), and that start again
    // when it was only guessed from the file's age, else invalid.
    void heard(const QString &path, const QString &text, const QString &start,
               const QDateTime &guessedStart);
    void statusMessage(const QString &message);

private:
    QWidget *m_window;
    QString m_messageTitle; // the window's own, without a log's name
    LoadProgress *m_progress;
};
