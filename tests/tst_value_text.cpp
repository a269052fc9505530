// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_decoder.h"
#include "decoding/value_text.h"

#include <QTest>

#include <optional>

// Checks how channel values become the text shown to the operator: fixed two-decimal numbers,
// named states chosen per channel, whole frames read channel by channel, and general and shortest
// number forms.
class TestValueText : public QObject
{
    Q_OBJECT

private slots:
    void twoDecimals_data();
    void twoDecimals();
    void namedValues_data();
    void namedValues();
    void framesReadAsTheOperatorSeesThem_data();
    void framesReadAsTheOperatorSeesThem();
    void generalNumber_data();
    void generalNumber();
    void shortestReadsBackExactly();
};

// Halves round away from zero, as in 6640.625 to 6640.63 and -257.525 to -257.53. A result that
// rounds to zero loses its minus sign, and 1e20 is written out in full with no exponent.
void TestValueText::twoDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("19.3359375") << 19.3359375 << "19.34";
    QTest::newRow("781.25") << 781.25 << "781.25";
    QTest::newRow("whole") << 143.0 << "143.00";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("negative zero") << -0.0 << "0.00";
    QTest::newRow("47.5") << 47.5 << "47.50";
    QTest::newRow("-273.15") << -273.15 << "-273.15";
    QTest::newRow("-124.7125") << -124.7125 << "-124.71";
    QTest::newRow("half up") << 6640.625 << "6640.63";
    QTest::newRow("half up, channel 0 of 60") << 20.625 << "20.63";
    QTest::newRow("half away from zero") << -257.525 << "-257.53";
    // The exact binary value lies just below 23.725, so plain rounding would give 23.72. The row
    // expects 23.73 because, once cut to 15 significant digits, the value reads as exactly halfway
    // and then rounds up.
    QTest::newRow("halfway only at 15 digits") << 23.724999999999994 << "23.73";
    // The carry ripples through every nine and adds a digit: 99.995 becomes 100.00.
    QTest::newRow("carry into a new digit") << 99.995 << "100.00";
    QTest::newRow("below one") << 0.125 << "0.13";
    QTest::newRow("half of a hundredth") << 0.005 << "0.01";
    QTest::newRow("below half a hundredth") << 0.0049 << "0.00";
    QTest::newRow("tiny negative reads zero") << -0.0001 << "0.00";
    QTest::newRow("large") << 1e20 << "100000000000000000000.00";
}

void TestValueText::twoDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // Each row is checked twice: once with the default point, and once with a comma passed as the
    // separator, where the expected text is the same with its '.' swapped for ','.
    QCOMPARE(formatTwoDecimals(value), text);
    QString withComma = text;
    withComma.replace('.', ',');
    QCOMPARE(formatTwoDecimals(value, QLatin1Char(',')), withComma);
}

// A null QString in the text column means renderChannelValue must return no value at all. This is
// distinct from an empty string.
void TestValueText::namedValues_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text"); // a null string: no text
    const QStringList modes = {"INIT OPS",    "MTQ DRIVE",  "GRB DRIVE", "SAFE (DOD)",
                               "SAFE (Temp)", "SAFE (Att)", "SAFE (Man)"};
    for (int mode = 0; mode < modes.size(); ++mode)
        QTest::addRow("sat mode %d", mode) << 8 << double(mode) << modes[mode];
    QTest::newRow("sat mode 7 has no name") << 8 << 7.0 << QString();
    QTest::newRow("sat mode 2.5 has no name") << 8 << 2.5 << QString();
    QTest::newRow("paddle 0") << 9 << 0.0 << "UNDPL";
    QTest::newRow("paddle 1") << 9 << 1.0 << "OK";
    QTest::newRow("paddle 2") << 9 << 2.0 << QString();
    QTest::newRow("switch off") << 10 << 0.0 << "OFF";
    QTest::newRow("switch on") << 56 << 1.0 << "ON";
    // The switch channels treat 0 as OFF and anything else, even 0.5, as ON.
    QTest::newRow("switch, any other value") << 39 << 0.5 << "ON";
    QTest::newRow("discharge") << 46 << 0.0 << "ALLOWED";
    QTest::newRow("discharge other") << 46 << 1.0 << "DISALLOWED";
    QTest::newRow("eps") << 47 << 0.0 << "NORMAL";
    QTest::newRow("eps other") << 47 << 1.0 << "PLANT";
    QTest::newRow("charger 1") << 48 << 1.0 << "TOPOFF CHRG";
    QTest::newRow("charger 3") << 48 << 3.0 << "FAST CHARG";
    // Channel 48 names some values but not 4, so an unnamed value there gives no text rather than
    // a number.
    QTest::newRow("charger 4") << 48 << 4.0 << QString();
    QTest::newRow("limiter") << 49 << 0.0 << "NORMAL";
    QTest::newRow("limiter other") << 49 << 1.0 << "ABNORMAL";
    QTest::newRow("sun angle is a number") << 38 << 47.5 << "47.50";
    QTest::newRow("no channel 58") << 58 << 0.0 << QString();
    // Channels outside the table, above or below it, give no text.
    QTest::newRow("no channel -1") << -1 << 0.0 << QString();
}

