// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/image_converter.h"
#include "outputs/converter_command.h"
#include "outputs/durable_write.h"
#include "version.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTextStream>

#include <array>

namespace {

// Printed after every command-line error and again above the help text.
constexpr const char USAGE[] =
    "usage: nconvert [-out png] [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE";

constexpr const char HELP[] =
    "Writes the BMP picture FILE as an indexed PNG beside it, under the same name with\n"
    "the extension .png.\n"
    "\n"
    "  -out png             the output format; PNG is the only one\n"
    "  -transpcolor R G B   make this colour (each part 0 to 255) transparent\n"
    "  -colors N            use at most N colours, 2 to 256 (the default)\n"
    "  -quiet               print nothing but errors\n"
    "  -D                   delete FILE once its PNG is whole on disk\n"
    "  --help               show this help\n"
    "  --version            show the version\n";

// Room for headers and palette on top of the largest picture at 32 bits per pixel.
constexpr qint64 MAX_BMP_FILE_SIZE = MAX_BMP_PIXELS * 4 + 1024 * 1024;

// A whole number in [low, high], digits only: "+5", " 5" and "5x" are refused.
std::optional<int> parseInteger(const QString &text, int low, int high)
{
    // The nine-character cap keeps toInt within int range, since 999999999 is below the int
    // maximum, so the range check below sees the true value; empty text is refused here too.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    // Digits only, so a sign, a blank or a decimal point fails, while leading zeros pass: "007"
    // gives 7.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = text.toInt();
    // Both bounds are inclusive: with low 2 and high 256, "2" and "256" pass while "1" and "257"
    // fail.
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// With -D the source is deleted after this, so the PNG must be on disk and whole: it is
// read back and decoded before it takes its name, and a failure leaves no PNG behind.
bool writePng(const QImage &image, const QString &path, QString *error)
{
    // The PNG is encoded in memory first, so nothing reaches the disk unless the whole file
    // already exists as bytes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        *error = QStringLiteral("%1: cannot write: %2").arg(path, writer.errorString());
        return false;
    }
    // The check handed to writeFileDurably compares the read-back picture with image by width and
    // height only, not by pixels; a null decode and a size mismatch each fail with their own
    // reason.
    const auto decodesWhole = [&image](const QByteArray &readBack, QString *reason) {
        QBuffer stored;
        stored.setData(readBack);
        stored.open(QIODevice::ReadOnly);
        QImageReader reader(&stored, "png");
        const QImage decoded = reader.read();
        if (decoded.size() == image.size())
            return true;
        *reason =
            decoded.isNull()
                ? QStringLiteral("the PNG read back does not decode: %1").arg(reader.errorString())
                : QStringLiteral("the PNG read back has the wrong size");
        return false;
    };
    QString reason;
    // Whether the durable write or the read-back check failed, the reason is wrapped with the
    // target path.
    if (!writeFileDurably(path, png, &reason, decodesWhole)) {
        *error = QStringLiteral("%1: cannot write: %2").arg(path, reason);
        return false;
    }
    return true;
}

} // namespace

std::optional<ConverterOptions> parseConverterArguments(const QStringList &arguments,
                                                        QString *error)
{
    // error may be null: the message is then dropped, but the parse still fails.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };

    ConverterOptions options;
    bool haveFile = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // valuesLeft counts the arguments after this one; with three arguments and "-colors" last
        // (i 2), it is 0, so the option is refused before at(++i) could read past the end.
        const int valuesLeft = int(arguments.size()) - i - 1;
        if (argument == QLatin1String(OPTION_OUTPUT_FORMAT)) {
            if (valuesLeft < 1)
                return fail(QStringLiteral("-out needs a format"));
            const QString format = arguments.at(++i);
            // Compared without regard to case, so "PNG" passes; the format is only checked and
            // nothing is stored.
            if (format.compare(QLatin1String(OUTPUT_FORMAT_PNG), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("-out: unsupported format \"%1\", only png is supported")
                                .arg(format));
        } else if (argument == QLatin1String(OPTION_TRANSPARENT_COLOR)) {
            if (valuesLeft < 3)
                return fail(QStringLiteral("-transpcolor needs three values: R G B"));
            // The values are read in order and the first bad one ends the parse: "-transpcolor 255
            // 0 300" fails on "300".
            std::array<int, 3> rgb;
            for (int &component : rgb) {
                const QString &text = arguments.at(++i);
                const auto value = parseInteger(text, 0, 255);
                if (!value)
                    return fail(QStringLiteral("-transpcolor: \"%1\" is not a value from 0 to 255")
                                    .arg(text));
                component = *value;
            }
            // A later -transpcolor or -colors replaces an earlier one, while -quiet and -D may
            // repeat.
            options.transparentColor = qRgb(rgb[0], rgb[1], rgb[2]);
        } else if (argument == QLatin1String(OPTION_MAX_COLORS)) {
            if (valuesLeft < 1)
                return fail(QStringLiteral("-colors needs a number from 2 to 256"));
            const QString &text = arguments.at(++i);
            const auto value = parseInteger(text, 2, 256);
            if (!value)
                return fail(
                    QStringLiteral("-colors: \"%1\" is not a number from 2 to 256").arg(text));
            options.maxColors = *value;
        } else if (argument == QLatin1String(OPTION_QUIET)) {
            options.quiet = true;
        } else if (argument == QLatin1String(OPTION_DELETE_SOURCE)) {
            options.deleteSource = true;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Checked after the known options, so any other argument starting with '-', a lone "-"
            // or "-5" included, is an unknown option rather than a file name.
            return fail(QStringLiteral("unknown option \"%1\"").arg(argument));
        } else if (haveFile) {
            return fail(QStringLiteral("only one file can be converted, got \"%1\" and \"%2\"")
                            .arg(options.sourcePath, argument));
        } else if (argument.isEmpty()) {
            return fail(QStringLiteral("the file name is empty"));
        } else {
            options.sourcePath = argument;
            haveFile = true;
        }
    }
    // An empty argument list ends here.
    if (!haveFile)
        return fail(QStringLiteral("no file to convert"));
    return options;
}

