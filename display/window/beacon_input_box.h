// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_verdict.h"

#include <QPlainTextEdit>

#include <optional>

class QTextBlock;
struct LineSummary;

// The beacon input box: a plain text box that stays quick on very long lines and keeps its
// undo history to a bounded size, whatever the operator pastes. It marks the lines that carry
// a note in their verdict, only those in view, and tells the note in a tooltip over the line:
// a wavy underline under what a frame holds amiss (characters that are not hexadecimal
// digits, a payload taken without the marker), a dashed one under a near miss's marker.
// The two lines of a beacon split over them are marked and told as such, when the other
// line is near enough to be found from the one in view.
class BeaconInputBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit BeaconInputBox(QWidget *parent = nullptr);

    // The text as the decoder reads it: every line the operator sees ends with CR LF, the
    // line breaks inside a paragraph too, and a no-break space stays what it is.
    QString beaconText() const;

    // The marks, their tooltips and the count of lines with a note can be switched off, to
    // measure what they cost.
    void setMarksShown(bool shown);
    bool marksShown() const { return m_marksShown; }

    // While a log is followed, its last line, until its line end comes, is still being
    // written: it gets no mark and no note, which its next characters could make wrong.
    void setOpenEnd(bool open);
    bool hasOpenEnd() const { return m_openEnd; }

    // Characters taken in since the undo history was last emptied, summed up, beyond which a
    // paste empties the history instead of adding to it: the text keeps every character it
    // took in until then, so that an edit can be undone.
    static constexpr qint64 UNDO_CHARACTER_LIMIT = 2'000'000;

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void countCharactersTakenIn(int position, int charsRemoved, int charsAdded);
    void pasteWithoutUndo(const QString &pasted);
    void markVisibleLines();
    QString noteTextAt(const QPoint &position) const;
    bool isOpenLine(const QTextBlock &block, qsizetype start, QStringView line) const;
    std::optional<LineVerdict> markedVerdict(const QTextBlock &block, qsizetype start,
                                             QStringView line) const;

    qint64 m_charactersTakenIn = 0;
    bool m_marksShown = true;
    bool m_openEnd = false;
    // What the marks were made for: the text, the first line in view and where it stands,
    // and the size of the view. Any change makes them anew before the next paint.
    bool m_marksStale = true;
    int m_markedFirstBlock = -1;
    QPointF m_markedOffset;
    QSize m_markedViewSize;
};
