#pragma once

#include <QString>
#include <QStringView>

class QIODevice;

struct Configuration
{
    // Put in front of every screenshot file name, unchanged.
    QString imagePath;
    bool screenshotButtonVisible = true;
};

// The defaults: the program's folder followed by the platform's separator, and a
// visible screenshot button.
Configuration defaultConfiguration(const QString &programFolder);

// One line of conf.ini, without its line end. Keys and the SCREENSHOT value are
// case-insensitive; the IMAGE_PATH value keeps its case, since file systems tell case
// apart. Comments, lines without "=" and unknown keys change nothing.
void applyConfigurationLine(Configuration &configuration, QStringView line);

// Applies every line of an open device to the defaults of programFolder. Lines end at
// CR, LF or CR LF; the text is UTF-8, or UTF-16 with its byte-order mark.
Configuration readConfiguration(QIODevice &device, const QString &programFolder);

// Reads conf.ini in programFolder (that folder only), once. A missing or unreadable
// file, or one that is no regular file, leaves the defaults, in silence; of several
// lines with one key, the last wins.
Configuration loadConfiguration(const QString &programFolder);
