// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/chart/channel_chart.h"

#include "decoding/payload_doubts.h"
#include "decoding/value_text.h"
#include "display/chart/chart_axes.h"
#include "display/common/control_names.h"
#include "display/common/decimal_separator.h"
#include "display/common/doubtful_value.h"
#include "display/common/twips.h"
#include "display/common/window_fonts.h"

#include <QAction>
#include <QCategoryAxis>
#include <QCursor>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QHelpEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainterPath>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

const QString CHART_TOOL_TIP = QStringLiteral("graphical value");

// The frame shown in the window: a thin line down the plot and a dot on its point.
const QColor MARKER_COLOUR(230, 90, 0);
constexpr qreal MARKER_RADIUS = 4.5;
constexpr qreal MARKER_Z = 100; // above the series and the grid

// Doubtful values: rings where they stand, off the line, and arrows for those beyond the
// value axis, drawn this far inside its edge so that they show whole.
constexpr qreal RING_RADIUS = 5.5;
constexpr qreal ARROW_HALF_WIDTH = 5;
constexpr qreal ARROW_HEIGHT = 9;
constexpr double ARROW_INSET = 0.04; // of the axis's span
constexpr qreal DOUBT_MARK_Z = 110;  // above the shown frame's marker, which shows through a ring

const QString MISREAD_NOTE = QStringLiteral("read from a misread character");
const QString UNSURE_NOTE = QStringLiteral("heard unsure");

// Frame numbers are labelled on a value axis with thinned integer ticks: a category
// axis with one label per frame costs about ten times as much on every reload.
constexpr int MAX_FRAME_TICKS = 10;

// A state channel with more levels than this is drawn as numbers: its labels would not fit.
constexpr int MAX_STATE_LEVELS = 16;

// Half the width of the step of a single frame: half a frame, or a quarter minute.
constexpr double LONE_STEP_FRAMES = 0.5;
constexpr double LONE_STEP_SECONDS = 15;
// On the time axis, frames further apart than this many times their median spacing have a
// frame lost between them: the line is not drawn across.
constexpr double MISSING_FRAME_SPACINGS = 2;

int frameTickInterval(int frames)
{
    for (int step : {1, 2, 5, 10, 20, 25, 50}) {
        if (frames <= step * MAX_FRAME_TICKS)
            return step;
    }
    return 100;
}

// The value an operator reads for a point: 15 significant digits. Charted at that value,
// a stored 3750.0000000000005 mA stands at 3750 and does not stretch the value axis.
double valueAsRead(double value)
{
    return formatGeneralNumber(value).toDouble();
}

bool isNamedKind(int channel)
{
    return channel >= 0 && channel < CHANNEL_COUNT &&
           channelDefinitions()[size_t(channel)].display != DisplayKind::Number;
}

// The highest value that has a name of its own: 1 for a switch ("OFF", "ON"), 6 for the
// satellite mode.
int highestNamedValue(int channel)
{
    QString previous;
    for (int value = 0; value < MAX_STATE_LEVELS; ++value) {
        const std::optional<QString> text = renderChannelValue(channel, value);
        if (!text || (value > 0 && *text == previous))
            return std::max(0, value - 1);
        previous = *text;
    }
    return MAX_STATE_LEVELS - 1;
}

// Each value held over its own stretch of the axis, from halfway to the frame before it to
// halfway to the frame after it, so that the step under the cursor is the nearest frame's.
// A run of frames with one value is one stretch.
QList<QPointF> stepPoints(const QList<double> &positions, const QList<FrameValue> &values,
                          double loneHalfWidth)
{
    QList<QPointF> points;
    const qsizetype count = values.size();
    for (qsizetype i = 0; i < count; ++i) {
        const double x = positions[i];
        const double value = values[i].value;
        if (i == 0 || value != values[i - 1].value) {
            const double left = i > 0       ? (positions[i - 1] + x) / 2
                                : count > 1 ? x - (positions[1] - x) / 2
                                            : x - loneHalfWidth;
            points.append(QPointF(left, value));
        }
        if (i + 1 == count || value != values[i + 1].value) {
            const double right = i + 1 < count ? (x + positions[i + 1]) / 2
                                 : count > 1   ? x + (x - positions[i - 1]) / 2
                                               : x + loneHalfWidth;
            points.append(QPointF(right, value));
        }
    }
    return points;
}

