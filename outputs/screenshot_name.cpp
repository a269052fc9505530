// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/screenshot_name.h"

#include "outputs/converter_command.h"

#include <QFileInfo>

QString screenshotPath(const QString &imagePath, const QDate &date)
{
    const QString base =
        imagePath + QStringLiteral("orvante_cw_") + date.toString(QStringLiteral("ddMMyyyy"));
    QString path = base + QStringLiteral(".bmp");
    // The first name of the day has no number and the second is _2; a name is skipped while its
    // BMP or the PNG that pngPathFor gives for it exists.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(pngPathFor(path)); ++n)
        path = base + QStringLiteral("_%1.bmp").arg(n);
    return path;
}
