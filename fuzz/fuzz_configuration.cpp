// Arbitrary bytes as conf.ini: the reader ends in a defined state: the image path is
// the default or a value that stands in the file, on one line.
#include "settings/configuration.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString folder = QStringLiteral("/opt/orvante");
    const Configuration configuration = readConfiguration(buffer, folder);
    const Configuration defaults = defaultConfiguration(folder);

    const QString text = QString::fromUtf8(bytes);
    if (configuration.imagePath != defaults.imagePath) {
        if (!text.contains(configuration.imagePath))
            std::abort();
        // One line, trimmed of spaces (a CR of "CR CR LF" is part of the line).
        if (configuration.imagePath.contains(QLatin1Char('\n')) ||
            configuration.imagePath.startsWith(QLatin1Char(' ')) ||
            configuration.imagePath.endsWith(QLatin1Char(' ')))
            std::abort();
    }
    if (!configuration.screenshotButtonVisible && !text.contains(QLatin1Char('=')))
        std::abort();
    return 0;
}
