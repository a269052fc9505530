// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the status line tells of the log in the box, with the frames it holds.
enum class LogStatus
{
    None,
    Opened,
    Following,
    Stopped
};

// "following pass.txt: 14 frames", the name's control characters escaped. An opened
// recording tells where its times come from: "opened pass.wav: 14 frames; the recording
// starts 2026-12-13T14:02:00.000Z, from its file name, taken as UTC".
QString logStatusText(LogStatus status, const QString &logName, qint64 frames,
                      const QString &recordingStart = {});
