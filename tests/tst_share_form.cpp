// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/line_verdict.h"
#include "sharing/frame_choice.h"
#include "sharing/reception_clock.h"
#include "sharing/share_form.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/sids_stand_in.h"
#include "version.h"

#include <QLocale>
#include <QTest>

#include <climits>
#include <clocale>
#include <cstring>

namespace {

ShareSettings completeSettings()
{
    ShareSettings settings;
    settings.enabled = true;
    settings.callsign = QStringLiteral("QM2PX");
    settings.position = Position{49.73145, 8.95564};
    settings.noradId = 99999;
    settings.servers = {QUrl(QStringLiteral("http://127.0.0.1:8080/api/telemetry/"))};
    return settings;
}

QString formField(const ShareForm &form, const QString &name)
{
    for (const auto &[key, value] : form) {
        if (key == name)
            return value;
    }
    return QStringLiteral("<missing>");
}

constexpr int NO_OFFSET = INT_MIN;

// A clock with what the operator confirmed for the log: a date (ISO) unless empty, and an
// offset in minutes east of UTC unless NO_OFFSET.
ReceptionClock logClock(const QString &logDate, int logOffset)
{
    ReceptionClock clock;
    if (!logDate.isEmpty())
        clock.setLogDate(QDate::fromString(logDate, Qt::ISODate));
    if (logOffset != NO_OFFSET)
        clock.setLogOffset(logOffset);
    return clock;
}

} // namespace

class TestShareForm : public QObject
{
    Q_OBJECT

private slots:
    void locator_data();
    void locator();
    void positionText_data();
    void positionText();
    void formCarriesEveryField();
    void formEncodesTheCallsign();
    void positionIgnoresRegionalSettings();
    void settingsProblems_data();
    void settingsProblems();
    void payloadHex_data();
    void payloadHex();
    void receptionTimes_data();
    void receptionTimes();
    void receptionTimesAcrossMidnight_data();
    void receptionTimesAcrossMidnight();
    void guessedRecordingStart_data();
    void guessedRecordingStart();
    void chooseFrames_data();
    void chooseFrames();
    void framesOfTextChosenLineByLine();
};

void TestShareForm::locator_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<QString>("latitude"); // empty: not a locator
    QTest::addColumn<QString>("longitude");

    QTest::newRow("field and square") << "JJ00"
                                      << "0.50000N"
                                      << "1.00000E";
    QTest::newRow("subsquare") << "JO31LK"
                               << "51.43750N"
                               << "6.95833E";
    QTest::newRow("lower case") << "jo31lk"
                                << "51.43750N"
                                << "6.95833E";
    QTest::newRow("extended square") << "JO31LK42"
                                     << "51.42708N"
                                     << "6.95417E";
    QTest::newRow("south-west corner") << "AA00AA"
                                       << "89.97917S"
                                       << "179.95833W";
    QTest::newRow("north-east corner") << "RR99XX"
                                       << "89.97917N"
                                       << "179.95833E";
    QTest::newRow("field only") << "JO"
                                << "55.00000N"
                                << "10.00000E";
    QTest::newRow("odd length") << "JO31L"
                                << ""
                                << "";
    QTest::newRow("field beyond R") << "SA00"
                                    << ""
                                    << "";
    QTest::newRow("subsquare beyond X") << "JO31LY"
                                        << ""
                                        << "";
    QTest::newRow("letters where digits go") << "JOAB"
                                             << ""
                                             << "";
    QTest::newRow("too long") << "JO31LK42AA"
                              << ""
                              << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestShareForm::locator()
{
    QFETCH(QString, locator);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    const std::optional<Position> position = positionFromLocator(locator);
    QCOMPARE(position.has_value(), !latitude.isEmpty());
    if (position) {
        QCOMPARE(latitudeText(position->latitude), latitude);
        QCOMPARE(longitudeText(position->longitude), longitude);
    }
}

