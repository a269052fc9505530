// Writes the program's icon as a PNG of a given size, for the icon theme that
// `cmake --install` fills. Runs at build time: painting into an image needs no display.
#include "display/common/artwork.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: orvante-render-icon SIZE FILE.png\n", stderr);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "orvante-render-icon: size %s is not 16 to 1024\n", argv[1]);
        return 2;
    }
    if (!programIconImage(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "orvante-render-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
