// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/lines/beacon_lines_window.h"

#include "decoding/beacon_decoder.h"
#include "display/common/artwork.h"
#include "display/common/control_names.h"
#include "display/common/window_fonts.h"
#include "display/common/window_place.h"
#include "display/lines/beacon_lines_model.h"
#include "display/lines/unsure_digits_delegate.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Width of a column holding sample in font, with 16 pixels added for the cell's margins.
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

    // The model is a child of the window and is destroyed with it.
    m_model = new BeaconLinesModel(this);
    // Ticks made in the table are passed on unchanged as the window's own signal.
    connect(m_model, &BeaconLinesModel::tickedLinesChanged, this,
            &BeaconLinesWindow::tickedLinesChanged);
    m_notedOnly = new QCheckBox(QStringLiteral("Only lines with a note"), this);
    m_notedOnly->setObjectName(BeaconLinesWindowControl::NOTED_ONLY);
    connect(m_notedOnly, &QCheckBox::toggled, m_model, &BeaconLinesModel::setNotedOnly);
    // Connected after setNotedOnly, so the model has already remapped its rows when the shown
    // frame's row is looked up again and scrolled to; if the filter now hides that row, the
    // selection is cleared.
    connect(m_notedOnly, &QCheckBox::toggled, this, [this] { markShownFrame(true); });

    m_table = new QTableView(this);
    m_table->setObjectName(BeaconLinesWindowControl::LINE_TABLE);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows are selected, one at a time, which markShownFrame relies on to show a single
    // current line.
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
    // Each sample is a wide text that the model itself writes in that column, such as the longest
    // verdict kind and "not stored".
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
    // Double-clicks go to chooseRow; edit triggers are off, so they never start an edit.
    connect(m_table, &QTableView::doubleClicked, this, &BeaconLinesWindow::chooseRow);

    auto *counts = new QLabel(this);
    counts->setObjectName(BeaconLinesWindowControl::LINE_COUNTS);
    counts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label follows each countsChanged and is filled once now, so it shows zero counts before
    // any text arrives.
    connect(m_model, &BeaconLinesModel::countsChanged, counts,
            [counts](const BeaconLinesModel::Counts &counted) {
                counts->setText(BeaconLinesModel::countsText(counted));
            });
    counts->setText(BeaconLinesModel::countsText(m_model->counts()));

    counts->setWordWrap(true); // so that it never makes the window wider

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_notedOnly);
    layout->addWidget(m_table);
    layout->addWidget(counts);
    resize(1100, 420);
    new WindowPlace(this, parent ? parent->window() : nullptr, QStringLiteral("beaconLines"));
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

BeaconLinesModel::Counts BeaconLinesWindow::counts() const
{
    return m_model->counts();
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
    // With no row for the frame, because none is shown or the filter hides its line, the table
    // keeps neither a current row nor a selection.
    const int row = m_model->frameRow(m_shownFrame);
    if (row < 0) {
        m_table->selectionModel()->clearCurrentIndex();
        m_table->clearSelection();
        return;
    }
    const QModelIndex current = m_model->index(row, BeaconLinesModel::LineColumn);
    m_table->setCurrentIndex(current);
    // Without scroll, the current row moves but the view stays put.
    if (scroll)
        m_table->scrollTo(current);
}

void BeaconLinesWindow::chooseRow(const QModelIndex &index)
{
    // The box position is clamped to INT_MAX to fit the signal's int.
    emit lineChosen(int(std::min<qsizetype>(m_model->boxPosition(index.row()), INT_MAX)));
    const qsizetype frame = m_model->frameNumber(index.row());
    // Only stored frames, 1 to capacity, are asked to be shown; a line with no frame, or one "not
    // stored", only moves the box.
    if (frame >= 1 && frame <= FRAME_STORE_CAPACITY)
        emit frameChosen(int(frame));
}
