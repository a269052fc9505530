// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/reception_clock.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;

// Asked before frames whose time is not known in UTC are shared: the log's date and zone,
// for lines with only a time of day or a time without its zone, and the reception time of
// frames written without any time, such as pasted text. For a recording's transcript whose
// start was only guessed from the file's age, the recording's start instead. Whatever is
// left empty stays unknown, and those frames are not shared.
class ShareTimeDialog : public QDialog
{
    Q_OBJECT

public:
    // frames: how many lack a UTC time, for the question. guessedStart: the start the text's
    // times stand on when it was guessed from a recording file's age, else invalid.
    ShareTimeDialog(QWidget *window, qint64 frames, const QDateTime &guessedStart = {});

    // Sets on the clock what the operator gave.
    void confirmOn(ReceptionClock &clock) const;

    void accept() override;

private:
    QDateTime m_guessedStart;
    // The recording's start is asked for alone; otherwise the log's date, zone and time.
    QLineEdit *m_start = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_zone = nullptr;
    QLineEdit *m_receptionTime = nullptr;
    QLabel *m_problem;
};
