// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/window_place.h"

#include <QEvent>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("orvante-cw"), QStringLiteral("orvante-cw"));
}

WindowPlace::WindowPlace(QWidget *window, const QWidget *main, const QString &name)
    : QObject(window), m_window(window), m_main(main), m_key(QStringLiteral("windows/%1").arg(name))
{
    // The parent set above ties this filter's life to the window whose Show and Hide events it
    // watches.
    window->installEventFilter(this);
}

bool WindowPlace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // Only the first Show places the window; later shows leave it where the user left it.
        if (event->type() == QEvent::Show && !m_placed) {
            m_placed = true;
            place();
        } else if (event->type() == QEvent::Hide && m_placed) {
            keep();
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlace::place()
{
    // The main window's screen, else the window's own; with neither, the window stays where it is.
    const QScreen *screen = m_main && m_main->screen() ? m_main->screen() : m_window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const std::unique_ptr<QSettings> settings = userSettings();
    const QSize kept = settings->value(m_key + QStringLiteral("/size")).toSize();
    const QVariant keptAt = settings->value(m_key + QStringLiteral("/place"));
    if (kept.isValid())
        m_window->resize(kept);
    // The frame's margins, as far as they are known before the window is on screen.
    const QSize margins = m_window->frameGeometry().size() - m_window->size();
    // Shrinks only, never grows: a kept 900 x 700 on a 1280 x 720 room with 30 pixels of frame
    // height becomes 900 x 690.
    const QSize fitting = m_window->size().boundedTo(room.size() - margins);
    if (fitting != m_window->size())
        m_window->resize(fitting);
    const QSize outer = fitting + margins;
    QPoint at;
    if (keptAt.isValid()) {
        at = keptAt.toPoint();
    } else if (m_main) {
        const QRect beside = m_main->frameGeometry();
        int x = beside.right() + 1;
        // A main window whose frame ends at x 799 puts this window at 800; if a 400-wide frame
        // would pass a room ending at 1099, it goes to the main window's left edge minus 400.
        if (x + outer.width() > room.right() + 1)
            x = beside.left() - outer.width();
        at = QPoint(x, beside.top());
    } else {
        at = m_window->pos();
    }
    // This keeps the whole frame in the room, and std::clamp's low bound never exceeds its high
    // bound because the size was bounded to the room above.
    at.setX(std::clamp(at.x(), room.left(), room.right() + 1 - outer.width()));
    at.setY(std::clamp(at.y(), room.top(), room.bottom() + 1 - outer.height()));
    m_window->move(at);
}

void WindowPlace::keep() const
{
    const std::unique_ptr<QSettings> settings = userSettings();
    // The client size and the frame's position, which place() reads back on the next first Show.
    settings->setValue(m_key + QStringLiteral("/size"), m_window->size());
    settings->setValue(m_key + QStringLiteral("/place"), m_window->pos());
}
