// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_decoder.h"
#include "decoding/beacon_log.h"
#include "decoding/line_summary.h"
#include "decoding/line_verdict.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstring>
#include <memory>
#include <numeric>

// Checks how single lines of copied beacon text are sorted into verdict kinds, with their
// payloads, time stamps and notes, using hand-written table rows and a seeded generator of noisy
// lines. lineVerdict on one line serves as the plain rule. scannedLineVerdict,
// PiecewiseLineVerdict fed through judgeInPieces, textVerdicts, textVerdictKinds, extractPayload,
// BeaconLines, readBeaconLogLines and decodeBeaconText into a FrameStore are each checked against
// that rule or against fixed expectations. describe flattens a verdict into one text, so a
// mismatch in kind, payload, time or a note's place shows up in a single comparison. The macro
// lets VerdictKind pass through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(VerdictKind)

namespace {

// The marker in its plain form: 19 characters, upper case and unbroken. Rows build frames as
// MARKER + SAMPLE_PAYLOAD, and the 50-character rows are this length with one character lost.
const QString MARKER = QStringLiteral("HIHIDEQQ2SATORVANTE");
// A 32-digit hexadecimal payload shared by the rows; its exact digits only matter in the rows that
// quote what a field reads.
const QString SAMPLE_PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");
// The same marker and payload, lower case, with blanks between the words and between each pair of
// digits; the rows expect it to give the upper-case SAMPLE_PAYLOAD.
const QString SPACED_LINE =
    QStringLiteral("hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 e7 40");

// The sample payload with the character at a 1-based position replaced.
QString samplePayloadWith(int position, QChar c)
{
    QString payload = SAMPLE_PAYLOAD;
    // The position counts from 1, like a note's payloadPosition, hence the minus one:
    // samplePayloadWith(7, 'T') changes index 6.
    payload[position - 1] = c;
    return payload;
}

// Everything a verdict says, as one text, so that a difference shows in full.
QString describe(const LineVerdict &verdict)
{
    // The kind is written as its integer value. Payload and time go into one multi-argument arg
    // call, so a '%' sequence inside the payload is not taken as a further placeholder.
    QString text = QStringLiteral("kind %1 payload '%2' time '%3'")
                       .arg(int(verdict.kind))
                       .arg(verdict.payload, verdict.time);
    // Each note adds one line with its column, UTF-16 offset, length, payload position and text,
    // in the verdict's order. Two verdicts describe alike only when their notes agree one by one.
    for (const LineNote &note : verdict.notes)
        text += QStringLiteral("\n  column %1 offset %2 length %3 position %4: %5")
                    .arg(note.column)
                    .arg(note.offset)
                    .arg(note.length)
                    .arg(note.payloadPosition)
                    .arg(note.text);
    return text;
}

// Takes the verdict by value, so clearing the time leaves the caller's copy alone; used where a
// piecewise judge may not have seen the stamp.
QString describeWithoutTime(LineVerdict verdict)
{
    verdict.time.clear();
    return describe(verdict);
}

// Beacon lines as CW copy gives them: time stamps, the marker whole, garbled or missing,
// payloads a digit short or long with letters for digits, blanks anywhere, characters
// outside ASCII (some of which upper-case to two, or to marker letters), lone
// surrogates, and chatter.
QString randomLine(QRandomGenerator &random)
{
    // Stamps in several shapes, including the impossible 25:61 and a fraction, so generated lines
    // also exercise the time search; the empty entry gives lines without a stamp.
    static const QStringList stamps = {"",          "14:02:11 ", "2026-12-13T14:02:11Z ",
                                       "9:05 UTC ", "25:61 ",    "13.12.2026 ",
                                       "12:00:03.5"};
    // The whole marker, its spaced lower-case form, a changed last letter, two one-letter
    // deletions, a lower-case form with dotless i (which upper-cases to the marker's letters), no
    // marker, and the marker twice.
    static const QStringList markers = {MARKER,
                                        "hi hi de qq2sat orvante",
                                        "HIHIDEQQ2SATORVANTF",
                                        "HIHIDEQ2SATORVANTE",
                                        "HIHIDEQQ2SATORVNTE",
                                        QString::fromUtf8("h\u0131h\u0131deqq2satorvante"),
                                        "",
                                        MARKER + MARKER};
    // Rare characters mixed into payloads: letters that CW copy puts for digits, or plainly wrong
    // ones, a tab, ß which upper-cases to two letters, a character that takes two UTF-16 units, a
    // byte order mark, lone high and low surrogates, an accented letter, and bare CR and LF.
    static const QStringList odd = {"T",
                                    "O",
                                    "N",
                                    "Z",
                                    "\t",
                                    QString::fromUtf8("\u00df"),
                                    QString::fromUtf8("\u0131"),
                                    QString::fromUtf8("\U0001F600"),
                                    QString(QChar(0xFEFF)),
                                    QString(QChar(0xD800)),
                                    QString(QChar(0xDC00)),
                                    QString::fromUtf8("\u00e9"),
                                    "\r",
                                    "\n"};
    // A receiver's notes of doubt, and texts that only look like one.
    static const QStringList doubts = {"[unsure 7,19] ",
                                       "[UNSURE 1]",
                                       "[ unsure 3, 32 ] ",
                                       "[unsure 33] ",
                                       "[unsure 19,7] ",
                                       "[unsure] ",
                                       "[unsure 0] ",
                                       "unsure 7] ",
                                       "[unsure 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"
                                       "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32] "};
    // Digit letters in both cases, so generated payloads come out in mixed case.
    static const QString hex = QStringLiteral("0123456789abcdefABCDEF");
    static const QStringList chatter = {
        "CQ CQ DE QM2PX K", "QRM", "RST 599 TU 73", "hihi", "QQ2SAT", "ORVANTE", "E"};

    QString line;
    // One line in four opens with chatter; bounded(a, b) excludes b, so there are one to seven
    // words.
    if (random.bounded(4) == 0) {
        for (int n = random.bounded(1, 8); n > 0; --n)
            line += chatter[random.bounded(chatter.size())] + " ";
    }
    line += stamps[random.bounded(stamps.size())];
    // One line in four carries a note of doubt, placed after the stamp and right before the
    // marker, the only place where the rows in kinds_data accept one.
    if (random.bounded(4) == 0)
        line += doubts[random.bounded(doubts.size())];
    line += markers[random.bounded(markers.size())];
    // A quarter of the lines get any length from 0 to 59. Half of the rest get exactly
    // PAYLOAD_LENGTH, and the others 30 to 34, so near misses are common.
    const int length = random.bounded(4) == 0   ? random.bounded(0, 60)
                       : random.bounded(2) == 0 ? PAYLOAD_LENGTH
                                                : random.bounded(30, 35);
    for (int i = 0; i < length; ++i) {
        // About one character in forty comes from the odd list instead of the hex digits.
        if (random.bounded(40) == 0)
            line += odd[random.bounded(odd.size())];
        else
            line += hex[random.bounded(hex.size())];
    }
    // One line in eight gets a blank before every UTF-16 unit. This also splits a surrogate pair
    // into two lone halves with a blank between them.
    if (random.bounded(8) == 0) {
        QString spaced; // a blank between every two characters, and around them
        for (const QChar c : line)
            spaced += QLatin1Char(' ') + c;
        line = spaced + QLatin1Char(' ');
    }
    // Zero to five further insertions, each of one blank (two chances in three) or of three
    // blanks, at any index from 0 to the end, possibly inside a surrogate pair.
    for (int blanks = random.bounded(6); blanks > 0; --blanks)
        line.insert(random.bounded(line.size() + 1), random.bounded(3) ? " " : "   ");
    // No CR LF inside: it would end the line.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\r \n"));
    // A CR at the very end gets a blank after it, so it never stands next to the CR LF that the
    // tests use to join lines.
    if (line.endsWith(QLatin1Char('\r')))
        line += QLatin1Char(' ');
    return line;
}

// The verdict on the line handed over in pieces of the given size.
LineVerdict judgeInPieces(const QString &line, qsizetype pieceSize)
{
    PiecewiseLineVerdict judge;
    // The pieces are consecutive slices of pieceSize UTF-16 units; the last one is shorter when
    // the size does not divide the line, and an empty line reaches finish without any add. A slice
    // may end between the halves of a surrogate pair.
    for (qsizetype i = 0; i < line.size(); i += pieceSize)
        judge.add(QStringView(line).mid(i, pieceSize));
    return judge.finish();
}

} // namespace

