// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_decoder.h"
#include "decoding/line_summary.h"
#include "decoding/line_verdict.h"
#include "tests/support/beacon_texts.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

// A payload of 32 hex digits with the given byte at positions 1-2 and a counter
// in the last byte, so frames of a text can be told apart.
QString numberedPayload(int number)
{
    // Two upper-case hex digits of number % 256, then 28 zeros, then two of (number / 256) % 256,
    // so always 32 characters; for example 300 gives "2C", 28 zeros and "01", and 1 and 257 differ
    // only in that last byte.
    return QStringLiteral("%1").arg(number % 256, 2, 16, QLatin1Char('0')).toUpper() +
           QString(28, QLatin1Char('0')) +
           QStringLiteral("%1").arg(number / 256 % 256, 2, 16, QLatin1Char('0')).toUpper();
}

// Whether a line handed over in pieces of the given size is a frame, and its payload.
bool judgeInPieces(const QString &line, qsizetype pieceSize, QString *payload)
{
    // Each slice is a view into line; the last slice can be shorter than pieceSize. An empty line
    // adds nothing before finish(). The payload is copied out whether or not the verdict is a
    // frame.
    PiecewiseLineVerdict judge;
    for (qsizetype i = 0; i < line.size(); i += pieceSize)
        judge.add(QStringView(line).mid(i, pieceSize));
    const LineVerdict verdict = judge.finish();
    *payload = verdict.payload;
    return verdict.isFrame();
}

