// SPDX-License-Identifier: GPL-3.0-or-later
// Where a recording's start comes from: --start, a time in its file name, else its
// modification time less its length.
#include "audio/input/start_time.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the three rules in turn: timeInFileName on its own, parseStartOption on its own, then
// recordingStart choosing among them.
class TestStartTime : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void startOption_data();
    void startOption();
    void rulesInTurn();
};

void TestStartTime::fileNames_data()
{
    QTest::addColumn<QString>("name");
    // hasZone is whether the name itself marks the time as UTC, as the trailing Z does in the
    // first row; the gqrx and day-first rows have no such mark.
    QTest::addColumn<QString>("time"); // empty: none
    QTest::addColumn<bool>("hasZone");
    QTest::newRow("marked UTC") << "20261213_140200Z_435800000Hz_AF.wav"
                                << "2026-12-13T14:02:00Z" << true;
    QTest::newRow("gqrx, no zone") << "gqrx_20261213_140200_435800000.wav"
                                   << "2026-12-13T14:02:00Z" << false;
    QTest::newRow("ISO with dashes") << "pass_2026-12-13T14-02-07Z.flac"
                                     << "2026-12-13T14:02:07Z" << true;
    QTest::newRow("time, then day first") << "audio_435800000Hz_14-02-09_13-12-2026.wav"
                                          << "2026-12-13T14:02:09Z" << false;
    // A month of 13 gives no time at all, so an impossible date is refused rather than rolled over
    // into the next year.
    QTest::newRow("impossible date") << "20261313_140200Z.wav"
                                     << "" << false;
    QTest::newRow("impossible time") << "20261213_250200Z.wav"
                                     << "" << false;
    // A long run of digits, here a frequency, is not taken for a date.
    QTest::newRow("digits of a frequency only") << "435800000Hz.wav"
                                                << "" << false;
    QTest::newRow("no time") << "pass.wav"
                             << "" << false;
}

void TestStartTime::fileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, time);
    QFETCH(bool, hasZone);
    bool zone = false;
    const QDateTime found = timeInFileName(name, &zone);
    // An invalid result is turned into an empty string, so a single column covers both the found
    // and the not-found rows.
    QCOMPARE(found.isValid() ? found.toString(Qt::ISODate) : QString(), time);
    // The zone flag is compared only when a time was found, since rows with no time expect nothing
    // of it.
    if (found.isValid())
        QCOMPARE(zone, hasZone);
}

void TestStartTime::startOption_data()
{
    QTest::addColumn<QString>("text");
    // Expected values are written with milliseconds because startOption compares through
    // Qt::ISODateWithMs, so .250 must survive parsing.
    QTest::addColumn<QString>("time"); // empty: refused
    QTest::newRow("UTC") << "2026-12-13T14:02:00Z"
                         << "2026-12-13T14:02:00.000Z";
    QTest::newRow("milliseconds") << "2026-12-13T14:02:00.250Z"
                                  << "2026-12-13T14:02:00.250Z";
    // The offset is applied rather than dropped: 16:02 at +02:00 is 14:02 UTC.
    QTest::newRow("offset") << "2026-12-13T16:02:00+02:00"
                            << "2026-12-13T14:02:00.000Z";
    QTest::newRow("no zone is UTC") << "2026-12-13T14:02:00"
                                    << "2026-12-13T14:02:00.000Z";
    // A date with no time of day is refused.
    QTest::newRow("date alone") << "2026-12-13"
                                << "";
    QTest::newRow("impossible") << "2026-02-30T14:02:00Z"
                                << "";
    QTest::newRow("words") << "now"
                           << "";
}

void TestStartTime::startOption()
{
    QFETCH(QString, text);
    QFETCH(QString, time);
    const QDateTime parsed = parseStartOption(text);
    QCOMPARE(parsed.isValid() ? parsed.toString(Qt::ISODateWithMs) : QString(), time);
}

void TestStartTime::rulesInTurn()
{
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("gqrx_20261213_140200_435800000.wav"));
    const QString plain = dir.filePath(QStringLiteral("pass.wav"));
    // Both files get this modification time of 14:10 UTC. Their contents stay empty, so only the
    // time and the name matter.
    const QDateTime modified(QDate(2026, 12, 13), QTime(14, 10), Qt::UTC);
    for (const QString &path : {named, plain}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const QDateTime option = parseStartOption(QStringLiteral("2026-12-13T14:00:00Z"));

    // The option wins even though the name also holds a time.
    RecordingStart start = recordingStart(option, named, 90);
    QCOMPARE(start.source, RecordingStart::Source::Option);
    QCOMPARE(start.time, option);

    // A default QDateTime stands for no --start. The gqrx name has no zone mark, so its time is
    // taken as UTC.
    start = recordingStart({}, named, 90);
    QCOMPARE(start.source, RecordingStart::Source::FileNameAsUtc);
    QCOMPARE(start.time.toString(Qt::ISODate), QStringLiteral("2026-12-13T14:02:00Z"));
    QCOMPARE(start.describe(),
             QStringLiteral("2026-12-13T14:02:00.000Z, from its file name, taken as UTC"));

    // The length is 90.5 s, so 14:10:00 less 90.5 s gives 14:08:29.500.
    start = recordingStart({}, plain, 90.5);
    QCOMPARE(start.source, RecordingStart::Source::ModificationTime);
    QCOMPARE(start.time.toString(Qt::ISODateWithMs), QStringLiteral("2026-12-13T14:08:29.500Z"));
    // Only the end of the description is pinned, not the time text before it.
    QVERIFY(start.describe().endsWith(QLatin1String("its modification time less its length")));
}

QTEST_GUILESS_MAIN(TestStartTime)
#include "tst_start_time.moc"
