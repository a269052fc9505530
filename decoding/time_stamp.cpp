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
};

// "H:MM", "HH:MM:SS" or "HH:MM:SS.fff…", then "Z" or "UTC", with or without a blank.
TimeMatch matchTime(QStringView s, qsizetype i)
{
    TimeMatch match;
    const int hourDigits = isDigit(s, i + 1) ? 2 : 1;
    const int hour = number(s, i, hourDigits);
    qsizetype j = i + hourDigits;
    if (hour < 0 || j >= s.size() || s[j] != u':')
        return match;
    const int minute = number(s, j + 1, 2);
    if (minute < 0)
        return match;
    j += 3;
    int second = 0;
    QString fraction;
    if (j < s.size() && s[j] == u':' && isDigit(s, j + 1)) {
        second = number(s, j + 1, 2);
        if (second < 0)
            return match;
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
    match.valid = hour <= 23 && minute <= 59 && second <= 59;
    match.iso.reserve(20);
    appendDigits(match.iso, hour, 2);
    match.iso += QLatin1Char(':');
    appendDigits(match.iso, minute, 2);
    match.iso += QLatin1Char(':');
    appendDigits(match.iso, second, 2);
    match.iso += fraction;
    const qsizetype zone = j < s.size() && s[j] == u' ' ? j + 1 : j;
    for (const QLatin1String word : {QLatin1String("UTC"), QLatin1String("Z")}) {
        if (startsWithWord(s, zone, word)) {
            match.iso += QLatin1Char('Z');
            match.end = zone + word.size();
            break;
        }
    }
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
    match.valid = match.valid && QDate::isValid(year, month, day);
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

QString findTimeStamp(QStringView text)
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
            return match.iso;
        i = match.end - 1; // an impossible time stamp is no time at all
    }
    return {};
}
