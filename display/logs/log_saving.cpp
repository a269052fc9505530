// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/log_saving.h"

#include "display/common/background_work.h"
#include "display/common/control_names.h"
#include "display/common/message_box.h"
#include "display/common/shown_text.h"
#include "display/logs/box_log.h"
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

#include <utility>

namespace {

const QString LOG_FILTERS = QStringLiteral("Beacon logs (*.txt *.log);;All files (*)");

QString shownPath(const QString &path)
{
    // The path is shown with the system's separators and with its control characters escaped.
    return withControlsEscaped(QDir::toNativeSeparators(path));
}

// Writes the box's raw text (QTextDocument::toRawText) to a file in the background: its
// lines each ended by LF, a no-break space as it is, in UTF-8.
class LogWriting : public QObject
{
    Q_OBJECT

public:
    // The text is taken by value and moved in, so write owns its own copy on the background
    // thread.
    LogWriting(const QString &path, QString text) : m_path(path), m_text(std::move(text)) {}

    void write()
    {
        // Both separators become LF, so each line in the file ends with LF whichever separator the
        // document used.
        for (QChar &c : m_text) {
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
                c = QLatin1Char('\n');
        }
        QString error;
        const QByteArray bytes = m_text.toUtf8();
        // The QString is cleared once it is encoded, so only the UTF-8 bytes are held while the
        // file is written.
        m_text.clear();
        // A failure that left error empty gets a general reason, so an empty error in finished
        // always means success.
        if (!writeFileDurably(m_path, bytes, &error) && error.isEmpty())
            error = QStringLiteral("The file could not be written.");
        emit finished(error);
    }

signals:
    // An empty error when the file was written whole.
    void finished(const QString &error);

private:
    QString m_path;
    QString m_text;
};

} // namespace

LogSaving::LogSaving(QWidget *window, QPlainTextEdit *input, BoxLog *log)
    : QObject(window), m_window(window), m_input(input), m_log(log)
{
    using namespace MainWindowControl;
    m_save = new QAction(QStringLiteral("Save log"), this);
    m_save->setObjectName(SAVE_LOG_ITEM);
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_save, &QAction::triggered, this, [this] { saveLog(); });

    m_saveAs = new QAction(QStringLiteral("Save log as…"), this);
    m_saveAs->setObjectName(SAVE_LOG_AS_ITEM);
    connect(m_saveAs, &QAction::triggered, this, [this] { chooseFileToSave(); });

    // Every change to the document reaches textChanged; there it is decided which changes count.
    connect(input->document(), &QTextDocument::contentsChange, this, &LogSaving::textChanged);
    // Save is offered again each time following starts or stops.
    connect(log, &BoxLog::followedChanged, this, &LogSaving::offerItems);
    window->installEventFilter(this);
}

// This waits on the background write started under this object in saveLogAs before the object's
// members go.
LogSaving::~LogSaving()
{
    waitForBackground(this);
}

QList<QAction *> LogSaving::menuItems() const
{
    return {m_save, m_saveAs};
}

// The ReplaceCheck contract: true lets the replacement go on. Otherwise whenSaved asks, and again
// runs after Save or Discard; Cancel means it never runs.
bool LogSaving::mayReplace(const std::function<void()> &again)
{
    if (!m_unsaved)
        return true;
    whenSaved(again);
    return false;
}

void LogSaving::takeHeardLines()
{
    // Heard lines count as unsaved even when the box has no path. m_heardUnsaved chooses the
    // question's wording.
    ++m_changes;
    m_heardUnsaved = true;
    setUnsaved(true);
}

// Only the operator's changes to a log's text count: not a log going in or growing, and
// not text typed or pasted without a log, which was never in a file.
void LogSaving::textChanged(int, int charsRemoved, int charsAdded)
{
    // A change that removes and adds nothing does not count. Changes made while the log itself
    // changes the text, or while the box has no log, do not count either.
    if ((charsRemoved > 0 || charsAdded > 0) && !m_log->isChangingText() &&
        !m_log->path().isEmpty()) {
        ++m_changes;
        setUnsaved(true);
    }
}

void LogSaving::setUnsaved(bool unsaved)
{
    // unsavedChanged is emitted only when the state really changes. Clearing the state also clears
    // m_heardUnsaved.
    if (unsaved == m_unsaved)
        return;
    m_unsaved = unsaved;
    if (!unsaved)
        m_heardUnsaved = false;
    emit unsavedChanged(unsaved);
}

// A followed log is its CW decoder's to write: the box's text goes to another file.
void LogSaving::offerItems()
{
    // Save stays off while a log is followed or a write runs. Save as is off only while a write
    // runs.
    m_save->setEnabled(!m_log->isFollowed() && !m_saving);
    m_saveAs->setEnabled(!m_saving);
}

bool LogSaving::saveLog(const std::function<void()> &then)
{
    // With no path, a followed log or a recording's transcript, a new file is asked for; otherwise
    // the log's own file is written over.
    if (m_log->path().isEmpty() || m_log->isFollowed() || m_log->isFromRecording())
        return chooseFileToSave(then);
    return saveLogAs(m_log->path(), then);
}