// The points in runs, split where the time from one to the next is longer than twice the
// median: a frame lost between them. One run where there is no such gap.
QList<QList<QPointF>> runsOf(const QList<QPointF> &points)
{
    if (points.size() < 3)
        return {points};
    QList<double> spacings;
    for (qsizetype i = 1; i < points.size(); ++i)
        spacings.append(points[i].x() - points[i - 1].x());
    QList<double> sorted = spacings;
    const auto middle = sorted.begin() + sorted.size() / 2;
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double gap = MISSING_FRAME_SPACINGS * *middle;
    QList<QList<QPointF>> runs{{points.front()}};
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (spacings[i - 1] > gap)
            runs.append(QList<QPointF>());
        runs.back().append(points[i]);
    }
    return runs;
}

void removeCategories(QCategoryAxis *axis)
{
    const QStringList labels = axis->categoriesLabels();
    for (const QString &label : labels)
        axis->remove(label);
}

} // namespace

ChannelHistory channelHistory(const ChannelTable &channels, const FrameStore &store, int channel)
{
    ChannelHistory history;
    history.channel = channel;
    history.caption = channelCaption(channels[size_t(channel)]);
    const int frames = store.frameCount();
    history.values.reserve(frames);
    for (int frame = 1; frame <= frames; ++frame) {
        const TelemetryFrame &stored = store.slot(frame);
        QStringList doubts;
        if (doubtfulChannels(stored.payload).test(size_t(channel)))
            doubts << MISREAD_NOTE;
        if (unsureChannels(stored.unsurePositions).test(size_t(channel)))
            doubts << UNSURE_NOTE;
        history.values.append({frame, stored.value[size_t(channel)], stored.time, !doubts.isEmpty(),
                               doubts.join(QStringLiteral(", "))});
    }
    return history;
}

ChannelChart::ChannelChart(QWidget *parent)
    : QChartView(new QChart, parent), m_series(new QLineSeries), m_frameAxis(new QValueAxis),
      m_timeAxis(new QCategoryAxis), m_valueAxis(new QValueAxis), m_stateAxis(new QCategoryAxis)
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
    m_linePen = m_series->pen(); // as the chart's theme gave it

    m_frameAxis->setTickType(QValueAxis::TicksDynamic);
    m_frameAxis->setTickAnchor(0);
    m_frameAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_frameAxis->setMinorTickCount(0);
    for (QCategoryAxis *axis : {m_timeAxis, m_stateAxis})
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_frameAxis), static_cast<QAbstractAxis *>(m_timeAxis),
          static_cast<QAbstractAxis *>(m_valueAxis), static_cast<QAbstractAxis *>(m_stateAxis)}) {
        axis->setLabelsFont(sansSerifFont(8.25));
        axis->setVisible(false);
        const bool horizontal = axis == m_frameAxis || axis == m_timeAxis;
        chart->addAxis(axis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    }
    m_series->attachAxis(m_frameAxis);
    m_series->attachAxis(m_valueAxis);

    m_markerLine = new QGraphicsLineItem(chart);
    m_markerLine->setPen(QPen(MARKER_COLOUR, 1));
    m_markerPoint = new QGraphicsEllipseItem(-MARKER_RADIUS, -MARKER_RADIUS, 2 * MARKER_RADIUS,
                                             2 * MARKER_RADIUS, chart);
    m_markerPoint->setPen(QPen(Qt::white, 1.5));
    m_markerPoint->setBrush(MARKER_COLOUR);
    m_doubtRings = new QGraphicsPathItem(chart);
    m_doubtRings->setPen(QPen(DOUBTFUL_VALUE_COLOUR, 1.5));
    m_doubtRings->setBrush(Qt::NoBrush);
    m_doubtArrows = new QGraphicsPathItem(chart);
    m_doubtArrows->setPen(Qt::NoPen);
    m_doubtArrows->setBrush(DOUBTFUL_VALUE_COLOUR);
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(m_doubtRings),
                                static_cast<QGraphicsItem *>(m_doubtArrows)}) {
        item->setZValue(DOUBT_MARK_Z);
        item->setAcceptedMouseButtons(Qt::NoButton);
    }
    // Hovering and clicking reach the series beneath.
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(m_markerLine),
                                static_cast<QGraphicsItem *>(m_markerPoint)}) {
        item->setZValue(MARKER_Z);
        item->setAcceptedMouseButtons(Qt::NoButton);
        item->hide();
    }

    createMenu();
    connect(m_series, &QLineSeries::hovered, this, &ChannelChart::showPointValue);
    connect(chart, &QChart::plotAreaChanged, this, &ChannelChart::placeMarks);
    clear();
}