// Frame lines for numbers first to first + count - 1, joined by CR LF with no line end after the
// last; textOfFrames(1, 2) gives two frames, numbered 1 and 2.
QString textOfFrames(int first, int count)
{
    QStringList lines;
    for (int i = first; i < first + count; ++i)
        lines << frameLine(numberedPayload(i));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// Each slot ending in _data fills a table, and QTest runs the slot of the same name once for each
// of its rows.
class TestBeaconDecoder : public QObject
{
    Q_OBJECT

private slots:
    void lineRule_data();
    void lineRule();
    void readHexField_data();
    void readHexField();
    void conversionIsLeftToRight_data();
    void conversionIsLeftToRight();
    void sampleFrameValues();
    void allZeroAndAllF();
    void sunAngleIgnoresLowBits_data();
    void sunAngleIgnoresLowBits();
    void framesBeyondCapacityAreCountedNotStored();
    void slotsAboveFrameCountKeepEarlierFrames();
    void manyLines();
    void lineInPieces_data();
    void lineInPieces();
    void randomLinesInPieces();
    void textForTheBoxSplitAtLf_data();
    void textForTheBoxSplitAtLf();
};

// Each row pairs a text with the payloads it should leave in the store, in slot order; an empty
// list means no frame at all.
void TestBeaconDecoder::lineRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("payloads");

    const QString example = frameLine(SAMPLE_PAYLOAD);
    QTest::newRow("empty text") << QString() << QStringList();
    QTest::newRow("one frame") << example << QStringList{SAMPLE_PAYLOAD};
    QTest::newRow("lower case with blanks")
        << "hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 e7 40"
        << QStringList{SAMPLE_PAYLOAD};
    QTest::newRow("time stamp before marker")
        << "14:02:11 " + example << QStringList{SAMPLE_PAYLOAD};
    // Exactly 32 characters must follow the marker; one fewer or one more gives no frame.
    QTest::newRow("31 characters") << example.chopped(1) << QStringList();
    QTest::newRow("33 characters") << example + "0" << QStringList();
    QTest::newRow("payload split over two lines")
        << MARKER + SAMPLE_PAYLOAD.left(16) + "\r\n" + SAMPLE_PAYLOAD.mid(16) << QStringList();
    // Without a marker, 18 characters plus the 32-character payload make a 50-character line,
    // which is a frame; one more leading character makes 51, which is not.
    QTest::newRow("no marker, 50 characters")
        << "ABCDEFGHIJKLMNOPQR" + SAMPLE_PAYLOAD << QStringList{SAMPLE_PAYLOAD};
    QTest::newRow("no marker, 51 characters")
        << "XABCDEFGHIJKLMNOPQR" + SAMPLE_PAYLOAD << QStringList();
    // A second marker makes the line no frame, as does a marker sitting inside a 50-character
    // line.
    QTest::newRow("marker twice") << MARKER + example << QStringList();
    QTest::newRow("marker inside a 50-character line")
        << "ABCDE" + MARKER + SAMPLE_PAYLOAD.left(26) << QStringList();
    // Only the pair CR LF ends a line; a lone LF, a lone CR or LF CR leave both frames in one
    // line, which then holds no frame.
    QTest::newRow("lone LF joins lines") << example + "\n" + example << QStringList();
    QTest::newRow("lone CR joins lines") << example + "\r" + example << QStringList();
    QTest::newRow("CR LF splits lines")
        << example + "\r\n" + example << QStringList{SAMPLE_PAYLOAD, SAMPLE_PAYLOAD};
    QTest::newRow("LF CR does not split") << example + "\n\r" + example << QStringList();
    QTest::newRow("trailing CR LF") << example + "\r\n" << QStringList{SAMPLE_PAYLOAD};
    QTest::newRow("blank lines and chatter") << "\r\n\r\nQRZ?\r\n" + example + "\r\n   \r\n"
                                             << QStringList{SAMPLE_PAYLOAD};
    QTest::newRow("tab is kept as a character")
        << MARKER + "\t" + SAMPLE_PAYLOAD.left(31) << QStringList{"\t" + SAMPLE_PAYLOAD.left(31)};
    QTest::newRow("non-hex payload is still a frame")
        << MARKER + QString(32, 'Z') << QStringList{QString(32, 'Z')};
    // Upper-casing is Unicode-wide: dotless i becomes I, sharp s becomes SS.
    QTest::newRow("dotless i forms the marker")
        << QString::fromUtf8("h\u0131h\u0131deqq2satorvante") + SAMPLE_PAYLOAD
        << QStringList{SAMPLE_PAYLOAD};
    // Upper-casing turns the one character ß into SS, so 1 + 30 characters after the marker grow
    // to 32.
    QTest::newRow("sharp s counts as two characters")
        << MARKER + QString::fromUtf8("\u00df") + SAMPLE_PAYLOAD.left(30)
        << QStringList{"SS" + SAMPLE_PAYLOAD.left(30)};
    QTest::newRow("non-ASCII before the frame")
        << QString::fromUtf8("Stra\u00dfe ") + example << QStringList{SAMPLE_PAYLOAD};
    // The dotless i already forms a marker after upper-casing, so the marker in example is a
    // second one and the line gives no frame.
    QTest::newRow("a marker formed by upper-casing comes first")
        << QString::fromUtf8("h\u0131h\u0131deqq2satorvante") + example << QStringList();
    QTest::newRow("U+FEFF opening the payload is its first character")
        << MARKER + QChar(0xFEFF) + SAMPLE_PAYLOAD.left(31)
        << QStringList{QChar(0xFEFF) + SAMPLE_PAYLOAD.left(31)};
    const QString emoji = QString::fromUtf8("\U0001F600");
    // The emoji takes two UTF-16 units but counts as one character, so it and the 31 remaining
    // payload characters make 32.
    QTest::newRow("a character outside the BMP counts once")
        << MARKER + emoji + SAMPLE_PAYLOAD.mid(1) << QStringList{emoji + SAMPLE_PAYLOAD.mid(1)};
}

