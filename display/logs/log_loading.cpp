// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/log_loading.h"

#include "display/common/control_names.h"
#include "display/common/message_box.h"
#include "display/logs/box_filling.h"
#include "display/logs/box_log.h"
#include "display/logs/load_progress.h"
#include "display/logs/log_file_checks.h"
#include "display/logs/log_following.h"
#include "display/logs/log_opening.h"
#include "display/logs/recording_opening.h"

#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Both Open beacon log and Follow beacon log use these filters. They only narrow the dialog's
// list: openFile tells a recording by its first bytes.
const QString LOG_FILTERS = QStringLiteral("Beacon logs (*.txt *.log);;All files (*)");
// These filters only narrow the list. A file chosen under All files is still checked by its
// content.
const QString RECORDING_FILTERS =
    QStringLiteral("Recordings (*.wav *.flac *.ogg *.oga);;All files (*)");

} // namespace

// The object is parented to window. Members are built in declaration order, so m_progress and
// m_filling exist before m_following and m_opening, which take them.
LogLoading::LogLoading(QWidget *window, QPlainTextEdit *input, BoxLog *log)
    : QObject(window), m_window(window), m_input(input), m_log(log),
      m_progress(new LoadProgress(window, this)), m_filling(new BoxFilling(input, log, this)),
      m_following(new LogFollowing(window, log, m_filling, m_progress, this)),
      m_opening(new LogOpening(window, input, log, m_filling, m_following, m_progress, this)),
      m_hearing(new RecordingOpening(window, m_progress, this)),
      m_messageTitle(window->windowTitle())
{
    createMenuItems();
    connect(m_log, &BoxLog::followedChanged, this, &LogLoading::followingChanged);
    connect(m_following, &LogFollowing::started, this, [this] { emit logShown(true); });
    connect(m_following, &LogFollowing::textAppended, this, &LogLoading::followedTextAppended);
    connect(m_opening, &LogOpening::shown, this, [this] { emit logShown(false); });
    connect(m_opening, &LogOpening::statusMessage, this, &LogLoading::statusMessage);
    connect(m_hearing, &RecordingOpening::statusMessage, this, &LogLoading::statusMessage);
    // A recording's transcript takes the same path as a log read in the background, so Cancel
    // restores the box for it as well.
    connect(m_hearing, &RecordingOpening::heard, m_opening, &LogOpening::takeRead);
    connect(m_progress, &LoadProgress::canceled, this, &LogLoading::cancelLoading);

    connect(m_filling, &BoxFilling::textLoading, this, &LogLoading::textLoading);
    // Reading fills the first half of the bar and filling the box the second half. With STEPS at
    // 1000, done 300 of a total of 600 shows 500 + 250 = 750.
    connect(m_filling, &BoxFilling::partFilled, m_progress,
            [this](qsizetype done, qsizetype total) {
                m_progress->show(LoadProgress::STEPS / 2 +
                                 int(done * (LoadProgress::STEPS / 2) / total));
            });
    connect(m_filling, &BoxFilling::allIn, m_progress, &LoadProgress::end);
    connect(m_filling, &BoxFilling::textLoaded, this, &LogLoading::textLoaded);
    connect(m_filling, &BoxFilling::heardTextAppended, this, &LogLoading::heardTextAppended);

    // A file dropped anywhere on the window; the box itself would take its name as text.
    window->setAcceptDrops(true);
    // The filter is installed on both the window and the box's viewport, because a drop on the box
    // arrives at its viewport.
    window->installEventFilter(this);
    input->viewport()->installEventFilter(this);
}

void LogLoading::createMenuItems()
{
    using namespace MainWindowControl;
    // Only Open beacon log has a shortcut, Ctrl+O.
    m_open = fileItem(QStringLiteral("Open beacon log…"), OPEN_LOG_ITEM,
                      QStringLiteral("Open beacon log"), LOG_FILTERS, &LogLoading::openLog);
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_openRecording =
        fileItem(QStringLiteral("Open recording…"), OPEN_RECORDING_ITEM,
                 QStringLiteral("Open recording"), RECORDING_FILTERS, &LogLoading::openRecording);
    m_follow = fileItem(QStringLiteral("Follow beacon log…"), FOLLOW_LOG_ITEM,
                        QStringLiteral("Follow beacon log"), LOG_FILTERS, &LogLoading::followLog);
}

// A File menu item that asks for a file in a dialog, then hands it to take.
QAction *LogLoading::fileItem(const QString &text, QLatin1String name, const QString &caption,
                              const QString &filters, bool (LogLoading::*take)(const QString &))
{
    auto *item = new QAction(text, this);
    item->setObjectName(name);
    // caption, filters and the member pointer are copied into the lambda, so one helper serves all
    // three items. A cancelled dialog gives an empty path and nothing is called; take's result is
    // not used here.
    connect(item, &QAction::triggered, this, [this, caption, filters, take] {
        const QString path = chooseFile(caption, filters);
        if (!path.isEmpty())
            (this->*take)(path);
    });
    return item;
}

