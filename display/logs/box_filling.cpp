// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/box_filling.h"

#include "display/logs/box_log.h"
#include "sources/log_text.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// Characters of a long text in the box after which the text going in lets them go, so that
// the log's text and the box's are not both held whole.
constexpr qsizetype RELEASE_FILLED = 8 << 20;

} // namespace

BoxFilling::BoxFilling(QPlainTextEdit *input, BoxLog *log, QObject *parent)
    : QObject(parent), m_input(input), m_log(log), m_fillTimer(new QTimer(this))
{
    m_fillTimer->setSingleShot(true);
    connect(m_fillTimer, &QTimer::timeout, this, &BoxFilling::fillPart);
    // An edit by hand makes the followed text something other than the box's.
    connect(input->document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_log->isChangingText())
            forgetFollowedText();
    });
}

void BoxFilling::replaceText(QString text, bool showEnd)
{
    const BoxLog::TextChange changing(m_log);
    stop();
    m_log->setGuessedStart(QDateTime());
    if (m_log->isFollowed()) {
        m_followedText = text;
        m_followedTextKept = true;
    } else {
        forgetFollowedText();
    }
    const qsizetype firstPart = partEnd(text, 0, FILL_PART);
    if (firstPart == text.size()) {
        m_input->setPlainText(text);
    } else {
        // The box takes no edit until it holds the whole text.
        m_input->setReadOnly(true);
        m_fillPosition = firstPart;
        m_fillKeepsEnd = showEnd;
        m_fillDecoded = true;
        m_fillFollowed = m_takingFollowed;
        emit textLoading(text);
        m_input->setPlainText(text.left(firstPart));
        m_fillText = std::move(text);
        allowUndo();
        m_fillTimer->start();
    }
    if (showEnd) {
        m_input->moveCursor(QTextCursor::End);
        m_input->verticalScrollBar()->setValue(m_input->verticalScrollBar()->maximum());
    }
}

void BoxFilling::fillPart()
{
    if (!isFilling())
        return;
    const qsizetype end = partEnd(m_fillText, m_fillPosition, FILL_PART);
    appendToBox(QStringView(m_fillText).sliced(m_fillPosition, end - m_fillPosition).toString(),
                m_fillKeepsEnd);
    m_fillPosition = end;
    if (m_fillPosition < m_fillText.size()) {
        emit partFilled(m_fillReleased + m_fillPosition, m_fillReleased + m_fillText.size());
        if (m_fillPosition >= RELEASE_FILLED) {
            m_fillText = QStringView(m_fillText).sliced(m_fillPosition).toString();
            m_fillReleased += m_fillPosition;
            m_fillPosition = 0;
        }
        m_fillTimer->start();
        return;
    }
    stop();
    emit allIn();
    const QScopedValueRollback<bool> followed(m_takingFollowed, m_fillFollowed);
    emit textLoaded(!m_fillDecoded);
}

void BoxFilling::stop()
{
    if (!isFilling())
        return;
    m_fillTimer->stop();
    m_fillText.clear();
    m_fillPosition = -1;
    m_fillReleased = 0;
    m_input->setReadOnly(false);
    allowUndo();
}

void BoxFilling::allowUndo()
{
    m_input->document()->setUndoRedoEnabled(!m_log->isFollowed() && !isFilling());
}

void BoxFilling::takeFollowed(const std::function<void()> &change)
{
    const QScopedValueRollback<bool> followed(m_takingFollowed, true);
    change();
}

void BoxFilling::appendHeardText(const QString &text)
{
    // A line the operator left open is no part of the first line heard.
    const bool lineOpen = isFilling() ? !m_fillText.isEmpty() && !m_fillText.endsWith(u'\n')
                                      : !m_input->document()->lastBlock().text().isEmpty();
    takeFollowed([&] { appendText(lineOpen ? QLatin1Char('\n') + text : text); });
    emit heardTextAppended();
}

void BoxFilling::appendText(const QString &text)
{
    QString fitted = fitForInputBox(text);
    if (m_followedTextKept)
        m_followedText += fitted;
    if (isFilling()) {
        // What is in the box already is no longer kept.
        m_fillText.remove(0, m_fillPosition);
        m_fillReleased += m_fillPosition;
        m_fillPosition = 0;
        m_fillText += fitted;
        m_fillDecoded = false;
        m_fillFollowed = true;
    } else if (fitted.size() > FILL_PART) {
        m_input->setReadOnly(true);
        m_fillText = std::move(fitted);
        m_fillPosition = 0;
        m_fillKeepsEnd = true;
        m_fillDecoded = false;
        m_fillFollowed = true;
        allowUndo();
        m_fillTimer->start();
    } else {
        appendToBox(fitted, true);
    }
}

// New lines go below the box's text, wherever the operator's cursor is. The box follows
// them while it shows its end; an operator who scrolled away keeps the view.
void BoxFilling::appendToBox(const QString &text, bool followEnd)
{
    const BoxLog::TextChange changing(m_log);
    QScrollBar *bar = m_input->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(m_input->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (followEnd && atEnd)
        bar->setValue(bar->maximum());
}

void BoxFilling::forgetFollowedText()
{
    m_followedText = QString();
    m_followedTextKept = false;
}
