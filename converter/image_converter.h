// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// What one run of the converter is asked to do.
struct ConverterOptions
{
    std::optional<QRgb> transparentColor; // opaque RGB; becomes alpha 0 in the PNG
    int maxColors = 256;
    bool quiet = false;
    bool deleteSource = false;
    QString sourcePath;
};

enum class ConverterExit
{
    Ok = 0,
    ConversionFailed = 1,
    BadCommandLine = 2
};

// Largest picture the converter accepts (8192 x 4096), so a hostile header cannot make
// it allocate gigabytes. At 4 bytes a pixel it also stays within the image reader's
// default allocation limit of 128 MB.
constexpr qint64 MAX_BMP_PIXELS = 32 * 1024 * 1024;

// Reads "-out png -transpcolor R G B -colors N -quiet -D FILE" (options in any order,
// then exactly one file). No result and a message in *error on a bad command line.
std::optional<ConverterOptions> parseConverterArguments(const QStringList &arguments,
                                                        QString *error);

// Decodes a BMP file's bytes. Any input is safe: a null image and a message in *error
// when the bytes are not a BMP we can read or the picture is too large.
QImage readBmp(const QByteArray &data, QString *error);

// An indexed picture of at most maxColors colours. Pictures with few enough colours keep
// them exactly; others are quantised. The transparent colour, when present, keeps an
// exact entry of its own with alpha 0.
QImage reduceColors(const QImage &image, int maxColors, std::optional<QRgb> transparentColor);

// The whole converter: parse, read, reduce, write, delete. Informational lines go to
// info, problems to errors. --help or --version anywhere prints that and does nothing
// else.
ConverterExit runConverter(const QStringList &arguments, QTextStream &info, QTextStream &errors);
