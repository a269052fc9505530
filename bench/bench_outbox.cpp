// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox with 100,000 frames: the time to queue them, to start a sender with all of them
// waiting, and to send them to the stand-in server on 127.0.0.1, in frames a second, with
// the sending process's memory along the way, which should stay flat; and the time to tell
// where 1,000 of them stand (a long log's lines in the Beacon lines window) with all of them
// there. First, 200 frames to a server that drops one connection in ten.
#include "sharing/outbox.h"
#include "sharing/share_sender.h"
#include "tests/support/sids_stand_in.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int FRAMES = 100000;

ShareSettings benchSettings(const QUrl &server)
{
    ShareSettings settings;
    settings.callsign = QStringLiteral("QM2PX");
    settings.position = Position{49.73145, 8.95564};
    settings.noradId = 99999;
    settings.servers = {server};
    return settings;
}

// A process's memory in MB from /proc, "VmRSS" now or "VmHWM" at its peak; 0 when it is
// gone.
double memoryMegabytes(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// This process's processor time in ms: on a busy machine the wall time says more of the
// other processes than of this one.
qint64 cpuMilliseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// 200 frames to a server that drops one connection in ten, with the waits a run has: all
// must go within one run of 60 s, the failed ones waiting on their own while the rest go.
bool flakyLink(const QString &path)
{
    constexpr int FLAKY_FRAMES = 200;
    SidsStandIn server;
    if (!server.listen())
        return false;
    server.setKeepForms(false);
    server.setDropRate(0.1, 2026);
    const QDateTime first(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);
    QList<SharedFrame> frames;
    for (int i = 0; i < FLAKY_FRAMES; ++i)
        frames.append({QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper(),
                       first.addSecs(i).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))});
    Outbox outbox(path);
    if (outbox.queue(frames, benchSettings(server.url())) != FLAKY_FRAMES)
        return false;
    ShareSender sender(outbox);
    QEventLoop loop;
    QObject::connect(&sender, &ShareSender::drained, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (!sender.start())
        return false;
    if (!sender.isDrained())
        loop.exec();
    const OutboxCounts counts = outbox.counts();
    std::printf("flaky_link_200_frames_shared=%lld (in %.1f s, %lld requests, %lld possible "
                "duplicates; target: all 200 within 60 s)\n",
                counts.sent, double(timer.elapsed()) / 1000.0, server.requests(),
                counts.possibleDuplicates);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    qputenv("ORVANTE_SHARE_LOOPBACK_ONLY", "1");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("outbox.sqlite"));
    SidsStandIn server;
    if (!folder.isValid() || !server.listen())
        return 1;
    server.setKeepForms(false);

    if (!flakyLink(folder.filePath(QStringLiteral("flaky.sqlite"))))
        return 1;

    QList<SharedFrame> frames;
    frames.reserve(FRAMES);
    const QDateTime first(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < FRAMES; ++i)
        frames.append(
            {QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper(),
             first.addMSecs(qint64(i) * 250).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))});
    {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = cpuMilliseconds();
        Outbox outbox(path);
        const qint64 added = outbox.queue(frames, benchSettings(server.url()));
        std::printf("queue_100000_ms=%lld (%lld queued; target: under 2000) "
                    "queue_100000_cpu_ms=%lld\n",
                    qint64(timer.elapsed()), added, cpuMilliseconds() - cpuBefore);
        if (added != FRAMES)
            return 1;
    }
    {
        // Spread over the outbox: each is found by its key, not by reading the table.
        QList<SharedFrame> asked;
        for (int i = 0; i < FRAMES; i += FRAMES / 1000)
            asked.append(frames[i]);
        QElapsedTimer timer;
        timer.start();
        Outbox outbox(path);
        QList<std::optional<FrameStanding>> found;
        const bool read = outbox.standings(asked, 99999, {server.url()}, found);
        const qint64 known = std::count_if(found.cbegin(), found.cend(),
                                           [](const auto &standing) { return bool(standing); });
        std::printf("standings_of_1000_in_100000_ms=%lld (%lld found)\n", qint64(timer.elapsed()),
                    known);
        if (!read || known != asked.size())
            return 1;
    }
    frames.clear();
    {
        // Up to the first forms handed to the socket; the event loop, which would send
        // them, does not run here. Those four are sent again by the sender below.
        QElapsedTimer timer;
        timer.start();
        Outbox outbox(path);
        ShareSender sender(outbox);
        sender.start();
        std::printf("start_with_100000_waiting_ms=%lld (%lld waiting; target: under 1000)\n",
                    qint64(timer.elapsed()), sender.counts().waiting);
    }

    // The sender in a process of its own, so that its memory is its own.
    QProcess sender;
    QElapsedTimer timer;
    double rssAt10 = 0, rssAt50 = 0, rssAt90 = 0, peak = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double rss = memoryMegabytes(sender.processId(), "VmRSS");
        peak = std::max(peak, memoryMegabytes(sender.processId(), "VmHWM"));
        const qint64 taken = server.taken();
        if (rssAt10 == 0 && taken >= FRAMES / 10)
            rssAt10 = rss;
        if (rssAt50 == 0 && taken >= FRAMES / 2)
            rssAt50 = rss;
        if (rssAt90 == 0 && taken >= FRAMES * 9 / 10)
            rssAt90 = rss;
    });
    QObject::connect(&sender, &QProcess::finished, &application, &QCoreApplication::quit);
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    timer.start();
    sender.start(QStringLiteral(ORVANTE_BIN_DIR "/outbox_sender"),
                 {path, server.url().toString(), QStringLiteral("0")});
    sampler.start(20);
    application.exec();
    const double seconds = double(timer.elapsed()) / 1000.0;
    std::printf("send_100000_frames_per_s=%.0f (%lld taken in %.2f s; target: at least 1000)\n",
                double(server.taken()) / seconds, server.taken(), seconds);
    std::printf("sender_rss_mb_at_10_50_90_percent=%.1f %.1f %.1f sender_peak_rss_mb=%.1f\n",
                rssAt10, rssAt50, rssAt90, peak);
    {
        Outbox outbox(path);
        const OutboxCounts counts = outbox.counts();
        std::printf("outbox_after_sending=%lld sent, %lld waiting, %lld possible duplicates "
                    "(exit %d)\n",
                    counts.sent, counts.waiting, counts.possibleDuplicates, sender.exitCode());
        // The first few left behind, if any, and why.
        int shown = 0;
        outbox.listUnsent([&shown](const OutboxEntry &entry) {
            std::printf("  unsent: %s %s attempts %d: %s\n", qPrintable(entry.timestamp),
                        qPrintable(outboxStateName(entry.state)), entry.attempts,
                        qPrintable(entry.reply));
            return ++shown < 10;
        });
    }
    return sender.exitCode();
}
