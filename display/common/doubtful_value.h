// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

// Values read from a character of the payload that is not a hexadecimal digit
// (decoding/payload_doubts.h) are marked in this colour wherever they show, the value grid
// and the chart alike: no other mark of the windows uses it.
inline const QColor DOUBTFUL_VALUE_COLOUR(200, 0, 150);