// Qt Test runs each private slot as a test function; a slot named with _data supplies the rows
// that the slot of the same name reads with QFETCH.
class TestLineVerdict : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void nonHexCharacters_data();
    void nonHexCharacters();
    void notesPointAtTheLineAsWritten();
    void quotesEscapeWhatDoesNotPrint_data();
    void quotesEscapeWhatDoesNotPrint();
    void timeStamps_data();
    void timeStamps();
    void timeDayShifts_data();
    void timeDayShifts();
    void lostBeacons_data();
    void lostBeacons();
    void splitBeacons_data();
    void splitBeacons();
    void valuesUnchanged();
    void fastPathsAgreeWithPlainRule();
};

// Rows for kinds(): a line, its expected kind and payload, and for each note the start of its text
// and its 1-based column.
void TestLineVerdict::kinds_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("notes");     // each note's text begins so
    QTest::addColumn<QList<qint64>>("columns"); // and points at this column

    using K = VerdictKind;
    // An empty QString: the payload expected from every kind that is not a frame. kinds() checks
    // isFrame against it.
    const QString none;
    QTest::newRow("frame") << MARKER + SAMPLE_PAYLOAD << K::Frame << SAMPLE_PAYLOAD << QStringList()
                           << QList<qint64>();
    QTest::newRow("lower case with blanks")
        << SPACED_LINE << K::Frame << SAMPLE_PAYLOAD << QStringList() << QList<qint64>();
    QTest::newRow("chatter") << QStringLiteral("CQ CQ DE QM2PX K") << K::Other << none
                             << QStringList() << QList<qint64>();
    QTest::newRow("empty line") << QString() << K::Other << none << QStringList()
                                << QList<qint64>();
    // The run is reported from column 13, the first digit after the 12 characters of chatter.
    QTest::newRow("32 hex digits without any marker")
        << "CQ DE QM2PX " + SAMPLE_PAYLOAD << K::HexWithoutMarker << none
        << QStringList{"32 hexadecimal digits without the marker"} << QList<qint64>{13};
    // Fifty is one short of marker plus payload: 18 characters of stamp and chatter with blanks
    // not counted, then the 32 of the payload. The note points at column 25, where the payload
    // begins after 24 written characters.
    QTest::newRow("50 characters without the marker")
        << "12:00 QRM QRM QRM QRM K " + SAMPLE_PAYLOAD << K::FrameWithoutMarker << SAMPLE_PAYLOAD
        << QStringList{"taken as a frame: 50 characters without the marker"} << QList<qint64>{25};
    // The spaced marker missing an 'a' again leaves 18 characters before the payload. The line is
    // taken as a frame, and the note also names the misread; column 24 is the payload's first
    // digit.
    QTest::newRow("50 characters with a misread marker")
        << "hi hi de qq2sat orvnte " + SAMPLE_PAYLOAD << K::FrameWithoutMarker << SAMPLE_PAYLOAD
        << QStringList{"taken as a frame: 50 characters without the marker, the last 32 read as "
                       "its payload, after the marker misread as 'HIHIDEQQ2SATORVNTE'"}
        << QList<qint64>{24};
    // The frame without the marker still gets the non-hex note, and both notes point at column 25,
    // the first payload character, which is the Z.
    QTest::newRow("50 characters without the marker and a non-hex digit")
        << "QRM QRM QRM QRM QRM QRM " + samplePayloadWith(1, 'Z') << K::FrameWithoutMarker
        << samplePayloadWith(1, 'Z')
        << QStringList{"taken as a frame: 50 characters without the marker",
                       "'Z' is not a hexadecimal digit"}
        << QList<qint64>{25, 25};
    // Column 26 is the 19 marker characters plus payload position 7.
    QTest::newRow("non-hex digit")
        << MARKER + samplePayloadWith(7, 'T') << K::FrameWithNonHexDigits
        << samplePayloadWith(7, 'T') << QStringList{"'T' is not a hexadecimal digit"}
        << QList<qint64>{26};
    // Lower-case letters come out upper-cased in the payload. The spaced marker and a blank take
    // 24 columns, so the two Z stand at columns 25 and 26.
    QTest::newRow("two non-hex digits, lower case")
        << "hi hi de qq2sat orvante zz" + SAMPLE_PAYLOAD.mid(2).toLower()
        << K::FrameWithNonHexDigits << "ZZ" + SAMPLE_PAYLOAD.mid(2)
        << QStringList{"'Z' is not a hexadecimal digit", "'Z' is not a hexadecimal digit"}
        << QList<qint64>{25, 26};
    // A near miss carries no payload and points at the marker: column 10, after the nine
    // characters of the stamp.
    QTest::newRow("31 characters")
        << "14:02:11 " + MARKER + SAMPLE_PAYLOAD.chopped(1) << K::WrongLength << none
        << QStringList{"31 characters after the marker, 32 needed"} << QList<qint64>{10};
    QTest::newRow("33 characters, marker with blanks")
        << "x " + SPACED_LINE + "0" << K::WrongLength << none
        << QStringList{"33 characters after the marker, 32 needed"} << QList<qint64>{3};
    QTest::newRow("marker alone") << "QRZ? " + MARKER << K::WrongLength << none
                                  << QStringList{"0 characters after the marker, 32 needed"}
                                  << QList<qint64>{6};
    // The second marker is counted among the characters after the first (19 + 32 = 51), and the
    // note names column 20, where it starts.
    QTest::newRow("marker twice")
        << MARKER + MARKER + SAMPLE_PAYLOAD << K::WrongLength << none
        << QStringList{"51 characters after the marker, 32 needed; the marker comes again at "
                       "column 20"}
        << QList<qint64>{1};
    // A misread marker is reported but leaves the line without a payload, unlike the 50-character
    // rows, which keep theirs.
    QTest::newRow("misread marker, substitution")
        << "HIHIDEQQ2SATORVANTF" + SAMPLE_PAYLOAD << K::MisreadMarker << none
        << QStringList{"marker misread as 'HIHIDEQQ2SATORVANTF'"} << QList<qint64>{1};
    QTest::newRow("misread marker, deletion")
        << "14:02 hi hi de qq2sat orvnte " + SAMPLE_PAYLOAD << K::MisreadMarker << none
        << QStringList{"marker misread as 'HIHIDEQQ2SATORVNTE'"} << QList<qint64>{7};
    QTest::newRow("misread marker, insertion")
        << "14:02 HIHIDEQQQ2SATORVANTE " + SAMPLE_PAYLOAD.toLower() << K::MisreadMarker << none
        << QStringList{"marker misread as 'HIHIDEQQQ2SATORVANTE'"} << QList<qint64>{7};
    QTest::newRow("misread marker, two edits")
        << "QRM HIHIDEQ2SATORVANTF " + SAMPLE_PAYLOAD << K::MisreadMarker << none
        << QStringList{"marker misread as 'HIHIDEQ2SATORVANTF'"} << QList<qint64>{5};
    // With three edits the text no longer counts as a marker. Its last letter F is a hex digit
    // and, since blanks do not break a run, joins the payload: 33 digits from column 21.
    QTest::newRow("three edits are no marker")
        << "QRM HIHIDE2SATORVANTF " + SAMPLE_PAYLOAD << K::HexWithoutMarker << none
        << QStringList{"33 hexadecimal digits without the marker"} << QList<qint64>{21};
    // The note of doubt points at its own bracket, column 26, after the 25 characters of the ISO
    // stamp, and lists the positions in prose.
    QTest::newRow("heard unsure, two positions")
        << "2026-12-13T14:02:11.250Z [unsure 7,19] " + MARKER + SAMPLE_PAYLOAD << K::UnsureFrame
        << SAMPLE_PAYLOAD << QStringList{"heard unsure: payload positions 7 and 19"}
        << QList<qint64>{26};
    QTest::newRow("heard unsure, one position, blanks inside")
        << "14:02 [ Unsure 32 ]" + SPACED_LINE << K::UnsureFrame << SAMPLE_PAYLOAD
        << QStringList{"heard unsure: payload position 32"} << QList<qint64>{7};
    QTest::newRow("heard unsure, three positions")
        << "[unsure 1,2,30] " + MARKER + SAMPLE_PAYLOAD << K::UnsureFrame << SAMPLE_PAYLOAD
        << QStringList{"heard unsure: payload positions 1, 2 and 30"} << QList<qint64>{1};
    // The non-hex character decides the kind, yet both notes stay in line order: the bracket at
    // column 1, and the T at 11 + 19 + 7 = 37.
    QTest::newRow("heard unsure, and a non-hex digit")
        << "[unsure 7] " + MARKER + samplePayloadWith(7, 'T') << K::FrameWithNonHexDigits
        << samplePayloadWith(7, 'T')
        << QStringList{"heard unsure: payload position 7", "'T' is not a hexadecimal digit"}
        << QList<qint64>{1, 37};
    // A position beyond 32, positions out of order, chatter between the note and the marker, or a
    // line of the wrong length make the note of doubt count as chatter. It then leaves no note and
    // no unsure kind.
    QTest::newRow("a position beyond the payload is chatter")
        << "[unsure 33] " + MARKER + SAMPLE_PAYLOAD << K::Frame << SAMPLE_PAYLOAD << QStringList()
        << QList<qint64>();
    QTest::newRow("positions out of order are chatter")
        << "[unsure 19,7] " + MARKER + SAMPLE_PAYLOAD << K::Frame << SAMPLE_PAYLOAD << QStringList()
        << QList<qint64>();
    QTest::newRow("a note of doubt away from the marker is chatter")
        << "[unsure 7] QRM " + MARKER + SAMPLE_PAYLOAD << K::Frame << SAMPLE_PAYLOAD
        << QStringList() << QList<qint64>();
    // Only the length note remains, pointing at the marker in column 12, after the 11 characters
    // of the dropped note.
    QTest::newRow("a note of doubt on a near miss is chatter")
        << "[unsure 7] " + MARKER + SAMPLE_PAYLOAD.chopped(1) << K::WrongLength << none
        << QStringList{"31 characters after the marker, 32 needed"} << QList<qint64>{12};
    // With a T in the payload after a misread marker, the line gets no note at all.
    QTest::newRow("misread marker before a non-hex payload")
        << "QRM HIHIDEQQ2SATORVANTF " + samplePayloadWith(3, 'T') << K::Other << none
        << QStringList() << QList<qint64>();
}

