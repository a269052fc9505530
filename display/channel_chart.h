#pragma once

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"

#include <QChartView>
#include <QGroupBox>
#include <QList>
#include <QPointF>
#include <QStringList>

class QLineSeries;
class QValueAxis;

// The chart as the window fills it: a grid of rows (one per data point, each with a
// label) and columns (series), both numbered from 1, written one cell at a time. Only
// column 1 is drawn. Writes are buffered and reach the series together in draw().
class ChannelChart : public QChartView
{
    Q_OBJECT

public:
    explicit ChannelChart(QWidget *parent = nullptr);

    void setRowCount(int rows);
    void setRow(int row);
    void setColumn(int column);
    // Returns false, writing nothing, when the text is no number or no cell is current.
    bool setData(const QString &number);
    void setRowLabel(const QString &label);

    void draw();
    void clear();

    // What is drawn.
    int rowCount() const { return int(m_drawnLabels.size()); }
    QString rowLabel(int row) const { return m_drawnLabels.value(row - 1); }
    QLineSeries *series() const { return m_series; }

private:
    void showPointValue(const QPointF &point, bool hovered);

    QLineSeries *m_series;
    QValueAxis *m_frameAxis;
    QValueAxis *m_valueAxis;
    QList<QPointF> m_rows;
    QStringList m_labels;
    QStringList m_drawnLabels;
    int m_row = 0;
    int m_column = 0;
};

// The chart frame: captioned with the charted channel's name and unit, it holds the
// chart of that channel's value over the frames of the last decode.
class ChannelHistoryFrame : public QGroupBox
{
    Q_OBJECT

public:
    ChannelHistoryFrame(const ChannelTable &channels, const FrameStore &store,
                        QWidget *parent = nullptr);

    // Without frames the chart is emptied, so that it never shows another channel's
    // curve under this channel's caption.
    void showChannelHistory(int channel);
    ChannelChart *chart() const { return m_chart; }

private:
    const ChannelTable &m_channels;
    const FrameStore &m_store;
    ChannelChart *m_chart;
};