void TestShareForm::positionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("latitude"); // empty: not a position
    QTest::addColumn<QString>("longitude");

    QTest::newRow("hemispheres") << "49.73145N,8.95564E"
                                 << "49.73145N"
                                 << "8.95564E";
    QTest::newRow("south and west, blanks") << " 33.9S , 151.2W "
                                            << "33.90000S"
                                            << "151.20000W";
    QTest::newRow("lower-case letters") << "49.73145n,8.95564e"
                                        << "49.73145N"
                                        << "8.95564E";
    QTest::newRow("signed") << "-33.9,-151.2"
                            << "33.90000S"
                            << "151.20000W";
    QTest::newRow("whole degrees") << "50N,8E"
                                   << "50.00000N"
                                   << "8.00000E";
    QTest::newRow("zero has no west") << "0,-0"
                                      << "0.00000N"
                                      << "0.00000E";
    QTest::newRow("decimal commas") << "49,73145N,8,95564E"
                                    << ""
                                    << "";
    QTest::newRow("longitude letter first") << "8.9E,49.7N"
                                            << ""
                                            << "";
    QTest::newRow("sign and letter") << "-49.7S,8.9E"
                                     << ""
                                     << "";
    QTest::newRow("latitude beyond 90") << "90.5N,8.9E"
                                        << ""
                                        << "";
    QTest::newRow("longitude beyond 180") << "49.7N,180.5E"
                                          << ""
                                          << "";
    QTest::newRow("one number") << "49.7N"
                                << ""
                                << "";
    QTest::newRow("a locator") << "JO31LK"
                               << ""
                               << "";
}

void TestShareForm::positionText()
{
    QFETCH(QString, text);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    const std::optional<Position> position = positionFromText(text);
    QCOMPARE(position.has_value(), !latitude.isEmpty());
    if (position) {
        QCOMPARE(latitudeText(position->latitude), latitude);
        QCOMPARE(longitudeText(position->longitude), longitude);
    }
}

void TestShareForm::formCarriesEveryField()
{
    const SharedFrame frame{SAMPLE_PAYLOAD, QStringLiteral("2026-12-13T14:02:11.250Z")};
    const QByteArray body = shareFormBody(frame, completeSettings());
    QCOMPARE(body, QByteArray("noradID=99999&source=QM2PX&timestamp=2026-12-13T14%3A02%3A11.250Z"
                              "&frame=5A1E6B4C3D2A8F7CB5A3C96E9BD2E740&locator=longLat"
                              "&longitude=8.95564E&latitude=49.73145N&version=") +
                       PROJECT_VERSION);
    // The stand-in server reads it back and finds nothing amiss.
    QCOMPARE(shareFormProblem(parseShareForm(body)), QString());
}

void TestShareForm::formEncodesTheCallsign()
{
    ShareSettings settings = completeSettings();
    settings.callsign = QStringLiteral(" QM2PX/P & co=1+ü ");
    const ShareForm form =
        parseShareForm(shareFormBody({SAMPLE_PAYLOAD, "2026-12-13T14:02:11.000Z"}, settings));
    QCOMPARE(formField(form, "source"), QStringLiteral("QM2PX/P & co=1+ü"));
    QCOMPARE(form.size(), 8);
}

// The C library and QLocale both write ',' in Germany; the form must not.
void TestShareForm::positionIgnoresRegionalSettings()
{
    const QByteArray before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") ||
        std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
        std::setlocale(LC_ALL, before.constData());
        QSKIP("de_DE.UTF-8 is not generated here (scripts/install-deps.sh generates it)");
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ShareSettings settings = completeSettings();
    settings.position = Position{-33.5, -151.25};
    const ShareForm form =
        parseShareForm(shareFormBody({SAMPLE_PAYLOAD, "2026-12-13T14:02:11.000Z"}, settings));
    const QString latitude = formField(form, "latitude"), longitude = formField(form, "longitude");
    const std::optional<Position> read = positionFromText(QStringLiteral("49.5N,8.25E"));
    std::setlocale(LC_ALL, before.constData());
    QLocale::setDefault(QLocale::c());
    QCOMPARE(latitude, QStringLiteral("33.50000S"));
    QCOMPARE(longitude, QStringLiteral("151.25000W"));
    QVERIFY(read);
    QCOMPARE(read->longitude, 8.25);
}

