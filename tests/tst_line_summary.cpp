// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_decoder.h"
#include "decoding/line_summary.h"
#include "decoding/line_verdict.h"
#include "tests/support/beacon_texts.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <memory>

namespace {

// Thirty-two hexadecimal digits serving as a payload; rows cut it with left and mid to make
// shorter or broken ones.
const QString PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");

// Reduces a full verdict to the three fields LineSummary keeps, so the fast summary and the rule
// can be compared field by field.
LineSummary summaryOf(const LineVerdict &verdict)
{
    return {verdict.isFrame(), verdict.hasNote(), verdict.shortAfterMarker};
}

// What lineVerdict, the rule, says of the line in short.
LineSummary ruled(QStringView line)
{
    // lineVerdict is the reference every check of summarizeLine is measured against.
    return summaryOf(lineVerdict(line));
}

// All three fields in text, so a failed QCOMPARE prints both sides whole.
QString describe(const LineSummary &summary)
{
    return QStringLiteral("frame %1, noted %2, short %3")
        .arg(summary.frame)
        .arg(summary.noted)
        .arg(summary.shortAfterMarker);
}

// Lines made to lead the summary's shortcuts astray: the marker near its first H or not,
// written whole or in pieces, overlapping itself, garbled; counts around the 49 to 53
// characters where the rule changes its mind; hexadecimal digits or not at the end; and
// characters outside ASCII, some of which upper-case to two or to marker letters.
QString trickyLine(QRandomGenerator &random)
{
    // Leading text: nothing, times, a stray H or HI just before the marker, a control character, a
    // non-ASCII letter, or long chatter.
    static const QStringList starts = {"",
                                       "14:02:11 ",
                                       "H ",
                                       "HI",
                                       "hihi ",
                                       "2026-12-13 14:02:11 UTC ",
                                       QString(QChar(0x12)),
                                       QStringLiteral("\u00e9 "),
                                       QStringLiteral("QRM QRM QRM QRM QRM QRM QRM ")};
    // The marker whole, overlapping itself, in lower case and pieces, with one letter changed or
    // dropped, with non-ASCII look-alikes, missing, or twice.
    static const QStringList markers = {MARKER,
                                        "HI" + MARKER,
                                        "hi hi de qq2sat orvante",
                                        "HIHIDEQQ2SATORVANTF",
                                        "HIHIDEQ2SATORVANTE",
                                        "HIHIDEQQ2SATORVNTE",
                                        "IHIDEQQ2SATORVANE",
                                        "HIHIDEQQ" + QString(QChar(0x12)) + "SATORVANTE",
                                        QStringLiteral("H\u0131H\u0131DEQQ2SATORVANTE"),
                                        QStringLiteral("HIHIDEQQ2\u017fATORVANTE"),
                                        "",
                                        MARKER + " " + MARKER};
    static const QStringList odd = {"T",
                                    "H",
                                    "Z",
                                    "\t",
                                    QStringLiteral("\u00df"),
                                    QStringLiteral("\ufb00"),
                                    QStringLiteral("\U0001F600"),
                                    QString(QChar(0xFEFF)),
                                    QString(QChar(0xD800)),
                                    QString(QChar(0xDC00)),
                                    QString(QChar::Nbsp)};
    static const QString hex = QStringLiteral("0123456789abcdefABCDEF");

    // Each line is one start, one marker, then a tail of digits and odd characters.
    QString line = starts[random.bounded(starts.size())] + markers[random.bounded(markers.size())];
    // A quarter of the tails are 0 to 59 characters long, three eighths exactly PAYLOAD_LENGTH,
    // and three eighths 29 to 35, since bounded's upper limit is exclusive.
    const int length = random.bounded(4) == 0   ? random.bounded(0, 60)
                       : random.bounded(2) == 0 ? PAYLOAD_LENGTH
                                                : random.bounded(29, 36);
    for (int i = 0; i < length; ++i) {
        // About one character in thirty comes from odd, the others are hexadecimal digits in
        // either case.
        if (random.bounded(30) == 0)
            line += odd[random.bounded(odd.size())];
        else
            line += hex[random.bounded(hex.size())];
    }
    // Zero to four blanks at random positions, the ends included, so markers and payloads get
    // split apart.
    for (int blanks = random.bounded(5); blanks > 0; --blanks)
        line.insert(random.bounded(line.size() + 1), QLatin1Char(' '));
    return line;
}

} // namespace

