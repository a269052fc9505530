// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/lines/beacon_lines_window.h"

#include "decoding/beacon_decoder.h"
#include "display/common/artwork.h"
#include "display/common/control_names.h"
#include "display/common/window_fonts.h"
#include "display/lines/beacon_lines_model.h"
#include "display/lines/unsure_digits_delegate.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

int columnWidth(const QFont &font, const QString &sample)
{
    return QFontMetrics(font).horizontalAdvance(sample) + 16; // and the cell's margins
}

} // namespace

BeaconLinesWindow::BeaconLinesWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(BeaconLinesWindowControl::WINDOW);
    setWindowTitle(QStringLiteral("Beacon lines"));
    setWindowIcon(programIcon());

    m_model = new BeaconLinesModel(this);
    connect(m_model, &BeaconLinesModel::tickedLinesChanged, this,
            &BeaconLinesWindow::tickedLinesChanged);
    m_notedOnly = new QCheckBox(QStringLiteral("Only lines with a note"), this);
    m_notedOnly->setObjectName(BeaconLinesWindowControl::NOTED_ONLY);
    connect(m_notedOnly, &QCheckBox::toggled, m_model, &BeaconLinesModel::setNotedOnly);
    connect(m_notedOnly, &QCheckBox::toggled, this, [this] { markShownFrame(true); });

    m_table = new QTableView(this);
    m_table->setObjectName(BeaconLinesWindowControl::LINE_TABLE);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    // Rows of one fixed height, so that a long log is laid out without reading its rows.
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setStretchLastSection(true);
    // Columns as wide as their longest usual texts; the diagnostic takes the rest.
    const QFont font = this->font();
    columns->resizeSection(BeaconLinesModel::LineColumn, columnWidth(font, "000000"));
    columns->resizeSection(BeaconLinesModel::TimeColumn,
                           columnWidth(font, "2026-12-13T14:02:11.250Z"));
    columns->resizeSection(BeaconLinesModel::VerdictColumn,
                           columnWidth(font, "frame with non-hexadecimal characters"));
    columns->resizeSection(BeaconLinesModel::FrameColumn, columnWidth(font, "not stored"));
    columns->resizeSection(BeaconLinesModel::SharingColumn,
                           columnWidth(font, "refused: Error: bad frame"));
    columns->resizeSection(BeaconLinesModel::PayloadColumn,
                           columnWidth(fixedPitchFont(9), QString(PAYLOAD_LENGTH, '0')));
    m_table->setItemDelegateForColumn(BeaconLinesModel::PayloadColumn,
                                      new UnsureDigitsDelegate(m_table));
    connect(m_table, &QTableView::doubleClicked, this, &BeaconLinesWindow::chooseRow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_notedOnly);
    layout->addWidget(m_table);
    resize(1100, 420);
}

void BeaconLinesWindow::showText(const QString &text)
{
    m_model->setText(text);
    markShownFrame(false); // its line may have moved; the view stays where the operator put it
}

QHash<qsizetype, QString> BeaconLinesWindow::tickedLines() const
{
    return m_model->tickedLines();
}

void BeaconLinesWindow::showShareStandings(const QHash<qsizetype, FrameStanding> &standings)
{
    m_model->setShareStandings(standings);
}

void BeaconLinesWindow::setTickedLines(const QHash<qsizetype, QString> &ticked)
{
    m_model->setTickedLines(ticked);
}

qsizetype BeaconLinesWindow::notedLineCount() const
{
    return m_model->notedLineCount();
}

void BeaconLinesWindow::showFrame(int frameNumber)
{
    m_shownFrame = frameNumber;
    markShownFrame(true);
}

void BeaconLinesWindow::markShownFrame(bool scroll)
{
    const int row = m_model->frameRow(m_shownFrame);
    if (row < 0) {
        m_table->selectionModel()->clearCurrentIndex();
        m_table->clearSelection();
        return;
    }
    const QModelIndex current = m_model->index(row, BeaconLinesModel::LineColumn);
    m_table->setCurrentIndex(current);
    if (scroll)
        m_table->scrollTo(current);
}

void BeaconLinesWindow::chooseRow(const QModelIndex &index)
{
    emit lineChosen(int(std::min<qsizetype>(m_model->boxPosition(index.row()), INT_MAX)));
    const qsizetype frame = m_model->frameNumber(index.row());
    if (frame >= 1 && frame <= FRAME_STORE_CAPACITY)
        emit frameChosen(int(frame));
}

void BeaconLinesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        placeBesideParent();
    }
}

// Beside the main window, on its right where there is room, else on its left, and never
// past the edge of the screen, so that both can be seen at once as far as they fit.
void BeaconLinesWindow::placeBesideParent()
{
    const QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main || !main->screen())
        return;
    const QRect screen = main->screen()->availableGeometry();
    const QRect beside = main->frameGeometry();
    // The frame's margins, as far as they are known before the window is on screen.
    const QSize margins = frameGeometry().size() - size();
    const QSize fitting = size().boundedTo(screen.size() - margins);
    if (fitting != size())
        resize(fitting);
    const QSize outer = fitting + margins;
    int x = beside.right() + 1;
    if (x + outer.width() > screen.right() + 1)
        x = beside.left() - outer.width();
    if (x < screen.left())
        x = screen.right() + 1 - outer.width();
    const int y = std::clamp(beside.top(), screen.top(), screen.bottom() + 1 - outer.height());
    move(std::max(x, screen.left()), std::max(y, screen.top()));
}
