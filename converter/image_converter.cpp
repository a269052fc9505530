#include "converter/image_converter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

constexpr const char kUsage[] =
    "usage: nconvert [-out png] [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE";

constexpr int kFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;
constexpr int kInfoHeaderSize = 40;
constexpr quint32 kLargestHeaderSize = 124;
// Room for headers and palette on top of the largest picture at 32 bits per pixel.
constexpr qint64 kMaxBmpFileSize = kMaxBmpPixels * 4 + 1024 * 1024;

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

// A whole number in [low, high], digits only: "+5", " 5" and "5x" are refused.
std::optional<int> parseInteger(const QString &text, int low, int high)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

constexpr int kBinBits = 5;
constexpr int kBinCount = 1 << (3 * kBinBits);

int binOf(QRgb color)
{
    constexpr int shift = 8 - kBinBits;
    return (qRed(color) >> shift) << (2 * kBinBits) | (qGreen(color) >> shift) << kBinBits |
           (qBlue(color) >> shift);
}

// Pixels of one histogram cell: the cell is small enough that its mean stands for all.
struct Bin
{
    quint64 count = 0;
    std::array<quint64, 3> sum = {0, 0, 0};

    int mean(int channel) const { return int((sum[channel] + count / 2) / count); }
};

struct Box
{
    int begin = 0; // range in the list of occupied bins
    int end = 0;
    int widestChannel = 0;
    int extent = 0;
};

void measureBox(Box &box, const std::vector<int> &occupied, const std::vector<Bin> &bins)
{
    box.extent = -1;
    for (int channel = 0; channel < 3; ++channel) {
        int low = 255;
        int high = 0;
        for (int i = box.begin; i < box.end; ++i) {
            const int value = bins[occupied[i]].mean(channel);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        if (high - low > box.extent) {
            box.extent = high - low;
            box.widestChannel = channel;
        }
    }
}

// Median cut over the histogram: split the widest box at its pixel median until there
// are enough boxes; each box's mean colour becomes a palette entry.
QList<QRgb> medianCutPalette(const std::vector<Bin> &bins, int colors)
{
    std::vector<int> occupied;
    for (int i = 0; i < kBinCount; ++i) {
        if (bins[i].count > 0)
            occupied.push_back(i);
    }
    std::vector<Box> boxes;
    Box all{0, int(occupied.size())};
    measureBox(all, occupied, bins);
    boxes.push_back(all);

    while (int(boxes.size()) < colors) {
        auto widest = boxes.end();
        for (auto it = boxes.begin(); it != boxes.end(); ++it) {
            if (it->end - it->begin > 1 && (widest == boxes.end() || it->extent > widest->extent))
                widest = it;
        }
        if (widest == boxes.end())
            break;
        Box box = *widest;
        const int channel = box.widestChannel;
        std::sort(occupied.begin() + box.begin, occupied.begin() + box.end,
                  [&](int a, int b) { return bins[a].mean(channel) < bins[b].mean(channel); });
        quint64 total = 0;
        for (int i = box.begin; i < box.end; ++i)
            total += bins[occupied[i]].count;
        int split = box.begin + 1;
        quint64 below = bins[occupied[box.begin]].count;
        while (split < box.end - 1 && below * 2 < total)
            below += bins[occupied[split++]].count;

        Box low{box.begin, split};
        Box high{split, box.end};
        measureBox(low, occupied, bins);
        measureBox(high, occupied, bins);
        *widest = low;
        boxes.push_back(high);
    }

    QList<QRgb> palette;
    for (const Box &box : boxes) {
        Bin merged;
        for (int i = box.begin; i < box.end; ++i) {
            const Bin &bin = bins[occupied[i]];
            merged.count += bin.count;
            for (int channel = 0; channel < 3; ++channel)
                merged.sum[channel] += bin.sum[channel];
        }
        palette.append(qRgb(merged.mean(0), merged.mean(1), merged.mean(2)));
    }
    return palette;
}

int nearestEntry(const QList<QRgb> &palette, int red, int green, int blue)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - red;
        const int dg = qGreen(palette[i]) - green;
        const int db = qBlue(palette[i]) - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QImage quantize(const QImage &rgb, int maxColors, std::optional<QRgb> transparent)
{
    std::vector<Bin> bins(kBinCount);
    bool transparentSeen = false;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] == transparent) {
                transparentSeen = true;
                continue;
            }
            Bin &bin = bins[binOf(line[x])];
            ++bin.count;
            bin.sum[0] += qRed(line[x]);
            bin.sum[1] += qGreen(line[x]);
            bin.sum[2] += qBlue(line[x]);
        }
    }

    QList<QRgb> table = medianCutPalette(bins, maxColors - (transparentSeen ? 1 : 0));
    std::vector<quint8> indexOfBin(kBinCount, 0);
    for (int i = 0; i < kBinCount; ++i) {
        if (bins[i].count > 0)
            indexOfBin[i] =
                quint8(nearestEntry(table, bins[i].mean(0), bins[i].mean(1), bins[i].mean(2)));
    }
    const int transparentIndex = int(table.size());
    if (transparentSeen)
        table.append(*transparent & RGB_MASK); // alpha 0

    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return {};
    indexed.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = line[x] == transparent ? transparentIndex : indexOfBin[binOf(line[x])];
    }
    return indexed;
}