// Runs under QTEST_APPLESS_MAIN, so nothing here may need an application object.
class TestLineSummary : public QObject
{
    Q_OBJECT

private slots:
    void summaryAgreesWithRule_data();
    void summaryAgreesWithRule();
    void summaryAgreesWithRuleOnMixedCopy();
    void linesOfText_data();
    void linesOfText();
    void framesNumberedAsDecoderStoresThem();
    void openLastLineHasNoNote_data();
    void openLastLineHasNoNote();
};

// Each row states the rule's answer outright; the test checks lineVerdict against it before
// summarizeLine.
void TestLineSummary::summaryAgreesWithRule_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("frame");
    QTest::addColumn<bool>("noted");
    QTest::addColumn<int>("shortAfterMarker");
    // Eighteen Qs and 32 digits make 50 characters; the rows below trim or pad it to 49 and 51.
    const QString unmarked = QString(18, QLatin1Char('Q')) + PAYLOAD;
    QTest::newRow("frame") << "14:02:11 " + MARKER + " " + PAYLOAD << true << false << -1;
    QTest::newRow("frame, lower case in pieces")
        << "hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 e7 40" << true
        << false << -1;
    // Still 32 characters after the marker, but the last is the letter T instead of a digit.
    QTest::newRow("letter T in the payload")
        << MARKER + PAYLOAD.left(31) + "T" << true << true << -1;
    QTest::newRow("letter H in the payload") << MARKER + "H" + PAYLOAD.mid(1) << true << true << -1;
    QTest::newRow("marker overlapping its own start")
        << "HI" + MARKER + PAYLOAD << true << false << -1;
    QTest::newRow("H before a marker in pieces")
        << "H " + MARKER.left(9) + " " + MARKER.mid(9) + PAYLOAD << true << false << -1;
    // The marker's ninth character is replaced by a control character, so the line does not read
    // as a frame.
    QTest::newRow("control character for the 2")
        << MARKER.left(8) + QChar(0x12) + MARKER.mid(9) + PAYLOAD << false << true
        << -1; // a misread marker
    QTest::newRow("31 after the marker") << MARKER + PAYLOAD.left(31) << false << true << 31;
    QTest::newRow("marker alone, in pieces") << "hi hi de qq2sat orvante" << false << true << 0;
    QTest::newRow("10 after the marker, not ASCII")
        << QStringLiteral("\u00e9 ") + MARKER + " " + PAYLOAD.left(10) << false << true << 10;
    // With 33 digits the line is no frame, and shortAfterMarker stays -1 because the tail is too
    // long rather than short.
    QTest::newRow("33 after the marker") << MARKER + PAYLOAD + "0" << false << true << -1;
    QTest::newRow("marker twice") << MARKER + PAYLOAD + MARKER << false << true << -1;
    QTest::newRow("megabyte after the marker")
        << MARKER + QString(1 << 20, QLatin1Char('0')) << false << true << -1;
    QTest::newRow("50 without the marker") << unmarked << true << true << -1;
    // 32 hexadecimal digits in a row, without the marker: a near miss.
    QTest::newRow("49 without the marker") << unmarked.mid(1) << false << true << -1;
    QTest::newRow("51 without the marker") << "Q" + unmarked << false << true << -1;
    QTest::newRow("32 digits alone") << PAYLOAD << false << true << -1;
    QTest::newRow("31 digits alone") << PAYLOAD.left(31) << false << false << -1;
    QTest::newRow("32 digits in blanks, chatter after")
        << "QRM " + PAYLOAD.left(16) + " " + PAYLOAD.mid(16) + " K" << false << true << -1;
    QTest::newRow("32 digits before an H") << PAYLOAD + " HH QRM" << false << true << -1;
    QTest::newRow("32 digits before an H, not ASCII")
        << PAYLOAD + QStringLiteral(" HH \u00e9") << false << true << -1;
    QTest::newRow("misread marker") << "HIHIDEQQ2SATORVANTF" + PAYLOAD << false << true << -1;
    QTest::newRow("misread marker without its H")
        << "IHIDEQQ2SATORVANE" + PAYLOAD << false << true << -1;
    QTest::newRow("misread marker after a megabyte")
        << QString(1 << 20, QLatin1Char('X')) + "HIHIDEQ2SATORVANTE" + PAYLOAD << false << true
        << -1;
    QTest::newRow("three edits from the marker, 33 digits")
        << "HIHIDEQQ2SATORXXXXE" + PAYLOAD << false << true << -1;
    QTest::newRow("three edits from the marker, digits apart")
        << "HIHIDEQQ2SATORXXXXE" + PAYLOAD.left(16) + "T" + PAYLOAD.mid(16) << false << false << -1;
    QTest::newRow("dotless i upper-cased into the marker")
        << QStringLiteral("h\u0131h\u0131deqq2satorvante") + PAYLOAD << true << false << -1;
    QTest::newRow("sharp s upper-cased to two")
        << QString(16, QLatin1Char('Q')) + QStringLiteral("\u00df") + PAYLOAD << true << true << -1;
    QTest::newRow("lone surrogate in the payload")
        << MARKER + PAYLOAD.left(31) + QChar(0xD800) << true << true << -1;
    QTest::newRow("no-break space is no blank")
        << MARKER + PAYLOAD.left(16) + QChar::Nbsp + PAYLOAD.mid(16) << false << true << -1;
    QTest::newRow("chatter") << "CQ CQ DE QM2PX K" << false << false << -1;
    QTest::newRow("empty") << "" << false << false << -1;
}

