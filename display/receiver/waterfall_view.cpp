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

// Shown in a reading's place, and in the Tone label, whenever the value is not known.
const QString UNKNOWN = QStringLiteral("–");
// A signal's running line keeps its newest characters, as many as this.
constexpr qsizetype KEYING_CHARACTERS = 64;
// Lines for as many signals as this are kept room for.
constexpr int KEYING_LINES = 3;

} // namespace

// The readings start out unknown: setSpeed(0) and setSnr(NAN) go through the same formatting as
// later updates, so the first text matches what an unknown value shows afterwards.
WaterfallView::WaterfallView(QWidget *parent)
    : QWidget(parent), m_canvas(new WaterfallCanvas(this)), m_tone(new QLabel(this)),
      m_speed(new QLabel(this)), m_snr(new QLabel(this)), m_keying(new QLabel(this))
{
    m_canvas->setObjectName(WaterfallControl::WATERFALL);
    m_tone->setObjectName(WaterfallControl::TONE);
    m_speed->setObjectName(WaterfallControl::SPEED);
    m_snr->setObjectName(WaterfallControl::SNR);
    m_keying->setObjectName(WaterfallControl::KEYING_NOW);
    m_keying->setTextFormat(Qt::PlainText);
    m_keying->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Room for KEYING_LINES lines is kept from the start, so the waterfall above does not jump as
    // signals' lines come and go. The height uses the view's own font metrics, not those of the
    // label's italic font.
    m_keying->setMinimumHeight(KEYING_LINES * fontMetrics().lineSpacing());
    m_keying->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Italic and the placeholder colour mark these lines as provisional, apart from the settled
    // beacon lines.
    QFont provisional = m_keying->font();
    provisional.setItalic(true);
    m_keying->setFont(provisional);
    m_keying->setForegroundRole(QPalette::PlaceholderText);
    m_keying->setToolTip(tr("What each signal is keying, as the decoder reads it now: "
                            "provisional, its last characters may change. A beacon line goes "
                            "into the box once the decoder is sure of it."));
    m_tone->setToolTip(tr("The tone the decoder follows"));
    m_speed->setToolTip(tr("The keying's speed as the decoder estimates it"));
    m_snr->setToolTip(tr("The key-down tone's power over the noise in 2500 Hz, "
                         "as the decoder measures it"));
    m_tone->setText(tr("Tone: %1").arg(UNKNOWN));
    setSpeed(0);
    setSnr(NAN);

    // Wide enough for the widest reading, so that the waterfall keeps its width as they change.
    auto *readings = new QVBoxLayout;
    // Every reading gets the width of "Speed: 40 WPM" plus one average character of slack, so the
    // column stays one width as the texts change.
    const int width = fontMetrics().horizontalAdvance(tr("Speed: %1 WPM").arg(40)) +
                      fontMetrics().averageCharWidth();
    for (QLabel *label : {m_tone, m_speed, m_snr}) {
        label->setMinimumWidth(width);
        readings->addWidget(label);
    }
    readings->addStretch();
    auto *band = new QHBoxLayout;
    // Stretch factor 1 gives the canvas all the spare width; the readings column keeps its fixed
    // minimum.
    band->addWidget(m_canvas, 1);
    band->addLayout(readings);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(band, 1);
    layout->addWidget(m_keying);

    // The canvas's signals are passed on as the view's own, so that follow() connects them to the
    // monitor without reaching into the canvas.
    connect(m_canvas, &WaterfallCanvas::toneClicked, this, &WaterfallView::toneClicked);
    connect(m_canvas, &WaterfallCanvas::hintReleased, this, &WaterfallView::hintReleased);
}

// Each call adds its connections without removing earlier ones. tonesFollowed goes straight to the
// canvas, because no label shows the other tones.
void WaterfallView::follow(ReceiverMonitor *monitor)
{
    // The monitor emits on the decoder's thread: these arrive queued.
    connect(monitor, &ReceiverMonitor::spectrumRow, this, &WaterfallView::addRow);
    connect(monitor, &ReceiverMonitor::toneFollowed, this, &WaterfallView::setTone);
    connect(monitor, &ReceiverMonitor::tonesFollowed, m_canvas, &WaterfallCanvas::setOtherTones);
    connect(monitor, &ReceiverMonitor::speedEstimated, this, &WaterfallView::setSpeed);
    connect(monitor, &ReceiverMonitor::snrMeasured, this, &WaterfallView::setSnr);
    connect(monitor, &ReceiverMonitor::keyingHeard, this, &WaterfallView::setKeying);
    connect(this, &WaterfallView::toneClicked, monitor, &ReceiverMonitor::hintTone);
    // A right click sends NaN as the hint, in place of a frequency.
    connect(this, &WaterfallView::hintReleased, monitor, [monitor] { monitor->hintTone(NAN); });
}

void WaterfallView::addRow(qint64 row, const QList<float> &levelsDb)
{
    m_canvas->addRow(row, levelsDb);
}

void WaterfallView::setTone(qint64 row, double frequencyHz)
{
    m_canvas->setTone(row, frequencyHz);
    // The frequency is rounded to whole hertz, so 712.6 shows as "Tone: 713 Hz". A non-finite
    // value shows the unknown mark.
    m_tone->setText(
        tr("Tone: %1")
            .arg(std::isfinite(frequencyHz) ? tr("%1 Hz").arg(std::lround(frequencyHz)) : UNKNOWN));
}

void WaterfallView::setSpeed(double wpm)
{
    // Zero or a negative value shows the unknown mark; 17.5 rounds to "18 WPM".
    m_speed->setText(tr("Speed: %1").arg(wpm > 0 ? tr("%1 WPM").arg(std::lround(wpm)) : UNKNOWN));
}

void WaterfallView::setSnr(double snrDb)
{
    // "%+.0f" always writes the sign: 6.4 gives "+6 dB" and -2.6 gives "-3 dB". NaN or infinity
    // shows the unknown mark.
    m_snr->setText(tr("SNR: %1").arg(
        std::isfinite(snrDb) ? tr("%1 dB").arg(QString::asprintf("%+.0f", snrDb)) : UNKNOWN));
}

void WaterfallView::setKeying(const QList<double> &tonesHz, const QStringList &texts)
{
    QStringList lines;
    // Tones and texts are paired by index. Entries beyond the shorter list's length are dropped.
    for (qsizetype i = 0; i < texts.size() && i < tonesHz.size(); ++i) {
        const QString &text = texts[i];
        // A text longer than KEYING_CHARACTERS keeps only its newest 64 characters after an
        // ellipsis. A 100-character text shows "…" and then its characters 37 to 100.
        lines << tr("%1 Hz: %2")
                     .arg(std::lround(tonesHz[i]))
                     .arg(text.size() > KEYING_CHARACTERS
                              ? QStringLiteral("…") + text.right(KEYING_CHARACTERS)
                              : text);
    }
    // The label uses plain text, so decoded characters are never read as markup.
    m_keying->setText(lines.join(QLatin1Char('\n')));
}
