// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

#include <array>
#include <vector>

// The waterfall itself: a frequency axis of 200 to 3000 Hz across the top, and below it the
// band's spectrum rows, the newest on top, in an image scrolled by one row as each comes. The
// tone the decoder follows is a triangle on the axis and a trace through the rows it was
// followed in; every other signal it hears, a small hollow triangle on the axis. A left click tells
// the frequency under the mouse; a right click lets go of it.
class WaterfallCanvas : public QWidget
{
    Q_OBJECT

public:
    static constexpr double LOW_HZ = 200;
    static constexpr double HIGH_HZ = 3000;
    static constexpr int HISTORY_ROWS = 250; // 10 s of rows 40 ms apart
    static constexpr int AXIS_HEIGHT = 22;

    explicit WaterfallCanvas(QWidget *parent = nullptr);

    void addRow(qint64 row, const QList<float> &levelsDb);
    void setTone(qint64 row, double frequencyHz);
    void setOtherTones(const QList<double> &frequenciesHz);

    QSize sizeHint() const override { return {560, 320}; }

signals:
    void toneClicked(double frequencyHz);
    void hintReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    double xAt(double frequencyHz) const;
    void paintAxis(QPainter &painter) const;

    QImage m_image;              // a column a bin, a line a row, the newest on line 0
    std::vector<float> m_toneHz; // the tone followed in each line's row, NaN where not known
    std::array<QRgb, 256> m_colours;
    qint64 m_newestRow = -1;
    double m_latestToneHz = 0; // 0 until a tone is followed
    QList<double> m_otherTonesHz;
};