void TestLineSummary::summaryAgreesWithRule()
{
    QFETCH(QString, line);
    QFETCH(bool, frame);
    QFETCH(bool, noted);
    QFETCH(int, shortAfterMarker);
    const LineSummary expected{frame, noted, shortAfterMarker};
    // The first comparison proves the row against the rule itself, so a wrong row cannot pass as a
    // fault of the summary.
    QCOMPARE(describe(ruled(line)), describe(expected)); // the case is what it says
    QCOMPARE(describe(summarizeLine(line)), describe(expected));
}

void TestLineSummary::summaryAgreesWithRuleOnMixedCopy()
{
    // Fixed seed 10 yields the same 50000 lines on every run, so a failure can be repeated; the
    // failing line is printed whole.
    QRandomGenerator random(10);
    std::map<VerdictKind, int> kinds;
    for (int i = 0; i < 50000; ++i) {
        const QString line = trickyLine(random);
        const LineVerdict verdict = lineVerdict(line);
        const LineSummary summary = summarizeLine(line);
        if (!(summary == summaryOf(verdict)))
            QFAIL(qPrintable(QStringLiteral("%1 instead of %2 for \"%3\"")
                                 .arg(describe(summary), describe(summaryOf(verdict)), line)));
        // Counting verdict kinds shows afterwards that the random lines reached seven different
        // ones, each more than 500 times.
        ++kinds[verdict.kind];
    }
    // The lines reach every kind of verdict, each many times.
    QCOMPARE(kinds.size(), size_t(7));
    for (const auto &[kind, count] : kinds)
        QVERIFY2(count > 500, qPrintable(QStringLiteral("kind %1: %2").arg(int(kind)).arg(count)));
}

void TestLineSummary::linesOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // BeaconLines ends lines only at CR LF: a lone CR or LF stays inside a line, a final CR LF
    // leaves an empty last line, and empty text has none.
    QTest::newRow("empty text, no line") << "" << QStringList();
    QTest::newRow("one line") << "QRM" << QStringList{"QRM"};
    QTest::newRow("empty last line after CR LF") << "QRM\r\n" << QStringList{"QRM", ""};
    QTest::newRow("only CR LF ends a line")
        << "A\rB\nC\r\n\r\nD" << QStringList{"A\rB\nC", "", "D"};
}

void TestLineSummary::linesOfText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // Built over text and read back through line(i), whose views are turned into strings here.
    const BeaconLines index(text);
    QStringList found;
    for (qsizetype i = 0; i < index.lineCount(); ++i)
        found << index.line(i).toString();
    QCOMPARE(found, lines);
}

