// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of BMP files, with the headers checked before anything is allocated.
#include "converter/image_converter.h"

#include <QBuffer>
#include <QImageReader>

namespace {

constexpr int FILE_HEADER_SIZE = 14;
constexpr int CORE_HEADER_SIZE = 12;
constexpr int INFO_HEADER_SIZE = 40;
constexpr quint32 V4_HEADER_SIZE = 108; // and larger ones carry the colour masks
constexpr quint32 LARGEST_HEADER_SIZE = 124;

enum class BmpCompression : quint32
{
    None = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3
};

quint16 readLe16(const QByteArray &data, int at)
{
    return quint16(quint8(data[at]) | quint8(data[at + 1]) << 8);
}

quint32 readLe32(const QByteArray &data, int at)
{
    return quint32(readLe16(data, at)) | quint32(readLe16(data, at + 2)) << 16;
}

} // namespace

QImage readBmp(const QByteArray &data, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QImage();
    };

    // Our own look at the headers first, so that no size or offset from the file is
    // trusted before the decoder allocates for it.
    if (data.isEmpty())
        return fail(QStringLiteral("the file is empty"));
    if (!data.startsWith("BM"))
        return fail(QStringLiteral("not a BMP file"));
    if (data.size() < FILE_HEADER_SIZE + CORE_HEADER_SIZE)
        return fail(QStringLiteral("truncated BMP header"));
    const quint32 pixelOffset = readLe32(data, 10);
    const quint32 headerSize = readLe32(data, FILE_HEADER_SIZE);

    qint64 width = 0;
    qint64 height = 0;
    int bitsPerPixel = 0;
    auto compression = BmpCompression::None;
    quint32 paletteSize = 0;
    if (headerSize == CORE_HEADER_SIZE) {
        width = readLe16(data, 18);
        height = readLe16(data, 20);
        bitsPerPixel = readLe16(data, 24);
    } else if (headerSize >= INFO_HEADER_SIZE && headerSize <= LARGEST_HEADER_SIZE) {
        if (data.size() < FILE_HEADER_SIZE + INFO_HEADER_SIZE)
            return fail(QStringLiteral("truncated BMP header"));
        width = qint32(readLe32(data, 18));
        height = qint32(readLe32(data, 22));
        bitsPerPixel = readLe16(data, 28);
        const quint32 method = readLe32(data, 30);
        if (method > quint32(BmpCompression::BitFields))
            return fail(QStringLiteral("unsupported BMP compression %1").arg(method));
        compression = BmpCompression(method);
        paletteSize = readLe32(data, 46);
    } else {
        return fail(QStringLiteral("unsupported BMP header of %1 bytes").arg(headerSize));
    }

    if (width <= 0 || height == 0)
        return fail(QStringLiteral("invalid picture size %1 x %2").arg(width).arg(height));
    const qint64 rows = height < 0 ? -height : height; // 64 bits: -INT_MIN is fine
    if (width * rows > MAX_BMP_PIXELS)
        return fail(QStringLiteral("picture of %1 x %2 pixels exceeds the limit of %3 pixels")
                        .arg(width)
                        .arg(rows)
                        .arg(MAX_BMP_PIXELS));

    const bool runLength =
        compression == BmpCompression::Rle8 || compression == BmpCompression::Rle4;
    if (runLength && height < 0)
        return fail(QStringLiteral("invalid BMP: a top-down picture cannot be RLE-compressed"));
    const bool depthFits = [&] {
        switch (compression) {
        case BmpCompression::None:
            return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ||
                   bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
        case BmpCompression::Rle8:
            return bitsPerPixel == 8;
        case BmpCompression::Rle4:
            return bitsPerPixel == 4;
        case BmpCompression::BitFields:
            return bitsPerPixel == 16 || bitsPerPixel == 32;
        }
        return false;
    }();
    if (!depthFits)
        return fail(QStringLiteral("unsupported BMP of %1 bits per pixel").arg(bitsPerPixel));
    if (bitsPerPixel <= 8 && paletteSize > (1u << bitsPerPixel))
        return fail(QStringLiteral("BMP palette of %1 entries is too large").arg(paletteSize));

    if (pixelOffset < quint32(FILE_HEADER_SIZE) + headerSize || pixelOffset > quint32(data.size()))
        return fail(QStringLiteral("BMP pixel data offset %1 is out of range").arg(pixelOffset));
    // The colour table, or the colour masks that follow a short header, come before the
    // pixels. The decoder reads the pixels from the table's end on, so a file whose
    // pixels begin inside it would come out shifted, its last pixels never written.
    qint64 tableBytes = 0;
    if (bitsPerPixel <= 8) {
        const qint64 entries = paletteSize > 0 ? paletteSize : 1 << bitsPerPixel;
        tableBytes = entries * (headerSize == CORE_HEADER_SIZE ? 3 : 4);
    } else if (compression == BmpCompression::BitFields && headerSize < V4_HEADER_SIZE) {
        tableBytes = 3 * 4;
    }
    if (qint64(pixelOffset) < FILE_HEADER_SIZE + qint64(headerSize) + tableBytes)
        return fail(
            QStringLiteral("BMP pixel data offset %1 overlaps the colour %2")
                .arg(pixelOffset)
                .arg(bitsPerPixel <= 8 ? QStringLiteral("table") : QStringLiteral("masks")));
    if (compression == BmpCompression::None || compression == BmpCompression::BitFields) {
        const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        const qint64 needed = qint64(pixelOffset) + rowBytes * rows;
        if (needed > data.size())
            return fail(
                QStringLiteral("truncated BMP: %1 of %2 bytes").arg(data.size()).arg(needed));
    }

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image;
    if (runLength) {
        // Pixels that the runs skip or never reach take colour 0. The decoder fills this
        // picture when size and format match; of its own it would leave them holding
        // whatever the memory held, indexes beyond the colour table included.
        image = QImage(int(width), int(rows), QImage::Format_Indexed8);
        image.fill(0);
    }
    if (!reader.read(&image))
        return fail(QStringLiteral("cannot decode the BMP: %1").arg(reader.errorString()));
    return image;
}
