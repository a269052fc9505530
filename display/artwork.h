#pragma once

#include <QIcon>
#include <QPixmap>

// The program's icon, 64 x 64, used by both windows.
QIcon programIcon();

// A greyscale drawing of the satellite with its four deployed solar paddles, 329 x 251.
QPixmap satellitePicture();
