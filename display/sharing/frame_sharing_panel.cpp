// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/sharing/frame_sharing_panel.h"

#include "display/common/control_names.h"
#include "display/sharing/share_time_dialog.h"
#include "display/sharing/sharing_dialog.h"
#include "sharing/frame_choice.h"
#include "sharing/outbox.h"
#include "sharing/share_settings.h"
#include "sharing/share_thread.h"

#include <QAction>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {

// A followed log's line longer than this without its end is no beacon line: it is let go.
constexpr qsizetype LONGEST_FOLLOWED_LINE = 1 << 16;

// How long the Beacon lines window's Sharing column waits after a change before it is looked
// up: while frames are sent by the hundred, a look-up at most this often.
constexpr int LOOK_UP_DELAY_MS = 250;

} // namespace

// The panel is parented to the window, so it goes with it; the two actions and the timer belong to
// the panel.
FrameSharingPanel::FrameSharingPanel(QWidget *window, const BoxText &boxText)
    : QObject(window), m_window(window), m_boxText(boxText),
      m_sharingItem(new QAction(QStringLiteral("Sharing\u2026"), this)),
      m_shareItem(new QAction(QStringLiteral("Share frames\u2026"), this)),
      m_lookUpDelay(new QTimer(this))
{
    // Single shot: refreshLineStandings starts it only when it is not already running. Changes
    // arriving within 250 ms of the first one therefore lead to a single look-up.
    m_lookUpDelay->setSingleShot(true);
    m_lookUpDelay->setInterval(LOOK_UP_DELAY_MS);
    connect(m_lookUpDelay, &QTimer::timeout, this, &FrameSharingPanel::lookUpLineStandings);
    m_sharingItem->setObjectName(MainWindowControl::SHARING_ITEM);
    m_shareItem->setObjectName(MainWindowControl::SHARE_FRAMES_ITEM);
    connect(m_sharingItem, &QAction::triggered, this, &FrameSharingPanel::showSharingDialog);
    connect(m_shareItem, &QAction::triggered, this, &FrameSharingPanel::shareBoxFrames);
}

FrameSharingPanel::~FrameSharingPanel() = default;

QString FrameSharingPanel::userConfigurationPath()
{
    // GenericConfigLocation is the user's configuration folder, the XDG one on Linux.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("orvante-cw/conf.ini"));
}

void FrameSharingPanel::applySettings(const SharingConfiguration &written)
{
    m_written = written;
    QStringList problems;
    m_settings = shareSettingsFrom(written, &problems);
    problems += shareSettingsProblems(m_settings);
    // Sharing counts as on only when it is enabled and neither reading nor checking the settings
    // found a problem.
    m_sharing = m_settings.enabled && problems.isEmpty();
    // No outbox is made for an operator who never shares.
    if (m_sharing || m_thread)
        shareThread()->setSending(m_sharing);
    refreshLineStandings(); // the servers or the NORAD ID may be others
}

ShareThread *FrameSharingPanel::shareThread()
{
    // The thread is made lazily, and its three connections are made only once, with it.
    if (!m_thread) {
        m_thread = new ShareThread(Outbox::defaultPath(), this);
        connect(m_thread, &ShareThread::countsChanged, this, &FrameSharingPanel::showCounts);
        connect(m_thread, &ShareThread::problem, this, &FrameSharingPanel::statusMessage);
        connect(m_thread, &ShareThread::linesLookedUp, this, &FrameSharingPanel::takeLineStandings);
    }
    return m_thread;
}

void FrameSharingPanel::showSharingDialog()
{
    // The dialog starts from the configuration last applied and writes to the user's conf.ini.
    // Only a save changes anything here.
    auto *dialog = new SharingDialog(m_window, m_written, userConfigurationPath());
    connect(dialog, &SharingDialog::saved, this, [this](const SharingConfiguration &sharing) {
        applySettings(sharing);
        emit statusMessage(m_sharing ? QStringLiteral("Sharing is on")
                                     : QStringLiteral("Sharing is off"));
    });
    dialog->open();
}

