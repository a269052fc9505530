// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/value_text.h"
#include "display/chart/channel_chart.h"
#include "display/common/control_names.h"
#include "display/common/doubtful_value.h"
#include "display/common/window_place.h"
#include "display/window/frame_view.h"
#include "tests/support/beacon_texts.h"

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include <memory>

namespace {

// Frame i carries i in its first byte (Bus Volt) and in the S-Meter byte.
QStringList numbered(int count)
{
    QStringList payloads;
    for (int i = 1; i <= count; ++i) {
        QString payload(32, QLatin1Char('0'));
        payload.replace(0, 2, hexByte(i));
        payload.replace(12, 2, hexByte(i));
        payloads << payload;
    }
    return payloads;
}

// Numbers as the value fields write them, with the operator's decimal separator.
QString asShown(QString text)
{
    return text.replace(QLatin1Char('.'), systemDecimalSeparator());
}

// Close to the marker's orange, whatever antialiasing blends into it.
bool isMarkerColour(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) > 40 && qGreen(pixel) < 150 && qBlue(pixel) < 90;
}

// Close to the colour of doubtful values.
bool isDoubtfulColour(QRgb pixel)
{
    const QColor doubtful = DOUBTFUL_VALUE_COLOUR;
    return std::abs(qRed(pixel) - doubtful.red()) < 40 &&
           std::abs(qGreen(pixel) - doubtful.green()) < 40 &&
           std::abs(qBlue(pixel) - doubtful.blue()) < 40;
}

} // namespace

using Values = QList<double>;
using Points = QList<QPointF>;

class TestChannelChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void caption_data();
    void caption();
    void historyHoldsStoredValues();
    void chartsStoredValuesInFrameOrder_data();
    void chartsStoredValuesInFrameOrder();
    void fewerFramesDropPoints();
    void noFrameEmptiesTheChart();
    void otherChannelReplacesTheCurve();
    void pointShowsItsFrameAndValue_data();
    void pointShowsItsFrameAndValue();
    void loneValueStandsMidAxis();
    void valueAxisFitsTheData_data();
    void valueAxisFitsTheData();
    void doubtfulValuesAreMarked_data();
    void doubtfulValuesAreMarked();
    void statesAreNamedSteps_data();
    void statesAreNamedSteps();
    void markerStandsAtShownFrame();
    void clickChoosesFrame_data();
    void clickChoosesFrame();
    void menuOffersTimeAxisWhenEveryFrameHasTime();
    void timeAxisPutsFramesAtTheirTimes();
    void timeAxisEndsAtTheLastFrame();
    void timeAxisIsRemembered();
    void lostFrameLeavesAGap();
    void copyValues_data();
    void copyValues();
    void saveImage();
    void looks();

private:
    void chart(int channel, const QStringList &times = {});
    void showChart();
    ChannelChart *view() const;
    QLineSeries *series() const;
    QList<double> chartedValues() const;
    QList<int> chartedFrames() const;
    QAbstractAxis *attachedAxis(Qt::Orientation orientation) const;
    QAbstractAxis *horizontalAxis() const { return attachedAxis(Qt::Horizontal); }
    QAbstractAxis *verticalAxis() const { return attachedAxis(Qt::Vertical); }
    QPoint viewPosition(const QPointF &value) const;
    QList<int> markerColumns() const;
    QList<int> doubtfulRowsAt(double frame) const;

    ChannelTable m_channels;
    FrameStore m_store;
    std::unique_ptr<ChannelHistoryFrame> m_frame;
};

void TestChannelChart::initTestCase()
{
    // The user's settings of the test, not of the one who runs it.
    QStandardPaths::setTestModeEnabled(true);
}

void TestChannelChart::init()
{
    userSettings()->remove(QStringLiteral("chart"));
    initChannelTable(m_channels);
    decodeBeaconText(QString(), m_store);
    m_frame = std::make_unique<ChannelHistoryFrame>();
}

void TestChannelChart::cleanup()
{
    m_frame.reset();
}

// Charts the channel over the frames of the last decode, as the main window does; times,
// where given, stand for the times of the frames' lines, from frame 1 on.
void TestChannelChart::chart(int channel, const QStringList &times)
{
    ChannelHistory history = channelHistory(m_channels, m_store, channel);
    if (!times.isEmpty()) {
        for (qsizetype i = 0; i < history.values.size(); ++i)
            history.values[i].time = times.value(i);
    }
    m_frame->showHistory(history);
    QCoreApplication::processEvents(); // lays the chart out anew
}

