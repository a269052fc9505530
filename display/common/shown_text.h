// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A text from outside, such as a file's name, as a title or the status line shows it on
// one line: control characters, and the line and paragraph separators, are written as
// escapes (\n, \r, \t, \x1b, \u009b), so that the text can neither break the line nor
// hide what it is. A backslash stays as it is.
QString withControlsEscaped(const QString &text);