// Decodes the whole text into a fresh store and checks the count and the payloads; slots are
// numbered from 1, so row payload i sits in slot i + 1.
void TestBeaconDecoder::lineRule()
{
    QFETCH(QString, text);
    QFETCH(QStringList, payloads);
    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(text, *store);
    QCOMPARE(store->frameCount(), payloads.size());
    for (int i = 0; i < payloads.size(); ++i)
        QCOMPARE(store->slot(i + 1).payload, payloads[i]);

    // The per-line rule the batch decoder uses agrees with the text decoder.
    const bool singleLine = !text.contains(QStringLiteral("\r\n"));
    // extractPayload judges a single line, so it is compared only for texts without CR LF; it must
    // say frame exactly when one payload is expected.
    if (singleLine) {
        QString payload;
        QCOMPARE(extractPayload(text, &payload), payloads.size() == 1);
        if (payloads.size() == 1)
            QCOMPARE(payload, payloads[0]);
    }
}

// Rows show that reading stops at the first non-hex character and keeps what it has ("5T" gives 5,
// "T5" gives 0), that a 0x or &H prefix is skipped, and that the result is a 32-bit int.
void TestBeaconDecoder::readHexField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::newRow("two digits") << "5A" << 0x5A;
    QTest::newRow("lower case") << "ff" << 255;
    QTest::newRow("one digit") << "7" << 7;
    QTest::newRow("second not hex") << "5T" << 5;
    QTest::newRow("first not hex") << "T5" << 0;
    QTest::newRow("one letter") << "G" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("tab ends the digits") << "\t5" << 0;
    QTest::newRow("0x prefix") << "0x1f" << 31;
    QTest::newRow("&H prefix") << "&H1F" << 31;
    QTest::newRow("&h prefix alone") << "&h" << 0;
    QTest::newRow("0X alone") << "0X" << 0;
    // 0xFFFFFFFF does not fit a signed int and comes back as -1, while nine digits give 0.
    QTest::newRow("eight digits wrap to 32 bits") << "FFFFFFFF" << -1;
    QTest::newRow("nine digits do not fit") << "100000000" << 0;
}

void TestBeaconDecoder::readHexField()
{
    QFETCH(QString, field);
    QFETCH(int, value);
    // The leading :: picks the free function rather than this slot of the same name.
    QCOMPARE(::readHexField(field), value);
}

// Values must be bit-for-bit those of the arithmetic done one operation at a time, left
// to right; a folded constant (v * 0.2148...) would differ in the last bits.
void TestBeaconDecoder::conversionIsLeftToRight_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("byte");
    QTest::addColumn<double>("expected");
    // The values include both ends, 0x00 and 0xFF. QByteArray::number gives lower-case hex such as
    // "5a", which keeps every row name unique.
    for (int v : {0x00, 0x01, 0x08, 0x5A, 0x60, 0x98, 0xC9, 0xFF}) {
        const double d = v;
        const QByteArray b = QByteArray::number(v, 16);
        // Each expected value is built from the double d in the same order of operations as the
        // decoder must use.
        QTest::newRow("bus volt " + b) << 0 << v << d / 256 * 5 * 33 / 3;
        QTest::newRow("bus curr " + b) << 1 << v << 1000 * (d / 256 * 5 / 50 / 0.015);
        QTest::newRow("battery volt " + b) << 2 << v << d / 256 * 30;
        QTest::newRow("battery temp " + b) << 3 << v << 100 * (d / 256 * 5 - 2.7315);
        QTest::newRow("charge curr " + b) << 4 << v << 1000 * (d / 255 * 5 / 50 / 0.01318 * 0.74);
        QTest::newRow("discharge curr " + b) << 5 << v << 1000 * (d / 255 * 5 / 50 / 0.02176);
        QTest::newRow("s-meter " + b) << 6 << v << d;
        QTest::newRow("comm temp " + b) << 7 << v << (d / 255 * 3.3 - 0.424) / 0.00625;
        QTest::newRow("science curr " + b) << 57 << v << d;
    }
}

