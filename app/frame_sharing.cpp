// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame_sharing.h"

#include "sharing/frame_choice.h"
#include "sharing/share_sender.h"
#include "sharing/share_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Every message goes to standard error, which leaves standard output for frames, dry-run requests
// and the outbox listing.
void printError(const QString &text)
{
    std::fprintf(stderr, "orvante-decode: %s\n", qPrintable(text));
}

} // namespace

FrameSharing::FrameSharing() = default;

FrameSharing::~FrameSharing() = default;

// Call this before startSource, addLine and finish, which use m_settings and m_outbox. A dry run
// stops after the settings check, with no outbox. Following starts the sender at once. Any other
// run opens a single queue transaction, which addLine fills and finish commits.
bool FrameSharing::begin(const ShareOptions &options, const QString &programFolder)
{
    m_options = options;
    const Configuration configuration = loadConfiguration(programFolder);
    // A configuration notice is printed, but it does not stop sharing.
    if (!configuration.notice.isEmpty())
        printError(configuration.notice);
    SharingConfiguration written = configuration.sharing;
    if (options.callsign)
        written.callsign = *options.callsign;
    // Locator and position are replaced together. For example, --locator JO31LK also clears a
    // position from conf.ini, so only one of them reaches the settings.
    if (options.locator || options.position) {
        written.locator = options.locator.value_or(QString());
        written.position = options.position.value_or(QString());
    }
    if (options.noradId)
        written.noradId = *options.noradId;
    // Servers given on the command line replace the configured list rather than extending it.
    if (!options.servers.isEmpty())
        written.servers = options.servers;
    QStringList problems;
    // Problems from converting the settings and from checking the result are reported together on
    // one line.
    m_settings = shareSettingsFrom(written, &problems);
    problems += shareSettingsProblems(m_settings);
    if (!problems.isEmpty()) {
        printError(QStringLiteral("cannot share: %1").arg(problems.join(QStringLiteral("; "))));
        // A problem starting with "no " counts as a missing setting. Only that kind of problem
        // earns the hint about where settings come from.
        if (std::any_of(problems.cbegin(), problems.cend(),
                        [](const QString &problem) { return problem.startsWith("no "); }))
            printError(QStringLiteral("sharing takes its settings from conf.ini's [Sharing] "
                                      "section, or from --callsign, --locator or --position, "
                                      "--norad and --server"));
        return false;
    }
    if (!options.dryRun) {
        m_outbox = std::make_unique<Outbox>(Outbox::defaultPath());
        if (!m_outbox->ok()) {
            printError(m_outbox->error());
            return false;
        }
        // Following, what waits from before goes while the log grows.
        if (options.following)
            return startSending();
        // Not following, the whole run goes into this one transaction.
        if (!m_outbox->beginQueue(m_settings)) {
            printError(m_outbox->error());
            return false;
        }
    }
    return true;
}

// Needs m_outbox, so it is never reached on a dry run. A server's problem is printed only when it
// differs from the last one, so a server that fails the same way on every attempt is reported
// once. An outbox problem also sets m_outboxFailed, which finish turns into exit status 1.
bool FrameSharing::startSending()
{
    m_sender = std::make_unique<ShareSender>(*m_outbox);
    QObject::connect(m_sender.get(), &ShareSender::serverProblem,
                     [this](const QUrl &server, const QString &text) {
                         const QString problem =
                             server.toString(QUrl::RemovePassword) + QStringLiteral(": ") + text;
                         if (problem != m_lastProblem)
                             printError(problem);
                         m_lastProblem = problem;
                     });
    QObject::connect(m_sender.get(), &ShareSender::outboxProblem, [this](const QString &text) {
        printError(text);
        m_outboxFailed = true;
    });
    return m_sender->start();
}

// A local event loop runs for the given time, so the sender's work goes on between readings of the
// followed log. The single-shot timer, whose context is the loop, quits it.
void FrameSharing::sendFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The clock is rebuilt for each input, so one input's date, zone or guessed start never carries
// into the next.
void FrameSharing::startSource()
{
    m_clock = ReceptionClock();
    if (m_options.logDate)
        m_clock.setLogDate(*m_options.logDate);
    if (m_options.logOffsetMinutes)
        m_clock.setLogOffset(*m_options.logOffsetMinutes);
    m_clock.setReceptionTime(m_options.receptionTime);
}

void FrameSharing::startRecording(const RecordingStart &start)
{
    // Only a start taken from the file's age is marked as guessed. A start from --start or from
    // the file name leaves the clock as startSource set it.
    if (start.source == RecordingStart::Source::ModificationTime)
        m_clock.setGuessedStart(start.time);
}

// Lines that are not frames count for nothing. Each frame is counted, and chooseFrame judges it
// against the clock. A refused frame is tallied by reason for finish. Returns false only when the
// outbox could not be written.
bool FrameSharing::addLine(const LineVerdict &verdict)
{
    if (!verdict.isFrame())
        return true;
    ++m_frames;
    // The command line has no way to tick doubtful frames one by one: they stay unshared.
    const FrameChoice choice = chooseFrame(verdict, m_clock);
    if (!choice.frame) {
        ++m_notShared[choice.reason];
        return true;
    }
    const SharedFrame &frame = *choice.frame;
    if (m_options.dryRun) {
        const QByteArray body = shareFormBody(frame, m_settings);
        // One POST line is printed per server, each with the same body.
        for (const QUrl &server : std::as_const(m_settings.servers))
            std::printf("POST %s %s\n", qPrintable(server.toString()), body.constData());
        return true;
    }
    if (m_options.following) {
        // Each frame in a transaction of its own: what was queued stays queued, whenever the
        // following ends.
        const qint64 added = m_outbox->queue({frame}, m_settings);
        if (added < 0) {
            printError(m_outbox->error());
            return false;
        }
        m_queued += added;
        // Wakes the sender so it can take up the new frame.
        m_sender->wake();
        return true;
    }
    if (!m_outbox->addToQueue(frame)) {
        printError(m_outbox->error());
        // A failed add rolls back the whole run's transaction, so none of this run's frames stay
        // queued.
        m_outbox->rollbackQueue();
        return false;
    }
    return true;
}

