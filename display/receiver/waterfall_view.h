// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class ReceiverMonitor;
class WaterfallCanvas;

// The waterfall of the band the decoder watches, with the tone it follows marked, and beside
// it the tone's frequency, the speed and the signal-to-noise ratio as the decoder measures
// them; below it, what each signal is keying as the decoder reads it, provisional. Operators see at
// a glance whether the beacon is there and where; a click on it tells the decoder where the tone is
// (toneClicked), a right click lets it search the band again.
class WaterfallView : public QWidget
{
    Q_OBJECT

public:
    explicit WaterfallView(QWidget *parent = nullptr);

    // Shows what monitor hears, and hands it the tone the operator clicks.
    void follow(ReceiverMonitor *monitor);

    void addRow(qint64 row, const QList<float> &levelsDb);
    void setTone(qint64 row, double frequencyHz); // NaN: no keyed tone heard
    void setSpeed(double wpm);                    // 0: not known
    void setSnr(double snrDb);                    // NaN: no keyed tone heard
    // What each signal is keying now, with its tone: a running line each.
    void setKeying(const QList<double> &tonesHz, const QStringList &texts);

signals:
    void toneClicked(double frequencyHz);
    void hintReleased();

private:
    WaterfallCanvas *m_canvas;
    QLabel *m_tone;
    QLabel *m_speed;
    QLabel *m_snr;
    QLabel *m_keying;
};
