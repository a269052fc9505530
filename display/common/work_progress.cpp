// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/work_progress.h"

#include <QProgressDialog>

namespace {

// Work that ends sooner shows no dialog.
constexpr int PROGRESS_DELAY_MS = 500;

} // namespace

QProgressDialog *workProgressDialog(const QString &label, int steps, QWidget *window)
{
    auto *progress = new QProgressDialog(label, QStringLiteral("Cancel"), 0, steps, window);
    // A modal dialog would run the event loop at each step.
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setMinimumDuration(PROGRESS_DELAY_MS);
    // Escape rejects the dialog, which only hides it: the work would go on unseen. The close
    // button tells canceled() before it rejects, and is told no twice.
    QObject::connect(progress, &QDialog::rejected, progress, [progress] {
        if (!progress->wasCanceled())
            emit progress->canceled();
    });
    return progress;
}