bool writePng(const QImage &image, const QString &path, QString *error)
{
    // QSaveFile writes beside the target and renames at commit: a failed or
    // interrupted write never leaves a partial PNG under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: cannot write: %2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        *error = QStringLiteral("%1: cannot write: %2").arg(path, writer.errorString());
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("%1: cannot write: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

std::optional<ConverterOptions> parseConverterArguments(const QStringList &arguments,
                                                        QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };

    ConverterOptions options;
    bool haveFile = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const int valuesLeft = int(arguments.size()) - i - 1;
        if (argument == QLatin1String("-out")) {
            if (valuesLeft < 1)
                return fail(QStringLiteral("-out needs a format"));
            const QString format = arguments.at(++i);
            if (format.compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("-out: unsupported format \"%1\", only png is supported")
                                .arg(format));
        } else if (argument == QLatin1String("-transpcolor")) {
            if (valuesLeft < 3)
                return fail(QStringLiteral("-transpcolor needs three values: R G B"));
            std::array<int, 3> rgb;
            for (int &component : rgb) {
                const QString &text = arguments.at(++i);
                const auto value = parseInteger(text, 0, 255);
                if (!value)
                    return fail(QStringLiteral("-transpcolor: \"%1\" is not a value from 0 to 255")
                                    .arg(text));
                component = *value;
            }
            options.transparentColor = qRgb(rgb[0], rgb[1], rgb[2]);
        } else if (argument == QLatin1String("-colors")) {
            if (valuesLeft < 1)
                return fail(QStringLiteral("-colors needs a number from 2 to 256"));
            const QString &text = arguments.at(++i);
            const auto value = parseInteger(text, 2, 256);
            if (!value)
                return fail(
                    QStringLiteral("-colors: \"%1\" is not a number from 2 to 256").arg(text));
            options.maxColors = *value;
        } else if (argument == QLatin1String("-quiet")) {
            options.quiet = true;
        } else if (argument == QLatin1String("-D")) {
            options.deleteSource = true;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            return fail(QStringLiteral("unknown option \"%1\"").arg(argument));
        } else if (haveFile) {
            return fail(QStringLiteral("only one file can be converted, got \"%1\" and \"%2\"")
                            .arg(options.sourcePath, argument));
        } else if (argument.isEmpty()) {
            return fail(QStringLiteral("the file name is empty"));
        } else {
            options.sourcePath = argument;
            haveFile = true;
        }
    }
    if (!haveFile)
        return fail(QStringLiteral("no file to convert"));
    return options;
}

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
    if (data.size() < kFileHeaderSize + kCoreHeaderSize)
        return fail(QStringLiteral("truncated BMP header"));
    const quint32 pixelOffset = readLe32(data, 10);
    const quint32 headerSize = readLe32(data, kFileHeaderSize);

    qint64 width = 0;
    qint64 height = 0;
    int bitsPerPixel = 0;
    auto compression = BmpCompression::None;
    quint32 paletteSize = 0;
    if (headerSize == kCoreHeaderSize) {
        width = readLe16(data, 18);
        height = readLe16(data, 20);
        bitsPerPixel = readLe16(data, 24);
    } else if (headerSize >= kInfoHeaderSize && headerSize <= kLargestHeaderSize) {
        if (data.size() < kFileHeaderSize + kInfoHeaderSize)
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
    if (width * rows > kMaxBmpPixels)
        return fail(QStringLiteral("picture of %1 x %2 pixels exceeds the limit of %3 pixels")
                        .arg(width)
                        .arg(rows)
                        .arg(kMaxBmpPixels));

    const bool depthFits = [&] {
        switch (compression) {
        case BmpCompression::None:
            return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ||
                   bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
        case BmpCompression::Rle8:
            return bitsPerPixel == 8 && height > 0;
        case BmpCompression::Rle4:
            return bitsPerPixel == 4 && height > 0;
        case BmpCompression::BitFields:
            return bitsPerPixel == 16 || bitsPerPixel == 32;
        }
        return false;
    }();
    if (!depthFits)
        return fail(QStringLiteral("unsupported BMP of %1 bits per pixel").arg(bitsPerPixel));
    if (bitsPerPixel <= 8 && paletteSize > (1u << bitsPerPixel))
        return fail(QStringLiteral("BMP palette of %1 entries is too large").arg(paletteSize));

    if (pixelOffset < quint32(kFileHeaderSize) + headerSize || pixelOffset > quint32(data.size()))
        return fail(QStringLiteral("BMP pixel data offset %1 is out of range").arg(pixelOffset));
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
    if (!reader.read(&image))
        return fail(QStringLiteral("cannot decode the BMP: %1").arg(reader.errorString()));
    return image;
}

