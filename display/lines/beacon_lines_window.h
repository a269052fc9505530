// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "display/lines/beacon_lines_model.h"
#include "sharing/outbox.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QCheckBox;
class QModelIndex;
class QTableView;

// "Beacon lines": every line of the beacon text with its verdict, so that the operator can
// tell which lines became frames, which did not, and why. It follows the text as it changes
// and keeps the shown frame's line as its current row; double-clicking a row asks for the
// line to be shown in the box, and for a stored frame to be shown.
class BeaconLinesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BeaconLinesWindow(QWidget *parent = nullptr);

    // The text as the decoder reads it.
    void showText(const QString &text);
    qsizetype notedLineCount() const;
    // The text's lines counted, and its frames shared (see BeaconLinesModel::Counts).
    BeaconLinesModel::Counts counts() const;
    // The doubtful frames ticked for sharing, by line index, with their payloads: those
    // ticked before the window opened, and the operator's ticks since.
    QHash<qsizetype, QString> tickedLines() const;
    void setTickedLines(const QHash<qsizetype, QString> &ticked);
    // Where the lines' frames stand in the outbox, by line index, for the Sharing column.
    void showShareStandings(const QHash<qsizetype, FrameStanding> &standings);
    // The frame the main window shows: its line becomes the current row.
    void showFrame(int frameNumber);

signals:
    // A stored frame, 1 to the store's capacity, was double-clicked.
    void frameChosen(int frameNumber);
    // A line was double-clicked; position is where it starts in the box, each line end
    // counted as one character.
    void lineChosen(int position);
    // The operator ticked or unticked a doubtful frame for sharing: all the ticks now.
    void tickedLinesChanged(const QHash<qsizetype, QString> &ticked);

private:
    void chooseRow(const QModelIndex &index);
    void markShownFrame(bool scroll);

    int m_shownFrame = 0;

    BeaconLinesModel *m_model = nullptr;
    QCheckBox *m_notedOnly = nullptr;
    QTableView *m_table = nullptr;
};
