// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/receiver/waterfall_view.h"

#include "audio/listening/receiver_monitor.h"
#include "display/common/control_names.h"
#include "display/receiver/waterfall_canvas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString UNKNOWN = QStringLiteral("–");

} // namespace

WaterfallView::WaterfallView(QWidget *parent)
    : QWidget(parent), m_canvas(new WaterfallCanvas(this)), m_tone(new QLabel(this)),
      m_speed(new QLabel(this)), m_snr(new QLabel(this))
{
    m_canvas->setObjectName(WaterfallControl::WATERFALL);
    m_tone->setObjectName(WaterfallControl::TONE);
    m_speed->setObjectName(WaterfallControl::SPEED);
    m_snr->setObjectName(WaterfallControl::SNR);
    m_tone->setToolTip(tr("The tone the decoder follows"));
    m_speed->setToolTip(tr("The keying's speed as the decoder estimates it"));
    m_snr->setToolTip(tr("The key-down tone's power over the noise in 2500 Hz, "
                         "as the decoder measures it"));
    m_tone->setText(tr("Tone: %1").arg(UNKNOWN));
    setSpeed(0);
    setSnr(NAN);

    // Wide enough for the widest reading, so that the waterfall keeps its width as they change.
    auto *readings = new QVBoxLayout;
    const int width = fontMetrics().horizontalAdvance(tr("Speed: %1 WPM").arg(40)) +
                      fontMetrics().averageCharWidth();
    for (QLabel *label : {m_tone, m_speed, m_snr}) {
        label->setMinimumWidth(width);
        readings->addWidget(label);
    }
    readings->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_canvas, 1);
    layout->addLayout(readings);

    connect(m_canvas, &WaterfallCanvas::toneClicked, this, &WaterfallView::toneClicked);
    connect(m_canvas, &WaterfallCanvas::hintReleased, this, &WaterfallView::hintReleased);
}

void WaterfallView::follow(ReceiverMonitor *monitor)
{
    // The monitor emits on the decoder's thread: these arrive queued.
    connect(monitor, &ReceiverMonitor::spectrumRow, this, &WaterfallView::addRow);
    connect(monitor, &ReceiverMonitor::toneFollowed, this, &WaterfallView::setTone);
    connect(monitor, &ReceiverMonitor::tonesFollowed, m_canvas, &WaterfallCanvas::setOtherTones);
    connect(monitor, &ReceiverMonitor::speedEstimated, this, &WaterfallView::setSpeed);
    connect(monitor, &ReceiverMonitor::snrMeasured, this, &WaterfallView::setSnr);
    connect(this, &WaterfallView::toneClicked, monitor, &ReceiverMonitor::hintTone);
    connect(this, &WaterfallView::hintReleased, monitor, [monitor] { monitor->hintTone(NAN); });
}

void WaterfallView::addRow(qint64 row, const QList<float> &levelsDb)
{
    m_canvas->addRow(row, levelsDb);
}

void WaterfallView::setTone(qint64 row, double frequencyHz)
{
    m_canvas->setTone(row, frequencyHz);
    m_tone->setText(
        tr("Tone: %1")
            .arg(std::isfinite(frequencyHz) ? tr("%1 Hz").arg(std::lround(frequencyHz)) : UNKNOWN));
}

void WaterfallView::setSpeed(double wpm)
{
    m_speed->setText(tr("Speed: %1").arg(wpm > 0 ? tr("%1 WPM").arg(std::lround(wpm)) : UNKNOWN));
}

void WaterfallView::setSnr(double snrDb)
{
    m_snr->setText(tr("SNR: %1").arg(
        std::isfinite(snrDb) ? tr("%1 dB").arg(QString::asprintf("%+.0f", snrDb)) : UNKNOWN));
}
