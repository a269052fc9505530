// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

// The windows place their controls in twips (1/1440 inch), so that the tables of places
// hold whole numbers; at 96 dots per inch 15 twips make one pixel, and Qt scales pixels
// on other densities.
constexpr int TWIPS_PER_PIXEL = 15;

constexpr int fromTwips(int twips)
{
    return twips / TWIPS_PER_PIXEL;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(fromTwips(left), fromTwips(top), fromTwips(width), fromTwips(height));
}