void ChannelChart::showHistory(const ChannelHistory &history)
{
    m_history = history;
    QStringList times;
    times.reserve(history.values.size());
    for (const FrameValue &value : history.values) {
        if (value.time.isEmpty())
            break;
        times.append(value.time);
    }
    if (times.size() < history.values.size())
        times.clear();
    // Every keystroke reloads the chart, mostly with the times it has already.
    if (times != m_timeTexts) {
        m_timeTexts = times;
        m_times = timePositions(times);
    }
    m_timeAxisAction->setEnabled(!m_times.isEmpty());
    m_copyValuesAction->setEnabled(!history.values.isEmpty());
    redraw();
}

void ChannelChart::redraw()
{
    const QList<FrameValue> &values = m_history.values;
    if (values.isEmpty()) {
        clear();
        return;
    }
    const bool timed = m_timeAxisAction->isChecked() && !m_times.isEmpty();
    QList<double> positions = m_times;
    if (!timed) {
        positions.resize(values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            positions[i] = values[i].frame;
    }

    bool stepped = isNamedKind(m_history.channel);
    if (stepped) {
        const auto [lowest, highest] = std::minmax_element(
            values.cbegin(), values.cend(),
            [](const FrameValue &a, const FrameValue &b) { return a.value < b.value; });
        stepped = highest->value - lowest->value < MAX_STATE_LEVELS;
    }
    // The value axis fits the trusted values, so that a misread 0 does not squeeze the pass
    // into a flat line; doubtful values beyond it are drawn at its edge.
    QList<QPointF> trusted, doubtful;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QPointF point(positions[i], stepped ? values[i].value : valueAsRead(values[i].value));
        (values[i].doubtful ? doubtful : trusted).append(point);
    }

    QAbstractAxis *horizontal = timed ? static_cast<QAbstractAxis *>(m_timeAxis) : m_frameAxis;
    QAbstractAxis *vertical = stepped ? static_cast<QAbstractAxis *>(m_stateAxis) : m_valueAxis;
    // Every keystroke reloads the chart, mostly with what it shows already. Two state
    // channels with the same values have different names on their axis.
    const bool sameAxes = m_series->attachedAxes().contains(horizontal) &&
                          m_series->attachedAxes().contains(vertical) &&
                          (!stepped || m_stateChannel == m_history.channel);
    m_positions = positions;
    if (sameAxes && m_doubtfulPoints == doubtful && m_trustedPoints == trusted) {
        placeMarks();
        return;
    }
    m_doubtfulPoints = doubtful;
    m_trustedPoints = trusted;

    useAxes(horizontal, vertical);
    if (timed)
        showTimeAxis(positions);
    else
        showFrameAxis();
    if (stepped)
        showStateAxis();
    else
        showValueAxis(trusted.isEmpty() ? doubtful : trusted);
    m_stepped = stepped;

    // Steps hold every value, as the value fields show them; the line only the trusted ones,
    // so that it does not dive to a misread 0: doubtful values stand apart, ringed.
    m_series->setPointsVisible(!stepped); // a single frame still shows as a point
    m_series->replace(
        stepped ? stepPoints(positions, values, timed ? LONE_STEP_SECONDS : LONE_STEP_FRAMES)
                : trusted);
    drawRuns(timed && !stepped ? runsOf(trusted) : QList<QList<QPointF>>());
    placeMarks();
}

