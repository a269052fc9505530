// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as conf.ini: the reader ends in a defined state: the image path is
// the default or a value that stands in the file, on one line.
#include "settings/configuration.h"
#include "sources/text_reader.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

// The file's whole text, decoded as the reader decodes it.
QString wholeText(QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TextReader reader(deviceSource(buffer), TextReader::LineEnds::None);
    QString text, piece;
    bool endsLine = false;
    while (reader.readPiece(piece, endsLine))
        text += piece;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString folder = QStringLiteral("/opt/orvante");
    const Configuration configuration = readConfiguration(buffer, folder);
    const Configuration defaults = defaultConfiguration(folder);

    const QString text = wholeText(bytes);
    if (configuration.imagePath != defaults.imagePath) {
        if (!text.contains(configuration.imagePath))
            std::abort();
        // One line (CR, LF and CR LF all end one), trimmed of spaces.
        if (configuration.imagePath.contains(QLatin1Char('\n')) ||
            configuration.imagePath.contains(QLatin1Char('\r')) ||
            configuration.imagePath.startsWith(QLatin1Char(' ')) ||
            configuration.imagePath.endsWith(QLatin1Char(' ')))
            std::abort();
    }
    if (!configuration.screenshotButtonVisible && !text.contains(QLatin1Char('=')))
        std::abort();
    return 0;
}
