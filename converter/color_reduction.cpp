// SPDX-License-Identifier: GPL-3.0-or-later
// Reduction of a picture to an indexed one of at most 256 colours.
#include "converter/image_converter.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

// The histogram keeps the top five bits of each channel.
constexpr int BIN_BITS = 5;
constexpr int BIN_SHIFT = 8 - BIN_BITS;
constexpr int BIN_COUNT = 1 << (3 * BIN_BITS);

int binOf(QRgb color)
{
    return (qRed(color) >> BIN_SHIFT) << (2 * BIN_BITS) | (qGreen(color) >> BIN_SHIFT) << BIN_BITS |
           (qBlue(color) >> BIN_SHIFT);
}

// An indexed copy of an RGB32 picture: indexOf gives each pixel's entry in the table.
// A null image when there is no memory for it.
template <typename IndexOf>
QImage indexedCopy(const QImage &rgb, const QList<QRgb> &table, IndexOf indexOf)
{
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return {};
    indexed.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = uchar(indexOf(line[x]));
    }
    return indexed;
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
    for (int i = 0; i < BIN_COUNT; ++i) {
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
    std::vector<Bin> bins(BIN_COUNT);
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
    std::vector<quint8> indexOfBin(BIN_COUNT, 0);
    for (int i = 0; i < BIN_COUNT; ++i) {
        if (bins[i].count > 0)
            indexOfBin[i] =
                quint8(nearestEntry(table, bins[i].mean(0), bins[i].mean(1), bins[i].mean(2)));
    }
    const int transparentIndex = int(table.size());
    if (transparentSeen)
        table.append(*transparent & RGB_MASK); // alpha 0

    return indexedCopy(rgb, table, [&](QRgb pixel) {
        return pixel == transparent ? transparentIndex : indexOfBin[binOf(pixel)];
    });
}

} // namespace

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

    // Runs of one colour are common in a screenshot: look each run up once.
    QRgb previous = rgb.pixel(0, 0);
    int previousIndex = indexOf.value(previous);
    return indexedCopy(rgb, table, [&](QRgb pixel) {
        if (pixel != previous) {
            previous = pixel;
            previousIndex = indexOf.value(pixel);
        }
        return previousIndex;
    });
}
