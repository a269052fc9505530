// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStringList>

// The windows' fonts: the family their fields are sized for, followed by families
// shipped with the usual Linux distributions, so that Qt takes the first one present.
QFont sansSerifFont(qreal pointSize, QFont::Weight weight = QFont::Normal);
QFont fixedPitchFont(qreal pointSize);

// A preferred family followed by sans-serif stand-ins with close metrics, for systems
// that do not have it.
QStringList sansSerifFamilies(const QString &preferred);
