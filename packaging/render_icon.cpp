// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon as a PNG of a given size, or as a scalable SVG, for the icon
// theme that `cmake --install` fills. Runs at build time: painting needs no display.
#include "display/common/artwork.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The icon is drawn on a 64-unit grid: the SVG's view box.
constexpr int SVG_GRID = 64;

bool writeSvg(const QString &path)
{
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(QSize(SVG_GRID, SVG_GRID));
    generator.setViewBox(QRect(0, 0, SVG_GRID, SVG_GRID));
    generator.setTitle(QStringLiteral("ORVANTE CW Telemetry Decoder"));
    QPainter painter;
    if (!painter.begin(&generator))
        return false;
    paintProgramIcon(painter, SVG_GRID);
    return painter.end();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: orvante-render-icon SIZE|scalable FILE\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "scalable") == 0) {
        if (!writeSvg(path)) {
            std::fprintf(stderr, "orvante-render-icon: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "orvante-render-icon: size %s is not 16 to 1024\n", argv[1]);
        return 2;
    }
    if (!programIconImage(size).save(path, "PNG")) {
        std::fprintf(stderr, "orvante-render-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
