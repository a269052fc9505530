// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

// Draws the Payload column of the Beacon lines window, marking the digits its receiver
// heard unsure (BeaconLinesModel::UnsurePositionsRole) as doubtful values are marked: in
// their colour, underlined. The cell's text stays the payload, to copy as it is.
class UnsureDigitsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
