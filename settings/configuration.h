// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;

// The [Sharing] section of conf.ini, as written: the sharing library reads the values.
struct SharingConfiguration
{
    bool enabled = false; // SHARE=YES; off by default
    QString callsign;     // CALLSIGN
    QString locator;      // LOCATOR, a Maidenhead locator
    QString position;     // POSITION, "49.73145N,8.95564E"
    QString noradId;      // NORAD_ID
    QStringList servers;  // each SERVER line adds one
};

struct Configuration
{
    // Put in front of every screenshot file name, unchanged.
    QString imagePath;
    bool screenshotButtonVisible = true;
    SharingConfiguration sharing;
    // Why conf.ini was not read, or not all of it, for the status line; empty when it was
    // read whole or there is none.
    QString notice;
};

// The most of conf.ini that is read: a few lines are all it needs, and a huge file must
// not hold up the start.
constexpr qint64 MAX_CONFIGURATION_BYTES = 64 * 1024;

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

// The defaults: the default screenshot folder followed by the platform's separator (one,
// also when the folder is the root), and a visible screenshot button.
Configuration defaultConfiguration(const QString &programFolder);

// One line of conf.ini, without its line end, in the section that the lines before it
// opened ("[Sharing]"; empty before the first), which a section's line changes. Keys, section
// names and the SCREENSHOT and SHARE values are case-insensitive; other values keep their
// case, since file systems and URLs tell case apart. IMAGE_PATH and SCREENSHOT count in any
// section; SHARE, CALLSIGN, LOCATOR, POSITION, NORAD_ID and SERVER only in [Sharing]. Of
// several lines with one key the last wins, but each SERVER adds a server. Comments, lines
// without "=" and unknown keys change nothing.
void applyConfigurationLine(Configuration &configuration, QStringView line, QString &section);

// Applies every line of an open device to the defaults of programFolder. Lines end at
// CR, LF or CR LF; the text is UTF-8, or UTF-16 with its byte-order mark.
Configuration readConfiguration(QIODevice &device, const QString &programFolder);

// Reads the conf.ini that configurationFilePath() names, once; never the one in the
// working folder. A missing file leaves the defaults, in silence, since the file is
// optional. One that cannot be read, or that is no regular file (a folder, a FIFO), leaves
// them too, and the notice says why. Of a longer file only the whole lines in its first
// MAX_CONFIGURATION_BYTES are read, and of one whose reading fails the whole lines before
// the failure; the notice says so. Of several lines with one key, the last wins.
Configuration loadConfiguration(const QString &programFolder);
