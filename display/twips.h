#pragma once

#include <QRect>

// Positions in the windows are kept in twips (1/1440 inch) as the layout was drawn; at
// 96 dots per inch 15 twips make one pixel, and Qt scales pixels on other densities.
constexpr int TWIPS_PER_PIXEL = 15;

constexpr int fromTwips(int twips)
{
    return twips / TWIPS_PER_PIXEL;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(fromTwips(left), fromTwips(top), fromTwips(width), fromTwips(height));
}