void TestValueText::namedValues()
{
    QFETCH(int, channel);
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::optional<QString> rendered = renderChannelValue(channel, value);
    QCOMPARE(rendered.has_value(), !text.isNull());
    if (rendered)
        QCOMPARE(*rendered, text);
}

void TestValueText::framesReadAsTheOperatorSeesThem_data()
{
    QTest::addColumn<QString>("payload");
    // The list holds one expected text per channel, in channel order. It is compared whole, so its
    // length must equal CHANNEL_COUNT.
    QTest::addColumn<QStringList>("texts"); // "-" where the value has no text
    const QString off = "OFF", on = "ON";
    QTest::newRow("safe mode, pulse charging")
        << "5A1E6B4C3D2A8F7CB5A3C96E9BD2E740"
        << QStringList{
               "19.34",    "781.25",     "12.54", "-124.71", "1343.09", "756.92", "143.00",
               "188.91",   "SAFE (Att)", "OK",    off,       on,        off,      on,
               on,         off,          on,      off,       off,       off,      on,
               on,         on,           on,      off,       off,       on,       off,
               off,        on,           off,     on,        on,        off,      on,
               on,         on,           off,     "47.50",   off,       on,       on,
               on,         on,           off,     on,        "ALLOWED", "NORMAL", "PULSE CHARG",
               "ABNORMAL", on,           on,      off,       off,       on,       on,
               on,         "64.00"};
    // Every channel starts as OFF, then the numeric channels and the named ones are overwritten.
    // The expected text shows that some channels, such as 3 and 7, do not read zero from an
    // all-zero payload.
    QStringList zero(CHANNEL_COUNT, off);
    const QStringList zeroHead = {"0.00", "0.00", "0.00",   "-273.15",  "0.00",
                                  "0.00", "0.00", "-67.84", "INIT OPS", "UNDPL"};
    for (int i = 0; i < zeroHead.size(); ++i)
        zero[i] = zeroHead[i];
    zero[38] = "0.00";
    zero[46] = "ALLOWED";
    zero[47] = "NORMAL";
    zero[48] = "CHARG STOP";
    zero[49] = "NORMAL";
    zero[57] = "0.00";
    QTest::newRow("all zero") << QString(32, '0') << zero;
    // With every digit F, channel 8 is expected to carry a mode value that has no name, so it
    // reads "-".
    QStringList full(CHANNEL_COUNT, on);
    const QStringList fullHead = {"54.79",   "6640.63", "29.88",  "224.90", "5614.57",
                                  "4595.59", "255.00",  "460.16", "-",      "OK"};
    for (int i = 0; i < fullHead.size(); ++i)
        full[i] = fullHead[i];
    full[38] = "77.50";
    full[46] = "DISALLOWED";
    full[47] = "PLANT";
    full[48] = "FAST CHARG";
    full[49] = "ABNORMAL";
    full[57] = "255.00";
    QTest::newRow("all F") << QString(32, 'F') << full;
}

void TestValueText::framesReadAsTheOperatorSeesThem()
{
    QFETCH(QString, payload);
    QFETCH(QStringList, texts);
    ChannelValues values;
    convertPayload(payload, values);
    QStringList rendered;
    for (int i = 0; i < CHANNEL_COUNT; ++i)
        rendered << renderChannelValue(i, values[size_t(i)]).value_or(QStringLiteral("-"));
    QCOMPARE(rendered, texts);
}

void TestValueText::generalNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Output keeps at most 15 significant digits. The 16th digit here, a 6, rounds the 15th up,
    // while trailing zeros and a bare point are dropped.
    QTest::newRow("15 significant digits") << 26.041666666666668 << "26.0416666666667";
    QTest::newRow("whole") << 143.0 << "143";
    QTest::newRow("exact binary fraction") << 19.3359375 << "19.3359375";
    QTest::newRow("negative") << -273.15 << "-273.15";
    QTest::newRow("flag") << 1.0 << "1";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestValueText::generalNumber()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatGeneralNumber(value), text);
}

void TestValueText::shortestReadsBackExactly()
{
    // The text must parse back to the identical double. So -67.83999999999999 keeps every digit,
    // where a 15-digit form would not read back the same.
    for (double value : {-67.83999999999999, 1343.092623999524, 0.1, 143.0, -273.15}) {
        const QString text = formatShortest(value);
        QCOMPARE(text.toDouble(), value);
        QVERIFY(!text.contains(','));
    }
    // The shortest form still drops needless digits: 143.0 reads "143" and 0.1 reads "0.1".
    QCOMPARE(formatShortest(143.0), QString("143"));
    QCOMPARE(formatShortest(0.1), QString("0.1"));
}

// No application object is made, since these checks only format text.
QTEST_APPLESS_MAIN(TestValueText)
#include "tst_value_text.moc"
