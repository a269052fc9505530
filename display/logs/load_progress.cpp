// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/load_progress.h"

#include "display/common/background_work.h"
#include "display/common/work_progress.h"
#include "display/logs/log_file_checks.h"

#include <QProgressDialog>
#include <QWidget>

// The dialog's title is taken once, here, from the window.
LoadProgress::LoadProgress(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window), m_title(window->windowTitle())
{
}

// Stops any reading and lets its results go unheard, then waits for the background work owned by
// this object.
LoadProgress::~LoadProgress()
{
    abandonReading();
    waitForBackground(this);
}

quint64 LoadProgress::startReading(const QString &path, const QString &label)
{
    // The old reading's results are dropped, and its dialog and kept Before are cleared, before
    // the new dialog exists.
    abandonReading();
    end();
    m_readCancel = std::make_shared<std::atomic<bool>>(false);
    m_dialog = workProgressDialog(label.arg(quotedPath(path)), STEPS, m_window);
    m_dialog->setWindowTitle(m_title);
    connect(m_dialog, &QProgressDialog::canceled, this, &LoadProgress::canceled);
    m_dialog->setValue(0);
    // abandonReading and each start raise the id, so every reading gets a new id.
    return ++m_readId;
}

void LoadProgress::abandonReading()
{
    if (!m_readCancel)
        return;
    *m_readCancel = true;
    m_readCancel.reset();
    // Results of the reading just abandoned now fail isCurrent.
    ++m_readId;
}

void LoadProgress::show(int steps)
{
    if (m_dialog)
        m_dialog->setValue(steps);
}

void LoadProgress::end()
{
    // What Cancel would bring back is cleared even when no dialog shows.
    m_before = Before();
    if (!m_dialog)
        return;
    m_dialog->hide();
    // It may be the one telling of its Cancel now.
    m_dialog->deleteLater();
    m_dialog = nullptr;
}