void TestShareForm::settingsProblems_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problem"); // empty: none

    QTest::newRow("complete") << ""
                              << "";
    QTest::newRow("no callsign") << "callsign="
                                 << "no callsign";
    QTest::newRow("blank callsign") << "callsign=   "
                                    << "no callsign";
    QTest::newRow("50 characters") << "callsign=" + QString(50, 'Q') << "";
    QTest::newRow("51 characters")
        << "callsign=" + QString(51, 'Q') << "the callsign is longer than 50 characters";
    QTest::newRow("no position") << "position="
                                 << "no station position";
    QTest::newRow("no NORAD ID") << "norad=0"
                                 << "no NORAD ID";
    QTest::newRow("no server") << "server="
                               << "no server";
    QTest::newRow("not http") << "server=ftp://127.0.0.1/"
                              << "is not an http or https address";
    QTest::newRow("a port beyond 65535")
        << "server=http://127.0.0.1:99999/"
        << "'http://127.0.0.1:99999/' names the port '99999', which is none";
    QTest::newRow("port 0") << "server=http://127.0.0.1:0/"
                            << "'http://127.0.0.1:0/' names the port '0', which is none";
    QTest::newRow("a port that is no number")
        << "server=http://[::1]:80x/api/"
        << "'http://[::1]:80x/api/' names the port '80x', which is none";
    QTest::newRow("a bad port and a password")
        << "server=http://qm2px:s3cret@127.0.0.1:99999/"
        << "'http://127.0.0.1:99999/' names the port '99999', which is none";
    QTest::newRow("a password") << "server=https://qm2px:s3cret@127.0.0.1/api/"
                                << "'https://127.0.0.1/api/' has a user name or password in it";
    QTest::newRow("not this machine") << "server=https://db.example.org/api/telemetry/"
                                      << "ORVANTE_SHARE_LOOPBACK_ONLY=1 is set";
}

void TestShareForm::settingsProblems()
{
    QFETCH(QString, change);
    QFETCH(QString, problem);
    ShareSettings settings = completeSettings();
    const QString value = change.section(QLatin1Char('='), 1);
    if (change.startsWith("callsign"))
        settings.callsign = value;
    else if (change.startsWith("position"))
        settings.position.reset();
    else if (change.startsWith("norad"))
        settings.noradId = value.toInt();
    else if (change.startsWith("server"))
        settings.servers = value.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(value)};
    const QStringList problems = shareSettingsProblems(settings);
    if (problem.isEmpty()) {
        QCOMPARE(problems, QStringList());
    } else {
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(problem), qPrintable(problems.first()));
    }
}

void TestShareForm::payloadHex_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("hex"); // empty: cannot be shared

    QTest::newRow("upper case") << SAMPLE_PAYLOAD << SAMPLE_PAYLOAD;
    QTest::newRow("lower case") << SAMPLE_PAYLOAD.toLower() << SAMPLE_PAYLOAD;
    QTest::newRow("CW letters for digits")
        << "TO" + QString(24, '0') + "UVN" + QString(3, 'F') << "00" + QString(24, '0') + "239FFF";
    QTest::newRow("a letter that stands for no digit") << "X" + QString(31, '0') << "";
    QTest::newRow("31 characters") << QString(31, '0') << "";
}

void TestShareForm::payloadHex()
{
    QFETCH(QString, payload);
    QFETCH(QString, hex);
    QCOMPARE(::payloadHex(payload), hex);
}

