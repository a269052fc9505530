#include "display/channel_chart.h"
#include "display/control_names.h"

#include <QLineSeries>
#include <QTest>
#include <QValueAxis>

#include <memory>

namespace {

const QString MARKER = QStringLiteral("HIHIDEQQ2SATORVANTE");

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value % 256, 2, 16, QLatin1Char('0'));
}

// An all-zero payload with the given bytes, by 1-based payload position.
QString payloadWith(std::initializer_list<std::pair<int, const char *>> bytes)
{
    QString payload(32, QLatin1Char('0'));
    for (const auto &[position, hex] : bytes)
        payload.replace(position - 1, 2, QLatin1String(hex));
    return payload;
}

QString textOf(const QStringList &payloads)
{
    QStringList lines;
    for (const QString &payload : payloads)
        lines << MARKER + payload;
    return lines.join(QStringLiteral("\r\n"));
}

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

} // namespace

using Values = QList<double>;

class TestChannelChart : public QObject
{
    Q_OBJECT

private slots:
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
    void looks();

private:
    void chart(int channel);
    ChannelChart *view() const;
    QLineSeries *series() const;
    QList<double> chartedValues() const;
    QList<int> chartedFrames() const;

    ChannelTable m_channels;
    FrameStore m_store;
    std::unique_ptr<ChannelHistoryFrame> m_frame;
};

void TestChannelChart::init()
{
    initChannelTable(m_channels);
    decodeBeaconText(QString(), m_store);
    m_frame = std::make_unique<ChannelHistoryFrame>();
}

void TestChannelChart::cleanup()
{
    m_frame.reset();
}

// Charts the channel over the frames of the last decode, as the main window does.
void TestChannelChart::chart(int channel)
{
    m_frame->showHistory(channelHistory(m_channels, m_store, channel));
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
    decodeBeaconText(textOf(numbered(2)), m_store);
    chart(channel);
    QCOMPARE(m_frame->title(), caption);
}

// The history holds each frame's stored value and number, at full precision.
void TestChannelChart::historyHoldsStoredValues()
{
    decodeBeaconText(textOf({payloadWith({{3, "01"}}), payloadWith({{3, "02"}})}), m_store);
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
    QTest::newRow("flag as number, not ON/OFF")
        << 10 << QStringList{payloadWith({{17, "08"}}), payloadWith({}), payloadWith({{17, "0F"}})}
        << Values{1, 0, 1};
    QTest::newRow("charger state as number")
        << 48 << QStringList{payloadWith({{27, "03"}}), payloadWith({{27, "01"}})} << Values{3, 1};
}

void TestChannelChart::chartsStoredValuesInFrameOrder()
{
    QFETCH(int, channel);
    QFETCH(QStringList, payloads);
    QFETCH(Values, values);
    decodeBeaconText(textOf(payloads), m_store);
    chart(channel);

    QCOMPARE(chartedValues(), values);
    QList<int> frames;
    for (int frame = 1; frame <= values.size(); ++frame)
        frames << frame;
    QCOMPARE(chartedFrames(), frames);
}

void TestChannelChart::fewerFramesDropPoints()
{
    decodeBeaconText(textOf(numbered(8)), m_store);
    chart(0);
    QCOMPARE(series()->count(), 8);

    decodeBeaconText(textOf(numbered(5)), m_store);
    chart(0);
    QCOMPARE(chartedFrames(), (QList<int>{1, 2, 3, 4, 5}));
}

// Emptied input: the caption follows, and no earlier curve stays under it.
void TestChannelChart::noFrameEmptiesTheChart()
{
    decodeBeaconText(textOf(numbered(4)), m_store);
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
    decodeBeaconText(textOf({payloadWith({{1, "80"}, {13, "05"}}), payloadWith({{13, "07"}})}),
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
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("whole number") << numbered(300) << 6 << QPointF(212.2, 212) << "Frame 212: 212";
    QTest::newRow("fifteen digits") << QStringList{payloadWith({{3, "01"}})} << 1
                                    << QPointF(0.8, 26) << "Frame 1: 26.0416666666667";
}

// The frame axis thins its labels; every point still tells its own frame number and the
// value as the operator reads it.
void TestChannelChart::pointShowsItsFrameAndValue()
{
    QFETCH(QStringList, payloads);
    QFETCH(int, channel);
    QFETCH(QPointF, point);
    QFETCH(QString, toolTip);
    decodeBeaconText(textOf(payloads), m_store);
    chart(channel);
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
    decodeBeaconText(textOf({payloadWith({{3, "90"}})}), m_store);
    chart(1);
    QCOMPARE(chartedValues(), (Values{3750}));
    auto *valueAxis = qobject_cast<QValueAxis *>(view()->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(valueAxis);
    QCOMPARE(valueAxis->max() - 3750, 3750 - valueAxis->min());
}

void TestChannelChart::looks()
{
    decodeBeaconText(textOf(numbered(3)), m_store);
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
