// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

// What the window tests do as the operator does it, where Qt's own calls would tell nobody.

// As the operator cancels: QProgressDialog::cancel() itself tells nobody.
inline void clickCancel(QProgressDialog *progress)
{
    QVERIFY(progress);
    progress->findChild<QPushButton *>()->click();
}

// The ways an operator stops work whose progress a dialog shows.
enum class CancelBy
{
    Button,      // its Cancel button
    Escape,      // the Escape key
    CloseButton, // the window manager's close button on its title bar
};
Q_DECLARE_METATYPE(CancelBy)

inline void cancelProgress(QProgressDialog *progress, CancelBy how)
{
    QVERIFY(progress);
    switch (how) {
    case CancelBy::Button:
        clickCancel(progress);
        break;
    case CancelBy::Escape:
        QTest::keyClick(progress, Qt::Key_Escape);
        break;
    case CancelBy::CloseButton:
        progress->close();
        break;
    }
}

// Drags urls over the widget and drops them, as the window system delivers a drop: the
// enter goes to the widget or the first parent that takes it, the drop to the one that
// took it. Whether the drop was taken.
inline bool drop(QWidget *target, QMimeData *data)
{
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// The messages shown over window, left open for the test to answer.
inline QList<QMessageBox *> shownMessages(const QWidget *window)
{
    QList<QMessageBox *> shown;
    for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            shown << box;
    }
    return shown;
}

// The texts of the messages shown over window; every message box is gone afterwards.
inline QStringList takeMessages(QWidget *window)
{
    QStringList texts;
    for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            texts << box->text();
        delete box;
    }
    return texts;
}