// The clock is taken by value, so each call reads the times afresh from the clock it is given. A
// doubtful line counts as ticked only when the payload it had when ticked equals its payload now;
// a line whose text changed since then is not shared.
FrameSharingPanel::Choice FrameSharingPanel::chooseFrames(const std::vector<LineVerdict> &verdicts,
                                                          const QHash<qsizetype, QString> &ticked,
                                                          ReceptionClock clock) const
{
    Choice choice;
    const auto isTicked = [&ticked](qsizetype line, const LineVerdict &verdict) {
        const auto tick = ticked.constFind(line);
        return tick != ticked.cend() && *tick == verdict.payload;
    };
    // Each line's choice either adds a frame or adds one to exactly one tally. Any reason other
    // than DOUBTFUL_COPY or GUESSED_TIME counts as wanting a time.
    forEachFrameChoice(verdicts, clock, isTicked, [&choice](qsizetype, const FrameChoice &chosen) {
        if (chosen.frame)
            choice.frames.append(*chosen.frame);
        else if (chosen.reason == DOUBTFUL_COPY)
            ++choice.doubtful;
        else if (chosen.reason == GUESSED_TIME)
            ++choice.guessed;
        else
            ++choice.withoutTime;
    });
    return choice;
}

void FrameSharingPanel::shareBoxFrames()
{
    // With sharing off nothing is queued. The operator is told why and is shown the settings.
    if (!m_sharing) {
        emit statusMessage(QStringLiteral("Sharing is off: File > Sharing\u2026 turns it on"));
        showSharingDialog();
        return;
    }
    const std::vector<LineVerdict> verdicts = textVerdicts(m_boxText());
    const QHash<qsizetype, QString> ticked =
        m_tickedLines ? m_tickedLines() : QHash<qsizetype, QString>();
    // A recording file's age is no reception time: its start is asked for as a log's date is.
    const QDateTime guessedStart = m_guessedStart ? m_guessedStart() : QDateTime();
    ReceptionClock boxClock;
    boxClock.setGuessedStart(guessedStart);
    const Choice choice = chooseFrames(verdicts, ticked, boxClock);
    // When no frame lacks a time or stands on a guessed one, there is nothing to ask, and the
    // frames are queued at once.
    if (choice.withoutTime == 0 && choice.guessed == 0) {
        queueChosen(choice);
        return;
    }
    // The verdicts wait with the dialog: the box may change meanwhile, but the operator
    // answers for the text as it was asked about.
    auto *dialog = new ShareTimeDialog(m_window, choice.withoutTime + choice.guessed, guessedStart);
    connect(dialog, &QDialog::finished, this, [this, dialog, verdicts, ticked, choice](int result) {
        // When the dialog is cancelled, the frames that already had times are still queued, and
        // the rest are counted in the note as not shared.
        if (result != QDialog::Accepted) {
            queueChosen(choice);
            return;
        }
        // When it is accepted, a fresh clock carries the start the operator confirmed. It is kept
        // in m_boxClock for later look-ups, and the same verdicts are chosen over again with it.
        ReceptionClock clock;
        dialog->confirmOn(clock);
        m_boxClock = clock;
        queueChosen(chooseFrames(verdicts, ticked, clock));
    });
    dialog->open();
}

// Builds a note such as "40 frames to share (not shared: 3 without a UTC time, 2 doubtful)". The
// note is kept so that showCounts can put it in front of the outbox counts. An empty choice queues
// nothing, but the note is still shown.
void FrameSharingPanel::queueChosen(const Choice &choice)
{
    QStringList left;
    if (choice.withoutTime > 0)
        left << QStringLiteral("%1 without a UTC time").arg(choice.withoutTime);
    if (choice.guessed > 0)
        left << QStringLiteral("%1 with a time guessed from the recording file's age")
                    .arg(choice.guessed);
    if (choice.doubtful > 0)
        left << QStringLiteral("%1 doubtful").arg(choice.doubtful);
    m_note = QStringLiteral("%1 frames to share").arg(choice.frames.size());
    if (!left.isEmpty())
        m_note += QStringLiteral(" (not shared: %1)").arg(left.join(QStringLiteral(", ")));
    emit statusMessage(m_note);
    if (!choice.frames.isEmpty())
        shareThread()->queue(choice.frames, m_settings);
}

