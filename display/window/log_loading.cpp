#include "display/window/log_loading.h"

#include "display/common/control_names.h"
#include "display/window/message_box.h"
#include "sources/log_follower.h"
#include "sources/log_text.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

namespace {

const QString LOG_FILTERS = QStringLiteral("Beacon logs (*.txt *.log);;All files (*)");

QString quotedPath(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// Where the part of text from `from` on that goes into the box at once ends: after the
// first line end at least FILL_PART characters on, or at the end.
qsizetype partEnd(const QString &text, qsizetype from)
{
    if (text.size() - from <= LogLoading::FILL_PART)
        return text.size();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), from + LogLoading::FILL_PART);
    return lineEnd < 0 ? text.size() : lineEnd + 1;
}

} // namespace

LogLoading::LogLoading(QWidget *window, QPlainTextEdit *input)
    : QObject(window), m_window(window), m_input(input), m_follower(new LogFollower(this)),
      m_fillTimer(new QTimer(this)), m_messageTitle(window->windowTitle())
{
    createMenuItems();
    connect(m_follower, &LogFollower::appended, this, &LogLoading::appendText);
    connect(m_follower, &LogFollower::restarted, this,
            [this](QString text) { replaceText(fitForInputBox(std::move(text)), true); });
    connect(m_follower, &LogFollower::failed, this, &LogLoading::followingFailed);
    m_fillTimer->setSingleShot(true);
    connect(m_fillTimer, &QTimer::timeout, this, &LogLoading::fillPart);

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

    m_follow = new QAction(QStringLiteral("Follow beacon log…"), this);
    m_follow->setObjectName(FOLLOW_LOG_ITEM);
    connect(m_follow, &QAction::triggered, this, &LogLoading::chooseLogToFollow);

    m_stopFollowing = new QAction(QStringLiteral("Stop following"), this);
    m_stopFollowing->setObjectName(STOP_FOLLOWING_ITEM);
    m_stopFollowing->setEnabled(false);
    connect(m_stopFollowing, &QAction::triggered, this, &LogLoading::stopFollowing);
}

QList<QAction *> LogLoading::menuItems() const
{
    return {m_open, m_follow, m_stopFollowing};
}

bool LogLoading::openLog(const QString &path)
{
    QString text, error;
    if (!readLogText(path, &text, &error)) {
        report(QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), error));
        return false;
    }
    endFollowing();
    setLogName(path);
    replaceText(std::move(text), false);
    return true;
}

bool LogLoading::followLog(const QString &path)
{
    QString text, error;
    if (!m_follower->follow(path, &text, &error)) {
        report(QStringLiteral("Cannot follow %1:\n%2").arg(quotedPath(path), error));
        return false;
    }
    m_followedPath = path;
    setLogName(path);
    if (!m_stopFollowing->isEnabled()) {
        m_stopFollowing->setEnabled(true);
        emit followingChanged(true);
    }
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
    m_stopFollowing->setEnabled(false);
    allowUndo();
    emit followingChanged(false);
}

void LogLoading::setLogName(const QString &path)
{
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
    const QString path = chooseLog(QStringLiteral("Open beacon log"));
    if (!path.isEmpty())
        openLog(path);
}

void LogLoading::chooseLogToFollow()
{
    const QString path = chooseLog(QStringLiteral("Follow beacon log"));
    if (!path.isEmpty())
        followLog(path);
}

QString LogLoading::chooseLog(const QString &caption)
{
    const QString path = QFileDialog::getOpenFileName(m_window, caption, m_folder, LOG_FILTERS);
    if (!path.isEmpty())
        m_folder = QFileInfo(path).absolutePath();
    return path;
}

// The box's text replaced: a log just opened, or a followed log's whole text, at the
// start or after it shrank or was replaced. A long text goes in a part at a time.
void LogLoading::replaceText(QString text, bool showEnd)
{
    stopFilling();
    const qsizetype firstPart = partEnd(text, 0);
    if (firstPart == text.size()) {
        m_input->setPlainText(text);
    } else {
        // The box takes no edit until it holds the whole text.
        m_input->setReadOnly(true);
        m_fillPosition = firstPart;
        m_fillKeepsEnd = showEnd;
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
    const qsizetype end = partEnd(m_fillText, m_fillPosition);
    appendToBox(QStringView(m_fillText).sliced(m_fillPosition, end - m_fillPosition).toString(),
                m_fillKeepsEnd);
    m_fillPosition = end;
    if (m_fillPosition < m_fillText.size()) {
        m_fillTimer->start();
        return;
    }
    stopFilling();
    emit textLoaded();
}

void LogLoading::stopFilling()
{
    if (!isFilling())
        return;
    m_fillTimer->stop();
    m_fillText.clear();
    m_fillPosition = -1;
    m_input->setReadOnly(false);
    allowUndo();
}

// A followed log's new lines go below the box's text, or behind a text still going in.
void LogLoading::appendText(const QString &text)
{
    if (isFilling())
        m_fillText += fitForInputBox(text);
    else
        appendToBox(fitForInputBox(text), true);
}

// New lines go below the box's text, wherever the operator's cursor is. The box follows
// them while it shows its end; an operator who scrolled away keeps the view.
void LogLoading::appendToBox(const QString &text, bool followEnd)
{
    QScrollBar *bar = m_input->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(m_input->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (followEnd && atEnd)
        bar->setValue(bar->maximum());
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