void TestLineVerdict::kinds()
{
    QFETCH(QString, line);
    QFETCH(VerdictKind, kind);
    QFETCH(QString, payload);
    QFETCH(QStringList, notes);
    QFETCH(QList<qint64>, columns);

    // The plain rule on one line alone. The expected note texts are prefixes, so the rows need not
    // spell out whole diagnostics.
    const LineVerdict verdict = lineVerdict(line);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.payload, payload);
    QCOMPARE(verdict.notes.size(), notes.size());
    for (int i = 0; i < notes.size(); ++i) {
        QVERIFY2(verdict.notes[i].text.startsWith(notes[i]), qPrintable(verdict.notes[i].text));
        QCOMPARE(verdict.notes[i].column, columns[i]);
    }
    // For every row, isFrame must agree with a non-empty payload and hasNote with a non-empty note
    // list.
    QCOMPARE(verdict.isFrame(), !payload.isEmpty());
    QCOMPARE(verdict.hasNote(), !notes.isEmpty());
}

void TestLineVerdict::nonHexCharacters_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<QString>("contains"); // the channels it changes and what they read
    QTest::addColumn<QString>("hint");

    // A note on a non-hex character shows what the telemetry would read: the field holding it and
    // each channel that field feeds, then a CW hint for letters that have one.
    QTest::newRow("T opening a byte")
        << 7 << QChar('T') << "field \"TC\" reads 0, so Battery Temp reads -273.15 C"
        << "(in CW, T is often sent for 0)";
    QTest::newRow("O closing a byte: the first digit alone")
        << 8 << QChar('O') << "field \"4O\" reads 4, so Battery Temp reads -265.34 C"
        << "(in CW, O is often sent for 0)";
    QTest::newRow("U in a field of flags")
        << 17 << QChar('U')
        << "field \"U\" reads 0, so Sat Mode reads INIT OPS, Paddle Deploy reads UNDPL"
        << "(in CW, U is often sent for 2)";
    // Position 26 lies in two fields: the byte at 25 and 26, which reads its 9 alone, and a flag
    // field that reads the V as 0.
    QTest::newRow("V read twice")
        << 26 << QChar('V')
        << "field \"9V\" reads 9, so Sun Angle reads 2.50 deg; field \"V\" reads 0, so "
           "PWR_HXCP reads OFF, PWR_CAMERA reads OFF, PWR_FOG reads OFF"
        << "(in CW, V is often sent for 3)";
    QTest::newRow("N") << 31 << QChar('N') << "field \"N0\" reads 0, so SCIENCE Curr reads 0.00 mA"
                       << "(in CW, N is often sent for 9)";
    // For a letter with no hint the note ends with the channel reading, and the test checks that
    // no '(in CW' text appears.
    QTest::newRow("a letter without a hint") << 1 << QChar('Z') << "Bus Volt reads 0.00 V"
                                             << "";
    // A tab is named by its code point rather than quoted raw.
    QTest::newRow("a tab") << 2 << QChar('\t') << "U+0009 is not a hexadecimal digit"
                           << "";
}

