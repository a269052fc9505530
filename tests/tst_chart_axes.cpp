// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/chart/chart_axes.h"

#include <QTest>

using Seconds = QList<double>;

// Tests niceTicks for value axes, niceTimeTicks with timeTickLabel for time axes, and
// timePositions, which turns logged time strings into seconds.
class TestChartAxes : public QObject
{
    Q_OBJECT

private slots:
    void valueTicks_data();
    void valueTicks();
    void timeTicks_data();
    void timeTicks();
    void timePositionsOfTimes_data();
    void timePositionsOfTimes();
};

// Each row gives the data range low..high and the rounded min, max, step and decimals expected. In
// "bus volt", with step 5, 7.95 rounds down to 5 and 39.7 up to 40, which gives eight ticks from 5
// to 40.
void TestChartAxes::valueTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("0 to 55, once on 0 to 100 with three labels")
        << 0.0 << 55.0 << 0.0 << 60.0 << 10.0 << 0;
    QTest::newRow("bus volt of a few frames") << 7.95 << 39.7 << 5.0 << 40.0 << 5.0 << 0;
    QTest::newRow("fractions") << 0.0 << 1.0 << 0.0 << 1.0 << 0.2 << 1;
    QTest::newRow("hundredths") << 23.85 << 23.9 << 23.85 << 23.9 << 0.01 << 2;
    // 3 * 0.1 is 0.30000000000000004: the ticks must still end at 0.3.
    QTest::newRow("across zero") << -0.3 << 0.3 << -0.3 << 0.3 << 0.1 << 1;
    // Rounding outward works below zero too: -273.15 goes down to -275, the multiple of 5 below
    // it.
    QTest::newRow("negative") << -273.15 << -250.0 << -275.0 << -250.0 << 5.0 << 0;
    QTest::newRow("thousands") << 0.0 << 4000.0 << 0.0 << 4000.0 << 1000.0 << 0;
    // A range given high-to-low yields the same ticks as the forward row, and the containment
    // check below uses the smaller and larger end.
    QTest::newRow("reversed") << 55.0 << 0.0 << 0.0 << 60.0 << 10.0 << 0;
    // A single value: a power of ten to either side, to round numbers.
    QTest::newRow("constant") << 3750.0 << 3750.0 << 2500.0 << 5000.0 << 500.0 << 0;
    // Zero has no magnitude to pad by, and the row expects -1..1 with step 0.5 and one decimal.
    QTest::newRow("constant zero") << 0.0 << 0.0 << -1.0 << 1.0 << 0.5 << 1;
    // Padding worked through: 13.75 plus or minus 10 is 3.75..23.75, rounded outward to 0..25 with
    // step 5. In the same way 3750 plus or minus 1000 widens to 2500..5000.
    QTest::newRow("constant small") << 13.75 << 13.75 << 0.0 << 25.0 << 5.0 << 0;
    QTest::newRow("constant negative") << -273.15 << -273.15 << -400.0 << -150.0 << 50.0 << 0;
    // The two ends differ only in the last bit, and the row expects them taken as one value: 0.3
    // plus or minus 0.1 gives 0.2..0.4 with step 0.05 and two decimals.
    QTest::newRow("equal but for the last digit") << 0.1 + 0.2 << 0.3 << 0.2 << 0.4 << 0.05 << 2;
}

void TestChartAxes::valueTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const AxisTicks ticks = niceTicks(low, high);
    QCOMPARE(ticks.min, min);
    QCOMPARE(ticks.max, max);
    QCOMPARE(ticks.step, step);
    QCOMPARE(ticks.decimals, decimals);
    // Readable: a handful of ticks, the data inside them.
    QVERIFY2(ticks.count() >= 4 && ticks.count() <= MAX_VALUE_TICKS,
             qPrintable(QString::number(ticks.count())));
    // Every row also requires the rounded range to enclose the data, whichever end is given first.
    QVERIFY(ticks.min <= std::min(low, high) && ticks.max >= std::max(low, high));
}