void TestBeaconDecoder::conversionIsLeftToRight()
{
    QFETCH(int, channel);
    QFETCH(int, byte);
    QFETCH(double, expected);
    // Positions are counted from 1, so the two digits go in at position - 1; arg() pads with zero,
    // turning 8 into "08", and readHexField also takes these lower-case digits.
    const int position = channelDefinitions()[size_t(channel)].position;
    QString payload(32, QLatin1Char('0'));
    payload.replace(position - 1, 2, QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')));
    ChannelValues values;
    convertPayload(payload, values);
    // QCOMPARE on doubles is fuzzy, so the memcmp is what enforces identical bits, down to the
    // last one.
    QCOMPARE(values[size_t(channel)], expected); // exact, not fuzzy
    QVERIFY(std::memcmp(&values[size_t(channel)], &expected, sizeof expected) == 0);
}

// SAMPLE_PAYLOAD begins 5A 1E 6B 4C; for example 0x5A = 90 gives 90 / 256 * 5 * 33 / 3 =
// 19.3359375 for channel 0, and 0x4C = 76 gives 100 * (76 / 256 * 5 - 2.7315) = -124.7125 for
// channel 3.
void TestBeaconDecoder::sampleFrameValues()
{
    ChannelValues values;
    convertPayload(SAMPLE_PAYLOAD, values);
    QCOMPARE(values[0], 19.3359375);
    QCOMPARE(values[1], 781.25);
    QCOMPARE(values[2], 12.5390625);
    QCOMPARE(values[3], -124.7125);
    QCOMPARE(values[6], 143.0);
    QCOMPARE(values[57], 64.0);
    QCOMPARE(values[38], 47.5);
    // Channels 8 to 13 come from bit fields. The all-F test shows channel 8 can reach 7, so it is
    // wider than one bit.
    const QList<double> expected = {5, 1, 0, 1, 0, 1};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(values[size_t(8 + i)], expected[i]);
    // Channel 48 appears here as 2, and it reaches 3 in the all-F payload, so it is a two-bit
    // field among single bits.
    const QList<double> from39 = {0, 1, 1, 1, 1, 0, 1, 0, 0, 2, 1, 1, 1, 0};
    for (int i = 0; i < from39.size(); ++i)
        QCOMPARE(values[size_t(39 + i)], from39[i]);
}

void TestBeaconDecoder::allZeroAndAllF()
{
    ChannelValues zero;
    convertPayload(QString(32, '0'), zero);
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        // With every byte 0, channel 3 is 100 * (0 - 2.7315) = -273.15, and channel 7 is -0.424 /
        // 0.00625 = -67.84, which floating point hits only closely, hence the tolerance.
        if (i == 3)
            QCOMPARE(zero[3], -273.15);
        else if (i == 7)
            QVERIFY(qAbs(zero[7] + 67.84) < 1e-9);
        else
            QCOMPARE(zero[size_t(i)], 0.0);
    }

    // With every byte 0xFF, channel 1 is 1000 * (255 / 256 * 5 / 50 / 0.015) = 6640.625, and
    // channel 2 is 255 / 256 * 30 = 29.8828125.
    ChannelValues full;
    convertPayload(QString(32, 'F'), full);
    QCOMPARE(full[1], 6640.625);
    QCOMPARE(full[2], 29.8828125);
    QCOMPARE(full[6], 255.0);
    QCOMPARE(full[8], 7.0);
    QCOMPARE(full[38], 77.5);
    QCOMPARE(full[48], 3.0);
    QCOMPARE(full[57], 255.0);
    // Every channel from 9 to 56 except 38 and 48 reads 1, the top value of a one-bit field.
    for (int i = 9; i < 57; ++i) {
        if (i != 38 && i != 48)
            QVERIFY2(full[size_t(i)] == 1.0, qPrintable(QString::number(i)));
    }
}

// The angles fit (byte / 8, rounded down) × 2.5: 0x9B = 155 gives 19 × 2.5 = 47.5 and 0xFC = 252
// gives 77.5, while 0x07 still gives 0.
void TestBeaconDecoder::sunAngleIgnoresLowBits_data()
{
    QTest::addColumn<QString>("byte");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QList<double>>("switches"); // channels 39 to 41
    QTest::newRow("00") << "00" << 0.0 << QList<double>{0, 0, 0};
    QTest::newRow("07") << "07" << 0.0 << QList<double>{1, 1, 1};
    QTest::newRow("08") << "08" << 2.5 << QList<double>{0, 0, 0};
    QTest::newRow("9B") << "9B" << 47.5 << QList<double>{0, 1, 1};
    QTest::newRow("FC") << "FC" << 77.5 << QList<double>{1, 0, 0};
    // readHexField stops at the Z and reads 9, which gives 9 / 8 = 1 step of 2.5.
    QTest::newRow("second digit not hex") << "9Z" << 2.5 << QList<double>{0, 0, 0};
}

