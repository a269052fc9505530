// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMainWindow;
class QWidget;

// The window's size. Fixed, as it has always been, unless View > "Resizable window" is
// checked, which the user's settings remember: the window can then be resized and
// maximised, never below its fixed size. The input box and the chart take the room it
// gains, half each; the value grid keeps its places, and the bottom row stays at the bottom,
// the counter and the navigator at the right. While the window is taller than its fixed
// size by a line, a line under the counter tells the shown frame's time and line.
class WindowSizing : public QObject
{
    Q_OBJECT

public:
    // The client area's controls that move or grow, from the top down.
    struct Controls
    {
        QWidget *input;
        QWidget *telemetry;
        QWidget *status;
        QWidget *chart;
        QWidget *screenshotButton;
        QWidget *statusLine;
        QWidget *counter;
        QWidget *navigator;
    };

    // Takes the controls' places as they stand for those of the fixed size, and applies the
    // setting the user's settings hold.
    WindowSizing(QMainWindow *window, QWidget *clientArea, const Controls &controls);

    // For the View menu: "Resizable window", checkable.
    QAction *resizableItem() const { return m_resizable; }
    void setResizable(bool resizable);
    // The text of the line under the counter.
    void setFramePlace(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySize(bool resizable);
    void layOut();

    QMainWindow *m_window;
    QWidget *m_clientArea;
    Controls m_controls;
    QLabel *m_framePlace;
    QAction *m_resizable;
    QSize m_fixedSize;
    std::vector<std::pair<QWidget *, QRect>> m_fixedPlaces;
};
