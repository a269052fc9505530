// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/window_fonts.h"

#include <QFontInfo>
#include <QStringList>

namespace {

// The narrow bitmap font the fields are sized for. Its stand-ins are wider and are
// narrowed to about its width, so that values such as "1343.09" fit their fields.
const QString PREFERRED_SANS_SERIF = QStringLiteral("MS Sans Serif");
constexpr int STAND_IN_STRETCH = 85;

} // namespace

QStringList sansSerifFamilies(const QString &preferred)
{
    return {preferred, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
}

QFont sansSerifFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies(sansSerifFamilies(PREFERRED_SANS_SERIF));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    if (QFontInfo(font).family() != PREFERRED_SANS_SERIF)
        font.setStretch(STAND_IN_STRETCH);
    return font;
}

QFont fixedPitchFont(qreal pointSize)
{
    // Liberation Mono has the advance widths of Courier New.
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(pointSize);
    // Set in full, so that nothing of the window's bold caption font is inherited.
    font.setWeight(QFont::Normal);
    font.setStretch(QFont::Unstretched);
    return font;
}
