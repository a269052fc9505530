// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A message over the window that does not wait for the operator: the window goes on
// decoding, following and converting while it stands, and it deletes itself when closed.
void showMessage(QWidget *window, QMessageBox::Icon icon, const QString &title,
                 const QString &text);
