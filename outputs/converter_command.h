// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the window and nconvert agree on: the program's name, the options it reads, the
// options of a screenshot's conversion and the name of the PNG it writes. Both sides
// take them from here, so that the window finds each PNG where the converter put it.

inline constexpr char CONVERTER_PROGRAM[] = "nconvert";

inline constexpr char OPTION_OUTPUT_FORMAT[] = "-out";
inline constexpr char OPTION_TRANSPARENT_COLOR[] = "-transpcolor";
inline constexpr char OPTION_MAX_COLORS[] = "-colors";
inline constexpr char OPTION_QUIET[] = "-quiet";
inline constexpr char OPTION_DELETE_SOURCE[] = "-D";
inline constexpr char OUTPUT_FORMAT_PNG[] = "png";

// A screenshot's conversion, without the file: a PNG of at most 256 colours whose
// background grey (that of the beacon input box) turns transparent, nothing printed,
// and the BMP deleted once its PNG is whole on disk.
QStringList screenshotConverterOptions();

// The source path with only its extension replaced by "png", the extension being what
// QFileInfo calls the suffix (so "shots/.bmp" gives "shots/.png"); a name without one
// gets ".png" appended. Folder names are left alone.
QString pngPathFor(const QString &sourcePath);