// A dry run returns 0 once the summary of unshared frames is printed. A run that is not following
// commits its transaction here; following already committed each frame in addLine. The
// application's event loop then runs until the outbox drains or waitSeconds pass, and the counts
// are read afresh.
int FrameSharing::finish()
{
    long long notShared = 0;
    bool forTheirTime = false, guessed = false;
    QStringList reasons;
    for (auto it = m_notShared.cbegin(); it != m_notShared.cend(); ++it) {
        notShared += it.value();
        reasons << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        guessed = guessed || it.key() == GUESSED_TIME;
        // Reasons other than DOUBTFUL_COPY and GUESSED_TIME concern a frame's time. For example, 3
        // doubtful copies and 2 guessed times make "5 of N frames not shared", with only the
        // --start hint.
        forTheirTime = forTheirTime || (it.key() != DOUBTFUL_COPY && it.key() != GUESSED_TIME);
    }
    QStringList hints;
    if (forTheirTime)
        hints << QStringLiteral("--log-date and --log-zone confirm a log's date and zone, "
                                "--reception-time gives frames without a time theirs");
    if (guessed)
        hints << QStringLiteral("a copied file's age says nothing of when it was heard: --start, "
                                "or a time in the recording's file name, gives its start");
    if (notShared > 0)
        printError(QStringLiteral("%1 of %2 frames not shared: %3%4")
                       .arg(notShared)
                       .arg(m_frames)
                       .arg(reasons.join(QStringLiteral(", ")),
                            hints.isEmpty()
                                ? QString()
                                : QStringLiteral(" (%1)").arg(hints.join(QStringLiteral("; ")))));
    if (m_options.dryRun) {
        std::fflush(stdout);
        return 0;
    }
    if (!m_options.following) {
        // The commit's count replaces m_queued, so the message below serves both modes. A negative
        // count means the commit failed.
        m_queued = m_outbox->commitQueue();
        if (m_queued < 0) {
            printError(m_outbox->error());
            return 1;
        }
    }
    printError(QStringLiteral("%1 frames queued for sharing in %2")
                   .arg(m_queued)
                   .arg(QDir::toNativeSeparators(m_outbox->path())));

    // When following, the sender has run since begin. Otherwise it starts only after the commit,
    // so it sees the run's frames.
    if (!m_sender && !startSending())
        return 1;
    // Only now: an event loop that ends while following would end the waits between readings.
    QObject::connect(m_sender.get(), &ShareSender::drained, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // If nothing waits, no loop runs. With --share-wait 0, the timer quits the loop as soon as it
    // runs.
    if (!m_sender->isDrained()) {
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, QCoreApplication::instance(),
                         &QCoreApplication::quit);
        bound.start(std::chrono::seconds(m_options.waitSeconds));
        QCoreApplication::exec();
    }
    // Read again now: other senders on the outbox change it too. A damaged outbox has no
    // counts to print.
    if (!m_sender->readCounts())
        return 1;
    const OutboxCounts counts = m_sender->counts();
    printError(QStringLiteral("outbox: %1%2")
                   .arg(outboxCountsText(counts, DuplicateCount::Always),
                        counts.waiting > 0
                            ? QStringLiteral("; what waits goes with the next --share")
                            : QString()));
    // Even with the counts printed, an outbox problem during sending gives status 1.
    return m_outboxFailed ? 1 : 0;
}

// Opens the default outbox directly, with no settings or sender. Each unsent entry becomes one
// line of eight tab-separated fields. Empty fields keep their tabs, so every line has the same
// columns.
int listOutbox()
{
    Outbox outbox(Outbox::defaultPath());
    if (!outbox.ok()) {
        printError(outbox.error());
        return 1;
    }
    const bool listed = outbox.listUnsent([](const OutboxEntry &entry) {
        QString line =
            outboxStateName(entry.state) + QLatin1Char('\t') + entry.timestamp + QLatin1Char('\t') +
            entry.frameHex + QLatin1Char('\t') + QString::number(entry.noradId) +
            QLatin1Char('\t') + entry.server + QLatin1Char('\t') + QString::number(entry.attempts) +
            QLatin1Char('\t') +
            (entry.possibleDuplicate ? QStringLiteral("possible duplicate") : QString()) +
            QLatin1Char('\t') + entry.reply;
        std::printf("%s\n", qPrintable(line));
        return true;
    });
    const OutboxCounts counts = outbox.counts();
    // A negative waiting count is counts() signalling failure.
    if (!listed || counts.waiting < 0) {
        printError(outbox.error());
        return 1;
    }
    std::printf("%s\n", qPrintable(outboxCountsText(counts, DuplicateCount::Always)));
    // A failed flush of standard output, for example into a closed pipe, gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