// At the size it has in the window, laid out.
void TestChannelChart::showChart()
{
    m_frame->resize(649, 289);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

ChannelChart *TestChannelChart::view() const
{
    return m_frame->findChild<ChannelChart *>(MainWindowControl::CHART);
}

QLineSeries *TestChannelChart::series() const
{
    return qobject_cast<QLineSeries *>(view()->chart()->series().value(0));
}

QList<double> TestChannelChart::chartedValues() const
{
    QList<double> values;
    for (const QPointF &point : series()->points())
        values << point.y();
    return values;
}

QList<int> TestChannelChart::chartedFrames() const
{
    QList<int> frames;
    for (const QPointF &point : series()->points())
        frames << int(point.x());
    return frames;
}

QAbstractAxis *TestChannelChart::attachedAxis(Qt::Orientation orientation) const
{
    for (QAbstractAxis *axis : series()->attachedAxes()) {
        if (axis->orientation() == orientation)
            return axis;
    }
    return nullptr;
}

// Where a point of the chart's values is drawn in the view.
QPoint TestChannelChart::viewPosition(const QPointF &value) const
{
    QChart *chart = view()->chart();
    return view()->mapFromScene(chart->mapToScene(chart->mapToPosition(value, series())));
}

// The columns of the view that the marker's colour runs down, over most of the plot.
QList<int> TestChannelChart::markerColumns() const
{
    const QImage image = view()->grab().toImage();
    const QRect plot = view()->chart()->plotArea().toRect().adjusted(0, 3, 0, -3);
    QList<int> columns;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        int marked = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            marked += isMarkerColour(image.pixel(x, y));
        if (marked > plot.height() * 3 / 4)
            columns << x;
    }
    return columns;
}

void TestChannelChart::caption_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("caption");
    QTest::newRow("unit") << 0 << "Bus Volt [V]";
    QTest::newRow("degrees") << 38 << "Sun Angle [deg]";
    QTest::newRow("last") << 57 << "SCIENCE Curr [mA]";
    QTest::newRow("no unit") << 6 << "S-Meter";
    QTest::newRow("status flag") << 10 << "ADCS_DCDC";
}

// The caption is written with and without frames.
void TestChannelChart::caption()
{
    QFETCH(int, channel);
    QFETCH(QString, caption);
    QCOMPARE(m_frame->title(), QString());
    chart(channel);
    QCOMPARE(m_frame->title(), caption);

    chart(channel == 0 ? 1 : 0);
    decodeBeaconText(framesText(numbered(2)), m_store);
    chart(channel);
    QCOMPARE(m_frame->title(), caption);
}

// The history holds each frame's stored value and number, at full precision.
void TestChannelChart::historyHoldsStoredValues()
{
    decodeBeaconText(framesText({payloadWith({{3, "01"}}), payloadWith({{3, "02"}})}), m_store);
    const ChannelHistory history = channelHistory(m_channels, m_store, 1);
    QCOMPARE(history.caption, QStringLiteral("Bus Curr [mA]"));
    QCOMPARE(history.values.size(), 2);
    QCOMPARE(history.values[0].frame, 1);
    QCOMPARE(history.values[0].value, m_store.slot(1).value[1]);
    QCOMPARE(history.values[1].frame, 2);
    QCOMPARE(history.values[1].value, m_store.slot(2).value[1]);
}

void TestChannelChart::chartsStoredValuesInFrameOrder_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<Values>("values");
    QTest::newRow("bus volt, three frames")
        << 0
        << QStringList{payloadWith({{1, "5A"}}), payloadWith({{1, "40"}}), payloadWith({{1, "80"}})}
        << Values{19.3359375, 13.75, 27.5};
    QTest::newRow("one frame") << 0 << QStringList{payloadWith({{1, "40"}})} << Values{13.75};
    // Stored as 26.041666666666668: charted at 15 significant digits, not at the value
    // field's two decimals.
    QTest::newRow("fifteen digits")
        << 1 << QStringList{payloadWith({{3, "01"}})} << Values{26.0416666666667};
    QTest::newRow("negative") << 3 << QStringList{payloadWith({})} << Values{-273.15};
}

