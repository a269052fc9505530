// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/configuration.h"

#include "sources/text_reader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Only the space character is trimmed: a tab stays part of a key or value.
QStringView trimSpaces(QStringView text)
{
    while (text.startsWith(QLatin1Char(' ')))
        text = text.mid(1);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// The length of the bytes up to their last line end (CR or LF) and with it, in UTF-8 or in
// the UTF-16 that a byte-order mark announces; 0 without one.
qsizetype wholeLinesLength(QByteArrayView bytes)
{
    const bool little = bytes.startsWith("\xFF\xFE"), big = bytes.startsWith("\xFE\xFF");
    if (!little && !big) // no byte of a longer UTF-8 sequence is a CR or an LF
        return std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r')) + 1;
    for (qsizetype i = (bytes.size() & ~qsizetype(1)) - 2; i >= 2; i -= 2) {
        const char low = bytes[little ? i : i + 1], high = bytes[little ? i + 1 : i];
        if (high == 0 && (low == '\n' || low == '\r'))
            return i + 2;
    }
    return 0;
}

// Up to size bytes of an open file, read to its end. Unlike QFile::read, which drops what
// it read before a failure, it keeps them; error is errno of the failed read, else 0.
QByteArray readUpTo(int fd, qint64 size, int &error)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    error = 0;
    while (got < size) {
        const ssize_t read = ::read(fd, bytes.data() + got, size_t(size - got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            error = errno;
        if (read <= 0)
            break;
        got += read;
    }
    bytes.truncate(got);
    return bytes;
}

} // namespace

QString installedProgramsFolder()
{
    return QStringLiteral(ORVANTE_INSTALL_BINDIR);
}

QString ownProgramFolder(const QString &programFolder, const QString &installFolder)
{
    if (programFolder.isEmpty())
        return QString();
    const QFileInfo program(programFolder), installed(installFolder);
    const bool isInstallFolder =
        QDir::cleanPath(programFolder) == QDir::cleanPath(installFolder) ||
        (program.exists() && program.canonicalFilePath() == installed.canonicalFilePath());
    return isInstallFolder ? QString() : programFolder;
}

QString defaultScreenshotFolder(const QString &programFolder)
{
    const auto writableFolder = [](const QString &path) {
        const QFileInfo info(path);
        return !path.isEmpty() && info.isDir() && info.isWritable();
    };
    const QString ownFolder = ownProgramFolder(programFolder);
    if (writableFolder(ownFolder))
        return ownFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (writableFolder(pictures))
        return pictures;
    return QDir::homePath();
}

QString configurationFilePath(const QString &programFolder)
{
    const QString ownFolder = ownProgramFolder(programFolder);
    if (!ownFolder.isEmpty()) {
        const QString besideProgram = QDir(ownFolder).filePath(QStringLiteral("conf.ini"));
        if (QFileInfo::exists(besideProgram))
            return besideProgram;
    }
    const QString name = QStringLiteral("orvante-cw/conf.ini");
    // The user's folder comes first, then the system's ($XDG_CONFIG_DIRS, by default
    // /etc/xdg). Without a home there is no user's file, and a relative path would name
    // one in the working folder.
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString userFile =
        QDir::isRelativePath(userFolder) ? QString() : QDir(userFolder).filePath(name);
    if (!userFile.isEmpty() && QFileInfo::exists(userFile))
        return userFile;
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString &folder : folders) {
        const QString systemFile = QDir(folder).filePath(name);
        if (folder != userFolder && !QDir::isRelativePath(folder) && QFileInfo::exists(systemFile))
            return systemFile;
    }
    return userFile;
}

Configuration defaultConfiguration(const QString &programFolder)
{
    QString folder = QDir::toNativeSeparators(defaultScreenshotFolder(programFolder));
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    Configuration configuration;
    configuration.imagePath = folder;
    return configuration;
}

