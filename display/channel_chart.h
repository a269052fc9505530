#pragma once

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"

#include <QChartView>
#include <QGroupBox>
#include <QList>

class QLineSeries;
class QValueAxis;

// One channel's value in one frame.
struct FrameValue
{
    int frame; // the frame number, from 1
    double value;
};

// What the chart frame shows of one channel: its caption, the channel's name and unit,
// and its value in every frame of the last decode, in frame order.
struct ChannelHistory
{
    QString caption;
    QList<FrameValue> values;
};

ChannelHistory channelHistory(const ChannelTable &channels, const FrameStore &store, int channel);

// A line chart of values over their frame numbers, each point at the value an operator
// reads for it; hovering a point shows its frame number and value.
class ChannelChart : public QChartView
{
    Q_OBJECT

public:
    explicit ChannelChart(QWidget *parent = nullptr);

    // Without values the chart is empty.
    void showValues(const QList<FrameValue> &values);

private:
    void clear();
    void showPointValue(const QPointF &point, bool hovered);

    QLineSeries *m_series;
    QValueAxis *m_frameAxis;
    QValueAxis *m_valueAxis;
    QList<FrameValue> m_values; // as last shown
};

// The chart frame: captioned with the charted channel, it holds the chart of its values.
class ChannelHistoryFrame : public QGroupBox
{
    Q_OBJECT

public:
    explicit ChannelHistoryFrame(QWidget *parent = nullptr);

    // An empty history empties the chart, so that no other channel's curve stands under
    // this caption.
    void showHistory(const ChannelHistory &history);

private:
    ChannelChart *m_chart;
};
