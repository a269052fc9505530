// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QProgressDialog;
class QWidget;

// The dialog over window that shows how far work in the background got, in steps from 0 to
// steps. The window goes on meanwhile, so it is not modal; it shows once the work takes
// more than half a second. Its Cancel button, Escape and its close button all cancel the
// work: canceled() tells each once, and the dialog stays open until the work's owner closes
// it.
QProgressDialog *workProgressDialog(const QString &label, int steps, QWidget *window);
