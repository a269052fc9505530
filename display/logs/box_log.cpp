// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/box_log.h"

#include <QFileInfo>

// The path and recording start are always stored, but nameChanged fires only when the file name
// differs, not when only the folder changes.
void BoxLog::setPath(const QString &path, const QString &recordingStart)
{
    m_path = path;
    m_recordingStart = recordingStart;
    const QString name = QFileInfo(path).fileName();
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged(m_name);
}

// followedChanged fires only on a real change.
void BoxLog::setFollowed(bool followed)
{
    if (followed == m_followed)
        return;
    m_followed = followed;
    emit followedChanged(followed);
}
