// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The UTC reception time of each frame of one log or text, in the form servers take:
// "2026-12-13T14:02:11.000Z". A frame is shared only with a time known to be UTC: written
// with a date and its zone, or with what the operator confirmed for the log (its date, its
// zone, or one reception time for pasted text without times). Frames are handed over in
// the log's order, since a time of day that goes back past midnight takes the next date.
class ReceptionClock
{
public:
    struct Time
    {
        QString timestamp; // empty when the time is not known well enough to share
        QString reason;    // why not, for the operator
    };

    // The date of the log's first times of day that have none written.
    void setLogDate(QDate date) { m_date = date; }
    // The zone of the log's times written without one, in minutes east of UTC.
    void setLogOffset(int minutesEastOfUtc) { m_offsetMinutes = minutesEastOfUtc; }
    // The time of frames whose line has none, such as pasted text: "2026-12-13T14:02:11Z".
    void setReceptionTime(const QString &isoUtc) { m_receptionTime = isoUtc; }
    // The text was heard in a recording whose start was only guessed from its file's age (its
    // modification time less its length), as a copied file's is wrong: its times are not
    // shared until the operator confirms the recording's real start, and then each is moved
    // by the difference.
    void setGuessedStart(const QDateTime &guessed) { m_guessedStart = guessed; }
    void setConfirmedStart(const QDateTime &start) { m_confirmedStart = start; }
    QDateTime guessedStart() const { return m_guessedStart; }

    // The reception time of the next frame, from its line's time as the line verdict gives
    // it ("2026-12-13T14:02:11Z", "14:02:11.250", or empty) and the day its written offset
    // moved it to (LineVerdict::timeDayShift).
    Time next(const QString &verdictTime, int dayShift = 0);

private:
    // The date as written in the log, before any offset moved it: the date a time of day
    // takes, and the one the operator confirms.
    std::optional<QDate> m_date;
    std::optional<int> m_offsetMinutes;
    QString m_receptionTime;
    QDateTime m_guessedStart, m_confirmedStart;
    // The last time, in milliseconds from the start of its written date, to see midnight
    // pass: as written, or in UTC when written with an offset (then below 0 or past a day
    // where the offset moved it to another day).
    qint64 m_lastMillisecond = -1;
    bool m_seenTime = false;
};

// Why a frame heard in a recording whose start was only guessed is not shared.
inline const QString GUESSED_TIME = QStringLiteral("a time guessed from the recording file's age");

// "YYYY-MM-DDTHH:MM:SS.mmmZ" for a time of the form the line verdicts give, with date and
// zone; empty for one without.
QString shareTimestamp(const QString &isoUtc);

// "Z", "UTC", "+02:00", "-0530" or "+2": minutes east of UTC; none when it is none of them.
std::optional<int> parseLogZone(const QString &text);
