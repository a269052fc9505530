// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"

#include <QChartView>
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QAction;
class QCategoryAxis;
class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QLineSeries;
class QValueAxis;

// One channel's value in one frame.
struct FrameValue
{
    int frame; // the frame number, from 1
    double value;
    QString time; // when the frame was received, ISO 8601 as its line gives it; or empty
    // Read from a character of the payload that is not a hexadecimal digit, or from a digit
    // its receiver heard unsure: no sure reading of the satellite's.
    bool doubtful = false;
    QString doubt; // why, for the tooltip: "heard unsure"
};

// What the chart frame shows of one channel: its caption, the channel's name and unit,
// and its value in every frame of the last decode, in frame order.
struct ChannelHistory
{
    int channel = 0;
    QString caption;
    QList<FrameValue> values;
};

ChannelHistory channelHistory(const ChannelTable &channels, const FrameStore &store, int channel);

// A chart of one channel's values over the frames. Numbers are drawn as a line through a
// point per frame, against round ticks; modes, states and switches as steps, labelled with
// their names. Doubtful values are left off the line and do not stretch the value axis:
// each is a ring in the doubtful values' colour, or, beyond the axis, an arrow just inside
// its edge that points the way to it. The frame shown in the window is marked; hovering a point
// tells its frame, time and value as the value field shows it, and a click chooses the frame under
// it. Its context menu saves the chart as PNG, copies the values, and puts time on the horizontal
// axis when every frame has one.
class ChannelChart : public QChartView
{
    Q_OBJECT

public:
    explicit ChannelChart(QWidget *parent = nullptr);

    // Without values the chart is empty.
    void showHistory(const ChannelHistory &history);
    // Marks the frame on the chart; none when it is not charted.
    void setShownFrame(int frame);
    int shownFrame() const { return m_shownFrame; }

    // The values as text for a spreadsheet: a line per frame, frame number, time when the
    // frames have times, display text and number, separated by tabs, after a header line.
    QString valuesText() const;
    // Writes the chart as a PNG file, whole or not at all; false with the reason in *error.
    bool saveImage(const QString &path, QString *error);

    // The menu's items, for the window's tests and its keyboard.
    QAction *saveImageAction() const { return m_saveImageAction; }
    QAction *copyValuesAction() const { return m_copyValuesAction; }
    QAction *timeAxisAction() const { return m_timeAxisAction; }

signals:
    // The operator clicked the chart at this frame.
    void frameChosen(int frame);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A doubtful value off the line tells its frame and value too.
    bool viewportEvent(QEvent *event) override;

private:
    void createMenu();
    void redraw();
    void showFrameAxis();
    void showTimeAxis(const QList<double> &positions);
    void showValueAxis(const QList<QPointF> &points);
    double drawnValue(const FrameValue &value) const;
    void showStateAxis();
    void useAxes(QAbstractAxis *horizontal, QAbstractAxis *vertical);
    void clear();
    void placeMarks();
    void placeMarker();
    void placeDoubtMarks();
    int nearestValue(double x) const;
    int valueAt(const QPoint &viewPosition) const;
    int doubtfulValueAt(const QPoint &viewPosition) const;
    void showPointValue(const QPointF &point, bool hovered);
    void drawRuns(const QList<QList<QPointF>> &runs);
    QString pointText(int index) const;
    void saveImageAs();
    void copyValues();

    QLineSeries *m_series;
    // Where the frames' times leave a gap, the line is drawn by these, a run of frames each,
    // and m_series, which holds every point, only for hovering.
    QList<QLineSeries *> m_runs;
    QPen m_linePen;
    QValueAxis *m_frameAxis;
    QCategoryAxis *m_timeAxis;
    QValueAxis *m_valueAxis;
    QCategoryAxis *m_stateAxis;
    QGraphicsLineItem *m_markerLine;
    QGraphicsEllipseItem *m_markerPoint;
    QGraphicsPathItem *m_doubtRings;
    QGraphicsPathItem *m_doubtArrows;
    QAction *m_saveImageAction;
    QAction *m_copyValuesAction;
    QAction *m_timeAxisAction;

    ChannelHistory m_history;  // as last shown
    QList<double> m_positions; // of each value on the horizontal axis
    // The values as read, apart: the trusted ones fit the value axis.
    QList<QPointF> m_trustedPoints, m_doubtfulPoints;
    QStringList m_timeTexts; // of each value, as given; empty when one has no time
    QList<double> m_times;   // the same in seconds on the time axis
    bool m_stepped = false;  // values drawn as steps, against their names
    int m_stateChannel = -1; // whose names the state axis holds
    int m_shownFrame = 0;
    int m_pressedValue = -1; // where a click began
    QString m_imageFolder;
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
    void setShownFrame(int frame);

signals:
    void frameChosen(int frame);

protected:
    // The chart fills the frame but for its margins, in a window that may be resized.
    void resizeEvent(QResizeEvent *event) override;

private:
    ChannelChart *m_chart;
};
