// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/lines/beacon_lines_window.h"

#include "decoding/beacon_decoder.h"
#include "display/common/artwork.h"
#include "display/common/control_names.h"
#include "display/common/window_fonts.h"
#include "display/lines/beacon_lines_model.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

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
    m_notedOnly = new QCheckBox(QStringLiteral("Only lines with a note"), this);
    m_notedOnly->setObjectName(BeaconLinesWindowControl::NOTED_ONLY);
    connect(m_notedOnly, &QCheckBox::toggled, m_model, &BeaconLinesModel::setNotedOnly);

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
    columns->resizeSection(BeaconLinesModel::PayloadColumn,
                           columnWidth(fixedPitchFont(9), QString(PAYLOAD_LENGTH, '0')));
    connect(m_table, &QTableView::doubleClicked, this, &BeaconLinesWindow::chooseRow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_notedOnly);
    layout->addWidget(m_table);
    resize(1100, 420);
}

void BeaconLinesWindow::showText(const QString &text)
{
    m_model->setText(text);
}

qsizetype BeaconLinesWindow::notedLineCount() const
{
    return m_model->notedLineCount();
}

void BeaconLinesWindow::chooseRow(const QModelIndex &index)
{
    const qsizetype frame = m_model->frameNumber(index.row());
    if (frame >= 1 && frame <= FRAME_STORE_CAPACITY)
        emit frameChosen(int(frame));
}
