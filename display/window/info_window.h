// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// The about window: title, version line, contacts, a picture of the satellite and the
// warranty disclaimer. Deletes itself when closed.
class InfoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit InfoWindow(QWidget *parent = nullptr);
};