bool LogSaving::saveLogAs(const QString &path, const std::function<void()> &then)
{
    const QString title = QStringLiteral("Error");
    // Half a log in the box would be saved over the whole one.
    if (m_input->isReadOnly() || m_saving) {
        showMessage(m_window, QMessageBox::Warning, title,
                    m_saving ? QStringLiteral("The log is being saved; save it again once that "
                                              "is done.")
                             : QStringLiteral("The log is still going into the box; save it once "
                                              "it is all in."));
        return false;
    }
    // absoluteFilePath makes a relative name and an absolute name of the same file compare equal.
    // It does not resolve symbolic links.
    if (m_log->isFollowed() &&
        QFileInfo(path).absoluteFilePath() == QFileInfo(m_log->path()).absoluteFilePath()) {
        showMessage(m_window, QMessageBox::Warning, title,
                    QStringLiteral("%1 is being followed, and its CW decoder writes it: save the "
                                   "log under another name.")
                        .arg(shownPath(path)));
        return false;
    }
    // The text heard in a recording must never take the recording's place.
    if (m_log->isFromRecording() &&
        QFileInfo(path).absoluteFilePath() == QFileInfo(m_log->path()).absoluteFilePath()) {
        showMessage(m_window, QMessageBox::Warning, title,
                    QStringLiteral("%1 is the recording the text was heard in: save the log under "
                                   "another name.")
                        .arg(shownPath(path)));
        return false;
    }
    // m_saving disables both items through offerItems until finished arrives.
    m_saving = true;
    offerItems();
    // Changes made while it is written stay unsaved.
    const quint64 changes = m_changes;
    // The raw text is copied on this thread, and only the conversion and the write run in the
    // background.
    auto *writing = new LogWriting(path, m_input->document()->toRawText());
    connect(writing, &LogWriting::finished, this,
            [this, path, changes, then](const QString &error) {
                m_saving = false;
                offerItems();
                if (!error.isEmpty()) {
                    showMessage(m_window, QMessageBox::Warning, QStringLiteral("Error"),
                                QStringLiteral("The log could not be saved as\n%1\n\n%2")
                                    .arg(shownPath(path), error));
                    return;
                }
                // While a log is followed, the box's path stays the followed log's, and the saved
                // copy is not adopted.
                if (!m_log->isFollowed())
                    m_log->setPath(path);
                // If m_changes was 5 when the write began and an edit during the write made it 6,
                // the box stays unsaved.
                if (changes == m_changes)
                    setUnsaved(false);
                emit statusMessage(QStringLiteral("log saved as %1").arg(shownPath(path)));
                // then runs only after a successful write. A failure shows its message and drops
                // then.
                if (then)
                    then();
            });
    runInBackground(this, writing, &LogWriting::write);
    return true;
}

bool LogSaving::chooseFileToSave(const std::function<void()> &then)
{
    // The folder last saved to comes first; without one, the log's own folder is used, and
    // otherwise the dialog picks one.
    QString folder = m_folder;
    if (folder.isEmpty() && !m_log->path().isEmpty())
        folder = QFileInfo(m_log->path()).absolutePath();
    const QString path =
        QFileDialog::getSaveFileName(m_window, QStringLiteral("Save log as"), folder, LOG_FILTERS);
    if (path.isEmpty())
        return false;
    m_folder = QFileInfo(path).absolutePath();
    return saveLogAs(path, then);
}

void LogSaving::whenSaved(const std::function<void()> &then)
{
    // With nothing unsaved, then runs at once and nothing is asked.
    if (!m_unsaved) {
        then();
        return;
    }
    if (m_question)
        return; // one question at a time; its answer decides
    const QString question =
        m_heardUnsaved
            ? QStringLiteral("The box has lines heard by the receiver that are not saved. Save "
                             "them?")
            : QStringLiteral("%1 has corrections that are not saved. Save them?")
                  .arg(withControlsEscaped(m_log->name()));
    // The title is read from the window now, unlike the titles kept by the loading classes, and
    // the default answer is Save.
    m_question =
        new QMessageBox(QMessageBox::Warning, m_window->windowTitle(), question,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_window);
    m_question->setDefaultButton(QMessageBox::Save);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    // The window goes on decoding and following behind it.
    m_question->setWindowModality(Qt::WindowModal);
    connect(m_question, &QMessageBox::finished, this, [this, then] {
        // The answer is read before m_question is cleared. Cancel, or closing the question,
        // matches neither branch, so then is dropped.
        const QMessageBox::StandardButton answer =
            m_question->standardButton(m_question->clickedButton());
        m_question = nullptr;
        if (answer == QMessageBox::Save) {
            // Save goes through saveLog, which may ask for a file. then follows only if that save
            // succeeds.
            saveLog(then);
        } else if (answer == QMessageBox::Discard) {
            setUnsaved(false);
            then();
        }
    });
    m_question->open();
}

bool LogSaving::eventFilter(QObject *watched, QEvent *event)
{
    // The close is refused while anything is unsaved. After Discard, or after a save that saw no
    // further changes, m_unsaved is false, so the close made through then passes this filter.
    if (watched == m_window && event->type() == QEvent::Close && m_unsaved) {
        event->ignore();
        whenSaved([this] { m_window->close(); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

#include "log_saving.moc"