void ChannelChart::drawRuns(const QList<QList<QPointF>> &runs)
{
    for (QLineSeries *run : std::as_const(m_runs)) {
        chart()->removeSeries(run);
        delete run;
    }
    m_runs.clear();
    if (runs.size() < 2) {
        m_series->setPen(m_linePen);
        return;
    }
    QPen hidden = m_linePen;
    hidden.setColor(Qt::transparent);
    m_series->setPen(hidden);
    for (const QList<QPointF> &points : runs) {
        auto *run = new QLineSeries;
        run->replace(points);
        chart()->addSeries(run);
        run->setPen(m_linePen);
        run->setPointsVisible(true);
        for (QAbstractAxis *axis : m_series->attachedAxes())
            run->attachAxis(axis);
        // Drawn over m_series, it takes the hovering.
        connect(run, &QLineSeries::hovered, this, &ChannelChart::showPointValue);
        m_runs.append(run);
    }
}

// Where a value stands on the value axis: a doubtful one beyond it just inside its edge.
double ChannelChart::drawnValue(const FrameValue &value) const
{
    if (m_stepped)
        return value.value;
    const double read = valueAsRead(value.value);
    if (!value.doubtful)
        return read;
    const double low = m_valueAxis->min(), high = m_valueAxis->max();
    const double inset = ARROW_INSET * (high - low);
    return read > high ? high - inset : read < low ? low + inset : read;
}

void ChannelChart::placeMarks()
{
    placeMarker();
    placeDoubtMarks();
}

// A ring over each doubtful value's point, and an arrow that points the way to one beyond
// the value axis.
void ChannelChart::placeDoubtMarks()
{
    QPainterPath rings, arrows;
    const QList<FrameValue> &values = m_history.values;
    for (qsizetype i = 0; i < values.size() && i < m_positions.size(); ++i) {
        if (!values[i].doubtful)
            continue;
        const double read = m_stepped ? values[i].value : valueAsRead(values[i].value);
        const double drawn = drawnValue(values[i]);
        const QPointF at = chart()->mapToPosition(QPointF(m_positions[i], drawn), m_series);
        if (drawn == read) {
            rings.addEllipse(at, RING_RADIUS, RING_RADIUS);
            continue;
        }
        const qreal way = read > drawn ? -1 : 1; // up the screen for a value above the axis
        const QPointF tip = at + QPointF(0, way * ARROW_HEIGHT / 2);
        const QPointF base = at - QPointF(0, way * ARROW_HEIGHT / 2);
        arrows.addPolygon(QPolygonF{tip, base + QPointF(-ARROW_HALF_WIDTH, 0),
                                    base + QPointF(ARROW_HALF_WIDTH, 0), tip});
    }
    m_doubtRings->setPath(rings);
    m_doubtArrows->setPath(arrows);
}

void ChannelChart::useAxes(QAbstractAxis *horizontal, QAbstractAxis *vertical)
{
    const QList<QAbstractAxis *> attached = m_series->attachedAxes();
    for (QAbstractAxis *axis : attached) {
        if (axis != horizontal && axis != vertical) {
            m_series->detachAxis(axis);
            axis->setVisible(false);
        }
    }
    for (QAbstractAxis *axis : {horizontal, vertical}) {
        if (!attached.contains(axis))
            m_series->attachAxis(axis);
        axis->setVisible(true);
    }
}

void ChannelChart::showFrameAxis()
{
    const auto frames = int(m_history.values.size());
    m_frameAxis->setRange(0.5, frames + 0.5);
    m_frameAxis->setTickInterval(frameTickInterval(frames));
}

