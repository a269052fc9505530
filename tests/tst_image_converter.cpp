// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/image_converter.h"
#include "outputs/converter_command.h"
#include "tests/support/fault_scope.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

namespace {

// The colour that reduceColors is told to make transparent; verifyIndexedCopy compares it with the
// alpha masked off.
const QRgb BACKGROUND = qRgb(240, 240, 240);

// Like a screenshot of the window: background, a light-yellow field, a strip one step
// off the background (must stay opaque), and a gradient of far more than 256 colours.
QImage windowLikePicture()
{
    // The gradient's red follows x and its green follows y, giving more distinct colours than 256,
    // which convertsScreenshot checks before converting.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(BACKGROUND);
    for (int y = 20; y < 100; ++y) {
        for (int x = 20; x < 300; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 319, 40 + y * 2, 100));
    }
    for (int y = 120; y < 140; ++y) {
        for (int x = 10; x < 150; ++x)
            image.setPixel(x, y, qRgb(255, 255, 192));
    }
    // Row 180 differs from the background in red only, by one step.
    for (int x = 0; x < 320; ++x)
        image.setPixel(x, 180, qRgb(241, 240, 240));
    return image;
}

// One column per colour; colour 0 is the background when asked for, the others never
// match it.
QImage stripes(int colours, bool withBackground)
{
    QImage image(colours, 3, QImage::Format_RGB32);
    for (int x = 0; x < colours; ++x) {
        const QRgb colour = withBackground && x == 0
                                ? BACKGROUND
                                : qRgb(x & 0xff, 255 - (x & 0xff), x > 0xff ? 99 : 7);
        for (int y = 0; y < 3; ++y)
            image.setPixel(x, y, colour);
    }
    return image;
}

int distinctColours(const QImage &image)
{
    // The set counts exact 32-bit values over every pixel.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// Every background pixel fully transparent with its exact colour, every other pixel
// opaque and within maxError per channel of the original.
void verifyIndexedCopy(const QImage &indexed, const QImage &original, int maxColors, int maxError)
{
    QCOMPARE(indexed.format(), QImage::Format_Indexed8);
    QCOMPARE(indexed.size(), original.size());
    QVERIFY2(indexed.colorCount() <= maxColors, qPrintable(QString::number(indexed.colorCount())));
    const QList<QRgb> table = indexed.colorTable();
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            const QRgb want = original.pixel(x, y);
            // value() returns 0 for an index past the table, so such a pixel fails the checks
            // below.
            const QRgb got = table.value(indexed.pixelIndex(x, y));
            const QByteArray where = QByteArray::number(x) + "," + QByteArray::number(y);
            if ((want & RGB_MASK) == (BACKGROUND & RGB_MASK)) {
                QVERIFY2(got == (BACKGROUND & RGB_MASK), where.constData());
                continue;
            }
            QVERIFY2(qAlpha(got) == 255, where.constData());
            // The error is the largest channel difference: got (250,10,0) against want (240,12,3)
            // gives 10.
            const int error =
                std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                          std::abs(qBlue(got) - qBlue(want))});
            QVERIFY2(error <= maxError,
                     (where + " off by " + QByteArray::number(error)).constData());
        }
    }
}

// A BMP file and info header with the given fields; pixels and palette are appended
// by the caller.
QByteArray bmpHeader(qint32 width, qint32 height, quint16 bitsPerPixel, quint32 compression = 0,
                     quint32 coloursUsed = 0, quint32 pixelOffset = 54, quint32 fileSize = 0)
{
    // Writes the 14-byte file header and the 40-byte info header little-endian, which is why
    // pixelOffset defaults to 54.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << fileSize << quint32(0) << pixelOffset;
    // In order: header size 40, width, height (negative for top-down rows), one plane, bits per
    // pixel, compression, image size 0, the two resolutions, colours used, and 0 important
    // colours.
    out << quint32(40) << width << height << quint16(1) << bitsPerPixel << compression << quint32(0)
        << qint32(2835) << qint32(2835) << coloursUsed << quint32(0);
    return bytes;
}

