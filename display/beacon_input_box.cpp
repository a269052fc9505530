#include "display/beacon_input_box.h"

#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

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
