// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/beacon_input_box.h"

#include "decoding/line_summary.h"
#include "decoding/line_verdict.h"
#include "decoding/split_beacon.h"

#include <QHelpEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A verdict is read at some 60 ns a character: a longer line in view would hold up every
// keystroke. Such a line is left unmarked; its tooltip still tells its notes.
constexpr qsizetype LONGEST_MARKED_LINE = 65536;

// Under what a frame holds amiss; under the marker, or what was taken for it, of a near miss.
const QColor FRAME_MARK_COLOUR(220, 0, 0);
const QColor NEAR_MISS_MARK_COLOUR(0, 96, 224);

QTextCharFormat markFormat(QTextCharFormat::UnderlineStyle style, const QColor &colour)
{
    QTextCharFormat format;
    format.setUnderlineStyle(style);
    format.setUnderlineColor(colour);
    return format;
}

// Calls f(start, line) for each line of one paragraph of the box as the decoder reads it:
// the paragraph ends a line, and so does each line break that Shift+Enter puts inside it.
template <typename F> void forEachLineOf(const QString &paragraph, F &&f)
{
    for (qsizetype start = 0;;) {
        const qsizetype end = paragraph.indexOf(QChar::LineSeparator, start);
        if (end < 0) {
            f(start, QStringView(paragraph).mid(start));
            return;
        }
        f(start, QStringView(paragraph).mid(start, end - start));
        start = end + 1;
    }
}

// A line of the box: its paragraph and where it starts there.
struct BoxLine
{
    QTextBlock block;
    qsizetype start = 0;
    QString text;
};

// How many paragraphs the box passes, blank ones, looking for the other line of a beacon
// split over two: enough for any log, and a bound on what one line in view costs.
constexpr int SPLIT_SEARCH_PARAGRAPHS = 64;

std::vector<BoxLine> linesOf(const QTextBlock &block)
{
    std::vector<BoxLine> lines;
    const QString paragraph = block.text();
    forEachLineOf(paragraph, [&](qsizetype start, QStringView line) {
        lines.push_back({block, start, line.toString()});
    });
    return lines;
}

// The line's number in the text as the decoder counts its lines (from 1).
qint64 lineNumberOf(const QTextBlock &block, qsizetype start)
{
    return block.blockNumber() + 1 + block.text().left(start).count(QChar::LineSeparator);
}

// The first line after (forward) or before the one at start that holds more than blanks.
std::optional<BoxLine> nearestContentLine(const QTextBlock &from, qsizetype start, bool forward)
{
    QTextBlock block = from;
    for (int passed = 0; block.isValid() && passed <= SPLIT_SEARCH_PARAGRAPHS; ++passed) {
        std::vector<BoxLine> lines = linesOf(block);
        if (!forward)
            std::reverse(lines.begin(), lines.end());
        for (BoxLine &line : lines) {
            const bool beyond =
                block != from || (forward ? line.start > start : line.start < start);
            if (beyond && !isBlankLine(line.text))
                return std::move(line);
        }
        block = forward ? block.next() : block.previous();
    }
    return std::nullopt;
}

bool sameMarks(const QList<QTextEdit::ExtraSelection> &a, const QList<QTextEdit::ExtraSelection> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QTextEdit::ExtraSelection &x, const QTextEdit::ExtraSelection &y) {
                          return x.cursor.selectionStart() == y.cursor.selectionStart() &&
                                 x.cursor.selectionEnd() == y.cursor.selectionEnd() &&
                                 x.format == y.format;
                      });
}

// Lines longer than this wrap at any character. Wrapping at word boundaries looks ahead to
// the end of each word, so a long run without blanks takes time that grows with the square
// of its length (seconds for a quarter of a million characters); wrapping anywhere grows
// with the length alone. Ordinary lines keep their word wrap.
constexpr int LONG_LINE = 4096;

// Whether a line from first to last (to the end when last is not valid) is long. A long
// line keeps its shaped text after its layout: finding the cursor or painting would
// otherwise shape the whole line once more.
bool anyLongLine(QTextBlock block, const QTextBlock &last)
{
    bool found = false;
    for (; block.isValid(); block = block.next()) {
        if (block.length() > LONG_LINE) {
            block.layout()->setCacheEnabled(true);
            found = true;
        }
        if (block == last)
            break;
    }
    return found;
}