void TestShareForm::receptionTimes_data()
{
    QTest::addColumn<QStringList>("times"); // the line verdicts' times, in the log's order
    QTest::addColumn<QString>("logDate");   // what the operator confirmed, or empty
    QTest::addColumn<int>("logOffset");     // minutes east of UTC, or NO_OFFSET
    QTest::addColumn<QString>("receptionTime");
    QTest::addColumn<QStringList>("expected"); // "" where the frame is not shared

    const auto row = [](const char *name, QStringList times, QString date, int offset,
                        QString reception, QStringList expected) {
        QTest::newRow(name) << times << date << offset << reception << expected;
    };
    row("full UTC", {"2026-12-13T14:02:11Z"}, "", NO_OFFSET, "", {"2026-12-13T14:02:11.000Z"});
    row("milliseconds kept", {"2026-12-13T14:02:11.250Z", "2026-12-13T14:02:11.5Z"}, "", NO_OFFSET,
        "", {"2026-12-13T14:02:11.250Z", "2026-12-13T14:02:11.500Z"});
    row("no zone, none confirmed", {"2026-12-13T14:02:11"}, "2026-12-13", NO_OFFSET, "", {""});
    row("no zone, the log's confirmed", {"2026-12-13T14:02:11"}, "", 120, "",
        {"2026-12-13T12:02:11.000Z"});
    row("a time of day, no date", {"14:02:11Z"}, "", NO_OFFSET, "", {""});
    row("a time of day, the log's date", {"14:02:11Z"}, "2026-12-13", NO_OFFSET, "",
        {"2026-12-13T14:02:11.000Z"});
    row("past midnight takes the next date", {"23:59:58Z", "00:00:03Z", "00:10:00Z"}, "2026-12-13",
        NO_OFFSET, "",
        {"2026-12-13T23:59:58.000Z", "2026-12-14T00:00:03.000Z", "2026-12-14T00:10:00.000Z"});
    row("a line out of order keeps the date", {"14:02:11Z", "14:02:09Z"}, "2026-12-13", NO_OFFSET,
        "", {"2026-12-13T14:02:11.000Z", "2026-12-13T14:02:09.000Z"});
    row("a written date, then times of day past the year's end",
        {"2026-12-31T23:59:59Z", "00:00:01Z"}, "", NO_OFFSET, "",
        {"2026-12-31T23:59:59.000Z", "2027-01-01T00:00:01.000Z"});
    row("the log's zone across midnight", {"01:30:00"}, "2026-12-13", 120, "",
        {"2026-12-12T23:30:00.000Z"});
    row("the leap second", {"2016-12-31T23:59:60Z"}, "", NO_OFFSET, "",
        {"2016-12-31T23:59:60.000Z"});
    row("no time, none given", {""}, "2026-12-13", 0, "", {""});
    row("no time, a reception time given", {"", ""}, "", NO_OFFSET, "2026-12-13T10:00:00Z",
        {"2026-12-13T10:00:00.000Z", "2026-12-13T10:00:00.000Z"});
}

void TestShareForm::receptionTimes()
{
    QFETCH(QStringList, times);
    QFETCH(QString, logDate);
    QFETCH(int, logOffset);
    QFETCH(QString, receptionTime);
    QFETCH(QStringList, expected);
    ReceptionClock clock = logClock(logDate, logOffset);
    clock.setReceptionTime(receptionTime);
    QStringList got;
    for (const QString &time : times) {
        const ReceptionClock::Time shared = clock.next(time);
        QCOMPARE(shared.reason.isEmpty(), !shared.timestamp.isEmpty());
        got << shared.timestamp;
    }
    QCOMPARE(got, expected);
}

