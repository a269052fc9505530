// SPDX-License-Identifier: GPL-3.0-or-later
// For the crash test: queues the same numbered frames at each start (the outbox keeps
// each once), then sends what waits and ends when nothing does. The test kills it at
// random moments and starts it again. With FRAMES 0 it only sends, as bench_outbox has it.
//
//   outbox_sender OUTBOX SERVER_URL FRAMES
#include "sharing/outbox.h"
#include "sharing/share_sender.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

using namespace std::chrono_literals;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: outbox_sender OUTBOX SERVER_URL FRAMES\n");
        return 2;
    }
    ShareSettings settings;
    settings.callsign = QStringLiteral("QM2PX");
    settings.position = Position{49.73145, 8.95564};
    settings.noradId = 99999;
    settings.servers = {QUrl(arguments[2])};
    const int count = arguments[3].toInt();
    const QDateTime first(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);
    QList<SharedFrame> frames;
    for (int i = 0; i < count; ++i) {
        frames.append({QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper(),
                       first.addSecs(i).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))});
    }
    Outbox outbox(arguments[1]);
    if (!outbox.ok() || (count > 0 && outbox.queue(frames, settings) < 0)) {
        std::fprintf(stderr, "outbox_sender: %s\n", qPrintable(outbox.error()));
        return 1;
    }
    ShareSender sender(outbox);
    // Dropped connections are tried again soon: the test has no minutes to wait.
    sender.setRetryDelays(10ms, 200ms);
    sender.setTimeout(2s);
    QObject::connect(&sender, &ShareSender::drained, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!sender.start())
        return 1;
    if (sender.isDrained())
        return 0;
    return application.exec();
}