// The note on a character that is not a hex digit names it, its payload position, the
// channels it changes with what they read then, and the CW hint.
void TestLineVerdict::nonHexCharacters()
{
    QFETCH(int, position);
    QFETCH(QChar, character);
    QFETCH(QString, contains);
    QFETCH(QString, hint);

    QString payload = SAMPLE_PAYLOAD;
    payload[25] = '9'; // the byte at 25-26 starts with 9
    payload[position - 1] = character;
    // The blank between marker and payload moves every column by one, hence the + 1 in the
    // expected column below.
    const LineVerdict verdict = lineVerdict(MARKER + " " + payload);
    QCOMPARE(verdict.kind, VerdictKind::FrameWithNonHexDigits);
    QCOMPARE(verdict.notes.size(), 1);
    const LineNote &note = verdict.notes[0];
    QVERIFY2(note.text.contains(QStringLiteral("(payload position %1)").arg(position)),
             qPrintable(note.text));
    QVERIFY2(note.text.contains(contains), qPrintable(note.text));
    // An empty hint makes endsWith true whatever the text, so the next check rules out any CW hint
    // in that case.
    QCOMPARE(note.text.endsWith(hint), true);
    QCOMPARE(note.text.contains(QStringLiteral("(in CW")), !hint.isEmpty());
    QCOMPARE(note.payloadPosition, position);
    QCOMPARE(note.column, qint64(BEACON_MARKER_LENGTH + 1 + position));
    QVERIFY(verdict.hasNonHexDigits());
}

// Columns count code points of the line as written, blanks included; offsets and lengths
// are UTF-16 units, for a text editor.
void TestLineVerdict::notesPointAtTheLineAsWritten()
{
    const QString emoji = QString::fromUtf8("\U0001F600");
    QString spaced = SPACED_LINE;
    spaced[24] = 't'; // the payload's first digit
    const QString line = emoji + " 14:02 " + spaced;
    const LineVerdict verdict = lineVerdict(line);
    QCOMPARE(verdict.kind, VerdictKind::FrameWithNonHexDigits);
    QCOMPARE(verdict.time, QStringLiteral("14:02:00"));
    QCOMPARE(verdict.notes.size(), 1);
    const LineNote &note = verdict.notes[0];
    // The offset counts UTF-16 units from 0: the emoji's two, the seven of ' 14:02 ', then the 24
    // of the spaced marker and its blank, giving 33.
    QCOMPARE(note.offset, 2 + 7 + 24);
    // The column counts code points from 1, with the emoji as one, so 1 + 7 + 24 + 1 also gives
    // 33.
    QCOMPARE(note.column, 1 + 7 + 24 + 1);
    QCOMPARE(note.length, 1);

    // A misread-marker note covers the whole spaced marker: 19 letters and 18 blanks give length
    // 37, starting after the emoji and a blank at offset 3 and column 3.
    const LineVerdict misread =
        lineVerdict(emoji + " h i h i d e q q 2 s a t o r v a n t f" + SAMPLE_PAYLOAD);
    QCOMPARE(misread.notes[0].offset, 3);
    QCOMPARE(misread.notes[0].column, 3);
    QCOMPARE(misread.notes[0].length, 37);

    // "ß" upper-cases to "SS": both stand where the one character was written.
    const LineVerdict sharpS =
        lineVerdict(MARKER + QString::fromUtf8("\u00df") + SAMPLE_PAYLOAD.left(30));
    // Thirty-one written characters become 32 after upper-casing, so the line is a frame with a
    // non-hex S at payload positions 1 and 2, both noted at the ß's column.
    QCOMPARE(sharpS.payload, "SS" + SAMPLE_PAYLOAD.left(30));
    QCOMPARE(sharpS.notes.size(), 2);
    QCOMPARE(sharpS.notes[1].column, sharpS.notes[0].column);
    QCOMPARE(sharpS.notes[1].payloadPosition, 2);
}

void TestLineVerdict::quotesEscapeWhatDoesNotPrint_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("quote"); // as the diagnostic writes it
    QTest::addColumn<qint64>("column");

    QTest::newRow("CR in the payload")
        << MARKER + samplePayloadWith(1, QChar('\r')) << "field \"\\rA\" reads" << qint64(20);
    // The 'de ' before the marker moves the payload's first character to column 23.
    QTest::newRow("backspace and tab in one field")
        << "de " + MARKER + "\b\t" + SAMPLE_PAYLOAD.mid(2) << "field \"\\x08\\t\" reads"
        << qint64(23);
    QTest::newRow("C1 control in the payload")
        << MARKER + samplePayloadWith(7, QChar(0x9B)) << "field \"\\u009bC\" reads" << qint64(26);
    QTest::newRow("right-to-left override in the payload")
        << MARKER + samplePayloadWith(7, QChar(0x202E)) << "field \"\\u202eC\" reads" << qint64(26);
    QTest::newRow("escape in a misread marker")
        << "14:02 HIHIDEQQ2SAT\x1bRVANTE" + SAMPLE_PAYLOAD
        << "marker misread as 'HIHIDEQQ2SAT\\x1bRVANTE'" << qint64(7);
    // Eighteen characters before the payload make 50 again, so this is a frame without the marker.
    // Its note quotes the misread text but points at the payload, column 19.
    QTest::newRow("DEL in a misread marker, frame without the marker")
        << "HIHIDEQQ2S\x7fTORVANT" + SAMPLE_PAYLOAD
        << "after the marker misread as 'HIHIDEQQ2S\\x7fTORVANT'" << qint64(19);
    // Printing accented letters stay raw, and é counts as one column, so the misread marker starts
    // at column 3.
    QTest::newRow("printing characters stay as written")
        << "\u00e9 HIHIDEQQ2SAT\u00d6RVANTE" + SAMPLE_PAYLOAD
        << QString::fromUtf8("marker misread as 'HIHIDEQQ2SAT\u00d6RVANTE'") << qint64(3);
}

