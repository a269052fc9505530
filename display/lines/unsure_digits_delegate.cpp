// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/lines/unsure_digits_delegate.h"

#include "decoding/line_rule.h"
#include "display/common/doubtful_value.h"
#include "display/lines/beacon_lines_model.h"

#include <QApplication>
#include <QPainter>

// Splits the Payload cell's painting in two: the style draws the cell without its text, then each
// character is drawn on its own so that unsure ones can be coloured and underlined.
void UnsureDigitsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // A bit mask in which bit n set means character n was heard unsure, so 0b101 marks the first
    // and third characters.
    const uint unsure = index.data(BeaconLinesModel::UnsurePositionsRole).toUInt();
    // With no unsure character, the cell is drawn the usual way.
    if (unsure == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    // Emptying the text makes the style draw only the background, selection and focus, so the
    // characters drawn below are not drawn twice.
    cell.text.clear();
    const QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget); // without its text

    // Insets the text rect by the focus frame margin plus one on each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget)
                           .adjusted(margin, 0, -margin, 0);
    const QFontMetrics metrics(cell.font);
    // Centres one line of the font vertically in the area.
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    const QColor plain = cell.palette.color(
        cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    QFont marked = cell.font;
    marked.setUnderline(true);
    painter->save();
    painter->setClipRect(area);
    int x = area.left();
    int position = 0;
    // toUcs4 gives one position per code point, so a character outside the Basic Multilingual
    // Plane is not split and counts once.
    for (const uint codePoint : text.toUcs4()) {
        const QString character =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
        // Only the first PAYLOAD_LENGTH positions read a bit from the mask; characters after those
        // are never marked.
        const bool doubtful = position < PAYLOAD_LENGTH && (unsure >> position & 1u);
        painter->setFont(doubtful ? marked : cell.font);
        painter->setPen(doubtful ? DOUBTFUL_VALUE_COLOUR : plain);
        painter->drawText(QPoint(x, baseline), character);
        x += metrics.horizontalAdvance(character);
        ++position;
    }
    painter->restore();
}
