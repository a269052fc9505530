// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/status_line.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

StatusLine::StatusLine(QWidget *parent) : QLabel(parent)
{
    // Plain text, so characters in a path are never taken as rich-text markup. No word wrap keeps
    // it to one line.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString StatusLine::shownText() const
{
    // Elided to the contents width each time it is asked for, so a resize changes the result
    // without anything being stored.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

// The whole text, only while it is elided (a tooltip that repeats the line says nothing), and
// the details.
bool StatusLine::event(QEvent *event)
{
    // A tooltip set explicitly takes over. Only without one is the tooltip built from the elision
    // and the details.
    if (event->type() != QEvent::ToolTip || !toolTip().isEmpty())
        return QLabel::event(event);
    QStringList parts;
    if (shownText() != text())
        parts << text();
    if (m_details) {
        if (const QString details = m_details(); !details.isEmpty())
            parts << details;
    }
    // With nothing to tell, any open tooltip is hidden. Returning true in both cases keeps QLabel
    // from showing its own tooltip.
    if (parts.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                           parts.join(QLatin1Char('\n')), this);
    return true;
}

void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Draws the elided text in place of QLabel's own painting.
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}