struct Run
{
    // Stays -1, with empty output, when the process times out or exits abnormally, so no expected
    // exit code can match.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runNconvert(const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // initTestCase checks that this binary exists and is executable.
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/nconvert"), arguments);
    Run run;
    // Waits at most 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// How much of the PNG fits on the disk.
enum class Room
{
    // fullDiskKeepsTheSource indexes its byte counts by int(room), so this order must match
    // theirs.
    None,
    Half,
    AllButOneByte,
    All
};

// What rejectsBadInput places at the source path: a valid BMP, nothing, text, half a BMP, a BMP
// under a .png name, or a BMP with a folder where its PNG would go.
enum class Source
{
    Bmp,
    Missing,
    Text,
    TruncatedBmp,
    BmpNamedPng,
    BmpWithFolderAtPng
};

} // namespace

class TestImageConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void convertsScreenshot_data();
    void convertsScreenshot();
    void rejectsBadInput_data();
    void rejectsBadInput();
    void fullDiskKeepsTheSource_data();
    void fullDiskKeepsTheSource();

    void keepsFewColoursExactly_data();
    void keepsFewColoursExactly();
    void quantizes_data();
    void quantizes();

    void readsBmpVariants_data();
    void readsBmpVariants();
    void rejectsHostileBmp_data();
    void rejectsHostileBmp();
};

void TestImageConverter::initTestCase()
{
    // Fails the whole case at once instead of in every row when the converter is missing.
    QVERIFY2(QFileInfo(QStringLiteral(ORVANTE_BIN_DIR "/nconvert")).isExecutable(),
             "nconvert has not been built");
}

void TestImageConverter::convertsScreenshot_data()
{
    QTest::addColumn<QString>("bmpName");
    QTest::addColumn<QString>("pngName");
    QTest::addColumn<bool>("deleteSource");
    QTest::addColumn<bool>("stalePng");

    QTest::newRow("delete") << "orvante_cw_18112014.bmp"
                            << "orvante_cw_18112014.png" << true << false;
    QTest::newRow("keep") << "orvante_cw_18112014.bmp"
                          << "orvante_cw_18112014.png" << false << false;
    QTest::newRow("bmp in folder name") << "a.bmp.dir/bmpshots/orvante_cw_1.bmp"
                                        << "a.bmp.dir/bmpshots/orvante_cw_1.png" << true << false;
    QTest::newRow("spaces") << "my shots/orvante cw 1.bmp"
                            << "my shots/orvante cw 1.png" << true << false;
    // A file with other bytes already sits at the PNG's name; the PNG read back and the file list
    // show it was replaced.
    QTest::newRow("PNG already there") << "old.bmp"
                                       << "old.png" << true << true;
}

