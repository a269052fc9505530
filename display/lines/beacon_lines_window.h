// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class BeaconLinesModel;
class QCheckBox;
class QModelIndex;
class QTableView;

// "Beacon lines": every line of the beacon text with its verdict, so that the operator can
// tell which lines became frames, which did not, and why. It follows the text as it changes;
// double-clicking a stored frame asks for it to be shown.
class BeaconLinesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BeaconLinesWindow(QWidget *parent = nullptr);

    // The text as the decoder reads it.
    void showText(const QString &text);
    qsizetype notedLineCount() const;

signals:
    // A stored frame, 1 to the store's capacity, was double-clicked.
    void frameChosen(int frameNumber);

private:
    void chooseRow(const QModelIndex &index);

    BeaconLinesModel *m_model = nullptr;
    QCheckBox *m_notedOnly = nullptr;
    QTableView *m_table = nullptr;
};
