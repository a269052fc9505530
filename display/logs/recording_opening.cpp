// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/recording_opening.h"

#include "audio/listening/recording_hearing.h"
#include "display/common/background_work.h"
#include "display/common/message_box.h"
#include "display/common/shown_text.h"
#include "display/logs/load_progress.h"
#include "display/logs/log_file_checks.h"

#include <QFileInfo>
#include <QWidget>

RecordingOpening::RecordingOpening(QWidget *window, LoadProgress *progress, QObject *parent)
    : QObject(parent), m_window(window), m_messageTitle(window->windowTitle()), m_progress(progress)
{
}

// A transcript is short beside its recording: hearing takes the whole dialog, and the
// transcript goes into the box at once.
void RecordingOpening::hear(const QString &path)
{
    // The id marks this hearing. Every handler below checks isCurrent(id), so a hearing that a
    // later read has taken over shows and emits nothing.
    const quint64 id = m_progress->startReading(path, QStringLiteral("Hearing %1…"));
    emit statusMessage(
        QStringLiteral("hearing %1…").arg(withControlsEscaped(QFileInfo(path).fileName())));
    auto *hearing = new RecordingHearing(path, m_progress->readCancel());
    connect(hearing, &RecordingHearing::progress, this,
            [this, id](qint64 samplesRead, qint64 length) {
                // A length of 0 or less shows no step rather than dividing by zero. For example,
                // 500 samples read of 2000 shows a quarter of LoadProgress::STEPS.
                if (m_progress->isCurrent(id) && length > 0)
                    m_progress->show(int(samplesRead * LoadProgress::STEPS / length));
            });
    connect(
        hearing, &RecordingHearing::finished, this,
        [this, id, path](const QString &text, const QString &start, const QDateTime &guessedStart) {
            // The transcript is only emitted here. This class never writes the box's text itself.
            if (m_progress->isCurrent(id))
                emit heard(path, text, start, guessedStart);
        });
    connect(hearing, &RecordingHearing::failed, this, [this, id, path](const QString &reason) {
        if (!m_progress->isCurrent(id))
            return;
        // The reading and its progress dialog end before the warning is shown. Nothing is emitted,
        // so heard never fires for a failed hearing.
        m_progress->readingEnded();
        m_progress->end();
        showMessage(m_window, QMessageBox::Warning, m_messageTitle,
                    QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), reason));
    });
    runInBackground(m_progress, hearing, &RecordingHearing::hear);
}
