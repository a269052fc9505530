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

// "following pass.txt: 14 frames", the name's control characters escaped.
QString logStatusText(LogStatus status, const QString &logName, qint64 frames);
