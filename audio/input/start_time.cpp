// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/input/start_time.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Each form's fields in order: year, month, day, hour, minute, second, zone.
struct NameForm
{
    // Each pattern captures at least seven groups, and a group that can match nothing marks a time
    // written without a zone.
    const char *pattern;
    // Capture group numbers in field order; in the third form, group 7 is always empty, so its
    // times are always treated as having no zone.
    int fields[7];
};

// Forms are tried in order, and the first valid date and time found in any form is the result.
const NameForm NAME_FORMS[] = {
    // 20261213_140200Z, gqrx_20261213_140200
    {R"((?<!\d)(\d{4})(\d{2})(\d{2})[_-](\d{2})(\d{2})(\d{2})(Z?)(?!\d))", {1, 2, 3, 4, 5, 6, 7}},
    // 2026-12-13T14-02-00Z, 2026-12-13_14:02:00
    {R"((?<!\d)(\d{4})-(\d{2})-(\d{2})[T_ ](\d{2})[-:.]?(\d{2})[-:.]?(\d{2})(Z?)(?!\d))",
     {1, 2, 3, 4, 5, 6, 7}},
    // 14-02-00_13-12-2026
    {R"((?<!\d)(\d{2})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{4})()(?!\d))", {6, 5, 4, 1, 2, 3, 7}},
};

} // namespace

QString RecordingStart::describe() const
{
    const QString when = time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    switch (source) {
    case Source::Option:
        return when + QStringLiteral(", as --start gives it");
    case Source::FileName:
        return when + QStringLiteral(", from its file name");
    case Source::FileNameAsUtc:
        return when + QStringLiteral(", from its file name, taken as UTC");
    case Source::ModificationTime:
        return when + QStringLiteral(", its modification time less its length");
    case Source::Clock:
        break;
    }
    return when + QStringLiteral(", the clock when its first samples came");
}

QDateTime parseStartOption(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Requiring a 'T' refuses a date with no time of day, which Qt would otherwise accept.
    if (!time.isValid() || !text.contains(QLatin1Char('T')))
        return {};
    // A time with no offset keeps its clock fields and is read as UTC rather than shifted from
    // local time.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}

QDateTime timeInFileName(const QString &fileName, bool *hasZone)
{
    for (const NameForm &form : NAME_FORMS) {
        const QRegularExpression pattern(QString::fromLatin1(form.pattern));
        QRegularExpressionMatchIterator matches = pattern.globalMatch(fileName);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // field(i) reads the capture group that form.fields[i] names; an empty group reads as
            // 0.
            const auto field = [&](int i) { return match.captured(form.fields[i]).toInt(); };
            const QDate date(field(0), field(1), field(2));
            const QTime time(field(3), field(4), field(5));
            // An impossible date such as month 13 moves on to the next match of the same form,
            // then to the next form.
            if (!date.isValid() || !time.isValid())
                continue;
            *hasZone = !match.captured(form.fields[6]).isEmpty();
            // The result is built as UTC whether or not the name carried a Z.
            return QDateTime(date, time, Qt::UTC);
        }
    }
    return {};
}

RecordingStart recordingStart(const QDateTime &option, const QString &path, double lengthS)
{
    if (option.isValid())
        return {option.toUTC(), RecordingStart::Source::Option};
    bool hasZone = false;
    const QDateTime named = timeInFileName(QFileInfo(path).fileName(), &hasZone);
    if (named.isValid()) {
        return {named,
                hasZone ? RecordingStart::Source::FileName : RecordingStart::Source::FileNameAsUtc};
    }
    const QDateTime modified = QFileInfo(path).lastModified().toUTC();
    // The length is rounded to whole milliseconds before it is subtracted: 12.3456 s takes off
    // 12346 ms.
    return {modified.addMSecs(-qint64(std::llround(lengthS * 1000))),
            RecordingStart::Source::ModificationTime};
}