// The box's plain text layout, wrapping at any character while the text holds a long line.
class LongLineLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    // Runs after every change and before any layout of the changed lines.
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        QTextDocument *text = document();
        QTextOption option = text->defaultTextOption();
        const bool wrappingAnywhere = option.wrapMode() == QTextOption::WrapAnywhere;
        // Only changed lines can have become long; any change can have ended the long ones.
        const int last = std::min(from + charsAdded, text->characterCount() - 1);
        const bool longLine = anyLongLine(text->findBlock(from), text->findBlock(last)) ||
                              (wrappingAnywhere && anyLongLine(text->firstBlock(), QTextBlock()));
        if (longLine == wrappingAnywhere) {
            QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
            return;
        }
        option.setWrapMode(longLine ? QTextOption::WrapAnywhere
                                    : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Lays the whole text out anew, this change included.
        text->setDefaultTextOption(option);
    }
};

} // namespace

BeaconInputBox::BeaconInputBox(QWidget *parent) : QPlainTextEdit(parent)
{
    auto *text = new QTextDocument(this);
    text->setDocumentLayout(new LongLineLayout(text));
    setDocument(text);
    connect(text, &QTextDocument::contentsChange, this, &BeaconInputBox::countCharactersTakenIn);
    connect(text, &QTextDocument::contentsChange, this, [this] { m_marksStale = true; });
}

QString BeaconInputBox::beaconText() const
{
    // The raw text keeps a no-break space, which plain text would turn into a blank.
    QString text = document()->toRawText();
    if (text.contains(QChar::LineSeparator))
        text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    std::vector<qsizetype> breaks;
    breaks.reserve(size_t(document()->blockCount()));
    for (qsizetype at = 0; (at = text.indexOf(QChar::ParagraphSeparator, at)) >= 0; ++at)
        breaks.push_back(at);
    // Grown where it stands and moved up a line at a time from its end, so that a long text
    // is held once: a second copy would stay with the allocator after each paste.
    qsizetype end = text.size();
    text.resize(end + qsizetype(breaks.size()));
    char16_t *s = reinterpret_cast<char16_t *>(text.data());
    for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
        const qsizetype shift = qsizetype(breaks.rend() - at);
        std::memmove(s + *at + 1 + shift, s + *at + 1, size_t(end - *at - 1) * sizeof(char16_t));
        s[*at + shift] = u'\n';
        s[*at + shift - 1] = u'\r';
        end = *at;
    }
    return text;
}

void BeaconInputBox::setMarksShown(bool shown)
{
    m_marksShown = shown;
    m_marksStale = true;
    viewport()->update();
}

void BeaconInputBox::setOpenEnd(bool open)
{
    m_openEnd = open;
    m_marksStale = true;
    viewport()->update();
}

// The text's last line, when no line end follows it, while the end is open.
bool BeaconInputBox::isOpenLine(const QTextBlock &block, qsizetype start, QStringView line) const
{
    return m_openEnd && !line.isEmpty() && block == document()->lastBlock() &&
           start + line.size() == block.length() - 1;
}

// The verdict a line in view is marked and told by, or none for a line without a note: its
// own, with the hints of a beacon split over it and the next line that holds more than blanks.
std::optional<LineVerdict> BeaconInputBox::markedVerdict(const QTextBlock &block, qsizetype start,
                                                         QStringView line) const
{
    if (isOpenLine(block, start, line))
        return std::nullopt;
    const LineSummary summary = summarizeLine(line);
    if (summary.noted) {
        LineVerdict verdict = lineVerdict(line);
        if (summary.shortAfterMarker >= 0) {
            const std::optional<BoxLine> next = nearestContentLine(block, start, true);
            if (next && !isOpenLine(next->block, next->start, next->text) &&
                holdsBeaconRest(next->text, summary.shortAfterMarker))
                addSplitHint(verdict, lineNumberOf(next->block, next->start));
        }
        return verdict;
    }
    const std::optional<BoxLine> previous = nearestContentLine(block, start, false);
    if (!previous)
        return std::nullopt;
    const int shortAfterMarker = summarizeLine(previous->text).shortAfterMarker;
    if (shortAfterMarker < 0 || !holdsBeaconRest(line, shortAfterMarker))
        return std::nullopt;
    return beaconRestVerdict(line, lineNumberOf(previous->block, previous->start));
}

void BeaconInputBox::paintEvent(QPaintEvent *event)
{
    markVisibleLines();
    QPlainTextEdit::paintEvent(event);
}

void BeaconInputBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_marksStale = true; // the lines in view may be others
    QPlainTextEdit::changeEvent(event);
}

// Only the lines in view are read, so that a keystroke or a paste costs the same whatever
// the length of the text; the marks are set only when they change, so that painting them
// costs nothing more.
void BeaconInputBox::markVisibleLines()
{
    const QTextBlock first = firstVisibleBlock();
    const QPointF offset = contentOffset();
    if (!m_marksStale && first.blockNumber() == m_markedFirstBlock && offset == m_markedOffset &&
        viewport()->size() == m_markedViewSize)
        return;
    m_marksStale = false;
    m_markedFirstBlock = first.blockNumber();
    m_markedOffset = offset;
    m_markedViewSize = viewport()->size();

    static const QTextCharFormat frameMark =
        markFormat(QTextCharFormat::WaveUnderline, FRAME_MARK_COLOUR);
    static const QTextCharFormat nearMissMark =
        markFormat(QTextCharFormat::DashUnderline, NEAR_MISS_MARK_COLOUR);
    QList<QTextEdit::ExtraSelection> marks;
    for (QTextBlock block = first; m_marksShown && block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > viewport()->height())
            break;
        forEachLineOf(block.text(), [&](qsizetype start, QStringView line) {
            if (line.size() > LONGEST_MARKED_LINE)
                return;
            const std::optional<LineVerdict> verdict = markedVerdict(block, start, line);
            if (!verdict)
                return;
            const QTextCharFormat &format = verdict->isFrame() ? frameMark : nearMissMark;
            for (const LineNote &note : verdict->notes) {
                const int from = block.position() + int(start + note.offset);
                const int to = from + int(note.length);
                // A payload taken without the marker is marked whole, with what it holds.
                if (!marks.isEmpty() && marks.back().cursor.selectionStart() <= from &&
                    to <= marks.back().cursor.selectionEnd())
                    continue;
                QTextCursor cursor(document());
                cursor.setPosition(from);
                cursor.setPosition(to, QTextCursor::KeepAnchor);
                marks.append({cursor, format});
            }
        });
    }
    if (!sameMarks(marks, extraSelections()))
        setExtraSelections(marks);
}

bool BeaconInputBox::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QPlainTextEdit::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString text = m_marksShown ? noteTextAt(help->pos()) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport());
    return true;
}

// The notes of the line at a place in the view, one a line; empty for a line without any.
QString BeaconInputBox::noteTextAt(const QPoint &position) const
{
    const QTextCursor cursor = cursorForPosition(position);
    const QTextBlock block = cursor.block();
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    if (position.y() < geometry.top() || position.y() >= geometry.bottom())
        return {}; // below the last line
    const int at = cursor.positionInBlock();
    QStringList notes;
    bool found = false;
    forEachLineOf(block.text(), [&](qsizetype start, QStringView line) {
        if (found || at > start + line.size())
            return;
        found = true;
        if (const std::optional<LineVerdict> verdict = markedVerdict(block, start, line)) {
            for (const LineNote &note : verdict->notes)
                notes << note.text;
        }
    });
    return notes.join(QLatin1Char('\n'));
}

void BeaconInputBox::countCharactersTakenIn(int, int, int charsAdded)
{
    // With undo off, the text is being set or cleared as a whole, which empties the history.
    if (document()->isUndoRedoEnabled())
        m_charactersTakenIn += charsAdded;
    else
        m_charactersTakenIn = 0;
}

void BeaconInputBox::insertFromMimeData(const QMimeData *source)
{
    const QString pasted = source ? source->text() : QString();
    if (isReadOnly() || pasted.isEmpty() ||
        m_charactersTakenIn + pasted.size() <= UNDO_CHARACTER_LIMIT) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    pasteWithoutUndo(pasted);
}

// The same text and cursor as an ordinary paste, put in as a new text: that empties the undo
// history and frees what it kept, and this paste has no undo step.
void BeaconInputBox::pasteWithoutUndo(const QString &pasted)
{
    const QTextCursor cursor = textCursor();
    QString text = document()->toRawText(); // line ends as they stand, no-break spaces kept
    const int tail = int(text.size()) - cursor.selectionEnd();
    text.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), pasted);
    setPlainText(text);
    QTextCursor afterPaste(document());
    afterPaste.setPosition(document()->characterCount() - 1 - tail);
    setTextCursor(afterPaste);
}