QImage reduceColors(const QImage &image, int maxColors, std::optional<QRgb> transparentColor)
{
    maxColors = std::clamp(maxColors, 2, 256);
    // A BMP's alpha bytes are seldom meant as transparency; -transpcolor says what is.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    std::optional<QRgb> transparent;
    if (transparentColor)
        transparent = *transparentColor | ~RGB_MASK;

    // Exact colours while they fit; a screenshot usually has few enough.
    QHash<QRgb, int> indexOf;
    QList<QRgb> table;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (indexOf.contains(line[x]))
                continue;
            if (table.size() == maxColors)
                return quantize(rgb, maxColors, transparent);
            indexOf.insert(line[x], int(table.size()));
            table.append(line[x] == transparent ? line[x] & RGB_MASK : line[x]);
        }
    }

    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return {};
    indexed.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        QRgb previous = line[0];
        int previousIndex = indexOf.value(previous);
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != previous) {
                previous = line[x];
                previousIndex = indexOf.value(previous);
            }
            out[x] = uchar(previousIndex);
        }
    }
    return indexed;
}

QString pngPathFor(const QString &sourcePath)
{
    qsizetype nameStart = sourcePath.lastIndexOf(QLatin1Char('/')) + 1;
#ifdef Q_OS_WIN
    nameStart = std::max(nameStart, sourcePath.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    const qsizetype dot = sourcePath.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the name marks a hidden file, not an extension.
    if (dot > nameStart)
        return sourcePath.left(dot) + QLatin1String(".png");
    return sourcePath + QLatin1String(".png");
}

ConverterExit runConverter(const QStringList &arguments, QTextStream &info, QTextStream &errors)
{
    QString error;
    const auto options = parseConverterArguments(arguments, &error);
    if (!options) {
        errors << "nconvert: " << error << '\n' << kUsage << Qt::endl;
        return ConverterExit::BadCommandLine;
    }
    const auto fail = [&errors](const QString &message) {
        errors << "nconvert: " << message << Qt::endl;
        return ConverterExit::ConversionFailed;
    };

    const QString &source = options->sourcePath;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return fail(QStringLiteral("%1: no such file").arg(source));
    if (sourceInfo.isDir())
        return fail(QStringLiteral("%1: is a folder, not a file").arg(source));
    if (sourceInfo.size() > kMaxBmpFileSize)
        return fail(QStringLiteral("%1: file too large for a BMP").arg(source));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: cannot read: %2").arg(source, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1: cannot read: %2").arg(source, file.errorString()));
    file.close();

    const QImage image = readBmp(data, &error);
    if (image.isNull())
        return fail(QStringLiteral("%1: %2").arg(source, error));
    const QImage indexed = reduceColors(image, options->maxColors, options->transparentColor);
    if (indexed.isNull())
        return fail(QStringLiteral("%1: not enough memory to convert").arg(source));

    const QString target = pngPathFor(source);
    // "shot.png" holding BMP data would otherwise be overwritten, then deleted by -D.
    if (QFileInfo(target).canonicalFilePath() == sourceInfo.canonicalFilePath())
        return fail(QStringLiteral("%1: the PNG would replace its own source").arg(source));
    if (!writePng(indexed, target, &error))
        return fail(error);
    if (!options->quiet)
        info << "converted " << source << " to " << target << Qt::endl;

    if (options->deleteSource) {
        QFile sourceFile(source);
        if (!sourceFile.remove())
            return fail(QStringLiteral("%1: written %2 but cannot delete the source: %3")
                            .arg(source, target, sourceFile.errorString()));
        if (!options->quiet)
            info << "deleted " << source << Qt::endl;
    }
    return ConverterExit::Ok;
}