void TestImageConverter::convertsScreenshot()
{
    QFETCH(QString, bmpName);
    QFETCH(QString, pngName);
    QFETCH(bool, deleteSource);
    QFETCH(bool, stalePng);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bmpPath = dir.filePath(bmpName);
    const QString pngPath = dir.filePath(pngName);
    QVERIFY(QDir().mkpath(QFileInfo(bmpPath).path()));
    const QImage picture = windowLikePicture();
    // The picture has to need quantizing, or the 256-colour limit would hold without any work.
    QVERIFY(distinctColours(picture) > 256);
    QVERIFY(picture.save(bmpPath, "BMP"));
    if (stalePng) {
        QFile stale(pngPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }

    // What the window asks for, less the deletion where the source is to stay.
    QStringList arguments = screenshotConverterOptions();
    // removeAll drops every copy of the deletion option.
    if (!deleteSource)
        arguments.removeAll(QLatin1String(OPTION_DELETE_SOURCE));
    const Run run = runNconvert(arguments << bmpPath);

    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QVERIFY2(run.out.isEmpty(), run.out.constData()); // -quiet
    QCOMPARE(QFileInfo::exists(bmpPath), !deleteSource);
    QImageReader reader(pngPath, "png");
    const QImage png = reader.read();
    QVERIFY2(!png.isNull(), qPrintable(reader.errorString()));
    // At most 256 colours, each opaque pixel within 12 per channel of the original.
    verifyIndexedCopy(png, picture, 256, 12);
    // Nothing else is left beside the files: no temporary or half-written PNG.
    QStringList expected{QFileInfo(pngPath).fileName()};
    if (!deleteSource)
        expected << QFileInfo(bmpPath).fileName();
    expected.sort();
    // entryList lists files only and sorts them by name, so the expected names are sorted to
    // match.
    QCOMPARE(QFileInfo(pngPath).dir().entryList(QDir::Files, QDir::Name), expected);
}

void TestImageConverter::rejectsBadInput_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Source>("source");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const int badCommandLine = int(ConverterExit::BadCommandLine);
    const int failed = int(ConverterExit::ConversionFailed);
    const QStringList all = screenshotConverterOptions();

    // Each bad-command-line row still passes a valid BMP, so the failure comes from the options
    // alone; message is a fragment searched for in standard error.
    QTest::newRow("unknown option") << QStringList{"-quiet", "-x", "-D"} << Source::Bmp
                                    << badCommandLine << "unknown option \"-x\"";
    QTest::newRow("option in lower case")
        << QStringList{"-quiet", "-d"} << Source::Bmp << badCommandLine << "unknown option \"-d\"";
    QTest::newRow("colours missing")
        << QStringList{"-quiet", "-D", "-colors"} << Source::Bmp << badCommandLine << "-colors";
    QTest::newRow("colours 1") << QStringList{"-quiet", "-colors", "1", "-D"} << Source::Bmp
                               << badCommandLine << "from 2 to 256";
    QTest::newRow("colours 257") << QStringList{"-quiet", "-colors", "257", "-D"} << Source::Bmp
                                 << badCommandLine << "from 2 to 256";
    QTest::newRow("colours not a number") << QStringList{"-quiet", "-colors", "2x", "-D"}
                                          << Source::Bmp << badCommandLine << "from 2 to 256";
    QTest::newRow("colour 256") << QStringList{"-quiet", "-transpcolor", "240", "256", "240", "-D"}
                                << Source::Bmp << badCommandLine << "from 0 to 255";
    QTest::newRow("colour negative")
        << QStringList{"-quiet", "-transpcolor", "-1", "240", "240", "-D"} << Source::Bmp
        << badCommandLine << "from 0 to 255";
    QTest::newRow("colour short of values") << QStringList{"-quiet", "-D", "-transpcolor", "240"}
                                            << Source::Bmp << badCommandLine << "-transpcolor";
    QTest::newRow("format jpg") << QStringList{"-quiet", "-out", "jpg", "-D"} << Source::Bmp
                                << badCommandLine << "only png";
    // With the source path appended, this row passes two files.
    QTest::newRow("two files") << QStringList{"-quiet", "-D", "other.bmp"} << Source::Bmp
                               << badCommandLine << "only one file";
    // These rows use the window's own options, so only the source can be at fault.
    QTest::newRow("missing file") << all << Source::Missing << failed << "no such file";
    QTest::newRow("not a BMP") << all << Source::Text << failed << "not a BMP";
    QTest::newRow("truncated BMP") << all << Source::TruncatedBmp << failed << "truncated";
    QTest::newRow("PNG would replace source") << all << Source::BmpNamedPng << failed << "replace";
    QTest::newRow("PNG path is a folder")
        << all << Source::BmpWithFolderAtPng << failed << "cannot write";
}

