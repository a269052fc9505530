// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_verdict.h"
#include "settings/configuration.h"
#include "sharing/outbox.h"
#include "sharing/reception_clock.h"
#include "sharing/share_form.h"
#include "sharing/share_thread.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QTimer;
class QWidget;

// Sharing frames from the window: File > "Sharing…" sets it up, File > "Share frames…"
// queues the box's frames in one transaction, and while a log is followed with sharing on,
// each new frame is queued as it comes, in a transaction of its own. The outbox and its
// sender run on a thread of their own, made once sharing is first on; their counts go to
// the status line ("12 shared, 3 waiting, 1 refused").
class FrameSharingPanel : public QObject
{
    Q_OBJECT

public:
    // The box's text as the decoder reads it, every line ended by CR LF.
    using BoxText = std::function<QString()>;
    // The dialogs stand over window; the frames come from the box's text.
    FrameSharingPanel(QWidget *window, const BoxText &boxText);
    ~FrameSharingPanel() override;

    // For the File menu: "Sharing…" and "Share frames…".
    QList<QAction *> menuItems() const { return {m_sharingItem, m_shareItem}; }

    // The settings of conf.ini's [Sharing], in effect at once.
    void applySettings(const SharingConfiguration &written);
    bool isSharing() const { return m_sharing; }
    // Where the doubtful frames ticked for sharing come from (the Beacon lines window): line
    // indices of the box's text, with the payloads they had when ticked.
    using TickedLines = std::function<QHash<qsizetype, QString>()>;
    void setTickedLines(const TickedLines &ticked) { m_tickedLines = ticked; }
    // The start the box's times stand on when it was only guessed from a recording file's
    // age, else invalid: those times are shared only once the operator gives the real start.
    using GuessedStart = std::function<QDateTime()>;
    void setGuessedStart(const GuessedStart &guessed) { m_guessedStart = guessed; }

    void showSharingDialog();
    void shareBoxFrames();
    // Text the followed log appended: its frames are queued once their lines end.
    void takeFollowedText(const QString &text);
    // A log starts or stops being followed: its times start anew.
    void restartFollowing();
    // Lines the receiver heard, each with its UTC time: their frames are queued as they come,
    // as a followed log's are.
    void takeHeardText(const QString &text);

    // Where the box's frames stand in the outbox, for the Beacon lines window: looked up on
    // the share thread while watched, and again, a little later, as the text changes and as
    // sending goes on; lineStandingsFound tells.
    void watchLineStandings(bool watch);
    void refreshLineStandings();

    // The conf.ini the Sharing dialog writes: orvante-cw/conf.ini in $XDG_CONFIG_HOME.
    static QString userConfigurationPath();

signals:
    void statusMessage(const QString &message);
    void lineStandingsFound(const LineStandings &standings);

private:
    struct Choice
    {
        QList<SharedFrame> frames;
        qint64 withoutTime = 0; // frames not shared for want of a UTC time
        qint64 doubtful = 0;    // frames with a note, not ticked
        qint64 guessed = 0;     // frames whose time stands on a guessed recording start
    };
    Choice chooseFrames(const std::vector<LineVerdict> &verdicts,
                        const QHash<qsizetype, QString> &ticked, ReceptionClock clock) const;
    void queueChosen(const Choice &choice);
    void showCounts(const OutboxCounts &counts);
    ShareThread *shareThread();
    void lookUpLineStandings();
    void takeLineStandings(const LineStandings &standings);

    QWidget *m_window;
    BoxText m_boxText;
    QAction *m_sharingItem;
    QAction *m_shareItem;
    ShareThread *m_thread = nullptr;
    SharingConfiguration m_written;
    ShareSettings m_settings;
    TickedLines m_tickedLines;
    GuessedStart m_guessedStart;
    bool m_sharing = false;    // turned on, and nothing missing
    QString m_note;            // what the last share action left out, before the counts
    ReceptionClock m_boxClock; // what the operator last confirmed for the box's times
    bool m_watchingLines = false;
    bool m_lookingUp = false;   // a look-up is on the share thread
    bool m_lookUpAgain = false; // and another is wanted after it
    QTimer *m_lookUpDelay;      // gathers the changes that come close together into one look-up
    // Text that comes as it is received: the times read so far and the line not yet ended.
    struct ArrivingText
    {
        ReceptionClock clock;
        QString tail;
    };
    void queueEndedLines(ArrivingText &arriving, const QString &text);
    ArrivingText m_followed; // from the followed log
    ArrivingText m_heard;    // from the receiver
};
