#include "settings/configuration.h"

#include "sources/text_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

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
    return {QDir::toNativeSeparators(defaultScreenshotFolder(programFolder)) + QDir::separator(),
            true};
}

void applyConfigurationLine(Configuration &configuration, QStringView line)
{
    if (line.isEmpty() || line.front() == QLatin1Char('#'))
        return;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return;
    const QString key = trimSpaces(line.left(equals)).toString().toUpper();
    const QStringView value = trimSpaces(line.mid(equals + 1));
    if (key == QLatin1String("IMAGE_PATH"))
        configuration.imagePath = value.toString();
    else if (key == QLatin1String("SCREENSHOT"))
        configuration.screenshotButtonVisible = value.toString().toUpper() == QLatin1String("YES");
}

Configuration readConfiguration(QIODevice &device, const QString &programFolder)
{
    Configuration configuration = defaultConfiguration(programFolder);
    // Line by line, as editors on any system end them; a read that fails ends the file.
    TextReader reader(deviceSource(device), TextReader::LineEnds::CrOrLfOrCrLf);
    QString line, piece;
    bool endsLine = false;
    while (reader.readPiece(piece, endsLine)) {
        line += piece;
        if (endsLine) {
            applyConfigurationLine(configuration, line);
            line.clear();
        }
    }
    return configuration;
}

Configuration loadConfiguration(const QString &programFolder)
{
    // Only a regular file: opening a FIFO would wait for a writer, and a device such as
    // /dev/zero never ends.
    QFile file(configurationFilePath(programFolder));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return defaultConfiguration(programFolder);
    return readConfiguration(file, programFolder);
}
