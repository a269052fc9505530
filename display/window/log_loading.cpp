// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/log_loading.h"

#include "audio/recording_hearing.h"
#include "audio/sound_input.h"
#include "display/common/control_names.h"
#include "display/common/shown_text.h"
#include "display/window/background_work.h"
#include "display/window/message_box.h"
#include "display/window/work_progress.h"
#include "sources/log_follower.h"
#include "sources/log_reading.h"
#include "sources/log_text.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

const QString LOG_FILTERS = QStringLiteral("Beacon logs (*.txt *.log);;All files (*)");
const QString RECORDING_FILTERS =
    QStringLiteral("Recordings (*.wav *.flac *.ogg *.oga);;All files (*)");

QString quotedPath(const QString &path)
{
    return QLatin1Char('"') + withControlsEscaped(QDir::toNativeSeparators(path)) +
           QLatin1Char('"');
}

// The progress dialog's steps: the first half for reading the log, the second for the box.
constexpr int PROGRESS_STEPS = 1000;
// Characters of a long text in the box after which the text going in lets them go, so that
// the log's text and the box's are not both held whole.
constexpr qsizetype RELEASE_FILLED = 8 << 20;

QString dataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The computer's memory; 0 when it cannot be told.
qint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

// Whether the open file's first bytes are plainly binary, so no log.
bool holdsBinary(int fd)
{
    QByteArray head(BINARY_SAMPLE_BYTES, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    return got > 0 && looksPlainlyBinary(QByteArrayView(head.constData(), got));
}

// Whether the open file's first bytes are a recording's.
bool holdsAudio(int fd)
{
    char head[AUDIO_HEAD_SIZE];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    return got > 0 && looksLikeAudio(head, got);
}

QString batchAdvice(const QString &path)
{
    return QStringLiteral("orvante-decode %1 > frames.csv decodes it in bounded memory.")
        .arg(quotedPath(path));
}

} // namespace

LogLoading::LogLoading(QWidget *window, QPlainTextEdit *input)
    : QObject(window), m_window(window), m_input(input), m_follower(new LogFollower(this)),
      m_fillTimer(new QTimer(this)), m_messageTitle(window->windowTitle())
{
    createMenuItems();
    connect(m_follower, &LogFollower::appended, this, [this](const QString &text) {
        const QScopedValueRollback<bool> followed(m_takingFollowed, true);
        emit followedTextAppended(text);
        appendText(text);
    });
    connect(m_follower, &LogFollower::restarted, this, [this](QString text) {
        const QScopedValueRollback<bool> followed(m_takingFollowed, true);
        replaceText(fitForInputBox(std::move(text)), true);
    });
    connect(m_follower, &LogFollower::failed, this, &LogLoading::followingFailed);
    m_fillTimer->setSingleShot(true);
    connect(m_fillTimer, &QTimer::timeout, this, &LogLoading::fillPart);
    // An edit by hand makes the followed text something other than the box's.
    connect(input->document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_changingText)
            forgetFollowedText();
    });

    // A file dropped anywhere on the window; the box itself would take its name as text.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    input->viewport()->installEventFilter(this);
}

void LogLoading::createMenuItems()
{
    using namespace MainWindowControl;
    m_open = new QAction(QStringLiteral("Open beacon log…"), this);
    m_open->setObjectName(OPEN_LOG_ITEM);
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_open, &QAction::triggered, this, &LogLoading::chooseLogToOpen);

    m_openRecording = new QAction(QStringLiteral("Open recording…"), this);
    m_openRecording->setObjectName(OPEN_RECORDING_ITEM);
    connect(m_openRecording, &QAction::triggered, this, &LogLoading::chooseRecordingToOpen);

    m_follow = new QAction(QStringLiteral("Follow beacon log…"), this);
    m_follow->setObjectName(FOLLOW_LOG_ITEM);
    connect(m_follow, &QAction::triggered, this, &LogLoading::chooseLogToFollow);

    m_stopFollowing = new QAction(QStringLiteral("Stop following"), this);
    m_stopFollowing->setObjectName(STOP_FOLLOWING_ITEM);
    m_stopFollowing->setEnabled(false);
    connect(m_stopFollowing, &QAction::triggered, this, &LogLoading::stopFollowing);
}