// Characters of the line that a note quotes never reach a terminal or a tooltip raw, where
// a CR would overwrite the place of the warning; columns still count the line as written.
void TestLineVerdict::quotesEscapeWhatDoesNotPrint()
{
    QFETCH(QString, line);
    QFETCH(QString, quote);
    QFETCH(qint64, column);
    const LineVerdict verdict = lineVerdict(line);
    QVERIFY(verdict.hasNote());
    const QString diagnostic = verdict.diagnostic();
    QVERIFY2(diagnostic.contains(quote), qPrintable(diagnostic));
    // Every code point of the whole diagnostic must print, not only the quoted part.
    for (const char32_t c : diagnostic.toUcs4())
        QVERIFY2(QChar::isPrint(c), qPrintable(diagnostic));
    QCOMPARE(verdict.notes.first().column, column);
}

void TestLineVerdict::timeStamps_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("time");
    // Each row gives a written stamp and its normalized text: ISO order with T between date and
    // time, seconds filled in as :00 when missing, Z kept for UTC, and a fraction written as
    // milliseconds.
    QTest::newRow("date, time and UTC") << "2026-12-13 14:02:11 UTC"
                                        << "2026-12-13T14:02:11Z";
    QTest::newRow("date and time") << "2026-12-13T14:02:11"
                                   << "2026-12-13T14:02:11";
    QTest::newRow("slashed date, blanks") << "2026/12/13   14:02:11"
                                          << "2026-12-13T14:02:11";
    QTest::newRow("dotted date, UTC lower case") << "13.12.2026 14:02 utc"
                                                 << "2026-12-13T14:02:00Z";
    QTest::newRow("time only") << "14:02:11"
                               << "14:02:11";
    QTest::newRow("time with Z") << "de op 14:02:11Z"
                                 << "14:02:11Z";
    QTest::newRow("time with blank and Z") << "14:02:11 Z"
                                           << "14:02:11Z";
    QTest::newRow("hours and minutes") << "14:02"
                                       << "14:02:00";
    // A one-digit hour is padded to two.
    QTest::newRow("one-digit hour") << "de op 9:05 "
                                    << "09:05:00";
    QTest::newRow("fraction") << "[14:02:11.25]"
                              << "14:02:11.250";
    // The fraction is cut to three digits, not rounded: .98765 becomes .987.
    QTest::newRow("fraction kept to the millisecond") << "14:02:11.98765"
                                                      << "14:02:11.987";
    // Only the first time in the text is taken.
    QTest::newRow("the first time counts") << "14:02:11 14:03:00"
                                           << "14:02:11";
    QTest::newRow("a date without time is none") << "2026-12-13 QRV"
                                                 << "";
    // A date and a time that stand apart do not combine; only the time is given.
    QTest::newRow("a date, then a time apart") << "2026-12-13 at 14:02"
                                               << "14:02:00";
    QTest::newRow("impossible time") << "25:61"
                                     << "";
    // Dates are checked against the calendar, so a day the month lacks gives no time at all, while
    // the leap-year day passes.
    QTest::newRow("impossible date") << "2026-02-30 14:02:11"
                                     << "";
    QTest::newRow("leap day") << "2028-02-29 14:02:11"
                              << "2028-02-29T14:02:11";
    QTest::newRow("three-digit hour") << "114:02"
                                      << "";
    // A written offset gives the time in UTC.
    QTest::newRow("ISO offset") << "2026-12-13T14:02:11+02:00"
                                << "2026-12-13T12:02:11Z";
    QTest::newRow("ISO offset in hours") << "2026-12-13T14:02:11.5-03"
                                         << "2026-12-13T17:02:11.500Z";
    // An offset is subtracted to reach UTC: 14:02 at UTC+2 is 12:02:00Z, and 14:02:11 at utc-5:30
    // is 19:32:11Z.
    QTest::newRow("UTC+2") << "14:02 UTC+2"
                           << "12:02:00Z";
    QTest::newRow("utc-5:30 after a blank") << "14:02:11 utc-5:30"
                                            << "19:32:11Z";
    QTest::newRow("four-digit offset after a blank") << "14:02:11 -0500"
                                                     << "19:02:11Z";
    QTest::newRow("offset after a date and blanks") << "13.12.2026 14:02:11 +05:45"
                                                    << "2026-12-13T08:17:11Z";
    QTest::newRow("offset moves the date forward") << "2026-12-31 23:30:00 -0500"
                                                   << "2027-01-01T04:30:00Z";
    QTest::newRow("offset moves the date back") << "2026/03/01T01:00:00+02:00"
                                                << "2026-02-28T23:00:00Z";
    // Without a date the time wraps: 01:30 at +02:00 is 23:30 of the day before, which only
    // dayShift records.
    QTest::newRow("a time alone wraps at midnight") << "01:30:00+02:00"
                                                    << "23:30:00Z";
    QTest::newRow("impossible offset") << "14:02 UTC+25"
                                       << "";
    QTest::newRow("no year 10000") << "9999-12-31T23:00:00-05:00"
                                   << "";
    // A second time after a dash is a span, a bare number after a blank as in '-10 dB' is no
    // offset, and '-2359' is refused as an offset; in each case the time stays unconverted.
    QTest::newRow("a span is no offset") << "10:00:00-11:00:00"
                                         << "10:00:00";
    QTest::newRow("minutes alone take no offset") << "10:00-11:00"
                                                  << "10:00:00";
    QTest::newRow("a number after a blank is no offset") << "14:02:11 -10 dB"
                                                         << "14:02:11";
    QTest::newRow("no place is 23 hours off") << "14:02:11 -2359"
                                              << "14:02:11";
    // The leap second.
    QTest::newRow("leap second") << "2016-12-31T23:59:60Z"
                                 << "2016-12-31T23:59:60Z";
    // Second 60 is kept when it lands at 23:59 UTC after the offset is applied.
    QTest::newRow("leap second with an offset") << "2017-01-01 01:59:60.25+02:00"
                                                << "2016-12-31T23:59:60.250Z";
    QTest::newRow("leap second without a zone") << "23:59:60"
                                                << "23:59:60";
    // In UTC, a second 60 at any minute other than 23:59 refuses the whole stamp; without a zone,
    // 23:59:60 passes as written.
    QTest::newRow("in UTC, only at the end of a day") << "12:59:60Z"
                                                      << "";
    QTest::newRow("second 60 in the middle of a minute") << "14:02:60"
                                                         << "";
    // Z must stand alone; 'Zulu' leaves the time without a zone.
    QTest::newRow("Zulu is not Z") << "14:02 Zulu"
                                   << "14:02:00";
    QTest::newRow("none") << "RST 599"
                          << "";
}

