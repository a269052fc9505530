// SPDX-License-Identifier: GPL-3.0-or-later
// nconvert: turns the window's BMP screenshots into indexed PNGs with a transparent
// colour. Runs without a display.
#include "converter/image_converter.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Only for arguments() in the locale's encoding; no event loop is needed.
    QCoreApplication app(argc, argv);
    QTextStream info(stdout);
    QTextStream errors(stderr);
    return int(runConverter(QCoreApplication::arguments().mid(1), info, errors));
}
