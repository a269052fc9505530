// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/decimal_separator.h"

#include <QLocale>
#include <QString>

QChar systemDecimalSeparator()
{
    const QString separator = QLocale::system().decimalPoint();
    // A separator longer than one character, or an empty one, falls back to a full stop.
    return separator.size() == 1 ? separator.front() : QLatin1Char('.');
}
