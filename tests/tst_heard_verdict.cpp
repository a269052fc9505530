// SPDX-License-Identifier: GPL-3.0-or-later
// A line heard on the air gets its verdict from what was heard, and the same verdict as its
// written form read back: a transcript reopened decodes to the same frames.
#include "decoding/heard_verdict.h"
#include "tests/support/verdict_text.h"

#include <QTest>

namespace {

// Fixed values that sameAsWrittenLine compares a heard frame's payload and time against.
const std::string TIME = "2026-12-13T14:02:11.250Z";
const std::string PAYLOAD = "5A1E6B4C3D2A8F7CB5A3C96E9BD2E740";

// A heard frame: payload and time set, with one doubt per payload position.
TranscriptLine frame(std::vector<double> doubts)
{
    TranscriptLine line;
    line.timeS = 131.25;
    line.time = TIME;
    line.payload = PAYLOAD;
    line.doubts = std::move(doubts);
    return line;
}

// A heard line carrying only text and a time, with no payload.
TranscriptLine plain(std::string text)
{
    TranscriptLine line;
    line.time = TIME;
    line.text = std::move(text);
    return line;
}

// Makes PAYLOAD_LENGTH zero doubts and sets the listed positions, which count from 1: position 7
// lands at index 6.
std::vector<double> doubtsAt(std::initializer_list<std::pair<int, double>> at)
{
    std::vector<double> doubts(PAYLOAD_LENGTH, 0.0);
    for (const auto &[position, doubt] : at)
        doubts[size_t(position - 1)] = doubt;
    return doubts;
}

} // namespace

// Lets TranscriptLine be a QTest data column.
Q_DECLARE_METATYPE(TranscriptLine)

class TestHeardVerdict : public QObject
{
    Q_OBJECT

private slots:
    void sameAsWrittenLine_data();
    void sameAsWrittenLine();
};

void TestHeardVerdict::sameAsWrittenLine_data()
{
    QTest::addColumn<TranscriptLine>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("unsurePositions");

    // Bit n-1 of unsurePositions stands for payload position n, so position 7 gives 1u << 6.
    const int frameKind = int(VerdictKind::Frame), unsureKind = int(VerdictKind::UnsureFrame);
    QTest::newRow("sure") << frame(doubtsAt({})) << frameKind << 0u;
    // 0.0029 leaves the frame sure while 0.003 in the next row makes it unsure, so the two rows
    // pin the cut between them.
    QTest::newRow("doubts below the line") << frame(doubtsAt({{3, 0.0029}})) << frameKind << 0u;
    QTest::newRow("one unsure") << frame(doubtsAt({{7, 0.003}})) << unsureKind << (1u << 6);
    QTest::newRow("first and last, cut") << frame(doubtsAt({{1, 1.0}, {19, 0.2}, {32, 1.0}}))
                                         << unsureKind << (1u | 1u << 18 | 1u << 31);
    // 0xfu << 8 covers positions 9 to 12 and 3u << 29 covers positions 30 and 31.
    QTest::newRow("ten unsure") << frame(doubtsAt({{2, 1},
                                                   {4, 1},
                                                   {9, 1},
                                                   {10, 1},
                                                   {11, 1},
                                                   {12, 1},
                                                   {20, 1},
                                                   {25, 1},
                                                   {30, 1},
                                                   {31, 1}}))
                                << unsureKind
                                << (1u << 1 | 1u << 3 | 0xfu << 8 | 1u << 19 | 1u << 24 | 3u << 29);
    // With its time cleared the line is still an unsure frame, and the time comparison below then
    // expects an empty time.
    TranscriptLine noTime = frame(doubtsAt({{5, 0.5}}));
    noTime.time.clear();
    QTest::newRow("no start known") << noTime << unsureKind << (1u << 4);

    const int other = int(VerdictKind::Other);
    QTest::newRow("chatter") << plain("CQ CQ DE QQ2SAT K") << other << 0u;
    // The rows expect WrongLength with or without spaces and with a digit added, but Other for
    // plain chatter, a time or a short run of hex digits.
    QTest::newRow("the marker alone")
        << plain("HI HI DE QQ2SAT ORVANTE") << int(VerdictKind::WrongLength) << 0u;
    QTest::newRow("the marker and a digit")
        << plain("HIHIDEQQ2SATORVANTE5") << int(VerdictKind::WrongLength) << 0u;
    QTest::newRow("a time heard") << plain("QSO 14:30 UTC") << other << 0u;
    QTest::newRow("hex digits") << plain("5A1E6B4C3D2A8F7CB5A3") << other << 0u;
}

void TestHeardVerdict::sameAsWrittenLine()
{
    QFETCH(TranscriptLine, line);
    QFETCH(int, kind);
    QFETCH(uint, unsurePositions);

    // heardLineVerdict works from the line's fields, while lineVerdict below parses the written
    // form.
    const LineVerdict heard = heardLineVerdict(line);
    QCOMPARE(int(heard.kind), kind);
    QCOMPARE(heard.unsurePositions, unsurePositions);
    if (heard.isFrame()) {
        QCOMPARE(heard.payload, QString::fromStdString(PAYLOAD));
        QCOMPARE(heard.time, QString::fromStdString(line.time));
    }
    // written() gives the line as a transcript stores it; the two verdicts must render alike
    // through verdictText, which is what reopening a transcript relies on.
    QCOMPARE(verdictText(heard), verdictText(lineVerdict(QString::fromStdString(line.written()))));
}

QTEST_GUILESS_MAIN(TestHeardVerdict)
#include "tst_heard_verdict.moc"
