// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/log_saving.h"

#include "display/common/control_names.h"
#include "display/common/shown_text.h"
#include "display/window/log_loading.h"
#include "display/window/message_box.h"
#include "outputs/durable_write.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace {

const QString LOG_FILTERS = QStringLiteral("Beacon logs (*.txt *.log);;All files (*)");

QString shownPath(const QString &path)
{
    return withControlsEscaped(QDir::toNativeSeparators(path));
}

// The box's lines, each ended by LF but for its last, as an opened log went in; a no-break
// space stays what it is.
QByteArray boxBytes(const QPlainTextEdit *input)
{
    QString text = input->document()->toRawText();
    // Qt keeps a paragraph separator (U+2029) between the box's blocks and a line separator
    // (U+2028) for a break within one; both become LF, so the lines "a" and "b" give "a\nb", with
    // no LF after the last.
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace

LogSaving::LogSaving(QWidget *window, QPlainTextEdit *input, LogLoading *loading)
    : QObject(window), m_window(window), m_input(input), m_loading(loading)
{
    using namespace MainWindowControl;
    m_save = new QAction(QStringLiteral("Save log"), this);
    m_save->setObjectName(SAVE_LOG_ITEM);
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_save, &QAction::triggered, this, &LogSaving::saveLog);

    m_saveAs = new QAction(QStringLiteral("Save log as…"), this);
    m_saveAs->setObjectName(SAVE_LOG_AS_ITEM);
    connect(m_saveAs, &QAction::triggered, this, &LogSaving::chooseFileToSave);

    // Every change of the box's document comes here, including those LogLoading makes itself;
    // textChanged tells them apart.
    connect(input->document(), &QTextDocument::contentsChange, this, &LogSaving::textChanged);
    connect(loading, &LogLoading::followingChanged, this, &LogSaving::offerItems);
    // With corrections unsaved, the log waits: false is returned, and again runs only once
    // whenSaved's question is answered by a save that succeeds or by Discard.
    loading->setReplaceCheck([this](const std::function<void()> &again) {
        if (!m_unsaved)
            return true;
        whenSaved(again);
        return false;
    });
    // Lets eventFilter hold back the window's Close while corrections are unsaved.
    window->installEventFilter(this);
}

QList<QAction *> LogSaving::menuItems() const
{
    return {m_save, m_saveAs};
}

// Only the operator's changes to a log's text count: not a log going in or growing, and
// not text typed or pasted without a log, which was never in a file.
void LogSaving::textChanged(int, int charsRemoved, int charsAdded)
{
    // A change of format alone reports no characters removed or added and does not count; deleting
    // three characters (charsRemoved 3) does.
    if ((charsRemoved > 0 || charsAdded > 0) && !m_loading->isChangingText() &&
        !m_loading->logPath().isEmpty())
        setUnsaved(true);
}

void LogSaving::setUnsaved(bool unsaved)
{
    // unsavedChanged is emitted only when the state flips, not on every edit.
    if (unsaved == m_unsaved)
        return;
    m_unsaved = unsaved;
    emit unsavedChanged(unsaved);
}

// A followed log is its CW decoder's to write: the box's text goes to another file.
void LogSaving::offerItems()
{
    m_save->setEnabled(!m_loading->isFollowing());
}

bool LogSaving::saveLog()
{
    // With no file behind the box's text, or while it is followed, Save asks for a file as "Save
    // log as…" does; the result is true only when nothing is left unsaved and the text has a file.
    if (m_loading->logPath().isEmpty() || m_loading->isFollowing()) {
        chooseFileToSave();
        return !m_unsaved && !m_loading->logPath().isEmpty();
    }
    return saveLogAs(m_loading->logPath());
}

bool LogSaving::saveLogAs(const QString &path)
{
    const QString title = QStringLiteral("Error");
    // Half a log in the box would be saved over the whole one.
    if (m_input->isReadOnly()) {
        showMessage(m_window, QMessageBox::Warning, title,
                    QStringLiteral("The log is still going into the box; save it once it is "
                                   "all in."));
        return false;
    }
    // Absolute paths are compared, so a relative and a full name of the followed log both match;
    // links are not resolved.
    if (m_loading->isFollowing() &&
        QFileInfo(path).absoluteFilePath() == QFileInfo(m_loading->logPath()).absoluteFilePath()) {
        showMessage(m_window, QMessageBox::Warning, title,
                    QStringLiteral("%1 is being followed, and its CW decoder writes it: save the "
                                   "log under another name.")
                        .arg(shownPath(path)));
        return false;
    }
    QString reason;
    // On failure the reason given back is shown below the path, and the box and the unsaved state
    // stay as they were.
    if (!writeFileDurably(path, boxBytes(m_input), &reason)) {
        showMessage(
            m_window, QMessageBox::Warning, title,
            QStringLiteral("The log could not be saved as\n%1\n\n%2").arg(shownPath(path), reason));
        return false;
    }
    // While following, the box's text stays the followed log's, so its name is not moved to the
    // copy, though the corrections count as saved.
    if (!m_loading->isFollowing())
        m_loading->setLogName(path);
    setUnsaved(false);
    emit statusMessage(QStringLiteral("log saved as %1").arg(shownPath(path)));
    return true;
}

void LogSaving::chooseFileToSave()
{
    // The folder last saved in comes first, then the log's own folder; with neither, the dialog
    // chooses.
    QString folder = m_folder;
    if (folder.isEmpty() && !m_loading->logPath().isEmpty())
        folder = QFileInfo(m_loading->logPath()).absolutePath();
    const QString path =
        QFileDialog::getSaveFileName(m_window, QStringLiteral("Save log as"), folder, LOG_FILTERS);
    // An empty path means the dialog was cancelled: nothing is written and nothing changes.
    if (path.isEmpty())
        return;
    m_folder = QFileInfo(path).absolutePath();
    saveLogAs(path);
}

void LogSaving::whenSaved(const std::function<void()> &then)
{
    if (!m_unsaved) {
        then();
        return;
    }
    // A second request while a question is open is dropped, and its then never runs.
    if (m_question)
        return; // one question at a time; its answer decides
    m_question =
        new QMessageBox(QMessageBox::Warning, m_window->windowTitle(),
                        QStringLiteral("%1 has corrections that are not saved. Save them?")
                            .arg(withControlsEscaped(m_loading->logName())),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_window);
    m_question->setDefaultButton(QMessageBox::Save);
    // The box deletes itself on closing; m_question is cleared in finished before anything else
    // happens.
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    // The window goes on decoding and following behind it.
    m_question->setWindowModality(Qt::WindowModal);
    // Discard drops the corrections and goes on; Save goes on only if saveLog succeeded; Cancel or
    // closing the question leaves then unrun.
    connect(m_question, &QMessageBox::finished, this, [this, then] {
        const QMessageBox::StandardButton answer =
            m_question->standardButton(m_question->clickedButton());
        m_question = nullptr;
        if (answer == QMessageBox::Discard)
            setUnsaved(false);
        else if (answer != QMessageBox::Save || !saveLog())
            return;
        then();
    });
    m_question->open();
}

bool LogSaving::eventFilter(QObject *watched, QEvent *event)
{
    // The close is held back until the corrections are saved or discarded; m_unsaved is false by
    // then, so the repeated close() passes straight through.
    if (watched == m_window && event->type() == QEvent::Close && m_unsaved) {
        event->ignore();
        whenSaved([this] { m_window->close(); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}
