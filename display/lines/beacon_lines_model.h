// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_summary.h"
#include "decoding/line_verdict.h"
#include "sharing/outbox.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QHash>

// Every line of the beacon text as a row: its number, time, verdict, frame number, where
// its frame stands with the servers it is shared with, payload and diagnostic. Only the lines'
// places, frame numbers and whether they carry a note are kept for the whole text; a row's verdict
// is read when the row is shown, and the last few are kept, so that a long log costs no more than
// the rows in view.
class BeaconLinesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        LineColumn,
        TimeColumn,
        VerdictColumn,
        FrameColumn,
        SharingColumn,
        PayloadColumn,
        DiagnosticColumn,
        ColumnCount
    };

    enum Role
    {
        // Of the Payload column: the payload positions its receiver heard unsure, bit k - 1
        // for position k, as a uint.
        UnsurePositionsRole = Qt::UserRole + 1,
    };

    using QAbstractTableModel::QAbstractTableModel;

    // The text as the decoder reads it. Rows that stay keep their place, so that a view
    // stays where it was as the text changes.
    void setText(const QString &text);
    // Only the lines with a note, or every line.
    void setNotedOnly(bool notedOnly);
    bool notedOnly() const { return m_notedOnly; }
    qsizetype notedLineCount() const { return qsizetype(m_lines.notedLines().size()); }
    // The frame number of a row's line, 0 when it is no frame.
    qsizetype frameNumber(int row) const { return m_lines.frameNumber(lineIndex(row)); }
    // The index of a row's line in the text, from 0.
    qsizetype lineIndex(int row) const;
    // Where a row's line starts in the text as the box holds it, with one character for
    // each line end where the decoder reads CR LF.
    qsizetype boxPosition(int row) const;
    // The row of a frame's line, or -1 when it has none (not shown, or no such frame).
    int frameRow(qsizetype frameNumber) const;

    // The doubtful frames (frames with a note) the operator ticked in the Frame column for
    // sharing: each line's index with its payload then, so that a line changed since is not
    // taken for the one ticked.
    const QHash<qsizetype, QString> &tickedLines() const { return m_ticked; }
    // The ticks kept from before: the window's owner keeps them while no window is open.
    void setTickedLines(const QHash<qsizetype, QString> &ticked);

    // Where the frames stand in the outbox, by line index: "shared", "waiting", or "refused"
    // with the server's text. Lines without one were not queued.
    void setShareStandings(const QHash<qsizetype, FrameStanding> &standings);

    // The text's lines at a glance: those with anything on them, the frames sure and those
    // with unsure digits or another note, the lines lost (the marker heard, but no frame), and
    // the frames shared. Counted as the text or the standings change.
    struct Counts
    {
        qsizetype lines = 0, sureFrames = 0, notedFrames = 0, lostLines = 0;
        qsizetype shared = -1; // -1: not known
    };
    Counts counts() const { return m_counts; }
    // Of any text's lines, and of where their frames stand in the outbox where known.
    static Counts countLines(const BeaconLines &lines,
                             const QHash<qsizetype, FrameStanding> *standings = nullptr);
    static QString countsText(const Counts &counts);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The operator ticked or unticked a doubtful frame.
    void tickedLinesChanged(const QHash<qsizetype, QString> &ticked);
    void countsChanged(const Counts &counts);

private:
    int rowsOf(const BeaconLines &lines) const;
    void count();
    static qsizetype sharedFrames(const QHash<qsizetype, FrameStanding> &standings);
    const LineVerdict &verdict(qsizetype line) const;
    QString noiseTime(qsizetype line) const;
    bool tickable(qsizetype line) const;

    BeaconLines m_lines;
    bool m_notedOnly = false;
    QHash<qsizetype, QString> m_ticked;
    QHash<qsizetype, FrameStanding> m_standings;
    mutable QCache<qsizetype, LineVerdict> m_verdicts{256};
    Counts m_counts;
};