void TestImageConverter::rejectsBadInput()
{
    QFETCH(QStringList, options);
    QFETCH(Source, source);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With the .png name the output would land on the source itself.
    const QString sourcePath = dir.filePath(
        source == Source::BmpNamedPng ? QStringLiteral("shot.png") : QStringLiteral("shot.bmp"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(windowLikePicture().save(&buffer, "BMP"));
    // Text replaces the BMP bytes entirely; TruncatedBmp keeps the first half of a valid BMP.
    if (source == Source::Text)
        bytes = "IMAGE_PATH=/tmp/\n";
    else if (source == Source::TruncatedBmp)
        bytes.truncate(bytes.size() / 2);
    if (source != Source::Missing) {
        QFile file(sourcePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A folder named shot.png blocks the output; entryList(QDir::Files) leaves it out, so the list
    // below still expects only the source.
    if (source == Source::BmpWithFolderAtPng)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shot.png")));

    const Run run = runNconvert(options << sourcePath);

    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    // Whatever failed, the source must still hold exactly the bytes written to it.
    if (source != Source::Missing) {
        QFile file(sourcePath);
        QVERIFY2(file.open(QIODevice::ReadOnly), "the source was deleted");
        QVERIFY(file.readAll() == bytes);
    }
    QStringList expected;
    if (source != Source::Missing)
        expected << QFileInfo(sourcePath).fileName();
    // No PNG and no leftover temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), expected);
}

void TestImageConverter::fullDiskKeepsTheSource_data()
{
    QTest::addColumn<FaultAt>("faultAt");
    QTest::addColumn<Room>("room");
    QTest::addColumn<QString>("message"); // empty when the PNG fits

    const QString full = QStringLiteral("cannot write: No space left on device");
    // Each row names where the fault strikes and, through bytes below, how many PNG bytes fit.
    QTest::newRow("before the first write") << FaultAt::Write << Room::None << full;
    QTest::newRow("in the middle") << FaultAt::Write << Room::Half << full;
    QTest::newRow("at the last write") << FaultAt::Write << Room::AllButOneByte << full;
    QTest::newRow("at fsync") << FaultAt::Fsync << Room::All << full;
    QTest::newRow("at close") << FaultAt::Close << Room::All << full;
    // The expected message shows that this loss is found only by reading the written file back.
    QTest::newRow("bytes lost without an error")
        << FaultAt::Lose << Room::Half << "cannot write: the file read back holds";
    QTest::newRow("just enough room") << FaultAt::Write << Room::All << QString();
}

void TestImageConverter::fullDiskKeepsTheSource()
{
    QFETCH(FaultAt, faultAt);
    QFETCH(Room, room);
    QFETCH(QString, message);

    QByteArray bmp;
    QBuffer buffer(&bmp);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(windowLikePicture().save(&buffer, "BMP"));
    const auto writeBmp = [&bmp](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bmp) == bmp.size();
    };

    // The PNG's size, from a conversion on a disk with room to spare.
    QTemporaryDir spare;
    QVERIFY(spare.isValid());
    QVERIFY(writeBmp(spare.filePath(QStringLiteral("shot.bmp"))));
    // A run with no fault measures the PNG size that sets the room for each row.
    QCOMPARE(runNconvert(screenshotConverterOptions() << spare.filePath(QStringLiteral("shot.bmp")))
                 .exitCode,
             0);
    const qint64 pngSize = QFileInfo(spare.filePath(QStringLiteral("shot.png"))).size();
    // Above 1000 bytes, half and all-but-one stay clear of zero and of the full size.
    QVERIFY(pngSize > 1000);
    // Indexed by int(Room): a 5000-byte PNG gives 0, 2500, 4999 and 5000 for None, Half,
    // AllButOneByte and All.
    const qint64 bytes[] = {0, pngSize / 2, pngSize - 1, pngSize};

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bmpPath = dir.filePath(QStringLiteral("orvante_cw_18112014.bmp"));
    const QString pngPath = dir.filePath(QStringLiteral("orvante_cw_18112014.png"));
    QVERIFY(writeBmp(bmpPath));

    Run run;
    {
        // Lives only through the run; its environment carries the fault into the converter
        // process.
        const FaultScope fullDisk(pngPath, faultAt, bytes[int(room)]);
        run = runNconvert(screenshotConverterOptions() << bmpPath, fullDisk.processEnvironment());
    }

    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // An empty message marks the row where the PNG just fits: success, the source deleted, and a
    // PNG of the picture's size.
    if (message.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(files, QStringList{QFileInfo(pngPath).fileName()});
        QCOMPARE(QImage(pngPath, "png").size(), windowLikePicture().size());
        return;
    }
    // Every other row must fail with ConversionFailed, leave no file at the PNG's name and keep
    // the BMP unchanged.
    QCOMPARE(run.exitCode, int(ConverterExit::ConversionFailed));
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    // Nothing at the PNG's name, no temporary file, and the BMP as it was.
    QCOMPARE(files, QStringList{QFileInfo(bmpPath).fileName()});
    QFile kept(bmpPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == bmp);
}

void TestImageConverter::keepsFewColoursExactly_data()
{
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("maxColors");
    QTest::addColumn<bool>("withBackground");

    QTest::newRow("3 of 256") << 3 << 256 << true;
    // The background takes one of the 256 entries as its transparent colour, so the table is
    // exactly full.
    QTest::newRow("256 of 256, one transparent") << 256 << 256 << true;
    QTest::newRow("2 of 2, one transparent") << 2 << 2 << true;
    // Without the background no entry is transparent, and 16 colours fill the table.
    QTest::newRow("16 of 16, none transparent") << 16 << 16 << false;
}

void TestImageConverter::keepsFewColoursExactly()
{
    QFETCH(int, colours);
    QFETCH(int, maxColors);
    QFETCH(bool, withBackground);

    const QImage picture = stripes(colours, withBackground);
    // reduceColors takes the picture, the table size and the colour to make transparent.
    const QImage indexed = reduceColors(picture, maxColors, BACKGROUND);

    // An error of 0 means every colour comes through exactly; colorCount must equal the picture's
    // colours, with no spare entries.
    verifyIndexedCopy(indexed, picture, maxColors, 0);
    QCOMPARE(indexed.colorCount(), colours);
}

void TestImageConverter::quantizes_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("maxColors");
    QTest::addColumn<int>("maxError");

    QTest::newRow("256") << windowLikePicture() << 256 << 12;
    // Fewer colours allow a larger error; at 2 colours any error passes and only transparency and
    // opacity are checked.
    QTest::newRow("16") << windowLikePicture() << 16 << 64;
    QTest::newRow("2") << windowLikePicture() << 2 << 255;
    // 257 columns are one more than the table holds, so exactly one colour must be merged, within
    // 8 per channel.
    QTest::newRow("one colour too many") << stripes(257, true) << 256 << 8;
}

void TestImageConverter::quantizes()
{
    QFETCH(QImage, picture);
    QFETCH(int, maxColors);
    QFETCH(int, maxError);

    const QImage indexed = reduceColors(picture, maxColors, BACKGROUND);

    verifyIndexedCopy(indexed, picture, maxColors, maxError);
}

void TestImageConverter::readsBmpVariants_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<QImage>("expected");

    // A 3 by 2 picture of six colours, the background among them, which every variant below must
    // read back as.
    QImage picture(3, 2, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(0, 0, 255),
                            qRgb(240, 240, 240), qRgb(255, 255, 192), qRgb(1, 2, 3)};
    for (int i = 0; i < 6; ++i)
        picture.setPixel(i % 3, i / 3, colours[i]);

    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    // A BMP written by Qt itself, as a baseline for the handmade ones.
    QTest::newRow("written by Qt") << written << picture;

    // Rows of 3 pixels need padding to 4 bytes in both of these.
    QByteArray topDown = bmpHeader(3, -2, 24);
    for (int i = 0; i < 6; ++i) {
        // Each pixel is three bytes in blue, green, red order; a 3-pixel row is 9 bytes, padded
        // with three zeros to 12.
        topDown.append(char(qBlue(colours[i]))).append(char(qGreen(colours[i])));
        topDown.append(char(qRed(colours[i])));
        if (i % 3 == 2)
            topDown.append(3, '\0');
    }
    QTest::newRow("24-bit top-down") << topDown << picture;

    // Six palette entries of four bytes each, so the pixels start at 54 + 24 = 78.
    QByteArray paletted = bmpHeader(3, 2, 8, 0, 6, 54 + 6 * 4);
    // Each palette entry is blue, green, red and a zero byte.
    for (QRgb colour : colours)
        paletted.append(char(qBlue(colour)))
            .append(char(qGreen(colour)))
            .append(char(qRed(colour)))
            .append('\0');
    // Each row is three palette indices and one pad byte.
    paletted.append("\x03\x04\x05\0\x00\x01\x02\0", 8); // bottom row first
    QTest::newRow("8-bit paletted") << paletted << picture;

    // Compression 3 puts three 4-byte masks after the header, so pixels start at 66; height -2
    // makes the rows top-down, and 32-bit rows need no padding.
    QByteArray bitFields = bmpHeader(3, -2, 32, 3, 0, 54 + 3 * 4);
    QDataStream masks(&bitFields, QIODevice::Append);
    masks.setByteOrder(QDataStream::LittleEndian);
    masks << quint32(0x00ff0000) << quint32(0x0000ff00) << quint32(0x000000ff);
    // Masked to RGB so the unused top byte of each pixel is zero.
    for (QRgb colour : colours)
        masks << quint32(colour & RGB_MASK);
    QTest::newRow("32-bit bit fields") << bitFields << picture;

    // Runs of colour 1 at the ends of the bottom row, then the end of the picture: every
    // pixel the runs do not reach has colour 0.
    QByteArray runs = bmpHeader(6, 2, 8, 1, 2, 54 + 2 * 4);
    runs.append("\x10\x20\x30\0\x40\x50\x60\0", 8);
    // Two pixels of colour 1, a move two columns right, two more of colour 1, then the end of the
    // picture; BMP rows start at the bottom, so they land on y = 1 at x 0, 1, 4 and 5.
    runs.append("\x02\x01\x00\x02\x02\x00\x02\x01\x00\x01", 10);
    QImage partly(6, 2, QImage::Format_RGB32);
    // Colour 0, built from its blue, green, red palette entry.
    partly.fill(qRgb(0x30, 0x20, 0x10));
    for (int x : {0, 1, 4, 5})
        partly.setPixel(x, 1, qRgb(0x60, 0x50, 0x40));
    QTest::newRow("RLE8 that leaves pixels out") << runs << partly;
}

void TestImageConverter::readsBmpVariants()
{
    QFETCH(QByteArray, bmp);
    QFETCH(QImage, expected);

    QString error;
    const QImage image = readBmp(bmp, &error);

    QVERIFY2(!image.isNull(), qPrintable(error));
    // Converted so the comparison holds whatever format readBmp returns.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), expected);
}

void TestImageConverter::rejectsHostileBmp_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<QString>("message");

    // Some bytes after the header, so most rows fail on a header field rather than on having no
    // data at all.
    const QByteArray rowOfPixels(64, '\x7f');
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("magic only") << QByteArray("BM") << "truncated";
    // 30 bytes end inside the info header.
    QTest::newRow("header cut short") << bmpHeader(2, 2, 24).left(30) << "truncated";
    // 100000 by 100000 pixels.
    QTest::newRow("huge") << bmpHeader(100000, 100000, 24) + rowOfPixels << "exceeds the limit";
    QTest::newRow("wide and flat")
        << bmpHeader(INT_MAX, 1, 32) + rowOfPixels << "exceeds the limit";
    // Negative for top-down, and its magnitude does not fit in a qint32.
    QTest::newRow("tall top-down")
        << bmpHeader(1, INT_MIN, 24) + rowOfPixels << "exceeds the limit";
    QTest::newRow("negative width") << bmpHeader(-4, 4, 24) + rowOfPixels << "invalid picture size";
    QTest::newRow("zero height") << bmpHeader(4, 0, 24) + rowOfPixels << "invalid picture size";
    QTest::newRow("zero bits") << bmpHeader(4, 4, 0) + rowOfPixels << "bits per pixel";
    QTest::newRow("JPEG inside") << bmpHeader(4, 4, 24, 4) + rowOfPixels << "compression";
    QTest::newRow("top-down RLE") << bmpHeader(4, -4, 8, 1) + rowOfPixels << "top-down";
    // 0x80000000 colours used, far more palette than the 64 bytes that follow could hold.
    QTest::newRow("palette too large")
        << bmpHeader(4, 4, 8, 0, 0x80000000u) + rowOfPixels << "palette";
    // The pixel offset lies far past the 118 bytes of the file.
    QTest::newRow("pixels beyond the end")
        << bmpHeader(2, 2, 24, 0, 0, 0xfffffff0u) + rowOfPixels << "offset";
    // Offset 20 lies inside the 54 header bytes.
    QTest::newRow("pixels inside the header")
        << bmpHeader(2, 2, 24, 0, 0, 20) + rowOfPixels << "offset";
    // 16 rows of 48 bytes need 768 bytes, and only 64 follow.
    QTest::newRow("rows missing") << bmpHeader(16, 16, 24) + rowOfPixels << "truncated";
    // The decoder would read the pixels after the table, shifted, and leave the last
    // ones unwritten.
    QTest::newRow("colour masks inside the pixels")
        << bmpHeader(4, 4, 32, 3) + rowOfPixels << "overlaps the colour masks";
    // 16 colours of 4 bytes fill bytes 54 to 118, while the pixels start at 54.
    QTest::newRow("colour table inside the pixels")
        << bmpHeader(4, 4, 8, 0, 16) + rowOfPixels << "overlaps the colour table";
    QByteArray oddHeader = bmpHeader(2, 2, 24);
    // Byte 14 is the low byte of the info header's size, which now reads 255 instead of 40.
    oddHeader[14] = char(0xff);
    QTest::newRow("header size absurd") << oddHeader + rowOfPixels << "header";
}

void TestImageConverter::rejectsHostileBmp()
{
    QFETCH(QByteArray, bmp);
    QFETCH(QString, message);

    QString error;
    const QImage image = readBmp(bmp, &error);

    // Every row must give a null image with an error naming the cause.
    QVERIFY(image.isNull());
    QVERIFY2(error.contains(message), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestImageConverter)
#include "tst_image_converter.moc"
