#include "display/channel_chart.h"

#include <QLineSeries>
#include <QTest>
#include <QValueAxis>

#include <memory>

namespace {

const QString kMarker = QStringLiteral("HIHIDEQQ2SATORVANTE");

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
        lines << kMarker + payload;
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
    void chartsStoredValuesInFrameOrder_data();
    void chartsStoredValuesInFrameOrder();
    void fewerFramesDropRows();
    void noFrameEmptiesTheChart();
    void otherChannelReplacesTheCurve();
    void pointShowsItsFrameLabel();
    void looks();
    void adapterRefusesWhatItCannotHold();
    void writesAreDrawnTogether();

private:
    QList<double> chartedValues() const;
    QStringList chartedLabels() const;

    ChannelTable m_channels;
    FrameStore m_store;
    std::unique_ptr<ChannelHistoryFrame> m_frame;
};

void TestChannelChart::init()
{
    initChannelTable(m_channels);
    decodeBeaconText(QString(), m_store);
    m_frame = std::make_unique<ChannelHistoryFrame>(m_channels, m_store);
}

void TestChannelChart::cleanup()
{
    m_frame.reset();
}

QList<double> TestChannelChart::chartedValues() const
{
    QList<double> values;
    const QList<QPointF> points = m_frame->chart()->series()->points();
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points[i].x() != double(i + 1))
            return {}; // out of frame order
        values << points[i].y();
    }
    return values;
}

QStringList TestChannelChart::chartedLabels() const
{
    QStringList labels;
    for (int row = 1; row <= m_frame->chart()->rowCount(); ++row)
        labels << m_frame->chart()->rowLabel(row);
    return labels;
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
    m_frame->showChannelHistory(channel);
    QCOMPARE(m_frame->title(), caption);

    m_frame->showChannelHistory(channel == 0 ? 1 : 0);
    decodeBeaconText(textOf(numbered(2)), m_store);
    m_frame->showChannelHistory(channel);
    QCOMPARE(m_frame->title(), caption);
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
    // The chart receives 15 significant digits, not the field's two decimals.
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
    m_frame->showChannelHistory(channel);

    QCOMPARE(chartedValues(), values);
    QStringList labels;
    for (int row = 1; row <= values.size(); ++row)
        labels << QString::number(row);
    QCOMPARE(chartedLabels(), labels);
}

void TestChannelChart::fewerFramesDropRows()
{
    decodeBeaconText(textOf(numbered(8)), m_store);
    m_frame->showChannelHistory(0);
    QCOMPARE(m_frame->chart()->series()->count(), 8);

    decodeBeaconText(textOf(numbered(5)), m_store);
    m_frame->showChannelHistory(0);
    QCOMPARE(m_frame->chart()->series()->count(), 5);
    QCOMPARE(chartedLabels(), (QStringList{"1", "2", "3", "4", "5"}));
}

// Emptied input: the caption follows, and no earlier curve stays under it.
void TestChannelChart::noFrameEmptiesTheChart()
{
    decodeBeaconText(textOf(numbered(4)), m_store);
    m_frame->showChannelHistory(38);
    QCOMPARE(m_frame->chart()->series()->count(), 4);

    decodeBeaconText(QString(), m_store);
    m_frame->showChannelHistory(0);
    QCOMPARE(m_frame->title(), QStringLiteral("Bus Volt [V]"));
    QCOMPARE(m_frame->chart()->series()->count(), 0);
    QCOMPARE(m_frame->chart()->rowCount(), 0);
}

// Two channels with the same values in every frame still each get their own load.
void TestChannelChart::otherChannelReplacesTheCurve()
{
    decodeBeaconText(textOf({payloadWith({{1, "80"}, {13, "05"}}), payloadWith({{13, "07"}})}),
                     m_store);
    m_frame->showChannelHistory(0);
    QCOMPARE(chartedValues(), (Values{27.5, 0}));
    m_frame->showChannelHistory(6);
    QCOMPARE(chartedValues(), (Values{5, 7}));
    m_frame->showChannelHistory(0);
    QCOMPARE(chartedValues(), (Values{27.5, 0}));
}

// The frame axis thins its labels; every point still tells its own frame label.
void TestChannelChart::pointShowsItsFrameLabel()
{
    decodeBeaconText(textOf(numbered(300)), m_store);
    m_frame->showChannelHistory(6);
    QLineSeries *series = m_frame->chart()->series();
    QChart *chart = m_frame->chart()->chart();

    emit series->hovered(QPointF(212.2, 212), true);
    QCOMPARE(chart->toolTip(), QStringLiteral("Frame 212: 212"));
    emit series->hovered(QPointF(212.2, 212), false);
    QCOMPARE(chart->toolTip(), QStringLiteral("graphical value"));
}

void TestChannelChart::looks()
{
    decodeBeaconText(textOf(numbered(3)), m_store);
    m_frame->showChannelHistory(0);
    ChannelChart *view = m_frame->chart();
    QCOMPARE(view->objectName(), QStringLiteral("MSChart1"));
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

void TestChannelChart::adapterRefusesWhatItCannotHold()
{
    ChannelChart chart;
    chart.setRowCount(2);
    chart.setColumn(1);
    chart.setRow(0);
    QVERIFY(!chart.setData(QStringLiteral("1")));
    chart.setRow(3);
    QVERIFY(!chart.setData(QStringLiteral("1")));
    chart.setRow(1);
    QVERIFY(!chart.setData(QStringLiteral("one")));
    QVERIFY(!chart.setData(QStringLiteral("1,5")));
    chart.setColumn(2);
    QVERIFY(!chart.setData(QStringLiteral("1")));
    chart.setColumn(1);
    QVERIFY(chart.setData(QStringLiteral("-1.5")));
    chart.setRow(2);
    QVERIFY(chart.setData(QStringLiteral("2")));
    chart.draw();
    QCOMPARE(chart.series()->points(), (QList<QPointF>{{1, -1.5}, {2, 2}}));
}

void TestChannelChart::writesAreDrawnTogether()
{
    ChannelChart chart;
    chart.setRowCount(2);
    chart.setColumn(1);
    for (int row = 1; row <= 2; ++row) {
        chart.setRow(row);
        chart.setData(QString::number(row * 10));
        chart.setRowLabel(QString::number(row));
    }
    QCOMPARE(chart.series()->count(), 0);
    chart.draw();
    QCOMPARE(chart.series()->count(), 2);
    QCOMPARE(chart.rowLabel(2), QStringLiteral("2"));

    chart.setRowCount(1); // rows beyond the new count vanish, kept rows keep their cells
    chart.draw();
    QCOMPARE(chart.series()->points(), (QList<QPointF>{{1, 10}}));
}

QTEST_MAIN(TestChannelChart)
#include "tst_channel_chart.moc"