// From the first frame's time to the last's, labelled with the round times between: a pass
// that ends at 06:25 is not drawn on to 06:30. A single time stands mid-axis.
void ChannelChart::showTimeAxis(const QList<double> &positions)
{
    const auto [first, last] = std::minmax_element(positions.cbegin(), positions.cend());
    const AxisTicks ticks = niceTimeTicks(*first, *last);
    const bool spread = *last - *first >= 1;
    const double start = spread ? *first : ticks.min, end = spread ? *last : ticks.max;
    removeCategories(m_timeAxis);
    m_timeAxis->setStartValue(ticks.min - ticks.step);
    for (int i = 0; i < ticks.count(); ++i) {
        const double tick = ticks.min + i * ticks.step;
        if (tick >= start && tick <= end)
            m_timeAxis->append(timeTickLabel(tick, ticks.step), tick);
    }
    m_timeAxis->setRange(start, end);
}

void ChannelChart::showValueAxis(const QList<QPointF> &points)
{
    const auto [lowest, highest] =
        std::minmax_element(points.cbegin(), points.cend(),
                            [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    const AxisTicks ticks = niceTicks(lowest->y(), highest->y());
    m_valueAxis->setRange(ticks.min, ticks.max);
    m_valueAxis->setTickCount(ticks.count());
    m_valueAxis->setLabelFormat(QStringLiteral("%.%1f").arg(ticks.decimals));
}

// The channel's names from its first value on, and the number of any value in the data
// that has no name (a satellite mode of 7).
void ChannelChart::showStateAxis()
{
    const int channel = m_history.channel;
    double low = 0;
    double high = highestNamedValue(channel);
    for (const FrameValue &value : m_history.values) {
        low = std::min(low, std::floor(value.value));
        high = std::max(high, std::ceil(value.value));
    }
    removeCategories(m_stateAxis);
    m_stateAxis->setStartValue(low - 0.5);
    for (double level = low; level <= high; ++level) {
        QString label = renderChannelValue(channel, level, systemDecimalSeparator())
                            .value_or(formatGeneralNumber(level));
        if (m_stateAxis->categoriesLabels().contains(label))
            label += QStringLiteral(" (%1)").arg(formatGeneralNumber(level));
        m_stateAxis->append(label, level);
    }
    m_stateAxis->setRange(low - 0.5, high + 0.5);
    m_stateChannel = channel;
}

void ChannelChart::clear()
{
    m_positions.clear();
    m_doubtfulPoints.clear();
    m_trustedPoints.clear();
    m_series->clear();
    drawRuns({});
    for (QAbstractAxis *axis : m_series->attachedAxes())
        axis->setVisible(false);
    placeMarks();
}

void ChannelChart::setShownFrame(int frame)
{
    if (frame == m_shownFrame)
        return;
    m_shownFrame = frame;
    placeMarker();
}

void ChannelChart::placeMarker()
{
    const QList<FrameValue> &values = m_history.values;
    const auto shown =
        std::find_if(values.cbegin(), values.cend(),
                     [this](const FrameValue &value) { return value.frame == m_shownFrame; });
    const qsizetype index = shown - values.cbegin();
    if (shown == values.cend() || index >= m_positions.size()) {
        m_markerLine->hide();
        m_markerPoint->hide();
        return;
    }
    const double y = drawnValue(*shown);
    const QPointF at = chart()->mapToPosition(QPointF(m_positions[index], y), m_series);
    const QRectF area = chart()->plotArea();
    const qreal x = std::floor(at.x()) + 0.5; // a sharp line, one pixel wide
    m_markerLine->setLine(x, area.top(), x, area.bottom());
    m_markerPoint->setPos(at);
    m_markerLine->show();
    m_markerPoint->show();
}

// The value whose point lies nearest to x on the horizontal axis.
int ChannelChart::nearestValue(double x) const
{
    int nearest = -1;
    double distance = 0;
    for (qsizetype i = 0; i < m_positions.size(); ++i) {
        const double d = std::fabs(m_positions[i] - x);
        if (nearest < 0 || d < distance) {
            nearest = int(i);
            distance = d;
        }
    }
    return nearest;
}

int ChannelChart::valueAt(const QPoint &viewPosition) const
{
    if (m_positions.isEmpty())
        return -1;
    const QPointF inChart = chart()->mapFromScene(mapToScene(viewPosition));
    if (!chart()->plotArea().contains(inChart))
        return -1;
    return nearestValue(chart()->mapToValue(inChart, m_series).x());
}

// A click anywhere over the plot chooses the frame nearest to it: with 300 frames a point
// is smaller than a pointer.
void ChannelChart::mousePressEvent(QMouseEvent *event)
{
    m_pressedValue = event->button() == Qt::LeftButton ? valueAt(event->pos()) : -1;
    QChartView::mousePressEvent(event);
}

void ChannelChart::mouseReleaseEvent(QMouseEvent *event)
{
    QChartView::mouseReleaseEvent(event);
    const int pressed = std::exchange(m_pressedValue, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && valueAt(event->pos()) == pressed)
        emit frameChosen(m_history.values[pressed].frame);
}

// The doubtful value whose mark lies under the view's position, or -1.
int ChannelChart::doubtfulValueAt(const QPoint &viewPosition) const
{
    const QList<FrameValue> &values = m_history.values;
    for (qsizetype i = 0; i < values.size() && i < m_positions.size(); ++i) {
        if (!values[i].doubtful)
            continue;
        const QPointF at =
            chart()->mapToPosition(QPointF(m_positions[i], drawnValue(values[i])), m_series);
        const QPoint inView = mapFromScene(chart()->mapToScene(at));
        if ((inView - viewPosition).manhattanLength() <= 2 * RING_RADIUS)
            return int(i);
    }
    return -1;
}

bool ChannelChart::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int index = doubtfulValueAt(help->pos());
        if (index >= 0) {
            QToolTip::showText(help->globalPos(), pointText(index), this);
            return true;
        }
    }
    return QChartView::viewportEvent(event);
}