LogLoading::~LogLoading()
{
    abandonReading();
    waitForBackground(this);
}

QList<QAction *> LogLoading::menuItems() const
{
    return {m_open, m_openRecording, m_follow, m_stopFollowing};
}

bool LogLoading::openLog(const QString &path)
{
    if (m_replaceCheck && !m_replaceCheck([this, path] { openLog(path); }))
        return true;
    struct stat info = {};
    const FileKind kind = fileKind(path, &info);
    if (kind == FileKind::Unreadable)
        return false;
    if (kind == FileKind::Recording) {
        startHearing(path);
        return true;
    }
    const qint64 size = info.st_size;
    if (!fitsInMemory(path, size, QStringLiteral("Cannot open %1")))
        return false;
    if (size > ASK_ABOVE) {
        askBeforeReading(path, size);
        return true;
    }
    if (size > READ_AT_ONCE) {
        startReading(path);
        return true;
    }
    QString text, error;
    if (!readLogText(path, &text, &error)) {
        report(QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), error));
        return false;
    }
    if (looksPlainlyBinary(QStringView(text))) {
        refuseBinary(path, QStringLiteral("Cannot open %1"));
        return false;
    }
    abandonReading();
    endProgress();
    showLog(path, std::move(text));
    return true;
}

bool LogLoading::openRecording(const QString &path)
{
    if (m_replaceCheck && !m_replaceCheck([this, path] { openRecording(path); }))
        return true;
    struct stat info = {};
    const FileKind kind = fileKind(path, &info);
    if (kind == FileKind::Unreadable)
        return false;
    if (kind != FileKind::Recording) {
        report(QStringLiteral("%1 is no recording: neither WAV, FLAC, Ogg nor MP3.")
                   .arg(quotedPath(path)));
        return false;
    }
    startHearing(path);
    return true;
}

// Whether path holds a recording or text, told by its first bytes; why it cannot be read is
// reported.
LogLoading::FileKind LogLoading::fileKind(const QString &path, struct stat *info)
{
    QString error;
    const int fd = openLogFile(path, info, &error);
    if (fd < 0) {
        report(QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), error));
        return FileKind::Unreadable;
    }
    const bool audio = holdsAudio(fd);
    ::close(fd);
    return audio ? FileKind::Recording : FileKind::Text;
}

// A log whose text would not fit in memory is refused before a byte of it is read.
bool LogLoading::fitsInMemory(const QString &path, qint64 size, const QString &refusal)
{
    const qint64 memory = physicalMemory();
    if (memory == 0 || size <= memory / MEMORY_PER_BYTE)
        return true;
    report(QStringLiteral("%1: it is %2, too large for the window, which would need about %3 "
                          "of memory for it; this computer has %4.\n\n%5")
               .arg(refusal.arg(quotedPath(path)), dataSize(size), dataSize(size * MEMORY_PER_BYTE),
                    dataSize(memory), batchAdvice(path)));
    return false;
}

void LogLoading::askBeforeReading(const QString &path, qint64 size)
{
    auto *box = new QMessageBox(
        QMessageBox::Question, m_messageTitle,
        QStringLiteral("%1 is %2. The window would need about %3 of memory for it, and would "
                       "be slow with it.\n\n%4\n\nOpen it in the window all the same?")
            .arg(quotedPath(path), dataSize(size), dataSize(size * MEMORY_PER_BYTE),
                 batchAdvice(path)),
        QMessageBox::Open | QMessageBox::Cancel, m_window);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box->button(QMessageBox::Open), &QAbstractButton::clicked, this,
            [this, path] { startReading(path); });
    box->open();
}