QList<QAction *> LogLoading::menuItems() const
{
    // The last item belongs to LogFollowing, which enables and disables it itself.
    return {m_open, m_openRecording, m_follow, m_following->stopItem()};
}

bool LogLoading::openLog(const QString &path)
{
    return openFile(path, Wanted::LogOrRecording);
}

bool LogLoading::openRecording(const QString &path)
{
    return openFile(path, Wanted::Recording);
}

// A recording, told by the file's first bytes, is heard; a log is opened where one is wanted.
bool LogLoading::openFile(const QString &path, Wanted wanted)
{
    // When the check declines, it may call the lambda later with the same path and wanted, and the
    // open then starts again from the top. Returning true at once means the operator is being
    // asked.
    if (m_replaceCheck && !m_replaceCheck([this, path, wanted] { openFile(path, wanted); }))
        return true;
    struct stat info = {};
    QString error;
    // The kind is decided from the file's bytes before anything else, so a recording named .txt is
    // heard even when it is opened as a log.
    const FileKind kind = fileKind(path, &info, &error);
    if (kind == FileKind::Unreadable) {
        report(QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), error));
        return false;
    }
    if (kind == FileKind::Recording) {
        m_hearing->hear(path);
        return true;
    }
    if (wanted == Wanted::Recording) {
        report(QStringLiteral("%1 is no recording: neither WAV, FLAC, Ogg nor MP3.")
                   .arg(quotedPath(path)));
        return false;
    }
    // The size that fileKind took from the file's status lets LogOpening weigh memory and the
    // question without reading the status again.
    return m_opening->open(path, info.st_size);
}

bool LogLoading::followLog(const QString &path)
{
    // A follow deferred by the replace check starts again from here, checks included, once the
    // check calls back.
    if (m_replaceCheck && !m_replaceCheck([this, path] { followLog(path); }))
        return true;
    return m_following->follow(path);
}

void LogLoading::stopFollowing()
{
    m_following->stop();
}

bool LogLoading::isFollowing() const
{
    return m_following->isFollowing();
}

bool LogLoading::isFilling() const
{
    return m_filling->isFilling();
}

bool LogLoading::isLoading() const
{
    // This is true while the background read runs, and afterwards while the dialog is shown as the
    // text fills the box.
    return m_progress->isReading() || m_progress->isShown();
}

bool LogLoading::isTakingFollowedText() const
{
    return m_filling->isTakingFollowedText();
}

bool LogLoading::hasFollowedText() const
{
    return m_filling->hasFollowedText();
}

QString LogLoading::followedText() const
{
    return m_filling->followedText();
}

void LogLoading::appendHeardText(const QString &text)
{
    m_filling->appendHeardText(text);
}

// The box, its log and the following go back to what they were.
void LogLoading::cancelLoading()
{
    // before is copied first. LogOpening::takeRead filled it with the box's earlier text, path,
    // guessed start and followed path.
    const LoadProgress::Before before = m_progress->before();
    // While the read is still running, the box has not been touched, so only the read is given up.
    // Once the text is filling the box with the dialog shown, all four values are put back.
    if (m_progress->isReading()) {
        m_progress->abandonReading();
    } else if (m_filling->isFilling() && m_progress->isShown()) {
        m_filling->stop();
        m_log->setPath(before.path);
        {
            // The TextChange exists only while setPlainText restores the old text.
            const BoxLog::TextChange changing(m_log);
            m_input->setPlainText(before.text);
        }
        m_log->setGuessedStart(before.guessedStart);
        m_filling->forgetFollowedText();
    }
    // The dialog is ended and the status is set in every branch, even when nothing was loading any
    // more.
    m_progress->end();
    emit statusMessage(QStringLiteral("opening cancelled"));
    // It is read anew: what its CW decoder wrote meanwhile comes too.
    if (!before.followed.isEmpty())
        followLog(before.followed);
}

QString LogLoading::chooseFile(const QString &caption, const QString &filters)
{
    // m_folder starts empty and then remembers the folder of the last file chosen, and it is
    // shared by all three items.
    const QString path = QFileDialog::getOpenFileName(m_window, caption, m_folder, filters);
    if (!path.isEmpty())
        m_folder = QFileInfo(path).absolutePath();
    return path;
}

void LogLoading::report(const QString &message)
{
    showMessage(m_window, QMessageBox::Warning, m_messageTitle, message);
}

// The first local file among the URLs is taken and any others are skipped. An empty result tells
// the event filter that the drag is not one of ours.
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
    // Enter and move must both be accepted for the drop to arrive. A drag with no local file falls
    // through to the watched object's own handling.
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
        // A drop goes through openLog, so the replace check applies and a dropped recording is
        // heard.
        openLog(path);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
