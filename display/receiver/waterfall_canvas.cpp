// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/receiver/waterfall_canvas.h"

#include "audio/tracking/tone_tracker.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Levels over the noise floor from noise (a few dB either side of 0) to a strong tone.
constexpr float FLOOR_DB = -3, CEILING_DB = 30;
const QColor TONE_COLOUR(255, 40, 40);
// Every other signal heard, in a colour of its own beside the axis's labels.
const QColor OTHER_TONE_COLOUR(40, 160, 255);

} // namespace

WaterfallCanvas::WaterfallCanvas(QWidget *parent)
    : QWidget(parent), m_image(ToneTracker::BAND_BINS, HISTORY_ROWS, QImage::Format_RGB32),
      m_toneHz(HISTORY_ROWS, NAN)
{
    // Dark blue through blue and cyan to yellow and white, as receivers' waterfalls run.
    const QColor stops[] = {
        {0, 0, 24}, {0, 40, 160}, {0, 200, 220}, {250, 240, 40}, {255, 255, 255}};
    constexpr int SPANS = int(std::size(stops)) - 1;
    for (int i = 0; i < 256; ++i) {
        const double at = i / 255.0 * SPANS;
        const int span = std::min(int(at), SPANS - 1);
        const double t = at - span;
        const QColor &a = stops[span], &b = stops[span + 1];
        m_colours[size_t(i)] = qRgb(int(a.red() + t * (b.red() - a.red())),
                                    int(a.green() + t * (b.green() - a.green())),
                                    int(a.blue() + t * (b.blue() - a.blue())));
    }
    m_image.fill(m_colours[0]);
    setMinimumSize(280, 160);
    setCursor(Qt::CrossCursor);
    setToolTip(tr("Click where the beacon's tone is to make the decoder follow it there; "
                  "right-click to let it search the whole band again."));
}

void WaterfallCanvas::addRow(qint64 row, const QList<float> &levelsDb)
{
    // Every line moves down one, the oldest drops off the bottom, the new row goes on top.
    const qsizetype lineBytes = m_image.bytesPerLine();
    uchar *bits = m_image.bits();
    std::memmove(bits + lineBytes, bits, size_t(lineBytes * (m_image.height() - 1)));
    std::copy_backward(m_toneHz.begin(), m_toneHz.end() - 1, m_toneHz.end());
    m_toneHz.front() = NAN;

    auto *line = reinterpret_cast<QRgb *>(bits);
    const int bins = std::min(int(levelsDb.size()), m_image.width());
    for (int k = 0; k < bins; ++k) {
        const float share = (levelsDb[k] - FLOOR_DB) / (CEILING_DB - FLOOR_DB);
        // Written so that a level that is no number (audio that was none) shows as noise.
        line[k] = m_colours[share > 0 ? size_t(std::min(share, 1.0f) * 255) : 0];
    }
    m_newestRow = row;
    update();
}

void WaterfallCanvas::setTone(qint64 row, double frequencyHz)
{
    const qint64 line = m_newestRow - row;
    if (line >= 0 && line < HISTORY_ROWS)
        m_toneHz[size_t(line)] = float(frequencyHz);
    m_latestToneHz = frequencyHz;
    update();
}

double WaterfallCanvas::xAt(double frequencyHz) const
{
    return (frequencyHz - LOW_HZ) / (HIGH_HZ - LOW_HZ) * width();
}

void WaterfallCanvas::setOtherTones(const QList<double> &frequenciesHz)
{
    m_otherTonesHz = frequenciesHz;
    update();
}

void WaterfallCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAxis(painter);

    // The image's columns are the bins, each as wide as its share of the band.
    const QRectF plot(0, AXIS_HEIGHT, width(), height() - AXIS_HEIGHT);
    const double half = ToneTracker::BAND_BIN_HZ / 2;
    const double lastHz =
        ToneTracker::BAND_FIRST_HZ + (ToneTracker::BAND_BINS - 1) * ToneTracker::BAND_BIN_HZ;
    const QRectF target(QPointF(xAt(ToneTracker::BAND_FIRST_HZ - half), plot.top()),
                        QPointF(xAt(lastHz + half), plot.bottom()));
    painter.fillRect(plot, m_colours[0]);
    painter.save();
    painter.setClipRect(plot);
    painter.drawImage(target, m_image);

    QPolygonF trace;
    const double lineHeight = plot.height() / HISTORY_ROWS;
    for (int line = 0; line < HISTORY_ROWS; ++line) {
        if (std::isfinite(m_toneHz[size_t(line)]))
            trace << QPointF(xAt(m_toneHz[size_t(line)]), plot.top() + (line + 0.5) * lineHeight);
    }
    // Thin and see-through, so that the signal under it still shows.
    QColor traceColour = TONE_COLOUR;
    traceColour.setAlpha(150);
    painter.setPen(QPen(traceColour, 1.5));
    painter.drawPoints(trace);
    painter.restore();
}

void WaterfallCanvas::paintAxis(QPainter &painter) const
{
    const QRect axis(0, 0, width(), AXIS_HEIGHT);
    painter.fillRect(axis, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (int hz = 500; hz < HIGH_HZ; hz += 500) {
        const int x = int(std::lround(xAt(hz)));
        painter.drawLine(x, AXIS_HEIGHT - 4, x, AXIS_HEIGHT - 1);
        painter.drawText(QRect(x - 30, 0, 60, AXIS_HEIGHT - 6), Qt::AlignCenter,
                         QString::number(hz));
    }
    // Each other signal heard: a hollow triangle, smaller, where it is not the tone followed.
    painter.setPen(QPen(OTHER_TONE_COLOUR, 1.5));
    painter.setBrush(Qt::NoBrush);
    for (const double hz : m_otherTonesHz) {
        if (m_latestToneHz > 0 && std::abs(hz - m_latestToneHz) < ToneTracker::BAND_BIN_HZ)
            continue;
        const double x = xAt(hz);
        const QPointF points[] = {{x - 3.5, 6}, {x + 3.5, 6}, {x, AXIS_HEIGHT - 3}};
        painter.drawPolygon(points, 3);
    }
    if (m_latestToneHz > 0) {
        // A triangle pointing down at the tone.
        const double x = xAt(m_latestToneHz);
        const QPointF points[] = {{x - 5, 2}, {x + 5, 2}, {x, AXIS_HEIGHT - 2}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(TONE_COLOUR);
        painter.drawPolygon(points, 3);
    }
}

void WaterfallCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit toneClicked(LOW_HZ + event->position().x() / width() * (HIGH_HZ - LOW_HZ));
    else if (event->button() == Qt::RightButton)
        emit hintReleased();
}