void TestBeaconDecoder::sunAngleIgnoresLowBits()
{
    QFETCH(QString, byte);
    QFETCH(double, angle);
    QFETCH(QList<double>, switches);
    QString payload(32, QLatin1Char('0'));
    // Index 24 holds payload positions 25 and 26, where the sun angle byte sits; it holds 9B in
    // SAMPLE_PAYLOAD.
    payload.replace(24, 2, byte);
    ChannelValues values;
    convertPayload(payload, values);
    QCOMPARE(values[38], angle);
    QCOMPARE((QList<double>{values[39], values[40], values[41]}), switches);
}

// The 303 frames overfill the store by 3. Frames 1 and 300 fill the first and last stored slots,
// and the overflow count is reset by the next decode rather than summed.
void TestBeaconDecoder::framesBeyondCapacityAreCountedNotStored()
{
    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(textOfFrames(1, 303), *store);
    QCOMPARE(store->frameCount(), FRAME_STORE_CAPACITY);
    QCOMPARE(store->framesBeyondCapacity(), 3);
    QCOMPARE(store->slot(1).payload, numberedPayload(1));
    QCOMPARE(store->slot(300).payload, numberedPayload(300));

    decodeBeaconText(textOfFrames(1, 2), *store);
    QCOMPARE(store->framesBeyondCapacity(), 0);
}

// A decode writes slots from 1 upward and sets the frame count, but leaves higher slots as they
// were: after 8 frames and then 5, slot 6 still holds frame 6.
void TestBeaconDecoder::slotsAboveFrameCountKeepEarlierFrames()
{
    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(textOfFrames(1, 8), *store);
    decodeBeaconText(textOfFrames(101, 5), *store);
    QCOMPARE(store->frameCount(), 5);
    QCOMPARE(store->slot(5).payload, numberedPayload(105));
    QCOMPARE(store->slot(6).payload, numberedPayload(6));

    // An empty text sets the count to 0 and overwrites no slot.
    decodeBeaconText(QString(), *store);
    QCOMPARE(store->frameCount(), 0);
    QCOMPARE(store->slot(1).payload, numberedPayload(101));
}

// Far beyond what a 16-bit line counter could hold.
void TestBeaconDecoder::manyLines()
{
    QString text;
    for (int i = 0; i < 70000; ++i)
        text += QStringLiteral("QRM\r\n");
    text += frameLine(SAMPLE_PAYLOAD);
    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(text, *store);
    QCOMPARE(store->frameCount(), 1);
    QCOMPARE(store->slot(1).payload, SAMPLE_PAYLOAD);
}

