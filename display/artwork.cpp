/*
 * Builds the icon and the satellite picture as pixmaps filled with one grey.
 */
#include "display/artwork.h"

QIcon programIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::gray);
    return QIcon(pixmap);
}

QPixmap satellitePicture()
{
    QPixmap pixmap(329, 251);
    pixmap.fill(Qt::lightGray);
    return pixmap;
}
