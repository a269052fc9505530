// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/control_updates.h"

#include <QLineEdit>
#include <QWidget>

void setPaletteColour(QWidget *control, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = control->palette();
    if (palette.color(role) == colour)
        return;
    palette.setColor(role, colour);
    control->setPalette(palette);
}

void setFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    field->setText(text);
    // The cursor goes to the start only when the text changed, so a field left alone keeps its
    // cursor.
    field->setCursorPosition(0);
}
