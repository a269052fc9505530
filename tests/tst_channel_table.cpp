// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/channel_table.h"

#include <QTest>

// Tests the table that initChannelTable fills and the caption that channelCaption builds from a
// name and a unit.
class TestChannelTable : public QObject
{
    Q_OBJECT

private slots:
    void namesAndUnits_data();
    void namesAndUnits();
    void onlyNineChannelsHaveUnits();
    void captionTrimsTrailingBlanksOnly();
};

// The rows take the first and last channels (0 and 57) and names or units with unusual spelling:
// signs, hyphens, abbreviations, a temperature unit without a degree sign, and empty units.
void TestChannelTable::namesAndUnits_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::newRow("first") << 0 << "Bus Volt"
                           << "V";
    QTest::newRow("temperature without degree sign") << 3 << "Battery Temp"
                                                     << "C";
    QTest::newRow("abbreviated") << 4 << "Bat Charge Curr"
                                 << "mA";
    QTest::newRow("hyphen, no unit") << 6 << "S-Meter"
                                     << "";
    QTest::newRow("telemetry group without unit") << 8 << "Sat Mode"
                                                  << "";
    QTest::newRow("angle") << 38 << "Sun Angle"
                           << "deg";
    QTest::newRow("plus sign") << 42 << "PWR_+X"
                               << "";
    QTest::newRow("minus sign") << 43 << "PWR_-X"
                                << "";
    QTest::newRow("last, status group with unit") << 57 << "SCIENCE Curr"
                                                  << "mA";
}

void TestChannelTable::namesAndUnits()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    // Each row builds a fresh table, which initChannelTable fills in place, so no row sees entries
    // left by another.
    ChannelTable table;
    initChannelTable(table);
    QCOMPARE(table[size_t(channel)].name, name);
    QCOMPARE(table[size_t(channel)].unit, unit);
}

// Every channel below CHANNEL_COUNT must have a name, and exactly the listed channels carry a
// unit. Giving any other channel a unit, or removing one, fails here.
void TestChannelTable::onlyNineChannelsHaveUnits()
{
    ChannelTable table;
    initChannelTable(table);
    QList<int> withUnit;
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        // The failure message is the channel index, so a nameless entry is easy to find.
        QVERIFY2(!table[size_t(i)].name.isEmpty(), qPrintable(QString::number(i)));
        if (!table[size_t(i)].unit.isEmpty())
            withUnit << i;
    }
    QCOMPARE(withUnit, (QList<int>{0, 1, 2, 3, 4, 5, 7, 38, 57}));
}

// A non-empty unit is appended as " [unit]" and an empty one adds nothing. Trailing blanks of the
// name go, while leading and inner ones stay, as the third case shows.
void TestChannelTable::captionTrimsTrailingBlanksOnly()
{
    QCOMPARE(channelCaption({"Bus Volt", "V"}), QString("Bus Volt [V]"));
    QCOMPARE(channelCaption({"S-Meter", ""}), QString("S-Meter"));
    QCOMPARE(channelCaption({" Sun  Angle  ", "deg"}), QString(" Sun  Angle [deg]"));
}

QTEST_APPLESS_MAIN(TestChannelTable)
#include "tst_channel_table.moc"
