// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/configuration.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// File > "Sharing…": the callsign, the station's position, the satellite's NORAD ID and the
// servers that frames are shared with, and the switch that turns sharing on. The switch
// stays off while a setting is missing or wrong, and the dialog says which. OK writes them
// to conf.ini (its other lines kept), and they take effect at once.
class SharingDialog : public QDialog
{
    Q_OBJECT

public:
    // Starts from the settings written; saves to confPath.
    SharingDialog(QWidget *window, const SharingConfiguration &written, const QString &confPath);

    // The settings as the fields stand.
    SharingConfiguration sharing() const;

    void accept() override;

signals:
    // Written to conf.ini.
    void saved(const SharingConfiguration &sharing);

private:
    void showProblems();

    QString m_confPath;
    QLineEdit *m_callsign;
    QLineEdit *m_position;
    QLineEdit *m_noradId;
    QPlainTextEdit *m_servers;
    QCheckBox *m_share;
    QLabel *m_problems;
};
