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

// The folder the programs are installed to (/usr/bin), which all users share.
QString installedProgramsFolder();

// The program's folder when it may hold the program's own conf.ini and screenshots, as a
// build or an unpacked copy does; empty when it is the folder the programs are installed
// to, whose conf.ini would override every user's and where root would leave screenshots
// behind after the package is removed.
QString ownProgramFolder(const QString &programFolder,
                         const QString &installFolder = installedProgramsFolder());

// Where screenshots go without IMAGE_PATH: the program's own folder when it can be
// written, else the user's pictures folder when there is one, else the home folder.
QString defaultScreenshotFolder(const QString &programFolder);

// The conf.ini that is read: the one in the program's own folder when there is one, else
// orvante-cw/conf.ini in the user's configuration folder ($XDG_CONFIG_HOME, by default
// ~/.config), else the first one in the system's configuration folders
// ($XDG_CONFIG_DIRS, by default /etc/xdg). A whole file is read, never keys from several.
// Empty when there is no home and no such file.
QString configurationFilePath(const QString &programFolder);

// The defaults: the default screenshot folder followed by the platform's separator, and
// a visible screenshot button.
Configuration defaultConfiguration(const QString &programFolder);

// One line of conf.ini, without its line end. Keys and the SCREENSHOT value are
// case-insensitive; the IMAGE_PATH value keeps its case, since file systems tell case
// apart. Comments, lines without "=" and unknown keys change nothing.
void applyConfigurationLine(Configuration &configuration, QStringView line);

// Applies every line of an open device to the defaults of programFolder. Lines end at
// CR, LF or CR LF; the text is UTF-8, or UTF-16 with its byte-order mark.
Configuration readConfiguration(QIODevice &device, const QString &programFolder);

// Reads the conf.ini that configurationFilePath() names, once; never the one in the
// working folder. A missing or unreadable file, or one that is no regular file, leaves
// the defaults, in silence; of several lines with one key, the last wins.
Configuration loadConfiguration(const QString &programFolder);