// Whatever was under way stops, and the dialog for the work that starts shows its label;
// the id tells that work's results from those of any stopped before.
quint64 LogLoading::startInBackground(const QString &path, const QString &label,
                                      const QString &status)
{
    abandonReading();
    endProgress();
    m_readCancel = std::make_shared<std::atomic<bool>>(false);
    m_progress = workProgressDialog(label.arg(quotedPath(path)), PROGRESS_STEPS, m_window);
    m_progress->setWindowTitle(m_messageTitle);
    connect(m_progress, &QProgressDialog::canceled, this, &LogLoading::cancelLoading);
    m_progress->setValue(0);
    emit statusMessage(status.arg(withControlsEscaped(QFileInfo(path).fileName())));
    return ++m_readId;
}

void LogLoading::startReading(const QString &path)
{
    const quint64 id =
        startInBackground(path, QStringLiteral("Reading %1…"), QStringLiteral("opening %1…"));
    auto *reading = new LogReading(path, m_readCancel);
    connect(reading, &LogReading::progress, this, [this, id](qint64 bytesRead, qint64 size) {
        if (id == m_readId && size > 0)
            showProgress(int(bytesRead * (PROGRESS_STEPS / 2) / size));
    });
    connect(reading, &LogReading::finished, this,
            [this, id, path](const QString &text, bool plainlyBinary) {
                if (id != m_readId)
                    return;
                if (!plainlyBinary) {
                    readFinished(path, text);
                    return;
                }
                m_readCancel.reset();
                endProgress();
                refuseBinary(path, QStringLiteral("Cannot open %1"));
            });
    connect(reading, &LogReading::failed, this, [this, id, path](const QString &reason) {
        if (id == m_readId)
            readFailed(path, reason);
    });
    runInBackground(this, reading, &LogReading::read);
}

// A transcript is short beside its recording: hearing takes the whole dialog, and the
// transcript goes into the box at once.
void LogLoading::startHearing(const QString &path)
{
    const quint64 id =
        startInBackground(path, QStringLiteral("Hearing %1…"), QStringLiteral("hearing %1…"));
    auto *hearing = new RecordingHearing(path, m_readCancel);
    connect(hearing, &RecordingHearing::progress, this,
            [this, id](qint64 samplesRead, qint64 length) {
                if (id == m_readId && length > 0)
                    showProgress(int(samplesRead * PROGRESS_STEPS / length));
            });
    connect(
        hearing, &RecordingHearing::finished, this,
        [this, id, path](const QString &text, const QString &start, const QDateTime &guessedStart) {
            if (id == m_readId)
                readFinished(path, text, start, guessedStart);
        });
    connect(hearing, &RecordingHearing::failed, this, [this, id, path](const QString &reason) {
        if (id == m_readId)
            readFailed(path, reason);
    });
    runInBackground(this, hearing, &RecordingHearing::hear);
}

void LogLoading::readFinished(const QString &path, const QString &text,
                              const QString &recordingStart, const QDateTime &guessedStart)
{
    m_readCancel.reset();
    // Cancel brings these back while the text goes into the box.
    m_textBefore = m_input->document()->toRawText();
    m_textBefore.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    m_logPathBefore = m_logPath;
    const QDateTime guessedBefore = m_guessedStart;
    const QString followed = isFollowing() ? m_followedPath : QString();
    showLog(path, text, recordingStart, guessedStart);
    m_guessedStartBefore = guessedBefore;
    m_followedBefore = followed;
    if (isFilling())
        showProgress(PROGRESS_STEPS / 2);
    else
        endProgress();
}

void LogLoading::refuseBinary(const QString &path, const QString &refusal)
{
    report(QStringLiteral("%1: it is a binary file, no beacon log. Of its first characters, "
                          "more than 3 in 10 are NUL, control characters or bytes that are no "
                          "text.")
               .arg(refusal.arg(quotedPath(path))));
}

void LogLoading::readFailed(const QString &path, const QString &reason)
{
    m_readCancel.reset();
    endProgress();
    report(QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), reason));
}

// A reading in the background stopped, its results unheard; the box is as it was.
void LogLoading::abandonReading()
{
    if (!m_readCancel)
        return;
    *m_readCancel = true;
    m_readCancel.reset();
    ++m_readId;
}

