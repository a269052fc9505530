// SPDX-License-Identifier: GPL-3.0-or-later
// What the decoder heard, as timed beacon text lines: frame lines for the marker and 32
// digits after it, in one word or in groups, those not heard for sure noted unsure (too many
// and the line is no frame); everything else short plain lines.
#include "audio/transcript/beacon_transcript.h"
#include "decoding/line_verdict.h"

#include <QTest>

#include <cmath>

namespace {

// A heard line from text: a character a second; an apostrophe after one marks it unsure.
HeardLine heardLine(const QString &text)
{
    HeardLine line;
    for (QChar c : text) {
        if (c == QLatin1Char('\''))
            line.characters.back().sure = false;
        else
            line.characters.push_back({char(c.unicode()), double(line.characters.size()), true});
    }
    return line;
}

const QString PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");
const QString OTHER = QStringLiteral("00112233445566778899AABBCCDDEEFF");
constexpr float NO_TONE = NAN;

} // namespace

class TestBeaconTranscript : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
};

void TestBeaconTranscript::lines_data()
{
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QStringList>("expected"); // each line's text after its time
    QTest::addColumn<QList<int>>("seconds");   // each line's time in the recording
    QTest::addColumn<float>("toneHz");         // the tone it was heard on

    const QString frame = QStringLiteral("HI HI DE QQ2SAT ORVANTE ") + PAYLOAD;
    QTest::newRow("beacon line") << frame << QStringList{frame} << QList<int>{0} << NO_TONE;
    QTest::newRow("two, a blip between")
        << frame + " E HI HI DE QQ2SAT ORVANTE " + OTHER
        << QStringList{frame, "E", "HI HI DE QQ2SAT ORVANTE " + OTHER} << QList<int>{0, 57, 59}
        << NO_TONE;
    QTest::newRow("first dot lost")
        << "UI HI DE QQ2SAT ORVANTE " + PAYLOAD << QStringList{frame} << QList<int>{0} << NO_TONE;
    QTest::newRow("noise before") << "T EE " + frame << QStringList{"T EE", frame}
                                  << QList<int>{0, 5} << NO_TONE;
    QTest::newRow("marker three characters off")
        << "UI HI DE QQ2SAT ORVAMTX " + PAYLOAD
        << QStringList{"UI HI DE QQ2SAT ORVAMTX", "5A1E6B4C3D2A8F7CB5A3", "C96E9BD2E740"}
        << QList<int>{0, 24, 44} << NO_TONE;
    QTest::newRow("a digit unsure") << "HI HI DE QQ2SAT ORVANTE 5A1E6B4C3D2A8F7'CB5A3C96E9BD2E740"
                                    << QStringList{"[unsure 15] HI HI DE QQ2SAT ORVANTE " + PAYLOAD}
                                    << QList<int>{0} << NO_TONE;
    QTest::newRow("digits in pairs, two unsure")
        << "HI HI DE QQ2SAT ORVANTE 5A 1E' 6B 4C 3D 2A 8F 7C B5 A3 C9 6E 9B' D2 E7 40"
        << QStringList{"[unsure 4,26] HI HI DE QQ2SAT ORVANTE " + PAYLOAD} << QList<int>{0}
        << NO_TONE;
    QTest::newRow("nine digits unsure")
        << "HI HI DE QQ2SAT ORVANTE 5'A'1'E'6'B'4'C'3'D2A8F7CB5A3C96E9BD2E740"
        << QStringList{"HI HI DE QQ2SAT ORVANTE", "5A1E6B4C3D2A8F7CB5A3", "C96E9BD2E740"}
        << QList<int>{0, 24, 44} << NO_TONE;
    QTest::newRow("a digit added")
        << "HI HI DE QQ2SAT ORVANTE E" + PAYLOAD
        << QStringList{"HI HI DE QQ2SAT ORVANTE", "E5A1E6B4C3D2A8F7CB5A", "3C96E9BD2E740"}
        << QList<int>{0, 24, 44} << NO_TONE;
    QTest::newRow("a digit lost") << "HI HI DE QQ2SAT ORVANTE " + PAYLOAD.mid(1)
                                  << QStringList{"HI HI DE QQ2SAT ORVANTE", "A1E6B4C3D2A8F7CB5A3C",
                                                 "96E9BD2E740"}
                                  << QList<int>{0, 24, 44} << NO_TONE;
    QTest::newRow("not hexadecimal")
        << "HI HI DE QQ2SAT ORVANTE 5A1E6B4C3D2A8F7CB5A3C96E9BD2ET40"
        << QStringList{"HI HI DE QQ2SAT ORVANTE", "5A1E6B4C3D2A8F7CB5A3", "C96E9BD2ET40"}
        << QList<int>{0, 24, 44} << NO_TONE;
    QTest::newRow("words wrapped whole")
        << "CQ CQ CQ DE QQ2SAT QQ2SAT K" << QStringList{"CQ CQ CQ DE QQ2SAT QQ2SAT", "K"}
        << QList<int>{0, 26} << NO_TONE;
    // The tone's tag goes after the time and takes its room from the text's: with the time,
    // no text line reaches the 50 characters of a frame without the marker.
    QTest::newRow("tagged text") << "CQCQDEQM2PXKQRLQRL"
                                 << QStringList{"[1500 Hz] CQCQDEQM2PXK", "[1500 Hz] QRLQRL"}
                                 << QList<int>{0, 12} << 1500.4f;
    QTest::newRow("tagged marker, whole on its line")
        << "HI HI DE QQ2SAT ORVANTE 0123"
        << QStringList{"[700 Hz] HI HI DE QQ2SAT ORVANTE", "[700 Hz] 0123"} << QList<int>{0, 24}
        << 700.0f;
    QTest::newRow("tagged frame, a digit unsure")
        << "HI HI DE QQ2SAT ORVANTE 5A1E6B4C3D2A8F7'CB5A3C96E9BD2E740"
        << QStringList{"[1500 Hz] [unsure 15] HI HI DE QQ2SAT ORVANTE " + PAYLOAD} << QList<int>{0}
        << 1499.6f;
}

void TestBeaconTranscript::lines()
{
    QFETCH(QString, heard);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, seconds);
    QFETCH(float, toneHz);
    const QDateTime start(QDate(2026, 12, 13), QTime(14, 2), Qt::UTC);

    HeardLine heardOn = heardLine(heard);
    heardOn.toneHz = toneHz;
    const QList<TranscriptLine> lines = transcriptLines(heardOn, start);
    QStringList texts;
    QList<int> times;
    for (const TranscriptLine &line : lines) {
        const QString time = QString::fromStdString(line.time);
        QCOMPARE(time, receptionTime(start, line.timeS));
        const QString written = QString::fromStdString(line.written());
        QVERIFY(written.startsWith(time + ' '));
        texts.append(written.mid(25));
        times.append(int(line.timeS));
        // Frames are the frame lines; nothing else is one, or near one, by the line rule.
        const LineVerdict verdict = lineVerdict(written);
        QCOMPARE(verdict.isFrame(), line.isFrame());
        if (verdict.isFrame())
            QCOMPARE(verdict.time, time);
    }
    QCOMPARE(texts, expected);
    QCOMPARE(times, seconds);
}

QTEST_GUILESS_MAIN(TestBeaconTranscript)
#include "tst_beacon_transcript.moc"
