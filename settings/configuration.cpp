#include "settings/configuration.h"

#include <QDir>
#include <QFile>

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

Configuration defaultConfiguration(const QString &programFolder)
{
    return {QDir::toNativeSeparators(programFolder) + QDir::separator(), true};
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
    // Line by line: memory stays small whatever the file holds.
    while (!device.atEnd()) {
        QByteArray line = device.readLine();
        if (line.isEmpty())
            break; // a read error: keep what the lines so far set
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        applyConfigurationLine(configuration, QString::fromUtf8(line));
    }
    return configuration;
}

Configuration loadConfiguration(const QString &programFolder)
{
    QFile file(QDir(programFolder).filePath(QStringLiteral("conf.ini")));
    if (!file.open(QIODevice::ReadOnly))
        return defaultConfiguration(programFolder);
    return readConfiguration(file, programFolder);
}
