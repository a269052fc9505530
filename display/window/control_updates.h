// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

class QColor;
class QLineEdit;
class QString;
class QWidget;

// Changes to a control that leave it alone when it shows that already: the grid and the
// counter are rewritten at every keystroke, and each real change lays out and repaints.

// Sets one colour of the control's own palette.
void setPaletteColour(QWidget *control, QPalette::ColorRole role, const QColor &colour);

// Shows the text from its start, so that a text wider than the field shows its sign and
// first digits rather than its end.
void setFieldText(QLineEdit *field, const QString &text);
