// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/time_stamp.h"

#include <QDate>

namespace {

bool isDigit(QStringView s, qsizetype i)
{
    return i >= 0 && i < s.size() && s[i] >= u'0' && s[i] <= u'9';
}

// Exactly n digits at i, not followed by another: their number, or -1.
int number(QStringView s, qsizetype i, int n)
{
    int value = 0;
    for (int k = 0; k < n; ++k) {
        if (!isDigit(s, i + k))
            return -1;
        value = value * 10 + (s[i + k].unicode() - u'0');
    }
    return isDigit(s, i + n) ? -1 : value;
}

// The word at i, in any case, not followed by a letter, a digit or a sign: "UTC", but
// neither "UTC+2" nor "Zulu".
bool startsWithWord(QStringView s, qsizetype i, QLatin1String word)
{
    if (s.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0 ||
        s.mid(i).size() < word.size())
        return false;
    const qsizetype after = i + word.size();
    return after >= s.size() ||
           !(s[after].isLetterOrNumber() || s[after] == u'+' || s[after] == u'-');
}

// The value in exactly width digits, zeros in front.
void appendDigits(QString &text, int value, int width)
{
    char16_t digits[4];
    for (int k = width; k-- > 0; value /= 10)
        digits[k] = char16_t(u'0' + value % 10);
    text.append(QStringView(digits, width));
}

struct TimeMatch
{
    qsizetype end = -1; // -1: no time written at the place
    bool valid = false;
    QString iso;
    int dayShift = 0; // -1 or 1 where a written offset moved the time across midnight
};

constexpr int MINUTES_PER_DAY = 24 * 60;
// The offsets in use reach from UTC-12 to UTC+14.
constexpr int LARGEST_OFFSET_HOUR = 14;

bool isSign(QStringView s, qsizetype i)
{
    return i < s.size() && (s[i] == u'+' || s[i] == u'-');
}

// What follows a time: nothing of a zone, UTC, or an offset from UTC.
struct Zone
{
    enum class Kind
    {
        None,
        Utc,
        Offset
    };
    Kind kind = Kind::None;
    qsizetype end = -1;
    int offsetMinutes = 0; // east of UTC
    bool valid = true;
};

// The offset from UTC written at i: a sign, then hours, then minutes ("+02:00", "-0500",
// "+02"; after "UTC" also "+2"). What is not written so is none; one that no place uses
// (+25:00) is invalid.
Zone matchOffset(QStringView s, qsizetype i, bool afterUtc, bool minutesNeeded)
{
    Zone zone;
    if (!isSign(s, i))
        return zone;
    const int sign = s[i] == u'-' ? -1 : 1;
    int hours = -1, minutes = 0;
    qsizetype end = -1;
    if (const int both = number(s, i + 1, 4); both >= 0) {
        hours = both / 100;
        minutes = both % 100;
        end = i + 5;
    } else {
        const int hourDigits = afterUtc && !isDigit(s, i + 2) ? 1 : 2;
        hours = number(s, i + 1, hourDigits);
        if (hours < 0)
            return zone;
        end = i + 1 + hourDigits;
        if (end < s.size() && s[end] == u':' && number(s, end + 1, 2) >= 0) {
            minutes = number(s, end + 1, 2);
            end += 3;
        } else if (minutesNeeded) {
            return zone;
        }
    }
    // "10:00:00-11:00:00" is a span of time, not a time with an offset.
    if (end < s.size() && s[end] == u':')
        return zone;
    zone.kind = Zone::Kind::Offset;
    zone.end = end;
    zone.offsetMinutes = sign * (hours * 60 + minutes);
    zone.valid = hours <= LARGEST_OFFSET_HOUR && minutes <= 59;
    return zone;
}

// The zone written at j, right after a time: "Z" or "UTC", an offset from UTC after "UTC"
// ("UTC+2"), or, after a time with seconds, an offset alone: "+02:00" or "+02" right after
// it, "+0200" or "+02:00" after a blank. A blank may come before "Z" and "UTC".
Zone matchZone(QStringView s, qsizetype j, bool hasSeconds)
{
    const qsizetype word = j < s.size() && s[j] == u' ' ? j + 1 : j;
    const QLatin1String utc("UTC");
    if (s.mid(word, utc.size()).compare(utc, Qt::CaseInsensitive) == 0 &&
        isSign(s, word + utc.size())) {
        Zone zone = matchOffset(s, word + utc.size(), true, false);
        if (zone.kind == Zone::Kind::None)
            return {}; // "UTC+" and no number: the time alone
        return zone;
    }
    for (const QLatin1String name : {utc, QLatin1String("Z")}) {
        if (startsWithWord(s, word, name)) {
            Zone zone;
            zone.kind = Zone::Kind::Utc;
            zone.end = word + name.size();
            return zone;
        }
    }
    if (!hasSeconds)
        return {};
    // Alone, a sign and digits that no place uses as its offset are something else.
    const Zone zone = isSign(s, j) ? matchOffset(s, j, false, false)
                      : word > j   ? matchOffset(s, word, false, true)
                                   : Zone();
    return zone.valid ? zone : Zone();
}

// "H:MM", "HH:MM:SS" or "HH:MM:SS.fff…", then its zone (see matchZone). A time with an
// offset is given in UTC, marked "Z"; a second of 60 is the leap second, 23:59:60 UTC.
TimeMatch matchTime(QStringView s, qsizetype i)
{
    TimeMatch match;
    const int hourDigits = isDigit(s, i + 1) ? 2 : 1;
    int hour = number(s, i, hourDigits);
    qsizetype j = i + hourDigits;
    if (hour < 0 || j >= s.size() || s[j] != u':')
        return match;
    int minute = number(s, j + 1, 2);
    if (minute < 0)
        return match;
    j += 3;
    int second = 0;
    bool hasSeconds = false;
    QString fraction;
    if (j < s.size() && s[j] == u':' && isDigit(s, j + 1)) {
        second = number(s, j + 1, 2);
        if (second < 0)
            return match;
        hasSeconds = true;
        j += 3;
        if (j < s.size() && s[j] == u'.' && isDigit(s, j + 1)) {
            ++j;
            for (; isDigit(s, j); ++j) {
                if (fraction.size() < 3)
                    fraction += s[j];
            }
            fraction = QLatin1Char('.') + fraction.leftJustified(3, QLatin1Char('0'));
        }
    }
    match.end = j;
    match.valid = hour <= 23 && minute <= 59 && second <= 60;
    const Zone zone = matchZone(s, j, hasSeconds);
    if (zone.kind != Zone::Kind::None) {
        match.end = zone.end;
        match.valid = match.valid && zone.valid;
    }
    if (match.valid && zone.kind == Zone::Kind::Offset) {
        const int minutes = hour * 60 + minute - zone.offsetMinutes;
        match.dayShift = minutes < 0 ? -1 : minutes >= MINUTES_PER_DAY ? 1 : 0;
        const int ofDay = minutes - match.dayShift * MINUTES_PER_DAY;
        hour = ofDay / 60;
        minute = ofDay % 60;
    }
    // The leap second is the last of a day in UTC; the day of a time without a zone is
    // not known, so its 60 only needs to close a minute.
    if (second == 60)
        match.valid = match.valid && minute == 59 && (zone.kind == Zone::Kind::None || hour == 23);
    match.iso.reserve(20);
    appendDigits(match.iso, hour, 2);
    match.iso += QLatin1Char(':');
    appendDigits(match.iso, minute, 2);
    match.iso += QLatin1Char(':');
    appendDigits(match.iso, second, 2);
    match.iso += fraction;
    if (zone.kind != Zone::Kind::None)
        match.iso += QLatin1Char('Z');
    return match;
}

// "YYYY-MM-DD", "YYYY/MM/DD" or "DD.MM.YYYY" followed by blanks or "T" and a time.
TimeMatch matchDateAndTime(QStringView s, qsizetype i)
{
    int year = -1, month = -1, day = -1;
    qsizetype j = i;
    if (number(s, i, 4) >= 0 && i + 4 < s.size() && (s[i + 4] == u'-' || s[i + 4] == u'/')) {
        const QChar separator = s[i + 4];
        year = number(s, i, 4);
        month = number(s, i + 5, 2);
        if (i + 7 < s.size() && s[i + 7] == separator)
            day = number(s, i + 8, 2);
        j = i + 10;
    } else if (number(s, i, 2) >= 0 && i + 2 < s.size() && s[i + 2] == u'.' && i + 5 < s.size() &&
               s[i + 5] == u'.') {
        day = number(s, i, 2);
        month = number(s, i + 3, 2);
        year = number(s, i + 6, 4);
        j = i + 10;
    }
    if (year < 0 || month < 0 || day < 0)
        return {};
    if (j < s.size() && (s[j] == u'T' || s[j] == u't')) {
        ++j;
    } else {
        const qsizetype blanks = j;
        while (j < s.size() && (s[j] == u' ' || s[j] == u'\t'))
            ++j;
        if (j == blanks)
            return {};
    }
    if (!isDigit(s, j))
        return {};
    TimeMatch match = matchTime(s, j);
    if (match.end < 0)
        return {};
    const QDate written(year, month, day);
    const QDate inUtc = written.addDays(match.dayShift);
    match.valid = match.valid && written.isValid() && inUtc.year() >= 1 && inUtc.year() <= 9999;
    if (match.valid) {
        year = inUtc.year();
        month = inUtc.month();
        day = inUtc.day();
    }
    QString date;
    date.reserve(32);
    appendDigits(date, year, 4);
    date += QLatin1Char('-');
    appendDigits(date, month, 2);
    date += QLatin1Char('-');
    appendDigits(date, day, 2);
    match.iso = date + QLatin1Char('T') + match.iso;
    return match;
}

} // namespace

FoundTime findTime(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isDigit(text, i) || isDigit(text, i - 1))
            continue;
        TimeMatch match = matchDateAndTime(text, i);
        if (match.end < 0)
            match = matchTime(text, i);
        if (match.end < 0)
            continue;
        if (match.valid)
            return {std::move(match.iso), match.dayShift};
        i = match.end - 1; // an impossible time stamp is no time at all
    }
    return {};
}

QString findTimeStamp(QStringView text)
{
    return findTime(text).iso;
}

qsizetype timeStampEndAtStart(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    if (!isDigit(line, i))
        return 0;
    TimeMatch match = matchDateAndTime(line, i);
    if (match.end < 0)
        match = matchTime(line, i);
    return match.end >= 0 && match.valid ? match.end : 0;
}