void TestChannelChart::chartsStoredValuesInFrameOrder()
{
    QFETCH(int, channel);
    QFETCH(QStringList, payloads);
    QFETCH(Values, values);
    decodeBeaconText(framesText(payloads), m_store);
    chart(channel);

    QCOMPARE(chartedValues(), values);
    QList<int> frames;
    for (int frame = 1; frame <= values.size(); ++frame)
        frames << frame;
    QCOMPARE(chartedFrames(), frames);
}

void TestChannelChart::fewerFramesDropPoints()
{
    decodeBeaconText(framesText(numbered(8)), m_store);
    chart(0);
    QCOMPARE(series()->count(), 8);

    decodeBeaconText(framesText(numbered(5)), m_store);
    chart(0);
    QCOMPARE(chartedFrames(), (QList<int>{1, 2, 3, 4, 5}));
}

// Emptied input: the caption follows, and no earlier curve stays under it.
void TestChannelChart::noFrameEmptiesTheChart()
{
    decodeBeaconText(framesText(numbered(4)), m_store);
    chart(38);
    QCOMPARE(series()->count(), 4);

    decodeBeaconText(QString(), m_store);
    chart(0);
    QCOMPARE(m_frame->title(), QStringLiteral("Bus Volt [V]"));
    QCOMPARE(series()->count(), 0);
}

// Two channels with the same values in every frame still each get their own load.
void TestChannelChart::otherChannelReplacesTheCurve()
{
    decodeBeaconText(framesText({payloadWith({{1, "80"}, {13, "05"}}), payloadWith({{13, "07"}})}),
                     m_store);
    chart(0);
    QCOMPARE(chartedValues(), (Values{27.5, 0}));
    chart(6);
    QCOMPARE(chartedValues(), (Values{5, 7}));
    chart(0);
    QCOMPARE(chartedValues(), (Values{27.5, 0}));
}

void TestChannelChart::pointShowsItsFrameAndValue_data()
{
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("among 300") << numbered(300) << 6 << QStringList() << QPointF(212.2, 212)
                               << asShown("Frame 212: 212.00");
    // The value as its field shows it, not the chart's fifteen digits.
    QTest::newRow("two decimals") << QStringList{payloadWith({{3, "01"}})} << 1 << QStringList()
                                  << QPointF(0.8, 26) << asShown("Frame 1: 26.04");
    QTest::newRow("with its time")
        << numbered(3) << 6 << QStringList{"14:02:11", "14:02:28", "14:02:45"} << QPointF(2, 2)
        << asShown("Frame 2 (14:02:28): 2.00");
    QTest::newRow("a time of some frames") << numbered(3) << 6 << QStringList{"14:02:11"}
                                           << QPointF(1, 1) << asShown("Frame 1 (14:02:11): 1.00");
    // Anywhere along the step of frame 3.
    QTest::newRow("state") << QStringList{payloadWith({}), payloadWith({}),
                                          payloadWith({{17, "08"}}), payloadWith({})}
                           << 10 << QStringList() << QPointF(3.4, 1) << "Frame 3: ON";
    QTest::newRow("mode without a name") << QStringList{payloadWith({{17, "E0"}})} << 8
                                         << QStringList() << QPointF(1, 7) << "Frame 1: 7";
    QTest::newRow("doubtful") << QStringList{payloadWith({{7, "T0"}})} << 3 << QStringList()
                              << QPointF(1, -273)
                              << asShown("Frame 1: -273.15 (doubtful: read from a misread "
                                         "character)");
}

// The frame axis thins its labels; every point still tells its own frame number, its time
// when known and the value as the operator reads it.
void TestChannelChart::pointShowsItsFrameAndValue()
{
    QFETCH(QStringList, payloads);
    QFETCH(int, channel);
    QFETCH(QStringList, times);
    QFETCH(QPointF, point);
    QFETCH(QString, toolTip);
    decodeBeaconText(framesText(payloads), m_store);
    chart(channel, times);
    QChart *chart = view()->chart();

    emit series()->hovered(point, true);
    QCOMPARE(chart->toolTip(), toolTip);
    emit series()->hovered(point, false);
    QCOMPARE(chart->toolTip(), QStringLiteral("graphical value"));
}

