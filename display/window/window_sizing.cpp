// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/window_sizing.h"

#include "display/common/control_names.h"
#include "display/common/window_place.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

const QString RESIZABLE_SETTING = QStringLiteral("window/resizable");

} // namespace

// m_fixedSize is the client area's size at this moment, so the client area and its controls must
// already stand at their fixed places.
WindowSizing::WindowSizing(QMainWindow *window, QWidget *clientArea, const Controls &controls)
    : QObject(window), m_window(window), m_clientArea(clientArea), m_controls(controls),
      m_framePlace(new QLabel(clientArea)), m_fixedSize(clientArea->size())
{
    for (QWidget *control :
         {controls.input, controls.telemetry, controls.status, controls.chart,
          controls.screenshotButton, controls.statusLine, controls.counter, controls.navigator})
        m_fixedPlaces.emplace_back(control, control->geometry());

    // In the status line's font and colour, as long as the bottom row.
    m_framePlace->setObjectName(MainWindowControl::FRAME_PLACE);
    m_framePlace->setFont(controls.statusLine->font());
    m_framePlace->setPalette(controls.statusLine->palette());
    m_framePlace->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_framePlace->hide();

    m_resizable = new QAction(QStringLiteral("Resizable window"), this);
    m_resizable->setObjectName(MainWindowControl::RESIZABLE_ITEM);
    m_resizable->setCheckable(true);
    // Reads the remembered choice, false when unset. toggled is connected afterwards, so this call
    // does not write the setting back.
    m_resizable->setChecked(userSettings()->value(RESIZABLE_SETTING, false).toBool());
    connect(m_resizable, &QAction::toggled, this, &WindowSizing::setResizable);
    // Every resize of the client area lays the controls out again.
    clientArea->installEventFilter(this);
    applySize(m_resizable->isChecked());
}

void WindowSizing::setResizable(bool resizable)
{
    m_resizable->setChecked(resizable); // toggled comes back here once
    const std::unique_ptr<QSettings> settings = userSettings();
    // Written only when it differs, so the second pass through here leaves the settings alone.
    if (settings->value(RESIZABLE_SETTING, false).toBool() != resizable)
        settings->setValue(RESIZABLE_SETTING, resizable);
    applySize(resizable);
}

void WindowSizing::applySize(bool resizable)
{
    // Visibility is read before setWindowFlags, which hides the window.
    const bool shown = m_window->isVisible();
    Qt::WindowFlags flags = m_window->windowFlags();
    flags.setFlag(Qt::WindowMaximizeButtonHint, resizable);
    flags.setFlag(Qt::MSWindowsFixedSizeDialogHint, !resizable);
    if (resizable) {
        // Resizable: never smaller than the fixed size, with no upper bound, and the layout no
        // longer pins the window to its size hint.
        m_clientArea->setMinimumSize(m_fixedSize);
        m_clientArea->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_window->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        // The fixed size left its bounds on the window.
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // Fixed: a maximised or full-screen window returns to normal, and both the client area and
        // the window are pinned to the fixed size.
        if (m_window->isMaximized() || m_window->isFullScreen())
            m_window->showNormal();
        m_clientArea->setFixedSize(m_fixedSize);
        m_window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    // Flags are set only when they change, so a call that changes nothing leaves the window shown
    // in place.
    if (flags != m_window->windowFlags()) {
        m_window->setWindowFlags(flags); // hides a shown window
        if (shown)
            m_window->show();
    }
    // Lays out at once, since the client area may keep its size and then sends no Resize.
    layOut();
}

void WindowSizing::setFramePlace(const QString &text)
{
    // Only a changed text is set, sparing an update when the same text repeats.
    if (m_framePlace->text() != text)
        m_framePlace->setText(text);
}

bool WindowSizing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_clientArea && event->type() == QEvent::Resize)
        layOut();
    // Returns the base result, false, so the resize still reaches the client area.
    return QObject::eventFilter(watched, event);
}

void WindowSizing::layOut()
{
    // The room gained beyond the fixed size, never negative.
    const int wider = std::max(0, m_clientArea->width() - m_fixedSize.width());
    int taller = std::max(0, m_clientArea->height() - m_fixedSize.height());
    const int placeHeight = m_controls.statusLine->height();
    // The line under the counter needs a whole status-line height of the extra room. With a
    // 17-pixel status line, 30 extra pixels show it and leave 13 for the controls. 10 extra pixels
    // hide it and all 10 go to the controls.
    const bool placeShown = taller >= placeHeight;
    if (placeShown)
        taller -= placeHeight;
    // The input gets half, rounded down, and the chart the rest: of 13 pixels the input takes 6
    // and the chart 7.
    const int inputTaller = taller / 2;

    // Each control starts from its recorded fixed place, so repeated layouts never pile up
    // offsets.
    for (const auto &[control, fixed] : m_fixedPlaces) {
        QRect place = fixed;
        if (control == m_controls.input) {
            place.adjust(0, 0, wider, inputTaller);
        } else if (control == m_controls.telemetry || control == m_controls.status) {
            place.translate(0, inputTaller);
        } else if (control == m_controls.chart) {
            place.translate(0, inputTaller);
            place.adjust(0, 0, wider, taller - inputTaller);
        } else if (control == m_controls.statusLine) {
            place.translate(0, taller);
            place.adjust(0, 0, wider, 0);
        } else if (control == m_controls.counter || control == m_controls.navigator) {
            place.translate(wider, taller);
        } else {
            // The screenshot button only moves down with the bottom row.
            place.translate(0, taller);
        }
        if (control->geometry() != place)
            control->setGeometry(place);
    }

    const QRect statusLine = m_controls.statusLine->geometry();
    const QRect navigator = m_controls.navigator->geometry();
    // Placed right under the navigator, one status line high, from the status line's left edge to
    // the navigator's right edge.
    m_framePlace->setGeometry(statusLine.left(), navigator.bottom() + 1,
                              navigator.right() + 1 - statusLine.left(), placeHeight);
    m_framePlace->setVisible(placeShown);
}