// The day a written offset moves a time to, which a time of day in UTC no longer shows.
void TestLineVerdict::timeDayShifts_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("dayShift");
    QTest::newRow("no offset") << "2026-12-13 00:30:00" << 0;
    QTest::newRow("an offset within the day") << "2026-12-13T14:02:11+02:00" << 0;
    QTest::newRow("a date, the day before") << "2026-12-13 00:30:00+02:00" << -1;
    QTest::newRow("a date, the day after") << "2026-12-31 23:30:00 -0500" << 1;
    QTest::newRow("a time alone, the day before") << "01:30:00+02:00" << -1;
    QTest::newRow("a time alone, the day after") << "23:30 UTC-2" << 1;
}

void TestLineVerdict::timeDayShifts()
{
    QFETCH(QString, written);
    QFETCH(int, dayShift);
    // dayShift is -1, 0 or 1 here: the day the offset moved the time to, relative to the written
    // date or, for a time alone, to the day it was written on.
    QCOMPARE(findTime(written).dayShift, dayShift);
    // The plain rule and the quick scan, a frame and a near miss.
    const QString frame = written + " " + MARKER + SAMPLE_PAYLOAD;
    // The same shift must reach the verdict through both the plain rule and the quick scan, and
    // also on a near miss with 20 payload characters.
    QCOMPARE(lineVerdict(frame).timeDayShift, dayShift);
    QCOMPARE(scannedLineVerdict(frame).timeDayShift, dayShift);
    QCOMPARE(lineVerdict(written + " " + MARKER + SAMPLE_PAYLOAD.left(20)).timeDayShift, dayShift);
}

void TestLineVerdict::timeStamps()
{
    QFETCH(QString, written);
    QFETCH(QString, time);
    // findTimeStamp gives the normalized text of the stamp on its own, without judging a line.
    QCOMPARE(findTimeStamp(written), time);
    // Before the marker, before a misread one, before the 50 characters' payload; never
    // after the marker.
    QCOMPARE(lineVerdict(written + " " + MARKER + SAMPLE_PAYLOAD).time, time);
    QCOMPARE(lineVerdict(written + " " + MARKER + SAMPLE_PAYLOAD.left(20)).time, time);
    QCOMPARE(lineVerdict(written + " HIHIDEQQ2SATORVANTF" + SAMPLE_PAYLOAD).time, time);
    // A stamp after the marker and a short payload is not taken, although the line is a near miss
    // with a note.
    QCOMPARE(lineVerdict(MARKER + SAMPLE_PAYLOAD.left(20) + " " + written).time, QString());
}

// The payload a verdict gives decodes to the very values of the window's decoder.
void TestLineVerdict::lostBeacons_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<QString>("note"); // the whole diagnostic; empty for none
    QTest::addColumn<qint64>("column");
    QTest::addColumn<QString>("time");

    using K = VerdictKind;
    const QString P = SAMPLE_PAYLOAD;
    // The marker lost in the noise: a run of 32 hexadecimal digits or more, blanks ignored.
    QTest::newRow("marker lost, E E before the payload")
        << "06:21:56Z E E " + P.left(8) + " " + P.mid(8) << K::HexWithoutMarker
        << "34 hexadecimal digits without the marker" << qint64(11) << "06:21:56Z";
    // The stamp's seconds, 11, are hex digits and join the run, giving 34 digits from column 7;
    // the time is read all the same.
    QTest::newRow("the time stamp's seconds run into the payload")
        << "14:02:11 " + P << K::HexWithoutMarker << "34 hexadecimal digits without the marker"
        << qint64(7) << "14:02:11";
    QTest::newRow("digits amid chatter, lower case")
        << "QRM " + P.toLower() + " K" << K::HexWithoutMarker
        << "32 hexadecimal digits without the marker" << qint64(5) << "";
    // The run 0123 is broken by chatter; the longer one, the payload and a trailing 0, is reported
    // with its 33 digits.
    QTest::newRow("the longest run counts")
        << "0123 QRM " + P + "0 TU" << K::HexWithoutMarker
        << "33 hexadecimal digits without the marker" << qint64(10) << "";
    // Columns count code points, so two é and a blank put the run at column 4.
    QTest::newRow("outside ASCII") << QStringLiteral("\u00e9\u00e9 ") + P << K::HexWithoutMarker
                                   << "32 hexadecimal digits without the marker" << qint64(4) << "";
    // Fewer than 32 digits, or a run broken by a non-hex letter, give no note; such rows expect
    // column 0 because there is no note to point with.
    QTest::newRow("31 digits") << "14:02 QRM " + P.left(31) << K::Other << "" << qint64(0) << "";
    QTest::newRow("a letter breaks the run")
        << P.left(20) + "T" + P.mid(20) << K::Other << "" << qint64(0) << "";
    // Eighteen F before the payload make 50 characters, which the frame rule claims before the
    // hex-run rule.
    QTest::newRow("50 characters are a frame first")
        << QString(18, 'F') + P << K::FrameWithoutMarker
        << "taken as a frame: 50 characters without the marker, the last 32 read as its payload"
        << qint64(19) << "";
    // A misread marker likewise outranks the hex run, and its diagnostic says the line is not a
    // frame.
    QTest::newRow("a misread marker first")
        << "14:02 HIHIDEQQ2SATORVANTF " + P << K::MisreadMarker
        << "marker misread as 'HIHIDEQQ2SATORVANTF', so the line is not a frame" << qint64(7)
        << "14:02:00";
    QTest::newRow("with the marker, a wrong length")
        << MARKER + P + P << K::WrongLength << "64 characters after the marker, 32 needed"
        << qint64(1) << "";

    // A payload a character short or long: the group that lacks it or has one too many.
    QTest::newRow("one digit among pairs")
        << "14:02:11 " + MARKER + " 5A 1E 6B 4C 3D 2A 8 7C B5 A3 C9 6E 9B D2 E7 40"
        << K::WrongLength
        << "31 characters after the marker, 32 needed; a character is most likely missing from "
           "the group '8' at column 48"
        << qint64(10) << "14:02:11";
    // A group is named when its size alone differs from the rest and matches the error: the '8'
    // lacks a digit among pairs for 31, and the 'B5A' has one too many for 33.
    QTest::newRow("three digits among pairs, lower case")
        << "hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5a a3 c9 6e 9b d2 e7 40"
        << K::WrongLength
        << "33 characters after the marker, 32 needed; a character is most likely extra in the "
           "group 'B5A' at column 49"
        << qint64(1) << "";
    // With groups of four, the three-character group right after the marker and a blank, at column
    // 21, is the one short.
    QTest::newRow("groups of four, the first short")
        << MARKER + " 5A1 6B4C 3D2A 8F7C B5A3 C96E 9BD2 E740" << K::WrongLength
        << "31 characters after the marker, 32 needed; a character is most likely missing from "
           "the group '5A1' at column 21"
        << qint64(1) << "";
    // No group is named without blanks to show groups, when more than one group is odd, when a
    // short group meets a long count, or when two characters are off.
    QTest::newRow("no blanks tell nothing")
        << MARKER + P.left(31) << K::WrongLength << "31 characters after the marker, 32 needed"
        << qint64(1) << "";
    QTest::newRow("three odd groups tell nothing")
        << MARKER + " 5A 1E 6 4C 3D 2A 8 7C B5 A3 C9 6E 9B D2 E7 4 00" << K::WrongLength
        << "31 characters after the marker, 32 needed" << qint64(1) << "";
    QTest::newRow("a group short among pairs, 33 characters, tells nothing")
        << MARKER + " 5A 1E 6 4C 3D 2A 8F 7C B5 A3 C9 6E 9B D2 E7 40 00" << K::WrongLength
        << "33 characters after the marker, 32 needed" << qint64(1) << "";
    QTest::newRow("two characters short tell nothing")
        << MARKER + " 5A 1E 6B 4C 3D 2A 8F 7C B5 A3 C9 6E 9B D2 E7" << K::WrongLength
        << "30 characters after the marker, 32 needed" << qint64(1) << "";
}