// Bus Curr from the byte 90 is stored as 3750.0000000000005 and read as 3750: the point
// stands at 3750, in the middle of its axis rather than stretching it past 3751.
void TestChannelChart::loneValueStandsMidAxis()
{
    decodeBeaconText(framesText({payloadWith({{3, "90"}})}), m_store);
    chart(1);
    QCOMPARE(chartedValues(), (Values{3750}));
    auto *valueAxis = qobject_cast<QValueAxis *>(view()->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(valueAxis);
    QCOMPARE(valueAxis->max() - 3750, 3750 - valueAxis->min());
}

void TestChannelChart::valueAxisFitsTheData_data()
{
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("labelFormat");
    // S-Meter 0 to 55.
    QTest::newRow("whole numbers")
        << QStringList{payloadWith({}), payloadWith({{13, "37"}})} << 0.0 << 60.0 << 7 << "%.0f";
    QTest::newRow("tenths") << QStringList{payloadWith({{13, "01"}}), payloadWith({{13, "02"}})}
                            << 1.0 << 2.0 << 6 << "%.1f";
}

// Round ticks, each label as long as it needs to be.
void TestChannelChart::valueAxisFitsTheData()
{
    QFETCH(QStringList, payloads);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, ticks);
    QFETCH(QString, labelFormat);
    decodeBeaconText(framesText(payloads), m_store);
    chart(6);
    auto *axis = qobject_cast<QValueAxis *>(view()->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(axis);
    QCOMPARE(axis->min(), min);
    QCOMPARE(axis->max(), max);
    QCOMPARE(axis->tickCount(), ticks);
    QCOMPARE(axis->labelFormat(), labelFormat);
}

// The rows of the view in the doubtful values' colour, within three pixels of where the
// frame stands on the horizontal axis.
QList<int> TestChannelChart::doubtfulRowsAt(double frame) const
{
    const QImage image = view()->grab().toImage();
    const int x = viewPosition(QPointF(frame, 0)).x();
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int dx = -3; dx <= 3; ++dx) {
            if (image.rect().contains(x + dx, y) && isDoubtfulColour(image.pixel(x + dx, y))) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

void TestChannelChart::doubtfulValuesAreMarked_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<double>("read");
    QTest::addColumn<bool>("beyondTheAxis");
    QTest::addColumn<QString>("unsure"); // the receiver's note of doubt before frame 2's marker
    QTest::addColumn<QString>("doubt");  // as the mark's tooltip tells it
    const QString misread = QStringLiteral("read from a misread character");
    // Battery Temp of some 24 and 27 C, and a misread T that reads -273.15.
    QTest::newRow("beyond the axis, below")
        << 3
        << QStringList{payloadWith({{7, "98"}}), payloadWith({{7, "T0"}}), payloadWith({{7, "9C"}})}
        << -273.15 << true << "" << misread;
    // Bus Volt whose field reads its first digit alone: 3 among 2 and 64.
    QTest::newRow("within the axis")
        << 0
        << QStringList{payloadWith({{1, "02"}}), payloadWith({{1, "3T"}}), payloadWith({{1, "40"}})}
        << 3 * 5 * 33 / 3.0 / 256 << false << "" << misread;
    // A flag whose digit is misread: a step at its value, ringed.
    QTest::newRow("a state") << 10
                             << QStringList{payloadWith({{17, "08"}}), payloadWith({{17, "0V"}}),
                                            payloadWith({{17, "08"}})}
                             << 0.0 << false << "" << misread;
    // Bus Volt of 0x03 among 0x02 and 0x40, its second digit heard unsure.
    QTest::newRow("a digit heard unsure")
        << 0
        << QStringList{payloadWith({{1, "02"}}), payloadWith({{1, "03"}}), payloadWith({{1, "40"}})}
        << 3 * 5 * 33 / 3.0 / 256 << false << "[unsure 2,32] "
        << "heard unsure";
    QTest::newRow("heard unsure and misread")
        << 3
        << QStringList{payloadWith({{7, "98"}}), payloadWith({{7, "T0"}}), payloadWith({{7, "9C"}})}
        << -273.15 << true << "[unsure 8] " << misread + ", heard unsure";
}

// The value axis fits the trusted values only, and the doubtful value of frame 2 is marked
// in its colour where it is drawn: at its value, or inside the axis's edge beyond which it
// lies. Its field's mark says the same (tst_frame_view).
void TestChannelChart::doubtfulValuesAreMarked()
{
    QFETCH(int, channel);
    QFETCH(QStringList, payloads);
    QFETCH(double, read);
    QFETCH(bool, beyondTheAxis);
    QFETCH(QString, unsure);
    QFETCH(QString, doubt);
    showChart();
    QStringList lines = framesText(payloads).split(QStringLiteral("\r\n"));
    lines[1].prepend(unsure);
    decodeBeaconText(lines.join(QStringLiteral("\r\n")), m_store);
    const ChannelHistory history = channelHistory(m_channels, m_store, channel);
    QCOMPARE(history.values[0].doubtful, false);
    QCOMPARE(history.values[1].doubtful, true);
    QCOMPARE(history.values[2].doubtful, false);
    QCOMPARE(history.values[1].value, read);
    chart(channel);

    const bool stepped = qobject_cast<QCategoryAxis *>(verticalAxis()) != nullptr;
    const auto *axis = qobject_cast<QValueAxis *>(verticalAxis());
    const QList<int> rows = doubtfulRowsAt(2);
    QVERIFY2(rows.size() >= 3, qPrintable(QString::number(rows.size())));
    if (stepped) {
        QCOMPARE(series()->count(), 6); // a step for each frame: doubtful values too
    } else {
        // The line joins the trusted values alone, and the axis fits them.
        QCOMPARE(series()->count(), 2);
        QCOMPARE(series()->at(1).x(), 3.0);
        QCOMPARE(axis->min() > read, beyondTheAxis);
        QVERIFY(axis->min() <= series()->at(0).y() && axis->max() >= series()->at(1).y());
    }
    const int plotBottom = int(
        view()
            ->mapFromScene(view()->chart()->mapToScene(view()->chart()->plotArea().bottomLeft()))
            .y());
    const int at = beyondTheAxis ? plotBottom : viewPosition(QPointF(2, read)).y();
    QVERIFY2(
        rows.first() >= at - 14 && rows.last() <= at + 7,
        qPrintable(
            QStringLiteral("%1 to %2, not near %3").arg(rows.first()).arg(rows.last()).arg(at)));
    QCOMPARE(doubtfulRowsAt(1), QList<int>());

    // Off the line, its mark tells its frame and value.
    const QPoint mark(viewPosition(QPointF(2, 0)).x(), (rows.first() + rows.last()) / 2);
    QHelpEvent help(QEvent::ToolTip, mark, view()->viewport()->mapToGlobal(mark));
    QApplication::sendEvent(view()->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Frame 2: ")) &&
                 QToolTip::text().endsWith(QStringLiteral("(doubtful: %1)").arg(doubt)),
             qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

void TestChannelChart::statesAreNamedSteps_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<Points>("steps");
    QTest::addColumn<QStringList>("labels");
    // The value 1 is the flag's number: the axis names it.
    QTest::newRow("flag") << 10
                          << QStringList{payloadWith({{17, "08"}}), payloadWith({}),
                                         payloadWith({{17, "0F"}})}
                          << Points{{0.5, 1}, {1.5, 1}, {1.5, 0}, {2.5, 0}, {2.5, 1}, {3.5, 1}}
                          << QStringList{"OFF", "ON"};
    QTest::newRow("one frame") << 10 << QStringList{payloadWith({})} << Points{{0.5, 0}, {1.5, 0}}
                               << QStringList{"OFF", "ON"};
    // A run of equal values is one step.
    QTest::newRow("charger state")
        << 48
        << QStringList{payloadWith({{27, "03"}}), payloadWith({{27, "01"}}),
                       payloadWith({{27, "01"}})}
        << Points{{0.5, 3}, {1.5, 3}, {1.5, 1}, {3.5, 1}}
        << QStringList{"CHARG STOP", "TOPOFF CHRG", "PULSE CHARG", "FAST CHARG"};
    QTest::newRow("mode without a name")
        << 8 << QStringList{payloadWith({{17, "20"}}), payloadWith({{17, "E0"}})}
        << Points{{0.5, 1}, {1.5, 1}, {1.5, 7}, {2.5, 7}}
        << QStringList{"INIT OPS",    "MTQ DRIVE",  "GRB DRIVE",  "SAFE (DOD)",
                       "SAFE (Temp)", "SAFE (Att)", "SAFE (Man)", "7"};
}

// Modes, states and switches hold their value from frame to frame, against the names the
// value fields show.
void TestChannelChart::statesAreNamedSteps()
{
    QFETCH(int, channel);
    QFETCH(QStringList, payloads);
    QFETCH(Points, steps);
    QFETCH(QStringList, labels);
    decodeBeaconText(framesText(numbered(4)), m_store);
    chart(0);
    decodeBeaconText(framesText(payloads), m_store);
    chart(channel);

    QCOMPARE(series()->points(), steps);
    QVERIFY(!series()->pointsVisible());
    auto *axis = qobject_cast<QCategoryAxis *>(verticalAxis());
    QVERIFY(axis && axis->isVisible());
    QCOMPARE(axis->categoriesLabels(), labels);
    for (int level = 0; level < labels.size(); ++level)
        QCOMPARE(axis->endValue(labels[level]), double(level));
    QCOMPARE(axis->min(), -0.5);
    QCOMPARE(axis->max(), labels.size() - 0.5);

    // Back to numbers: a line through a point per frame, against round ticks.
    chart(0);
    QCOMPARE(series()->count(), payloads.size());
    QVERIFY(series()->pointsVisible());
    QVERIFY(!qobject_cast<QCategoryAxis *>(verticalAxis()));
}

// The frame shown in the window is marked down the whole plot at its point, also after the
// chart is loaded anew; a frame that is not charted is not marked.
void TestChannelChart::markerStandsAtShownFrame()
{
    showChart();
    decodeBeaconText(framesText(numbered(12)), m_store);
    chart(0);
    QCOMPARE(markerColumns(), QList<int>());

    m_frame->setShownFrame(5);
    const auto near = [this](int frame) {
        const int x = viewPosition(series()->at(frame - 1)).x();
        const QList<int> columns = markerColumns();
        return !columns.isEmpty() && columns.front() >= x - 1 && columns.back() <= x + 1;
    };
    QVERIFY(near(5));
    m_frame->setShownFrame(9);
    QVERIFY(near(9));

    chart(6);
    QVERIFY(near(9));
    decodeBeaconText(framesText(numbered(30)), m_store);
    chart(0);
    QVERIFY(near(9));

    decodeBeaconText(framesText(numbered(3)), m_store);
    chart(0);
    QCOMPARE(markerColumns(), QList<int>());
}

void TestChannelChart::clickChoosesFrame_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QPointF>("value");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("frame"); // 0: none
    QTest::newRow("on the point") << 0 << QPointF(7, 0) << QPoint() << 7;
    // With 300 frames a point is smaller than a pointer: the nearest frame is meant.
    QTest::newRow("above the point") << 0 << QPointF(7, 0) << QPoint(1, -60) << 7;
    QTest::newRow("on a step") << 10 << QPointF(3.4, 0) << QPoint() << 3;
    QTest::newRow("beside the plot") << 0 << QPointF(1, 0) << QPoint(-40, 0) << 0;
}

void TestChannelChart::clickChoosesFrame()
{
    QFETCH(int, channel);
    QFETCH(QPointF, value);
    QFETCH(QPoint, offset);
    QFETCH(int, frame);
    showChart();
    decodeBeaconText(framesText(numbered(12)), m_store);
    chart(channel);
    QSignalSpy chosen(m_frame.get(), &ChannelHistoryFrame::frameChosen);

    const QPoint at = viewPosition(value) + offset;
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(chosen.size(), frame > 0 ? 1 : 0);
    if (frame > 0)
        QCOMPARE(chosen.front().front().toInt(), frame);

    // Pressed at one frame and let go at another is no click.
    QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, at + QPoint(120, 0));
    QCOMPARE(chosen.size(), frame > 0 ? 1 : 0);
}