// low and high are seconds; rows built on h14 are seconds since midnight, and day is a whole
// number of days. The labels follow the step: HH:MM for minutes and hours, HH:MM:SS when the step
// is seconds, a date when it is days.
void TestChartAxes::timeTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    const double day = 2461388 * 86400.0; // 2026-12-13
    const double h14 = 14 * 3600;
    // 86100 s is 23:55:00 and 86400 + 363 is 00:06:03 the next day. Ticks two minutes apart
    // enclose them from 23:54 to 00:08.
    QTest::newRow("a pass over midnight") << day + 86100 << day + 86400 + 363 << 120.0 << "23:54"
                                          << "00:08";
    QTest::newRow("seconds") << h14 + 131 << h14 + 141 << 2.0 << "14:02:10"
                             << "14:02:22";
    // A zero-width range is widened, here to 14:01:40..14:02:50 around 14:02:11, with 10 s steps.
    QTest::newRow("a single time") << h14 + 131 << h14 + 131 << 10.0 << "14:01:40"
                                   << "14:02:50";
    QTest::newRow("hours") << h14 << h14 + 5 * 3600 + 60 << 3600.0 << "14:00"
                           << "20:00";
    // With a five-day step the first tick lies three days before low, so ticks need not start on
    // the data's first day.
    QTest::newRow("weeks") << day << day + 20 * 86400 << 5 * 86400.0 << "2026-12-10"
                           << "2027-01-04";
}

void TestChartAxes::timeTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, step);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const AxisTicks ticks = niceTimeTicks(low, high);
    QCOMPARE(ticks.step, step);
    QCOMPARE(timeTickLabel(ticks.min, ticks.step), first);
    QCOMPARE(timeTickLabel(ticks.max, ticks.step), last);
    QVERIFY(ticks.count() <= MAX_VALUE_TICKS);
    // Every row requires the ticks to enclose the data and to stay within MAX_VALUE_TICKS.
    QVERIFY(ticks.min <= low && ticks.max >= high);
}

// Times of day become seconds since midnight, e.g. 14:02:11 is 14*3600 + 2*60 + 11 = 50531. A time
// far below the previous one moves to the next day (23:59:50 then 00:00:05 gives 86390, 86405). A
// dated time gives absolute seconds, and a bare time after it takes that day.
void TestChartAxes::timePositionsOfTimes_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<Seconds>("positions");
    const double day = 2461388 * 86400.0; // 2026-12-13
    QTest::newRow("times of day") << QStringList{"14:02:11", "14:02:28.500", "14:03"}
                                  << Seconds{50531, 50548.5, 50580};
    QTest::newRow("over midnight")
        << QStringList{"23:59:50", "00:00:05", "00:00:20"} << Seconds{86390, 86405, 86420};
    QTest::newRow("with dates") << QStringList{"2026-12-13T23:59:50Z", "2026-12-14T00:00:05Z"}
                                << Seconds{day + 86390, day + 86405};
    QTest::newRow("a time after a date takes its day")
        << QStringList{"2026-12-13T23:59:50", "00:00:05"} << Seconds{day + 86390, day + 86405};
    // Not a new day: a log may repeat or reorder a few lines.
    QTest::newRow("a little earlier")
        << QStringList{"14:02:11", "14:01:00"} << Seconds{50531, 50460};
    // Leap second 23:59:60 maps to second 86400 of its day, the next midnight. The following
    // 00:00:00.250 then counts from there, 86400.25, rather than jumping another day.
    const double leapDay = 2457754 * 86400.0; // 2016-12-31
    QTest::newRow("leap second, then the next day")
        << QStringList{"2016-12-31T23:59:59.500Z", "2016-12-31T23:59:60Z", "00:00:00.250Z"}
        << Seconds{leapDay + 86399.5, leapDay + 86400, leapDay + 86400.25};
    QTest::newRow("leap second without a date")
        << QStringList{"23:59:60.500", "00:00:01"} << Seconds{86400.5, 86401};
    // One string that is not a time, or an impossible date, empties the whole result rather than
    // dropping that entry.
    QTest::newRow("one is no time") << QStringList{"14:02:11", "later"} << Seconds{};
    QTest::newRow("impossible date") << QStringList{"2026-02-30T14:02:11Z"} << Seconds{};
    QTest::newRow("none") << QStringList{} << Seconds{};
}

void TestChartAxes::timePositionsOfTimes()
{
    QFETCH(QStringList, times);
    QFETCH(Seconds, positions);
    // QCOMPARE on the lists uses exact equality, so every expected value is one a double holds
    // exactly.
    QCOMPARE(timePositions(times), positions);
}

QTEST_GUILESS_MAIN(TestChartAxes)
#include "tst_chart_axes.moc"