// The beacons that were lost with no word: each gets its note, in the plain rule, in the
// quick scan and in pieces alike.
void TestLineVerdict::lostBeacons()
{
    QFETCH(QString, line);
    QFETCH(VerdictKind, kind);
    QFETCH(QString, note);
    QFETCH(qint64, column);
    QFETCH(QString, time);

    const LineVerdict verdict = lineVerdict(line);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.diagnostic(), note);
    QCOMPARE(verdict.notes.isEmpty() ? 0 : verdict.notes.first().column, column);
    QCOMPARE(verdict.time, time);
    // The quick scan must give the same verdict, notes and time included, as describe shows.
    QCOMPARE(describe(scannedLineVerdict(line)), describe(verdict));
    // In pieces, the time is looked for in the first piece only.
    QCOMPARE(describeWithoutTime(judgeInPieces(line, 5)), describeWithoutTime(verdict));
    // textVerdictKinds on a one-line text gives exactly that one kind.
    QCOMPARE(textVerdictKinds(line), std::vector<VerdictKind>{kind});
}

void TestLineVerdict::splitBeacons_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("notes"); // each line's diagnostic

    const QString P = SAMPLE_PAYLOAD;
    // Diagnostic templates: the near miss names the later line that completes it, and that line
    // names the near miss in return; line numbers count from 1.
    const QString wrong = QStringLiteral("%1 characters after the marker, 32 needed");
    const QString hint = QStringLiteral("with line %1, 32 characters after the marker");
    const QString rest = QStringLiteral("the rest of a beacon split over two lines: ") + hint;
    QTest::newRow("split after 22, the rest with its time stamp")
        << QStringList{"QRM", "06:22:01 " + MARKER + " " + P.left(22), "06:22:03 " + P.mid(22)}
        << QStringList{"", wrong.arg(22) + "; " + hint.arg(3), rest.arg(2)};
    QTest::newRow("split after the marker, blank lines between")
        << QStringList{"hi hi de qq2sat orvante", "", "   ", P.left(16) + " " + P.mid(16), "K"}
        << QStringList{wrong.arg(0) + "; " + hint.arg(4), "", "", rest.arg(1), ""};
    QTest::newRow("split twice in a row")
        << QStringList{MARKER + P.left(30), P.mid(30), MARKER + P.left(2), P.mid(2)}
        << QStringList{wrong.arg(30) + "; " + hint.arg(2), rest.arg(1),
                       wrong.arg(2) + "; " + hint.arg(4), rest.arg(3)};
    // T and N count toward the rest, as letters CW sends for 0 and 9.
    QTest::newRow("the rest with letters CW sends for digits")
        << QStringList{MARKER + P.left(28), "T0N0"}
        << QStringList{wrong.arg(28) + "; " + hint.arg(2), rest.arg(1)};
    // The chatter line has the 12 non-blank characters that the near miss lacks, but they are not
    // digits, so nothing is paired.
    QTest::newRow("chatter as long as the rest")
        << QStringList{"HIHIDEQQ2SATORVANTE C4124C0C709B5763B1D7", "CQ CQ DE QM2PX K"}
        << QStringList{wrong.arg(20), ""};
    // Pairing needs the exact count: P.mid(21) has 11 characters where 10 would complete the
    // payload.
    QTest::newRow("the next line holds one character too many")
        << QStringList{MARKER + P.left(22), P.mid(21)} << QStringList{wrong.arg(22), ""};
    // A line with its own marker is a near miss of its own and never a rest.
    QTest::newRow("the next line holds the marker")
        << QStringList{MARKER + P.left(13), MARKER} << QStringList{wrong.arg(13), wrong.arg(0)};
    // Only the first line with more than blanks is tried; when it is chatter, a rest further down
    // is ignored.
    QTest::newRow("only the next line that holds more than blanks")
        << QStringList{MARKER + P.left(22), "QRM", P.mid(22)} << QStringList{wrong.arg(22), "", ""};
    // With 33 characters there is nothing to complete, so the following '0' is not paired.
    QTest::newRow("too many characters after the marker")
        << QStringList{MARKER + P + "0", "0"} << QStringList{wrong.arg(33) + "", ""};
    QTest::newRow("the marker on the last line")
        << QStringList{"QRM", MARKER + P.left(22)} << QStringList{"", wrong.arg(22)};
}

