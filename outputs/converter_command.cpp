// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/converter_command.h"

#include <QFileInfo>

QStringList screenshotConverterOptions()
{
    // Each value follows the option it belongs to, so the three 240s are the red, green and blue
    // of the grey that turns transparent, and 256 caps the colours.
    return {QLatin1String(OPTION_OUTPUT_FORMAT),
            QLatin1String(OUTPUT_FORMAT_PNG),
            QLatin1String(OPTION_TRANSPARENT_COLOR),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QLatin1String(OPTION_MAX_COLORS),
            QStringLiteral("256"),
            QLatin1String(OPTION_QUIET),
            QLatin1String(OPTION_DELETE_SOURCE)};
}

QString pngPathFor(const QString &sourcePath)
{
    const QString suffix = QFileInfo(sourcePath).suffix();
    if (suffix.isEmpty())
        return sourcePath + QLatin1String(".png");
    // Chopping only the suffix keeps its dot: "shots/a.tar.bmp" has suffix "bmp", so it gives
    // "shots/a.tar.png".
    return sourcePath.chopped(suffix.size()) + QLatin1String(OUTPUT_FORMAT_PNG);
}