void TestBeaconDecoder::lineInPieces_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("payload"); // null when the line is no frame

    // The chatter grows to at least 100000 characters, so the frame comes far past the first
    // pieces; the Unicode chatter mixes ß, dotless i and a surrogate pair.
    QString chatter;
    while (chatter.size() < 100000)
        chatter += QStringLiteral("12:00:03 cq cq de qm2px k rst 599 ");
    const QString unicodeChatter =
        QString::fromUtf8("Stra\u00dfe \u0131 \U0001F600 ").repeated(5000);
    const QString example = frameLine(SAMPLE_PAYLOAD);
    const QString emoji = QString::fromUtf8("\U0001F600");

    QTest::newRow("frame after long chatter") << chatter + example << SAMPLE_PAYLOAD;
    QTest::newRow("frame in lower case with blanks after long chatter")
        << chatter + "hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 e7 40"
        << SAMPLE_PAYLOAD;
    QTest::newRow("frame after long Unicode chatter") << unicodeChatter + example << SAMPLE_PAYLOAD;
    QTest::newRow("a marker in the chatter comes first") << MARKER + chatter + example << QString();
    QTest::newRow("33 characters after the marker") << chatter + example + "0" << QString();
    QTest::newRow("31 characters after the marker") << chatter + example.chopped(1) << QString();
    QTest::newRow("long line without a marker") << chatter + SAMPLE_PAYLOAD << QString();
    QTest::newRow("50 characters without a marker")
        << "ABCDEFGHIJKLMNOPQR" + SAMPLE_PAYLOAD << SAMPLE_PAYLOAD;
    QTest::newRow("blanks around a 50-character line")
        << QString(70000, ' ') + "ABCDEFGHIJKLMNOPQR" + SAMPLE_PAYLOAD + QString(70000, ' ')
        << SAMPLE_PAYLOAD;
    QTest::newRow("sharp s grows into the payload")
        << unicodeChatter + MARKER + QString::fromUtf8("\u00df") + SAMPLE_PAYLOAD.left(30)
        << "SS" + SAMPLE_PAYLOAD.left(30);
    QTest::newRow("dotless i forms the marker after chatter")
        << chatter + QString::fromUtf8("h\u0131h\u0131deqq2satorvante") + SAMPLE_PAYLOAD
        << SAMPLE_PAYLOAD;
    QTest::newRow("surrogate pairs in the payload")
        << chatter + MARKER + emoji + SAMPLE_PAYLOAD.mid(2) + emoji
        << emoji + SAMPLE_PAYLOAD.mid(2) + emoji;
    // A high surrogate with no low one after it is taken as U+FFFD and counts as the 32nd
    // character.
    QTest::newRow("a lone high surrogate at the end stands for U+FFFD")
        << chatter + MARKER + SAMPLE_PAYLOAD.left(31) + QChar(0xD83D)
        << SAMPLE_PAYLOAD.left(31) + QChar(QChar::ReplacementCharacter);
    QTest::newRow("U+FEFF opening the payload")
        << chatter + MARKER + QChar(0xFEFF) + SAMPLE_PAYLOAD.left(31)
        << QChar(0xFEFF) + SAMPLE_PAYLOAD.left(31);
    QTest::newRow("blanks only") << QString(100000, ' ') << QString();
}

// A long line judged a piece at a time gets the verdict and payload of the whole line.
void TestBeaconDecoder::lineInPieces()
{
    QFETCH(QString, line);
    QFETCH(QString, payload);
    QString whole;
    QCOMPARE(extractPayload(line, &whole), !payload.isNull());
    if (!payload.isNull())
        QCOMPARE(whole, payload);
    // Sizes of 1 and 3 cut surrogate pairs and the marker apart, while the larger sizes cover
    // pieces bigger than a page or a 16-bit count.
    for (qsizetype pieceSize : {1, 2, 3, 19, 64, 4097, 65536}) {
        QString pieces;
        QCOMPARE(judgeInPieces(line, pieceSize, &pieces), !payload.isNull());
        if (!payload.isNull())
            QCOMPARE(pieces, payload);
    }
    // The judge starts afresh after each verdict.
    PiecewiseLineVerdict judge;
    judge.add(MARKER);
    judge.finish();
    judge.add(line);
    QCOMPARE(judge.finish().isFrame(), !payload.isNull());
}

