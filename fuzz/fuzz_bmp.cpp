// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a BMP: the reader either refuses them with a message or gives a
// picture within the size cap, which then reduces to at most 256 colours.
#include "converter/image_converter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QImage image = readBmp(bytes, &error);
    if (image.isNull()) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (qint64(image.width()) * image.height() > MAX_BMP_PIXELS)
        std::abort();
    const QImage reduced = reduceColors(image, 256, qRgb(240, 240, 240));
    if (reduced.size() != image.size() || reduced.format() != QImage::Format_Indexed8 ||
        reduced.colorCount() > 256)
        std::abort();
    return 0;
}