// A beacon split over two lines: both lines get the hint, in the window's reading of the
// text (the Beacon lines window, the count of lines with a note) and in the batch decoder's
// reading of a log, whose lines it hands on in their order.
void TestLineVerdict::splitBeacons()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, notes);

    // The window reads CR LF line ends, the batch reader LF ones; both must give each line the
    // same diagnostic.
    const QString text = lines.join(QStringLiteral("\r\n"));
    const BeaconLines window(text);
    QCOMPARE(window.lineCount(), lines.size());
    QStringList shown;
    for (qsizetype i = 0; i < window.lineCount(); ++i) {
        shown << window.verdict(i).diagnostic();
        QCOMPARE(window.noted(i), !notes[i].isEmpty());
    }
    QCOMPARE(shown, notes);
    // countNotedLines must equal the number of non-empty expected diagnostics.
    QCOMPARE(countNotedLines(text), lines.size() - notes.count(QString()));

    QByteArray log = lines.join(QLatin1Char('\n')).toUtf8();
    // The source copies up to size bytes from the front of the log and removes them, so it returns
    // 0 once the log is used up.
    const auto source = [&log](char *data, qint64 size) {
        const qint64 n = std::min<qint64>(size, log.size());
        std::memcpy(data, log.constData(), size_t(n));
        log.remove(0, n);
        return n;
    };
    QStringList read;
    QList<qint64> numbers;
    // The callback receives each verdict with its line number; a split hint depends on the
    // following line, and the lines must still arrive in order.
    QVERIFY(readBeaconLogLines(source, [&](qint64 number, const LineVerdict &verdict) {
        numbers << number;
        read << verdict.diagnostic();
        return true;
    }));
    QCOMPARE(read, notes);
    QList<qint64> inOrder(lines.size());
    // The expected numbers run from 1 to the number of lines, each once, in order.
    std::iota(inOrder.begin(), inOrder.end(), 1);
    QCOMPARE(numbers, inOrder);
}

void TestLineVerdict::valuesUnchanged()
{
    // A fixed seed keeps the random lines the same on every run.
    QRandomGenerator random(10);
    QStringList lines;
    // Eight times the store's capacity in lines gives enough frames to fill it, which the last
    // check requires.
    for (int i = 0; i < 8 * FRAME_STORE_CAPACITY; ++i)
        lines << randomLine(random);
    const QString text = lines.join(QStringLiteral("\r\n"));
    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(text, *store);
    int frames = 0;
    for (const LineVerdict &verdict : textVerdicts(text)) {
        if (!verdict.isFrame())
            continue;
        // Slots count from 1, and frames beyond the store's capacity have no slot, so the loop
        // stops at the last filled slot.
        if (++frames > store->frameCount())
            break;
        const TelemetryFrame &frame = store->slot(frames);
        QCOMPARE(verdict.payload, frame.payload);
        QCOMPARE(verdict.unsurePositions, frame.unsurePositions);
        ChannelValues values;
        convertPayload(verdict.payload, values);
        // The stored channel values must equal, byte for byte, those convertPayload gives from the
        // verdict's payload.
        QVERIFY(std::memcmp(values.data(), frame.value.data(), sizeof values) == 0);
    }
    QCOMPARE(store->frameCount(), FRAME_STORE_CAPACITY);
}

// The decoder's fast scans against the plain rule: the text decoder with each frame's line
// and time, its line rule, the verdict on long lines in pieces, and the quick passes of
// textVerdicts and textVerdictKinds. Lines of every
// length put their CR LF on every place of the scan's blocks; a few lines run past the
// 131,072 characters after which the scan folds its counts.
void TestLineVerdict::fastPathsAgreeWithPlainRule()
{
    // A fixed seed, so a failure repeats on the next run.
    QRandomGenerator random(2026);
    QStringList lines;
    for (int i = 0; i < 3000; ++i) {
        QString line = randomLine(random);
        // Every 500th line, six in all, gets 10,000 to 11,999 copies of 12 characters of chatter
        // in front: 120,000 to 143,988 characters, a range that reaches past 131,072.
        if (i % 500 == 0)
            line = QStringLiteral("cq de qm2px ").repeated(random.bounded(10000, 12000)) + line;
        lines << line;
    }
    const QString text = lines.join(QStringLiteral("\r\n"));

    const std::vector<LineVerdict> verdicts = textVerdicts(text);
    QCOMPARE(qsizetype(verdicts.size()), lines.size());
    const std::vector<VerdictKind> kinds = textVerdictKinds(text);
    QCOMPARE(qsizetype(kinds.size()), lines.size());
    QStringList framePayloads, frameTimes;
    QList<qint64> frameLines;
    // Counters are indexed by the kind's integer value, from 0 up to but not including BeaconRest.
    QList<int> kindCounts = QList<int>(int(VerdictKind::BeaconRest)); // which needs the next line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const LineVerdict plain = lineVerdict(line);
        ++kindCounts[int(plain.kind)];
        // Each line's verdict from the whole-text pass must match the plain rule applied to that
        // line alone, notes included.
        QCOMPARE(describe(verdicts[size_t(i)]), describe(plain));
        QCOMPARE(kinds[size_t(i)], plain.kind);
        QCOMPARE(plain.hasNote(), !plain.notes.isEmpty());
        QString payload;
        // extractPayload succeeds on exactly the lines the plain rule calls frames, and gives the
        // same payload, which stays empty when it fails.
        QCOMPARE(extractPayload(line, &payload), plain.isFrame());
        QCOMPARE(payload, plain.payload);
        if (plain.isFrame()) {
            framePayloads << plain.payload;
            frameTimes << plain.time;
            frameLines << i + 1;
        }

        // Piece sizes run from one unit, which splits every surrogate pair and CR from LF, to
        // 4096, which leaves most lines whole.
        for (qsizetype pieceSize : {qsizetype(1), qsizetype(7), qsizetype(16), qsizetype(4096)}) {
            const LineVerdict pieces = judgeInPieces(line, pieceSize);
            QCOMPARE(describeWithoutTime(pieces), describeWithoutTime(plain));
            // The stamp can only be compared when the whole line came as a single piece.
            if (pieceSize >= line.size())
                QCOMPARE(pieces.time, plain.time);
        }
    }
    // Every kind is met, and many times.
    for (int count : kindCounts)
        QVERIFY2(count > 20, qPrintable(QString::number(kindCounts.indexOf(count))));

    auto store = std::make_unique<FrameStore>();
    decodeBeaconText(text, *store);
    // Frames past the store's capacity are counted separately, so the two counts together must
    // equal the frames the plain rule found.
    QCOMPARE(store->frameCount() + store->framesBeyondCapacity(), framePayloads.size());
    for (int n = 1; n <= store->frameCount(); ++n) {
        QCOMPARE(store->slot(n).payload, framePayloads[n - 1]);
        // Slot n holds the n-th frame in text order, with its 1-based line number and its time.
        QCOMPARE(store->slot(n).line, frameLines[n - 1]);
        QCOMPARE(store->slot(n).time, frameTimes[n - 1]);
    }
}

// Runs the test class without a GUI application object; the moc file included below supplies the
// meta-object code that Q_OBJECT needs.
QTEST_GUILESS_MAIN(TestLineVerdict)
#include "tst_line_verdict.moc"