void TestChannelChart::menuOffersTimeAxisWhenEveryFrameHasTime()
{
    ChannelChart *view = this->view();
    QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList items;
    for (const QAction *action : view->actions())
        items << action->text();
    QCOMPARE(items, (QStringList{"Save chart as PNG…", "Copy values", "Time axis"}));
    QVERIFY(view->timeAxisAction()->isCheckable());

    const QList<std::pair<QStringList, bool>> cases = {
        {{}, false},
        {{"14:02:11", "14:02:28"}, false},
        {{"14:02:11", "", "14:02:45"}, false},
        {{"14:02:11", "14:02:28", "not a time"}, false},
        {{"14:02:11", "14:02:28", "14:02:45"}, true},
    };
    decodeBeaconText(framesText(numbered(3)), m_store);
    for (const auto &[times, offered] : cases) {
        chart(0, times);
        QVERIFY2(view->timeAxisAction()->isEnabled() == offered, qPrintable(times.join(' ')));
    }
    decodeBeaconText(QString(), m_store);
    chart(0, {"14:02:11"});
    QVERIFY(!view->timeAxisAction()->isEnabled());
    QVERIFY(!view->copyValuesAction()->isEnabled());
}

// With the time axis on, frames stand at their times, labelled with round times; frames
// without times go back to frame numbers, and come back to their times with them.
void TestChannelChart::timeAxisPutsFramesAtTheirTimes()
{
    const QStringList times{"23:59:50", "00:00:05", "00:00:40"};
    decodeBeaconText(framesText(numbered(3)), m_store);
    chart(6, times);
    view()->timeAxisAction()->setChecked(true);

    QCOMPARE(chartedValues(), (Values{1, 2, 3}));
    const QList<double> seconds{86390, 86405, 86440};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(series()->at(i).x(), seconds[i]);
    auto *axis = qobject_cast<QCategoryAxis *>(horizontalAxis());
    QVERIFY(axis && axis->isVisible());
    QCOMPARE(axis->categoriesLabels(),
             (QStringList{"23:59:50", "00:00:00", "00:00:10", "00:00:20", "00:00:30", "00:00:40"}));

    chart(6, times.mid(0, 2));
    QCOMPARE(chartedFrames(), (QList<int>{1, 2, 3}));
    QVERIFY(!qobject_cast<QCategoryAxis *>(horizontalAxis()));
    chart(6, times);
    QCOMPARE(series()->at(2).x(), 86440.0);

    view()->timeAxisAction()->setChecked(false);
    QCOMPARE(chartedFrames(), (QList<int>{1, 2, 3}));
}