void FrameSharingPanel::showCounts(const OutboxCounts &counts)
{
    const QString text = outboxCountsText(counts, DuplicateCount::WhenAny);
    emit statusMessage(m_note.isEmpty() ? text : m_note + QStringLiteral("; ") + text);
    // New counts mean frames changed standing, so the Beacon lines window's column may need a new
    // look-up.
    refreshLineStandings();
}

void FrameSharingPanel::takeFollowedText(const QString &text)
{
    queueEndedLines(m_followed, text);
}

void FrameSharingPanel::takeHeardText(const QString &text)
{
    queueEndedLines(m_heard, text);
}

void FrameSharingPanel::queueEndedLines(ArrivingText &arriving, const QString &text)
{
    // While sharing is off, the arriving text is dropped and not kept in the tail. Only lines that
    // arrive after sharing turns on can be queued.
    if (!m_sharing)
        return;
    QString &tail = arriving.tail;
    tail += text;
    std::vector<LineVerdict> ended;
    qsizetype start = 0;
    // Only lines ended by a line feed are taken; a trailing CR is cut off. With a tail of
    // "AB\r\nCD", one line "AB" is taken and "CD" stays for the next call.
    for (qsizetype end = tail.indexOf(QLatin1Char('\n')); end >= 0;
         start = end + 1, end = tail.indexOf(QLatin1Char('\n'), start)) {
        QStringView line = QStringView(tail).sliced(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        ended.push_back(lineVerdict(line));
    }
    tail.remove(0, start);
    // Each frame is one transaction, queued as it comes.
    forEachFrameChoice(
        ended, arriving.clock, [](qsizetype, const LineVerdict &) { return false; },
        [this](qsizetype, const FrameChoice &chosen) {
            if (chosen.frame)
                shareThread()->queue({*chosen.frame}, m_settings);
        });
    // A tail over 65536 characters with no line feed is discarded whole.
    if (tail.size() > LONGEST_FOLLOWED_LINE)
        tail.clear();
}

void FrameSharingPanel::restartFollowing()
{
    // Only the followed log's state is reset; the receiver's text keeps its clock and tail.
    m_followed = ArrivingText();
}

void FrameSharingPanel::watchLineStandings(bool watch)
{
    m_watchingLines = watch;
    refreshLineStandings();
}

void FrameSharingPanel::refreshLineStandings()
{
    // Without a share thread nothing was shared in this run, and no outbox is made to look.
    if (m_watchingLines && m_thread && !m_lookUpDelay->isActive())
        m_lookUpDelay->start();
}

void FrameSharingPanel::lookUpLineStandings()
{
    // Only one look-up is on the thread at a time. A request made meanwhile is remembered, and
    // takeLineStandings starts the timer again after the answer comes.
    if (m_lookingUp) {
        m_lookUpAgain = true;
        return;
    }
    m_lookingUp = true;
    // A start confirmed for another recording's transcript says nothing of this text's times.
    if (const QDateTime guessed = m_guessedStart ? m_guessedStart() : QDateTime();
        m_boxClock.guessedStart() != guessed) {
        m_boxClock = ReceptionClock();
        m_boxClock.setGuessedStart(guessed);
    }
    // m_thread is not null here, because refreshLineStandings starts the timer only once the
    // thread exists.
    m_thread->lookUpLines(m_boxText(), m_boxClock, m_settings);
}

void FrameSharingPanel::takeLineStandings(const LineStandings &standings)
{
    // An answer always clears the busy flag, but it is passed on only while the standings are
    // still watched.
    m_lookingUp = false;
    if (m_watchingLines)
        emit lineStandingsFound(standings);
    if (m_lookUpAgain) {
        m_lookUpAgain = false;
        refreshLineStandings();
    }
}
