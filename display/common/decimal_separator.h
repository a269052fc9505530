// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>

// The decimal separator of the operator's regional settings.
QChar systemDecimalSeparator();