// A pass from 06:11:40 to 06:25:10 is drawn over that span, not on to 06:30, and labelled
// with the round times inside it.
void TestChannelChart::timeAxisEndsAtTheLastFrame()
{
    decodeBeaconText(framesText(numbered(3)), m_store);
    chart(6, {"06:11:40", "06:18:20", "06:25:10"});
    view()->timeAxisAction()->setChecked(true);
    auto *axis = qobject_cast<QCategoryAxis *>(horizontalAxis());
    QVERIFY(axis);
    QCOMPARE(axis->min(), 6 * 3600 + 11 * 60 + 40.0);
    QCOMPARE(axis->max(), 6 * 3600 + 25 * 60 + 10.0);
    QCOMPARE(axis->categoriesLabels(), (QStringList{"06:15", "06:20", "06:25"}));
}

// The axis once chosen is the next chart's too, as the operator left it; frames at first.
void TestChannelChart::timeAxisIsRemembered()
{
    decodeBeaconText(framesText(numbered(3)), m_store);
    chart(6, {"06:11:40", "06:18:20", "06:25:10"});
    QVERIFY(!view()->timeAxisAction()->isChecked());
    view()->timeAxisAction()->setChecked(true);

    m_frame = std::make_unique<ChannelHistoryFrame>(); // a new window
    chart(6, {"06:11:40", "06:18:20", "06:25:10"});
    QVERIFY(view()->timeAxisAction()->isChecked());
    QVERIFY(qobject_cast<QCategoryAxis *>(horizontalAxis()));
    view()->timeAxisAction()->setChecked(false);

    m_frame = std::make_unique<ChannelHistoryFrame>();
    chart(6, {"06:11:40", "06:18:20", "06:25:10"});
    QVERIFY(!view()->timeAxisAction()->isChecked());
    QCOMPARE(chartedFrames(), (QList<int>{1, 2, 3}));
}