// Lines built at random from the parts that trip the rule, cut at random.
void TestBeaconDecoder::randomLinesInPieces()
{
    const QStringList parts = {MARKER,
                               "hi hi de qq2sat orvante",
                               " ",
                               SAMPLE_PAYLOAD,
                               "5a 1e",
                               "H",
                               "x",
                               "\t",
                               QString::fromUtf8("\u00df"),
                               QString::fromUtf8("\u0131"),
                               QString::fromUtf8("\U0001F600"),
                               QString(QChar(0xD83D)),
                               QString(QChar(0xDE00)),
                               QString(QChar(0xFEFF))};
    // The fixed seed makes every run build the same lines, so a failure can be reproduced.
    QRandomGenerator random(12);
    int frames = 0;
    for (int round = 0; round < 20000; ++round) {
        QString line;
        // Between 1 and 11 parts per line, and piece sizes from 1 to 19. The lone surrogates can
        // pair up with their neighbours or be cut apart at piece edges.
        const int count = random.bounded(1, 12);
        for (int i = 0; i < count; ++i)
            line += parts[random.bounded(parts.size())];
        QString whole, pieces;
        const bool frame = extractPayload(line, &whole);
        frames += frame;
        const qsizetype pieceSize = random.bounded(1, 20);
        QCOMPARE(judgeInPieces(line, pieceSize, &pieces), frame);
        if (frame)
            QCOMPARE(pieces, whole);
    }
    // Without enough frames, the payload comparison would seldom run.
    QVERIFY(frames > 100); // the parts make frames often enough to compare payloads
}

void TestBeaconDecoder::textForTheBoxSplitAtLf_data()
{
    QTest::addColumn<QString>("text"); // lines ended by LF, as the box takes a log's text
    const QString frame = MARKER + SAMPLE_PAYLOAD;
    // noted has the marker and 32 characters, the last of them a T.
    const QString noted = MARKER + SAMPLE_PAYLOAD.left(31) + "T";
    QTest::newRow("empty") << QString();
    QTest::newRow("one line end") << "\n";
    QTest::newRow("frames, the last without its line end") << frame + "\n\n" + noted;
    QTest::newRow("ended") << "12:00 " + frame + "\n" + noted + "\n";
    // Line ends at every place of a block of eight and of sixteen characters.
    QString shifted;
    // The lines start k = 0 to 39 places later and alternate frame and noted, with lines of k x
    // between them, so line ends fall at every offset within blocks of 8 and 16.
    for (int k = 0; k < 40; ++k)
        shifted += QString(k, QLatin1Char(' ')) + (k % 2 ? frame : noted) + "\n" +
                   QString(k, QLatin1Char('x')) + "\n";
    QTest::newRow("line ends at every place") << shifted;
    // There are 310 frame lines before noted, which goes beyond the store's capacity.
    QTest::newRow("beyond the store's capacity") << QString(frame + "\n").repeated(310) + noted;
    QTest::newRow("outside ASCII") << QStringLiteral("\u00e9 ") + frame + "\n\u00df" + noted;
}

// A text whose lines end with LF gives the frames, their lines and times, and the lines
// with a note, of the same text with CR LF, without a copy of it.
void TestBeaconDecoder::textForTheBoxSplitAtLf()
{
    QFETCH(QString, text);
    // The copy keeps text intact, since replace() changes the string in place; every LF becomes CR
    // LF.
    const QString crLf = QString(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    auto expected = std::make_unique<FrameStore>(), store = std::make_unique<FrameStore>();
    decodeBeaconText(crLf, *expected);
    // The LF decode must match the CR LF decode slot by slot, down to line, time and value, and in
    // its overflow count.
    decodeBeaconText(text, *store, LineEnds::Lf);
    QCOMPARE(store->frameCount(), expected->frameCount());
    QCOMPARE(store->framesBeyondCapacity(), expected->framesBeyondCapacity());
    for (int k = 1; k <= store->frameCount(); ++k) {
        QCOMPARE(store->slot(k).payload, expected->slot(k).payload);
        QCOMPARE(store->slot(k).line, expected->slot(k).line);
        QCOMPARE(store->slot(k).time, expected->slot(k).time);
        QCOMPARE(store->slot(k).value, expected->slot(k).value);
    }
    // The noted-line count for LF text must equal the one for the CR LF text counted with the
    // default line ends.
    QCOMPARE(countNotedLines(text, LineEnds::Lf), countNotedLines(crLf));
}

// Builds main() without an application object; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_APPLESS_MAIN(TestBeaconDecoder)
#include "tst_beacon_decoder.moc"
