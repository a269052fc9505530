#include "display/channel_chart.h"

#include "decoding/value_text.h"
#include "display/grid_layout.h"
#include "display/window_fonts.h"

#include <QCursor>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

namespace {

const QString kChartToolTip = QStringLiteral("graphical value");

// Frame numbers are labelled on a value axis with thinned integer ticks: a category
// axis with one label per frame costs about ten times as much on every reload.
constexpr int kMaxFrameTicks = 10;

int frameTickInterval(int rows)
{
    for (int step : {1, 2, 5, 10, 20, 25, 50}) {
        if (rows <= step * kMaxFrameTicks)
            return step;
    }
    return 100;
}

} // namespace

ChannelChart::ChannelChart(QWidget *parent)
    : QChartView(new QChart, parent), m_series(new QLineSeries), m_frameAxis(new QValueAxis),
      m_valueAxis(new QValueAxis)
{
    setToolTip(kChartToolTip);
    setRenderHint(QPainter::Antialiasing);

    // Built on the view's own chart: a chart set later would leave the first one behind.
    QChart *chart = this->chart();
    chart->setToolTip(kChartToolTip); // the view hands tooltips to the scene's items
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

void ChannelChart::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    const qsizetype oldRows = m_rows.size();
    m_rows.resize(rows);
    m_labels.resize(rows);
    for (qsizetype r = oldRows; r < rows; ++r)
        m_rows[r] = QPointF(double(r + 1), 0.0);
}

void ChannelChart::setRow(int row)
{
    m_row = row;
}

void ChannelChart::setColumn(int column)
{
    m_column = column;
}

bool ChannelChart::setData(const QString &number)
{
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || m_column != 1 || m_row < 1 || m_row > m_rows.size())
        return false;
    m_rows[m_row - 1].setY(value);
    return true;
}

void ChannelChart::setRowLabel(const QString &label)
{
    if (m_row >= 1 && m_row <= m_labels.size())
        m_labels[m_row - 1] = label;
}

void ChannelChart::draw()
{
    m_drawnLabels = m_labels;
    // Every keystroke reloads the chart, mostly with what it shows already.
    if (m_series->points() == m_rows)
        return;
    if (m_rows.isEmpty()) {
        clear();
        return;
    }

    const auto [lowest, highest] =
        std::minmax_element(m_rows.cbegin(), m_rows.cend(),
                            [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    double low = lowest->y();
    double high = highest->y();
    if (low == high) {
        low -= 1.0;
        high += 1.0;
    }
    const int rows = int(m_rows.size());
    m_frameAxis->setRange(0.5, rows + 0.5);
    m_frameAxis->setTickInterval(frameTickInterval(rows));
    m_valueAxis->setRange(low, high);
    m_valueAxis->applyNiceNumbers();
    m_frameAxis->setVisible(true);
    m_valueAxis->setVisible(true);
    m_series->replace(m_rows);
}

void ChannelChart::clear()
{
    m_rows.clear();
    m_labels.clear();
    m_drawnLabels.clear();
    m_series->clear();
    m_frameAxis->setVisible(false);
    m_valueAxis->setVisible(false);
}

// The axis labels are thinned; every frame's own label is shown on its point.
void ChannelChart::showPointValue(const QPointF &point, bool hovered)
{
    const QList<QPointF> points = m_series->points();
    const int row = qRound(point.x());
    if (!hovered || row < 1 || row > points.size()) {
        chart()->setToolTip(kChartToolTip);
        QToolTip::hideText();
        return;
    }
    const QString text =
        QStringLiteral("Frame %1: %2").arg(rowLabel(row), formatGeneralNumber(points[row - 1].y()));
    chart()->setToolTip(text);
    QToolTip::showText(QCursor::pos(), text, this);
}

ChannelHistoryFrame::ChannelHistoryFrame(const ChannelTable &channels, const FrameStore &store,
                                         QWidget *parent)
    : QGroupBox(parent), m_channels(channels), m_store(store), m_chart(new ChannelChart(this))
{
    m_chart->setObjectName(QStringLiteral("MSChart1"));
    m_chart->setGeometry(twipsRect(120, 240, 9495, 3975));
}

void ChannelHistoryFrame::showChannelHistory(int channel)
{
    if (channel < 0 || channel >= CHANNEL_COUNT)
        return;
    setTitle(channelCaption(m_channels[size_t(channel)]));

    const int rows = m_store.frameCount();
    m_chart->setRowCount(rows);
    for (int row = 1; row <= rows; ++row) {
        m_chart->setRow(row);
        m_chart->setColumn(1);
        if (!m_chart->setData(formatGeneralNumber(m_store.slot(row).value[size_t(channel)]))) {
            m_chart->clear(); // no half-written curve under the new caption
            return;
        }
        m_chart->setRowLabel(QString::number(row));
    }
    m_chart->draw();
}