// A frame lost in a pass: on the time axis the line breaks where it is missing, more than
// twice the frames' usual spacing, rather than joining its neighbours straight; where frames
// came in turn it runs on, and each point shows its value when hovered.
void TestChannelChart::lostFrameLeavesAGap()
{
    decodeBeaconText(framesText(numbered(7)), m_store);
    chart(6, {"06:00:00", "06:00:10", "06:00:20", "06:00:50", "06:01:00", "06:01:10", "06:01:35"});
    view()->timeAxisAction()->setChecked(true);
    showChart();
    QColor line;
    for (QAbstractSeries *drawn : view()->chart()->series()) {
        if (const QColor colour = static_cast<QLineSeries *>(drawn)->pen().color(); colour.alpha())
            line = colour;
    }
    QVERIFY(line.isValid());
    const QImage image = view()->grab().toImage();
    const QRect plot = view()->chart()->plotArea().toRect();
    // The line's pixels in the column halfway between two frames' times.
    const auto drawnBetween = [&](double fromS, double toS) {
        const int x = viewPosition(QPointF(21600 + (fromS + toS) / 2, 0)).x();
        int drawn = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            drawn += std::abs(c.red() - line.red()) < 40 &&
                     std::abs(c.green() - line.green()) < 40 &&
                     std::abs(c.blue() - line.blue()) < 40;
        }
        return drawn;
    };
    QVERIFY(drawnBetween(0, 10) > 0);
    QVERIFY(drawnBetween(50, 60) > 0);
    QCOMPARE(drawnBetween(20, 50), 0);
    QCOMPARE(drawnBetween(70, 95), 0); // a little more than twice the usual spacing
    // Every point is still there, for hovering and the marker.
    QCOMPARE(series()->count(), 7);

    view()->timeAxisAction()->setChecked(false); // by frame number, nothing is missing
    const QImage byFrame = view()->grab().toImage();
    int drawn = 0;
    const int x = viewPosition(QPointF(3.5, 0)).x();
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        const QColor c = byFrame.pixelColor(x, y);
        drawn += std::abs(c.red() - line.red()) < 40 && std::abs(c.green() - line.green()) < 40 &&
                 std::abs(c.blue() - line.blue()) < 40;
    }
    QVERIFY(drawn > 0);
}

