// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/shown_text.h"

QString withControlsEscaped(const QString &text)
{
    QString shown;
    // Each character gives at least one character, so the input's size is the least the result can
    // be.
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7F)
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if ((u >= 0x80 && u < 0xA0) || u == QChar::LineSeparator ||
                 u == QChar::ParagraphSeparator)
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