void TestShareForm::receptionTimesAcrossMidnight_data()
{
    QTest::addColumn<QStringList>("written"); // the time stamps of the log's lines, in order
    QTest::addColumn<QString>("logDate");     // what the operator confirmed, or empty
    QTest::addColumn<int>("logOffset");       // minutes east of UTC, or NO_OFFSET
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char *name, QStringList written, QString date, int offset,
                        QStringList expected) {
        QTest::newRow(name) << written << date << offset << expected;
    };
    row("a written date and offset, the day before in UTC", {"2026-12-13 00:30:00+02:00"}, "",
        NO_OFFSET, {"2026-12-12T22:30:00.000Z"});
    row("a written date and offset, then times of day with it",
        {"2026-12-13 00:30:00+02:00", "00:31:00+02:00", "23:59:00+02:00"}, "", NO_OFFSET,
        {"2026-12-12T22:30:00.000Z", "2026-12-12T22:31:00.000Z", "2026-12-13T21:59:00.000Z"});
    row("a time of day and its offset, the day before in UTC", {"01:30:00+02:00"}, "2026-12-13",
        NO_OFFSET, {"2026-12-12T23:30:00.000Z"});
    row("a time of day and its offset, the day after in UTC", {"23:30:00-02:00"}, "2026-12-13",
        NO_OFFSET, {"2026-12-14T01:30:00.000Z"});
    row("the log's zone, the same day", {"23:30"}, "2026-12-13", 60, {"2026-12-13T22:30:00.000Z"});
    row("the log's zone, the day before", {"00:30"}, "2026-12-13", 120,
        {"2026-12-12T22:30:00.000Z"});
    row("past midnight in the log's zone", {"23:50:00", "00:10:00", "00:40:00"}, "2026-12-13", 60,
        {"2026-12-13T22:50:00.000Z", "2026-12-13T23:10:00.000Z", "2026-12-13T23:40:00.000Z"});
    row("past midnight, offsets written", {"23:50:00+02:00", "00:10:00+02:00", "02:30:00+02:00"},
        "2026-12-13", NO_OFFSET,
        {"2026-12-13T21:50:00.000Z", "2026-12-13T22:10:00.000Z", "2026-12-14T00:30:00.000Z"});
    row("past midnight west of UTC", {"23:59:00-05:00", "00:01:00-05:00"}, "2026-12-13", NO_OFFSET,
        {"2026-12-14T04:59:00.000Z", "2026-12-14T05:01:00.000Z"});
    row("the day after in UTC, then a time of day with the offset",
        {"2026-12-13T23:30:00-01:00", "23:45:00-01:00"}, "", NO_OFFSET,
        {"2026-12-14T00:30:00.000Z", "2026-12-14T00:45:00.000Z"});
}

// Log lines as written, through their verdicts, as sharing reads them.
void TestShareForm::receptionTimesAcrossMidnight()
{
    QFETCH(QStringList, written);
    QFETCH(QString, logDate);
    QFETCH(int, logOffset);
    QFETCH(QStringList, expected);
    ReceptionClock clock = logClock(logDate, logOffset);
    QStringList got;
    for (const QString &time : written) {
        const FrameChoice choice =
            chooseFrame(lineVerdict(time + QLatin1Char(' ') + frameLine(SAMPLE_PAYLOAD)), clock);
        QVERIFY2(choice.frame, qPrintable(time + QStringLiteral(": ") + choice.reason));
        got << choice.frame->timestamp;
    }
    QCOMPARE(got, expected);
}

void TestShareForm::guessedRecordingStart_data()
{
    QTest::addColumn<QString>("confirmed"); // the start the operator gave, or empty
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("expected"); // "" where the frame is not shared
    // The transcript's times stand on a start guessed as 2026-12-13T16:30:00Z.
    const QStringList heard{"2026-12-13T16:30:05.250Z", "2026-12-13T16:31:00Z"};
    QTest::newRow("not confirmed") << "" << heard << QStringList{"", ""};
    QTest::newRow("confirmed earlier")
        << "2026-12-13T14:00:00Z" << heard
        << QStringList{"2026-12-13T14:00:05.250Z", "2026-12-13T14:01:00.000Z"};
    QTest::newRow("confirmed a day later")
        << "2026-12-14T16:30:00Z" << heard
        << QStringList{"2026-12-14T16:30:05.250Z", "2026-12-14T16:31:00.000Z"};
    QTest::newRow("a leap second moved")
        << "2016-12-31T23:58:00Z" << QStringList{"2026-12-13T16:31:60Z"}
        << QStringList{"2017-01-01T00:00:00.000Z"};
}

// Times heard in a recording whose start was only guessed from its file's age are shared only
// once the real start is given, moved by the difference.
void TestShareForm::guessedRecordingStart()
{
    QFETCH(QString, confirmed);
    QFETCH(QStringList, times);
    QFETCH(QStringList, expected);
    ReceptionClock clock;
    clock.setGuessedStart(QDateTime(QDate(2026, 12, 13), QTime(16, 30), Qt::UTC));
    if (!confirmed.isEmpty())
        clock.setConfirmedStart(QDateTime::fromString(confirmed, Qt::ISODate));
    QStringList got;
    for (const QString &time : times) {
        const ReceptionClock::Time shared = clock.next(time);
        QCOMPARE(shared.reason, shared.timestamp.isEmpty() ? GUESSED_TIME : QString());
        got << shared.timestamp;
    }
    QCOMPARE(got, expected);
}