void applyConfigurationLine(Configuration &configuration, QStringView line, QString &section)
{
    if (line.isEmpty() || line.front() == QLatin1Char('#'))
        return;
    if (const QStringView trimmed = trimSpaces(line);
        trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        section = trimSpaces(trimmed.sliced(1, trimmed.size() - 2)).toString().toUpper();
        return;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return;
    const QString key = trimSpaces(line.left(equals)).toString().toUpper();
    const QStringView value = trimSpaces(line.mid(equals + 1));
    if (key == QLatin1String("IMAGE_PATH"))
        configuration.imagePath = value.toString();
    else if (key == QLatin1String("SCREENSHOT"))
        configuration.screenshotButtonVisible = value.toString().toUpper() == QLatin1String("YES");
    if (section != QLatin1String("SHARING"))
        return;
    SharingConfiguration &sharing = configuration.sharing;
    if (key == QLatin1String("SHARE"))
        sharing.enabled = value.toString().toUpper() == QLatin1String("YES");
    else if (key == QLatin1String("CALLSIGN"))
        sharing.callsign = value.toString();
    else if (key == QLatin1String("LOCATOR"))
        sharing.locator = value.toString();
    else if (key == QLatin1String("POSITION"))
        sharing.position = value.toString();
    else if (key == QLatin1String("NORAD_ID"))
        sharing.noradId = value.toString();
    else if (key == QLatin1String("SERVER") && !value.isEmpty())
        sharing.servers.append(value.toString());
}

namespace {

// Line by line, as editors on any system end them; a read that fails ends the file.
void applyConfigurationLines(Configuration &configuration, QIODevice &device)
{
    TextReader reader(deviceSource(device), TextReader::LineEnds::CrOrLfOrCrLf);
    QString line, piece, section;
    bool endsLine = false;
    while (reader.readPiece(piece, endsLine)) {
        line += piece;
        if (endsLine) {
            applyConfigurationLine(configuration, line, section);
            line.clear();
        }
    }
}

} // namespace

Configuration readConfiguration(QIODevice &device, const QString &programFolder)
{
    Configuration configuration = defaultConfiguration(programFolder);
    applyConfigurationLines(configuration, device);
    return configuration;
}

Configuration loadConfiguration(const QString &programFolder)
{
    Configuration defaults = defaultConfiguration(programFolder);
    const QString path = configurationFilePath(programFolder);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return defaults; // the file is optional
    const QString shown = QDir::toNativeSeparators(path);
    // Only a regular file: opening a FIFO would wait for a writer, and a device such as
    // /dev/zero never ends.
    if (!info.isFile()) {
        defaults.notice = (info.isDir() ? QStringLiteral("Settings: %1 is a folder, not a file; "
                                                         "the defaults apply")
                                        : QStringLiteral("Settings: %1 is not a regular file; the "
                                                         "defaults apply"))
                              .arg(shown);
        return defaults;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        defaults.notice = QStringLiteral("Settings: cannot read %1 (%2); the defaults apply")
                              .arg(shown, file.errorString());
        return defaults;
    }
    int error = 0;
    QByteArray bytes = readUpTo(file.handle(), MAX_CONFIGURATION_BYTES + 1, error);
    QString notice;
    if (error != 0) {
        bytes.truncate(wholeLinesLength(bytes));
        notice = QStringLiteral("Settings: reading %1 failed (%2); %3")
                     .arg(shown, QString::fromLocal8Bit(std::strerror(error)),
                          bytes.isEmpty() ? QStringLiteral("the defaults apply")
                                          : QStringLiteral("only the lines before the failure "
                                                           "apply"));
    } else if (bytes.size() > MAX_CONFIGURATION_BYTES) {
        // A line that the bound cuts is ignored with those after it.
        bytes.truncate(wholeLinesLength(bytes.first(MAX_CONFIGURATION_BYTES)));
        notice = QStringLiteral("Settings: %1 is longer than %2 KiB; the lines after its first "
                                "%2 KiB are ignored")
                     .arg(shown)
                     .arg(MAX_CONFIGURATION_BYTES / 1024);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The defaults are worked out once: they look at folders on disk.
    applyConfigurationLines(defaults, buffer);
    defaults.notice = notice;
    return defaults;
}