void TestChannelChart::copyValues_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QString>("text");
    QTest::newRow("numbers") << 1 << QStringList()
                             << asShown("Frame\tBus Curr [mA]\tValue\n"
                                        "1\t26.04\t26.041666666666668\n"
                                        "2\t52.08\t52.083333333333336\n");
    QTest::newRow("times, where known")
        << 10 << QStringList{"14:02:11"}
        << "Frame\tTime\tADCS_DCDC\tValue\n1\t14:02:11\tON\t1\n2\t\tOFF\t0\n";
}

// Ready for a spreadsheet: the text the value field shows and the stored number.
void TestChannelChart::copyValues()
{
    QFETCH(int, channel);
    QFETCH(QStringList, times);
    QFETCH(QString, text);
    decodeBeaconText(framesText({payloadWith({{3, "01"}, {17, "08"}}), payloadWith({{3, "02"}})}),
                     m_store);
    chart(channel, times);
    QApplication::clipboard()->clear();
    view()->copyValuesAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), text);
}

// The chart as shown, in a PNG; a file that cannot be written is reported with the
// system's reason, and nothing is left behind.
void TestChannelChart::saveImage()
{
    showChart();
    decodeBeaconText(framesText(numbered(12)), m_store);
    chart(0);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    const QString path = folder.filePath(QStringLiteral("chart.png"));
    QString error;
    QVERIFY2(view()->saveImage(path, &error), qPrintable(error));
    QImage saved;
    QVERIFY(saved.load(path, "PNG"));
    QCOMPARE(saved.size(), view()->size() * view()->devicePixelRatio());

    const QString missing = folder.filePath(QStringLiteral("gone/chart.png"));
    QVERIFY(!view()->saveImage(missing, &error));
    QVERIFY2(error.contains(QLatin1String("No such file")), qPrintable(error));
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"chart.png"});
}

void TestChannelChart::looks()
{
    decodeBeaconText(framesText(numbered(3)), m_store);
    chart(0);
    ChannelChart *view = this->view();
    QVERIFY(view);
    QCOMPARE(view->toolTip(), QStringLiteral("graphical value"));
    QCOMPARE(view->chart()->series().size(), 1);
    QCOMPARE(view->chart()->title(), QString());
    QVERIFY(!view->chart()->legend()->isVisible());
    const QList<QAbstractAxis *> axes = view->chart()->axes();
    QVERIFY(!axes.isEmpty());
    for (QAbstractAxis *axis : axes)
        QCOMPARE(axis->titleText(), QString());

    auto *frameAxis = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(frameAxis);
    QVERIFY(frameAxis->min() < 1 && frameAxis->max() > 3);
}

QTEST_MAIN(TestChannelChart)
#include "tst_channel_chart.moc"