// The box, its title and the following go back to what they were.
void LogLoading::cancelLoading()
{
    const QString followed = m_followedBefore;
    if (m_readCancel) {
        abandonReading();
    } else if (isFilling() && m_progress) {
        stopFilling();
        setLogName(m_logPathBefore);
        const QScopedValueRollback changing(m_changingText, true);
        m_input->setPlainText(m_textBefore);
        m_guessedStart = m_guessedStartBefore;
        forgetFollowedText();
    }
    endProgress();
    emit statusMessage(QStringLiteral("opening cancelled"));
    // It is read anew: what its CW decoder wrote meanwhile comes too.
    if (!followed.isEmpty())
        followLog(followed);
}

void LogLoading::showProgress(int steps)
{
    if (m_progress)
        m_progress->setValue(steps);
}

void LogLoading::endProgress()
{
    m_textBefore.clear();
    m_logPathBefore.clear();
    m_guessedStartBefore = QDateTime();
    m_followedBefore.clear();
    if (!m_progress)
        return;
    m_progress->hide();
    // It may be the one telling of its Cancel now.
    m_progress->deleteLater();
    m_progress = nullptr;
}

// An opened log's text into the box, in place of whatever it held.
void LogLoading::showLog(const QString &path, QString text, const QString &recordingStart,
                         const QDateTime &guessedStart)
{
    const bool binary = looksBinary(text);
    endFollowing();
    setLogName(path);
    m_recordingStart = recordingStart;
    emit logShown(false);
    replaceText(std::move(text), false);
    m_guessedStart = guessedStart;
    if (binary)
        report(QStringLiteral("%1 holds NUL bytes, which a beacon log does not: a writer may "
                              "have crashed. Any frames found near them may be chance matches.")
                   .arg(quotedPath(path)));
}

bool LogLoading::followLog(const QString &path)
{
    if (m_replaceCheck && !m_replaceCheck([this, path] { followLog(path); }))
        return true;
    struct stat info = {};
    QString text, error;
    const int fd = openLogFile(path, &info, &error);
    const bool audio = fd >= 0 && holdsAudio(fd);
    const bool binary = fd >= 0 && !audio && holdsBinary(fd);
    if (fd >= 0)
        ::close(fd);
    // Its bytes would only be taken for text; a recording is heard once it is whole.
    if (audio) {
        report(QStringLiteral("Cannot follow %1: it is a recording, not a beacon log. File > Open "
                              "recording… hears it.")
                   .arg(quotedPath(path)));
        return false;
    }
    if (fd >= 0 && !fitsInMemory(path, info.st_size, QStringLiteral("Cannot follow %1")))
        return false;
    if (binary) {
        refuseBinary(path, QStringLiteral("Cannot follow %1"));
        return false;
    }
    if (!m_follower->follow(path, &text, &error)) {
        report(QStringLiteral("Cannot follow %1:\n%2").arg(quotedPath(path), error));
        return false;
    }
    abandonReading();
    endProgress();
    m_followedPath = path;
    setLogName(path);
    if (!m_stopFollowing->isEnabled()) {
        m_stopFollowing->setEnabled(true);
        emit followingChanged(true);
    }
    emit logShown(true);
    replaceText(fitForInputBox(std::move(text)), true);
    allowUndo();
    return true;
}

void LogLoading::stopFollowing()
{
    endFollowing();
}

bool LogLoading::isFollowing() const
{
    return m_follower->isFollowing();
}

void LogLoading::endFollowing()
{
    if (!m_stopFollowing->isEnabled())
        return;
    m_follower->stop();
    forgetFollowedText();
    m_stopFollowing->setEnabled(false);
    allowUndo();
    emit followingChanged(false);
}

void LogLoading::setLogName(const QString &path)
{
    m_logPath = path;
    m_recordingStart.clear();
    const QString name = QFileInfo(path).fileName();
    if (name == m_logName)
        return;
    m_logName = name;
    emit logNameChanged(m_logName);
}

// What a followed log brings, or a part of a long log, is no edit of the operator's to
// undo.
void LogLoading::allowUndo()
{
    m_input->document()->setUndoRedoEnabled(!isFollowing() && !isFilling());
}

void LogLoading::chooseLogToOpen()
{
    const QString path = chooseFile(QStringLiteral("Open beacon log"), LOG_FILTERS);
    if (!path.isEmpty())
        openLog(path);
}

