// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSettings;
class QWidget;

// The user's settings, beside the user's conf.ini: ~/.config/orvante-cw/orvante-cw.conf.
std::unique_ptr<QSettings> userSettings();

// Where an extra window opens: the first time it is shown, at the place and size the user's
// settings keep for it under its name, else beside the main window (on its right where there
// is room, else on its left), and in either case whole on the screen the main window is on,
// as far as it fits. Each time it is hidden or closed, its place and size are kept.
class WindowPlace : public QObject
{
    Q_OBJECT

public:
    // Watches window, whose child it becomes; main: the window it opens beside.
    WindowPlace(QWidget *window, const QWidget *main, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void keep() const;

    QWidget *m_window;
    const QWidget *m_main;
    QString m_key;
    bool m_placed = false;
};
