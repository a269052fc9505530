#pragma once

#include <QFont>
#include <QStringList>

// The window's fonts by the names of its layout, each followed by families shipped
// with the usual Linux distributions, so that Qt takes the first one present.
QFont sansSerifFont(qreal pointSize, QFont::Weight weight = QFont::Normal);
QFont fixedPitchFont(qreal pointSize);

// The family a layout names, followed by sans-serif stand-ins with close metrics.
QStringList sansSerifFamilies(const QString &designed);
