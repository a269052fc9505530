// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QProgressDialog;
class QWidget;

// The one log on its way into the box: read or heard in the background, then going into the
// box a part at a time, with a dialog that shows how far it got, in steps of which the first
// half is for the reading and the second for the box. Its Cancel is told by canceled; what
// the box was before, which Cancel brings back, is kept until the dialog ends.
class LoadProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr int STEPS = 1000;

    // The dialog stands over window, with its title.
    LoadProgress(QWidget *window, QObject *parent);
    ~LoadProgress() override;

    // Whatever was under way stops, and a dialog labelled label ("Reading %1…", %1 taking the
    // file's name) shows for the reading that starts. The id tells that reading's results
    // from those of any stopped before.
    quint64 startReading(const QString &path, const QString &label);
    // Set, for the thread that reads, to stop it.
    std::shared_ptr<std::atomic<bool>> readCancel() const { return m_readCancel; }
    bool isReading() const { return m_readCancel != nullptr; }
    bool isCurrent(quint64 id) const { return id == m_readId; }
    // The reading came to its end, told or not.
    void readingEnded() { m_readCancel.reset(); }
    // A reading in the background stopped, its results unheard.
    void abandonReading();

    bool isShown() const { return m_dialog != nullptr; }
    void show(int steps);
    // The dialog goes, and what the box was before is forgotten.
    void end();

    // What Cancel brings back while a log goes into the box.
    struct Before
    {
        QString text;
        QString path;
        QDateTime guessedStart;
        QString followed; // the log followed before, which Cancel follows again
    };
    Before &before() { return m_before; }

signals:
    void canceled();

private:
    QWidget *m_window;
    QString m_title; // the window's own, without a log's name
    std::shared_ptr<std::atomic<bool>> m_readCancel;
    quint64 m_readId = 0; // the reading whose results count; those of one stopped do not
    QProgressDialog *m_dialog = nullptr;
    Before m_before;
};
