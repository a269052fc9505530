// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/reception_clock.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// Asked before frames whose time is not known in UTC are shared: the log's date and zone,
// for lines with only a time of day or a time without its zone, and the reception time of
// frames written without any time, such as pasted text. Whatever is left empty stays
// unknown, and those frames are not shared.
class ShareTimeDialog : public QDialog
{
    Q_OBJECT

public:
    // frames: how many lack a UTC time, for the question.
    ShareTimeDialog(QWidget *window, qint64 frames);

    // Sets on the clock what the operator gave.
    void confirmOn(ReceptionClock &clock) const;

    void accept() override;

private:
    QLineEdit *m_date;
    QLineEdit *m_zone;
    QLineEdit *m_receptionTime;
    QLabel *m_problem;
};