ConverterExit runConverter(const QStringList &arguments, QTextStream &info, QTextStream &errors)
{
    // Answered whatever else the command line holds, as other programs do.
    if (arguments.contains(QLatin1String("--help"))) {
        info << USAGE << '\n' << HELP << Qt::flush;
        return ConverterExit::Ok;
    }
    // --help is looked for first, so with both flags only the help is printed.
    if (arguments.contains(QLatin1String("--version"))) {
        info << CONVERTER_PROGRAM << ' ' << PROJECT_VERSION << Qt::endl;
        return ConverterExit::Ok;
    }
    QString error;
    // Parsing runs only after those checks, so "--help" never reaches the parser, where it would
    // be an unknown option.
    const auto options = parseConverterArguments(arguments, &error);
    if (!options) {
        // Only a bad command line exits with BadCommandLine (2) and the usage; every later failure
        // goes through fail below and exits with ConversionFailed (1).
        errors << "nconvert: " << error << '\n' << USAGE << Qt::endl;
        return ConverterExit::BadCommandLine;
    }
    const auto fail = [&errors](const QString &message) {
        errors << "nconvert: " << message << Qt::endl;
        return ConverterExit::ConversionFailed;
    };

    const QString &source = options->sourcePath;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return fail(QStringLiteral("%1: no such file").arg(source));
    if (sourceInfo.isDir())
        return fail(QStringLiteral("%1: is a folder, not a file").arg(source));
    // The cap, MAX_BMP_PIXELS * 4 plus 1 MB, stops readAll from loading a file larger than any
    // accepted picture needs.
    if (sourceInfo.size() > MAX_BMP_FILE_SIZE)
        return fail(QStringLiteral("%1: file too large for a BMP").arg(source));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: cannot read: %2").arg(source, file.errorString()));
    const QByteArray data = file.readAll();
    // readAll returns bytes without a status, so file.error() is what tells a failed read from a
    // short or empty file.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1: cannot read: %2").arg(source, file.errorString()));
    file.close();

    // Both steps report failure by a null image; readBmp fills error, but reduceColors has no
    // error parameter, so its null is reported as lack of memory.
    const QImage image = readBmp(data, &error);
    if (image.isNull())
        return fail(QStringLiteral("%1: %2").arg(source, error));
    const QImage indexed = reduceColors(image, options->maxColors, options->transparentColor);
    if (indexed.isNull())
        return fail(QStringLiteral("%1: not enough memory to convert").arg(source));

    // canonicalFilePath is empty for a path that does not exist, and the source exists, so the
    // compare below matches only when the target is the source file itself, even through a link or
    // another spelling of the path.
    const QString target = pngPathFor(source);
    // "shot.png" holding BMP data would otherwise be overwritten, then deleted by -D.
    if (QFileInfo(target).canonicalFilePath() == sourceInfo.canonicalFilePath())
        return fail(QStringLiteral("%1: the PNG would replace its own source").arg(source));
    // Deletion comes only after this succeeds, so a failed write keeps the source.
    if (!writePng(indexed, target, &error))
        return fail(error);
    if (!options->quiet)
        info << "converted " << source << " to " << target << Qt::endl;

    // A failed removal still returns ConversionFailed, although the PNG has been written.
    if (options->deleteSource) {
        QFile sourceFile(source);
        if (!sourceFile.remove())
            return fail(QStringLiteral("%1: written %2 but cannot delete the source: %3")
                            .arg(source, target, sourceFile.errorString()));
        // -quiet silences only these progress lines; errors are still printed.
        if (!options->quiet)
            info << "deleted " << source << Qt::endl;
    }
    return ConverterExit::Ok;
}
