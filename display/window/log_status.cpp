// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/log_status.h"

#include "display/common/shown_text.h"

// Builds the text from the status word, the escaped log name and the frame count, adding the
// recording start only when one is given; None gives an empty string. For example, Stopped,
// "a.txt" and 3 give "stopped following a.txt: 3 frames".
QString logStatusText(LogStatus status, const QString &logName, qint64 frames,
                      const QString &recordingStart)
{
    QString what;
    switch (status) {
    case LogStatus::None:
        return {};
    case LogStatus::Opened:
        what = QStringLiteral("opened");
        break;
    case LogStatus::Following:
        what = QStringLiteral("following");
        break;
    case LogStatus::Stopped:
        what = QStringLiteral("stopped following");
        break;
    }
    // Only exactly one frame takes the singular, so zero reads "0 frames".
    const QString count =
        frames == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(frames);
    QString text = QStringLiteral("%1 %2: %3").arg(what, withControlsEscaped(logName), count);
    if (!recordingStart.isEmpty())
        text += QStringLiteral("; the recording starts ") + recordingStart;
    return text;
}
