// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/reception_clock.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

constexpr int MILLISECONDS_PER_DAY = 24 * 60 * 60 * 1000;
// A time of day that goes back by more than this has passed midnight; a smaller step back
// is a line written out of order.
constexpr int MIDNIGHT_STEP = MILLISECONDS_PER_DAY / 2;

struct Written
{
    std::optional<QDate> date;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool utc = false;

    int ofDay() const { return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond; }
};

// The line verdicts' form: an optional "YYYY-MM-DDT", "HH:MM:SS", an optional fraction of
// up to three digits, an optional "Z".
std::optional<Written> parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:(\\d{4})-(\\d{2})-(\\d{2})T)?(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,3}))?(Z?)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    Written written;
    if (match.hasCaptured(1)) {
        written.date =
            QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!written.date->isValid())
            return std::nullopt;
    }
    written.hour = match.captured(4).toInt();
    written.minute = match.captured(5).toInt();
    written.second = match.captured(6).toInt();
    written.millisecond = match.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
    written.utc = !match.captured(8).isEmpty();
    return written;
}

// The written time moved to UTC by offsetMinutes east of it, and on by shiftMs. A leap
// second keeps its 60, unless the time is moved on.
QString utcText(QDate date, const Written &written, int offsetMinutes, qint64 shiftMs = 0)
{
    bool leap = written.second == 60;
    const QDateTime local(
        date, QTime(written.hour, written.minute, leap ? 59 : written.second, written.millisecond),
        Qt::UTC);
    QDateTime utc = local.addSecs(-qint64(offsetMinutes) * 60);
    if (shiftMs != 0) {
        utc = utc.addMSecs(shiftMs + (leap ? 1000 : 0));
        leap = false;
    }
    QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    if (leap)
        text.replace(17, 2, QStringLiteral("60"));
    return text;
}

} // namespace

ReceptionClock::Time ReceptionClock::next(const QString &verdictTime, int dayShift)
{
    if (verdictTime.isEmpty()) {
        if (m_receptionTime.isEmpty())
            return {QString(), QStringLiteral("no reception time")};
        return {shareTimestamp(m_receptionTime), QString()};
    }
    const std::optional<Written> written = parse(verdictTime);
    if (!written)
        return {QString(), QStringLiteral("a time that cannot be read: %1").arg(verdictTime)};
    // A written offset may have moved the time to the day before or after the one written:
    // the written day is the log's, and times are compared within it.
    const qint64 ofDay = written->ofDay() + qint64(dayShift) * MILLISECONDS_PER_DAY;
    if (written->date) {
        m_date = written->date->addDays(-dayShift);
    } else if (m_date && m_seenTime && m_lastMillisecond - ofDay > MIDNIGHT_STEP) {
        m_date = m_date->addDays(1);
    }
    m_lastMillisecond = ofDay;
    m_seenTime = true;
    if (!m_date)
        return {QString(), QStringLiteral("a time of day without a date: confirm the log's date")};
    if (!written->utc && !m_offsetMinutes)
        return {QString(), QStringLiteral("a time without its zone: confirm the log's zone")};
    qint64 shiftMs = 0;
    if (m_guessedStart.isValid()) {
        if (!m_confirmedStart.isValid())
            return {QString(), GUESSED_TIME};
        shiftMs = m_guessedStart.msecsTo(m_confirmedStart);
    }
    return {
        utcText(m_date->addDays(dayShift), *written, written->utc ? 0 : *m_offsetMinutes, shiftMs),
        QString()};
}

QString shareTimestamp(const QString &isoUtc)
{
    const std::optional<Written> written = parse(isoUtc);
    if (!written || !written->date || !written->utc)
        return QString();
    return utcText(*written->date, *written, 0);
}

std::optional<int> parseLogZone(const QString &text)
{
    const QString zone = text.trimmed().toUpper();
    if (zone == QLatin1String("Z") || zone == QLatin1String("UTC"))
        return 0;
    static const QRegularExpression pattern(
        QStringLiteral("^(?:UTC)?([+-])(\\d{1,2})(?::?(\\d{2}))?$"));
    const QRegularExpressionMatch match = pattern.match(zone);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(2).toInt(), minutes = match.captured(3).toInt();
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    return (match.captured(1) == QLatin1String("-") ? -1 : 1) * (hours * 60 + minutes);
}