void TestShareForm::chooseFrames_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("frame"); // the hex shared, or empty
    QTest::addColumn<QString>("reason");

    const QString utc = QStringLiteral("2026-12-13T14:02:11Z ");
    const QString misread = "5A1E6B4C3D2A8F7CB5A3C96E9BD2E7T0";
    const QString unknown = "5A1E6B4C3D2A8F7CB5A3C96E9BD2E7X0";
    const QString shared = "5A1E6B4C3D2A8F7CB5A3C96E9BD2E700";
    QTest::newRow("a frame in UTC")
        << utc + frameLine(SAMPLE_PAYLOAD) << false << SAMPLE_PAYLOAD << "";
    QTest::newRow("as CW copy writes it")
        << "2026-12-13 14:02:11 UTC hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b "
           "d2 e7 40"
        << false << SAMPLE_PAYLOAD << "";
    QTest::newRow("misread, not ticked")
        << utc + frameLine(misread) << false << "" << DOUBTFUL_COPY;
    QTest::newRow("misread, ticked") << utc + frameLine(misread) << true << shared << "";
    QTest::newRow("a character for no digit, ticked")
        << utc + frameLine(unknown) << true << ""
        << "characters that stand for no hexadecimal digit";
    QTest::newRow("no marker, not ticked")
        << "2026-12-13T14:02Z:" + SAMPLE_PAYLOAD << false << "" << DOUBTFUL_COPY;
    QTest::newRow("no marker, ticked")
        << "2026-12-13T14:02Z:" + SAMPLE_PAYLOAD << true << SAMPLE_PAYLOAD << "";
    QTest::newRow("no time") << frameLine(SAMPLE_PAYLOAD) << true << ""
                             << "no reception time";
    QTest::newRow("a near miss") << utc + frameLine(SAMPLE_PAYLOAD.left(31)) << true << ""
                                 << "not a frame";
}

void TestShareForm::chooseFrames()
{
    QFETCH(QString, line);
    QFETCH(bool, ticked);
    QFETCH(QString, frame);
    QFETCH(QString, reason);
    ReceptionClock clock;
    const FrameChoice choice = chooseFrame(lineVerdict(line), clock, ticked);
    QCOMPARE(choice.frame ? choice.frame->frameHex : QString(), frame);
    QCOMPARE(choice.reason, reason);
}

// Only frame lines are chosen, each with its own line's tick, and handed on with their line.
void TestShareForm::framesOfTextChosenLineByLine()
{
    const QString utc = QStringLiteral("2026-12-13T14:02:11Z ");
    const QString misread = "5A1E6B4C3D2A8F7CB5A3C96E9BD2E7T0";
    const QStringList lines = {QStringLiteral("QRM QRM"), utc + frameLine(SAMPLE_PAYLOAD),
                               utc + frameLine(misread),
                               utc + frameLine(SAMPLE_PAYLOAD.left(31)), // a near miss
                               utc + frameLine(misread)};
    ReceptionClock clock;
    QList<qsizetype> asked;
    QStringList chosen;
    forEachFrameChoice(
        textVerdicts(lines.join(QStringLiteral("\r\n"))), clock,
        [&asked](qsizetype line, const LineVerdict &verdict) {
            asked << line;
            return line == 2 && verdict.hasNote();
        },
        [&chosen](qsizetype line, const FrameChoice &choice) {
            chosen << QStringLiteral("%1 %2").arg(line).arg(choice.frame ? choice.frame->frameHex
                                                                         : choice.reason);
        });
    QCOMPARE(asked, (QList<qsizetype>{1, 2, 4}));
    QCOMPARE(chosen, (QStringList{"1 " + SAMPLE_PAYLOAD, "2 5A1E6B4C3D2A8F7CB5A3C96E9BD2E700",
                                  "4 " + DOUBTFUL_COPY}));
}

QTEST_GUILESS_MAIN(TestShareForm)
#include "tst_share_form.moc"
