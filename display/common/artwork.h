#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's icon, 64 x 64, used by both windows.
QIcon programIcon();

// The same icon drawn at size x size pixels, for the icon theme the program installs.
QImage programIconImage(int size);

// A greyscale drawing of the satellite with its four deployed solar paddles, 329 x 251.
QPixmap satellitePicture();