// The axis labels are thinned; every point tells its own frame, time and value.
void ChannelChart::showPointValue(const QPointF &point, bool hovered)
{
    const int index = hovered ? nearestValue(point.x()) : -1;
    if (index < 0) {
        chart()->setToolTip(CHART_TOOL_TIP);
        QToolTip::hideText();
        return;
    }
    const QString text = pointText(index);
    chart()->setToolTip(text);
    QToolTip::showText(QCursor::pos(), text, this);
}

QString ChannelChart::pointText(int index) const
{
    const FrameValue &value = m_history.values[index];
    QString text = QStringLiteral("Frame %1").arg(value.frame);
    if (!value.time.isEmpty())
        text += QStringLiteral(" (%1)").arg(value.time);
    text += QStringLiteral(": ") +
            renderChannelValue(m_history.channel, value.value, systemDecimalSeparator())
                .value_or(formatGeneralNumber(value.value));
    if (value.doubtful)
        text += QStringLiteral(" (doubtful: %1)").arg(value.doubt);
    return text;
}

ChannelHistoryFrame::ChannelHistoryFrame(QWidget *parent)
    : QGroupBox(parent), m_chart(new ChannelChart(this))
{
    m_chart->setObjectName(MainWindowControl::CHART);
    m_chart->setGeometry(twipsRect(120, 240, 9495, 3975));
    connect(m_chart, &ChannelChart::frameChosen, this, &ChannelHistoryFrame::frameChosen);
}

void ChannelHistoryFrame::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    const QRect fixed = twipsRect(120, 240, 9495, 3975);
    // Never smaller than in the fixed window.
    const QSize grown = size() - twipsRect(0, 0, 9735, 4335).size();
    m_chart->setGeometry(fixed.left(), fixed.top(), fixed.width() + std::max(0, grown.width()),
                         fixed.height() + std::max(0, grown.height()));
}

void ChannelHistoryFrame::showHistory(const ChannelHistory &history)
{
    setTitle(history.caption);
    m_chart->showHistory(history);
}

void ChannelHistoryFrame::setShownFrame(int frame)
{
    m_chart->setShownFrame(frame);
}
