#include "display/channel_chart.h"

#include "decoding/value_text.h"
#include "display/control_names.h"
#include "display/twips.h"
#include "display/window_fonts.h"

#include <QCursor>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

namespace {

const QString CHART_TOOL_TIP = QStringLiteral("graphical value");

// Frame numbers are labelled on a value axis with thinned integer ticks: a category
// axis with one label per frame costs about ten times as much on every reload.
constexpr int MAX_FRAME_TICKS = 10;

int frameTickInterval(int frames)
{
    for (int step : {1, 2, 5, 10, 20, 25, 50}) {
        if (frames <= step * MAX_FRAME_TICKS)
            return step;
    }
    return 100;
}

// The value an operator reads for a point, in its tooltip: 15 significant digits. Charted
// at that value, a stored 3750.0000000000005 mA stands at 3750 and does not stretch the
// value axis to the next round number.
double valueAsRead(double value)
{
    return formatGeneralNumber(value).toDouble();
}

} // namespace

ChannelHistory channelHistory(const ChannelTable &channels, const FrameStore &store, int channel)
{
    ChannelHistory history;
    history.caption = channelCaption(channels[size_t(channel)]);
    const int frames = store.frameCount();
    history.values.reserve(frames);
    for (int frame = 1; frame <= frames; ++frame)
        history.values.append({frame, store.slot(frame).value[size_t(channel)]});
    return history;
}

ChannelChart::ChannelChart(QWidget *parent)
    : QChartView(new QChart, parent), m_series(new QLineSeries), m_frameAxis(new QValueAxis),
      m_valueAxis(new QValueAxis)
{
    setToolTip(CHART_TOOL_TIP);
    setRenderHint(QPainter::Antialiasing);

    // Built on the view's own chart: a chart set later would leave the first one behind.
    QChart *chart = this->chart();
    chart->setToolTip(CHART_TOOL_TIP); // the view hands tooltips to the scene's items
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->addSeries(m_series);

    m_frameAxis->setTickType(QValueAxis::TicksDynamic);
    m_frameAxis->setTickAnchor(0);
    m_frameAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_frameAxis->setMinorTickCount(0);
    m_frameAxis->setLabelsFont(sansSerifFont(8.25));
    m_valueAxis->setLabelsFont(sansSerifFont(8.25));
    chart->addAxis(m_frameAxis, Qt::AlignBottom);
    chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_series->attachAxis(m_frameAxis);
    m_series->attachAxis(m_valueAxis);
    m_series->setPointsVisible(true); // a single frame still shows as a point

    connect(m_series, &QLineSeries::hovered, this, &ChannelChart::showPointValue);
    clear();
}

void ChannelChart::showValues(const QList<FrameValue> &values)
{
    m_values = values;
    QList<QPointF> points;
    points.reserve(values.size());
    for (const FrameValue &value : values)
        points.append(QPointF(value.frame, valueAsRead(value.value)));
    // Every keystroke reloads the chart, mostly with what it shows already.
    if (m_series->points() == points)
        return;
    if (points.isEmpty()) {
        clear();
        return;
    }

    const auto [lowest, highest] =
        std::minmax_element(points.cbegin(), points.cend(),
                            [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    double low = lowest->y();
    double high = highest->y();
    if (low == high) {
        low -= 1.0;
        high += 1.0;
    }
    const int frames = int(points.size());
    m_frameAxis->setRange(0.5, frames + 0.5);
    m_frameAxis->setTickInterval(frameTickInterval(frames));
    m_valueAxis->setRange(low, high);
    m_valueAxis->applyNiceNumbers();
    m_frameAxis->setVisible(true);
    m_valueAxis->setVisible(true);
    m_series->replace(points);
}

void ChannelChart::clear()
{
    m_values.clear();
    m_series->clear();
    m_frameAxis->setVisible(false);
    m_valueAxis->setVisible(false);
}

// The axis labels are thinned; every point tells its own frame number and value.
void ChannelChart::showPointValue(const QPointF &point, bool hovered)
{
    const int frame = qRound(point.x());
    const auto shown =
        std::find_if(m_values.cbegin(), m_values.cend(),
                     [frame](const FrameValue &value) { return value.frame == frame; });
    if (!hovered || shown == m_values.cend()) {
        chart()->setToolTip(CHART_TOOL_TIP);
        QToolTip::hideText();
        return;
    }
    const QString text =
        QStringLiteral("Frame %1: %2").arg(frame).arg(formatGeneralNumber(shown->value));
    chart()->setToolTip(text);
    QToolTip::showText(QCursor::pos(), text, this);
}

ChannelHistoryFrame::ChannelHistoryFrame(QWidget *parent)
    : QGroupBox(parent), m_chart(new ChannelChart(this))
{
    m_chart->setObjectName(MainWindowControl::CHART);
    m_chart->setGeometry(twipsRect(120, 240, 9495, 3975));
}

void ChannelHistoryFrame::showHistory(const ChannelHistory &history)
{
    setTitle(history.caption);
    m_chart->showValues(history.values);
}
