// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

class QPainter;

// The program's icon, 64 x 64, used by both windows.
QIcon programIcon();

// The icon painted on a size x size surface from its origin, for any paint device.
void paintProgramIcon(QPainter &painter, int size);

// The same icon drawn at size x size pixels, for the icon theme the program installs.
QImage programIconImage(int size);

// A greyscale drawing of the satellite with its four deployed solar paddles, 329 x 251.
QPixmap satellitePicture();
