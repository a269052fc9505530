// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/message_box.h"

void showMessage(QWidget *window, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, window);
    // open() returns at once and nothing else keeps the pointer, so the box deletes itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