// Frame numbers, notes and the count of lines with a note are those of the rule for every
// line, on a text whose frames pass the store's capacity.
void TestLineSummary::framesNumberedAsDecoderStoresThem()
{
    // Seed 11 and 2000 tricky lines joined by CR LF give more frames than the store holds, which
    // the QVERIFY below confirms, so the overflow path is reached.
    QRandomGenerator random(11);
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << trickyLine(random);
    const QString text = lines.join(QStringLiteral("\r\n"));
    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(text, *store);
    QVERIFY(store->framesBeyondCapacity() > 0);

    const BeaconLines index(text);
    const std::vector<LineVerdict> verdicts = textVerdicts(text);
    QCOMPARE(index.lineCount(), qsizetype(verdicts.size()));
    qsizetype frames = 0;
    std::vector<qsizetype> noted;
    for (qsizetype i = 0; i < index.lineCount(); ++i) {
        const LineVerdict &verdict = verdicts[size_t(i)];
        frames += verdict.isFrame();
        // Frames are numbered from 1 in line order and other lines get 0: lines frame, chatter,
        // frame get 1, 0 and 2.
        QCOMPARE(index.frameNumber(i), verdict.isFrame() ? frames : 0);
        // Only numbers up to FRAME_STORE_CAPACITY have a slot, found by frame number, and its
        // payload must be the rule's.
        if (index.frameNumber(i) > 0 && index.frameNumber(i) <= FRAME_STORE_CAPACITY)
            QCOMPARE(store->slot(int(index.frameNumber(i))).payload, verdict.payload);
        QCOMPARE(index.noted(i), verdict.hasNote());
        if (verdict.hasNote())
            noted.push_back(i);
    }
    // Each frame the rule finds is either stored or counted beyond capacity.
    QCOMPARE(frames, store->frameCount() + store->framesBeyondCapacity());
    QCOMPARE(index.notedLines(), noted);
    QCOMPARE(countNotedLines(text), qsizetype(noted.size()));
}

Q_DECLARE_METATYPE(LastLine)
Q_DECLARE_METATYPE(LineEnds)

void TestLineSummary::openLastLineHasNoNote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LineEnds>("ends");
    QTest::addColumn<LastLine>("last");
    QTest::addColumn<qsizetype>("noted");
    // A frame line cut short carries a note until the rest of it comes.
    const QString frame = QStringLiteral("HIHIDEQQ2SATORVANTE") + PAYLOAD;
    // cut carries a time and only four characters after the marker.
    const QString cut = QStringLiteral("14:02:11 HIHIDEQQ2SATORVANTE5A1E");
    // Replacing the last payload digit with G, which is no hexadecimal digit, gives a whole line
    // that carries a note.
    const QString noted = frame.chopped(1) + QLatin1Char('G');
    // With Whole the unended cut line counts as finished, so both lines are noted; Open leaves it
    // out, giving 1.
    QTest::newRow("whole: the cut line counts")
        << noted + '\n' + cut << LineEnds::Lf << LastLine::Whole << qsizetype(2);
    QTest::newRow("open: the cut line waits")
        << noted + '\n' + cut << LineEnds::Lf << LastLine::Open << qsizetype(1);
    QTest::newRow("open, CR LF ends")
        << noted + QStringLiteral("\r\n") + cut << LineEnds::CrLf << LastLine::Open << qsizetype(1);
    // Here the cut line comes first and is ended, so it counts; the open last line is a full frame
    // with no note.
    QTest::newRow("open, a last line without a note")
        << cut + '\n' + frame << LineEnds::Lf << LastLine::Open << qsizetype(1);
    // The final line end closes the cut line, so it counts, and the empty line after it has no
    // note.
    QTest::newRow("open, ended with its line end: nothing waits")
        << noted + '\n' + cut + '\n'
        << LineEnds::Lf << LastLine::Open << qsizetype(2);
    // The only line is open and ends with no line end, so nothing is counted.
    QTest::newRow("open, one line only") << cut << LineEnds::Lf << LastLine::Open << qsizetype(0);
}

void TestLineSummary::openLastLineHasNoNote()
{
    QFETCH(QString, text);
    QFETCH(LineEnds, ends);
    QFETCH(LastLine, last);
    QFETCH(qsizetype, noted);
    // ends names the line terminator the text uses and last whether an unended final line is taken
    // as finished.
    QCOMPARE(countNotedLines(text, ends, last), noted);
}

// No application object is created, so these tests run without any GUI.
QTEST_APPLESS_MAIN(TestLineSummary)
#include "tst_line_summary.moc"
