// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/input/start_time.h"
#include "decoding/line_verdict.h"
#include "settings/configuration.h"
#include "sharing/outbox.h"
#include "sharing/reception_clock.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// What the batch decoder's sharing options ask for.
struct ShareOptions
{
    bool share = false;  // --share: queue the frames and send what waits
    bool dryRun = false; // --share-dry-run: print the requests instead
    bool list = false;   // --outbox: list what waits or was refused
    // Each set option takes the place of conf.ini's [Sharing] value.
    std::optional<QString> callsign, locator, position, noradId;
    QStringList servers;
    std::optional<QDate> logDate;        // --log-date
    std::optional<int> logOffsetMinutes; // --log-zone, east of UTC
    QString receptionTime;               // --reception-time, of frames written without a time
    int waitSeconds = 60;                // --share-wait: the bound on sending
    // --follow: each frame is queued on its own as its line ends, and sent while the log
    // is followed.
    bool following = false;

    bool any() const { return share || dryRun || list; }
};

// The sharing of orvante-decode: the frames it decodes are queued in the outbox (or printed,
// for a dry run) as each line is read, all of a run in one transaction, and then sent.
// Following a log, each frame is queued in a transaction of its own and sent while the
// following goes on.
class ShareSender;

class FrameSharing
{
public:
    // Reads conf.ini's [Sharing] with the options over it. On a problem (a missing or bad
    // setting, an outbox that cannot be opened) prints it and returns false.
    bool begin(const ShareOptions &options, const QString &programFolder);
    // A new input: its times of day count from the date and zone confirmed for it.
    void startSource();
    // The input is a recording heard from start: frames whose times stand on a start only
    // guessed from the file's age are not shared.
    void startRecording(const RecordingStart &start);
    // A line of the current input; false when the outbox could not be written.
    bool addLine(const LineVerdict &verdict);
    // Following, the wait between readings of the log: the frames are sent meanwhile.
    void sendFor(std::chrono::milliseconds time);
    // Commits the queue, sends what waits until nothing does or the bound, and prints the
    // outcome on standard error. Returns the exit status.
    int finish();

    FrameSharing();
    ~FrameSharing();

private:
    bool startSending();

    ShareOptions m_options;
    ShareSettings m_settings;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<ShareSender> m_sender; // goes before the outbox it sends from
    qint64 m_queued = 0;                   // following: the frames new to the outbox
    QString m_lastProblem;                 // a server's, told once while it stays the same
    bool m_outboxFailed = false;
    ReceptionClock m_clock;
    long long m_frames = 0;
    QMap<QString, long long> m_notShared; // by reason
};

// orvante-decode --outbox: every frame waiting or refused, then the counts, on standard
// output. Returns the exit status.
int listOutbox();