void LogLoading::chooseLogToFollow()
{
    const QString path = chooseFile(QStringLiteral("Follow beacon log"), LOG_FILTERS);
    if (!path.isEmpty())
        followLog(path);
}

void LogLoading::chooseRecordingToOpen()
{
    const QString path = chooseFile(QStringLiteral("Open recording"), RECORDING_FILTERS);
    if (!path.isEmpty())
        openRecording(path);
}

QString LogLoading::chooseFile(const QString &caption, const QString &filters)
{
    const QString path = QFileDialog::getOpenFileName(m_window, caption, m_folder, filters);
    if (!path.isEmpty())
        m_folder = QFileInfo(path).absolutePath();
    return path;
}

// The box's text replaced: a log just opened, or a followed log's whole text, at the
// start or after it shrank or was replaced. A long text goes in a part at a time.
void LogLoading::replaceText(QString text, bool showEnd)
{
    const QScopedValueRollback changing(m_changingText, true);
    stopFilling();
    m_guessedStart = QDateTime();
    if (isFollowing())
        keepFollowedText(text);
    else
        forgetFollowedText();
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

void LogLoading::fillPart()
{
    if (!isFilling())
        return;
    const qsizetype end = partEnd(m_fillText, m_fillPosition, FILL_PART);
    appendToBox(QStringView(m_fillText).sliced(m_fillPosition, end - m_fillPosition).toString(),
                m_fillKeepsEnd);
    m_fillPosition = end;
    if (m_fillPosition < m_fillText.size()) {
        const qsizetype done = m_fillReleased + m_fillPosition;
        showProgress(PROGRESS_STEPS / 2 +
                     int(done * (PROGRESS_STEPS / 2) / (m_fillReleased + m_fillText.size())));
        if (m_fillPosition >= RELEASE_FILLED) {
            m_fillText = QStringView(m_fillText).sliced(m_fillPosition).toString();
            m_fillReleased += m_fillPosition;
            m_fillPosition = 0;
        }
        m_fillTimer->start();
        return;
    }
    stopFilling();
    endProgress();
    const QScopedValueRollback<bool> followed(m_takingFollowed, m_fillFollowed);
    emit textLoaded(!m_fillDecoded);
}

void LogLoading::stopFilling()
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

void LogLoading::appendHeardText(const QString &text)
{
    // A line the operator left open is no part of the first line heard.
    const bool lineOpen = isFilling() ? !m_fillText.isEmpty() && !m_fillText.endsWith(u'\n')
                                      : !m_input->document()->lastBlock().text().isEmpty();
    {
        const QScopedValueRollback<bool> followed(m_takingFollowed, true);
        appendText(lineOpen ? QLatin1Char('\n') + text : text);
    }
    emit heardTextAppended();
}

// A followed log's new lines go below the box's text, or behind a text still going in.
// A large append goes in a part at a time too, and is decoded once it is all in.
void LogLoading::appendText(const QString &text)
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
void LogLoading::appendToBox(const QString &text, bool followEnd)
{
    const QScopedValueRollback changing(m_changingText, true);
    QScrollBar *bar = m_input->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(m_input->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (followEnd && atEnd)
        bar->setValue(bar->maximum());
}

void LogLoading::keepFollowedText(const QString &text)
{
    m_followedText = text;
    m_followedTextKept = true;
}

void LogLoading::forgetFollowedText()
{
    m_followedText = QString();
    m_followedTextKept = false;
}

void LogLoading::followingFailed(const QString &reason)
{
    endFollowing();
    report(QStringLiteral("Stopped following %1:\n%2").arg(quotedPath(m_followedPath), reason));
}

void LogLoading::report(const QString &message)
{
    showMessage(m_window, QMessageBox::Warning, m_messageTitle, message);
}

QString LogLoading::droppedLog(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

bool LogLoading::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (droppedLog(drag->mimeData()).isEmpty())
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString path = droppedLog(drop->mimeData());
        if (path.isEmpty())
            break;
        drop->acceptProposedAction();
        openLog(path);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
