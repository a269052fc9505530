#include "settings/configuration.h"

#include <QDir>

Configuration loadConfiguration(const QString &programFolder)
{
    Configuration configuration;
    configuration.imagePath = QDir::toNativeSeparators(programFolder) + QDir::separator();
    return configuration;
}
