// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/text_reader.h"
#include "tests/support/beacon_texts.h"

#include <QRandomGenerator>
#include <QTest>

#include <cerrno>
#include <cstring>

// Registers the enums so addColumn and QFETCH can carry them as test data.
Q_DECLARE_METATYPE(TextReader::LineEnds)
Q_DECLARE_METATYPE(TextReader::Encoding)

namespace {

// Hands out the bytes at most maxRead at a time, as a pipe does.
TextReader::ByteSource memorySource(const QByteArray &bytes, qint64 maxRead = 1 << 20)
{
    // The lambda owns a copy of the bytes and its own offset. It is mutable so the offset advances
    // across calls, and it returns 0 once every byte has been handed out.
    return [bytes, maxRead, offset = qsizetype(0)](char *data, qint64 size) mutable -> qint64 {
        // n is the smallest of the request, the cap and what is left. For example, 10 bytes with
        // maxRead 3 come out as reads of 3, 3, 3, 1, then 0.
        const qint64 n = std::min({size, maxRead, qint64(bytes.size() - offset)});
        std::memcpy(data, bytes.constData() + offset, size_t(n));
        offset += n;
        return n;
    };
}

struct Reading
{
    QStringList lines;
    qsizetype longestPiece = 0;
    // Set when a piece that does not end its line stops on a high surrogate, which would mean the
    // reader split a surrogate pair between pieces.
    bool pieceEndedInHighSurrogate = false;
};

Reading readAll(TextReader &reader)
{
    Reading reading;
    QString piece, line;
    bool endsLine = false;
    // Pieces are joined until one is flagged as ending its line. Text after the last flagged piece
    // is never added, so the readError test relies on the last piece, "tw", being flagged too.
    while (reader.readPiece(piece, endsLine)) {
        // Kept so tests can check that no piece is longer than the buffer.
        reading.longestPiece = std::max(reading.longestPiece, piece.size());
        if (!endsLine && !piece.isEmpty() && piece.back().isHighSurrogate())
            reading.pieceEndedInHighSurrogate = true;
        line += piece;
        if (endsLine) {
            reading.lines << line;
            line.clear();
        }
    }
    return reading;
}

Reading readAll(const QByteArray &bytes, TextReader::LineEnds ends, qsizetype bufferSize,
                qint64 maxRead = 1 << 20)
{
    TextReader reader(memorySource(bytes, maxRead), ends, bufferSize);
    return readAll(reader);
}

// The lines of a UTF-8 text cut by hand: split at LF, the CR of a CR LF dropped, and
// each line decoded on its own.
QStringList utf8Lines(const QByteArray &bytes)
{
    QStringList lines;
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        // A CR is dropped only when an LF followed it, that is, on every chunk but the last, so a
        // final lone CR stays.
        if (i + 1 < raw.size() && line.endsWith('\r'))
            line.chop(1);
        // An empty last chunk is skipped. For example, "a\n" splits into "a" and "", giving just
        // "a".
        if (i + 1 < raw.size() || !line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

} // namespace

class TestTextReader : public QObject
{
    Q_OBJECT

private slots:
    void encodings_data();
    void encodings();
    void lineEnds_data();
    void lineEnds();
    void piecesMatchTheWholeText_data();
    void piecesMatchTheWholeText();
    void readErrorKeepsWhatWasRead();
};

void TestTextReader::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextReader::Encoding>("encoding");
    QTest::addColumn<QStringList>("lines");
    using E = TextReader::Encoding;
    // The sharp s needs two UTF-8 bytes and the emoji needs four bytes or a UTF-16 surrogate pair;
    // the text has both a CR LF and an LF line end.
    const QString text = QString::fromUtf8("Stra\u00dfe \U0001F600\r\nHI\n");
    const QStringList lines{QString::fromUtf8("Stra\u00dfe \U0001F600"), "HI"};

    QTest::newRow("UTF-8 without a mark") << text.toUtf8() << E::Utf8 << lines;
    // A UTF-8 byte-order mark is dropped and reported as Utf8, the same as no mark at all.
    QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF" + text.toUtf8() << E::Utf8 << lines;
    QTest::newRow("UTF-16 LE mark")
        << utf16(QChar(0xFEFF) + text, true) << E::Utf16LittleEndian << lines;
    QTest::newRow("UTF-16 BE mark")
        << utf16(QChar(0xFEFF) + text, false) << E::Utf16BigEndian << lines;
    // With no mark, the UTF-16 LE bytes H 0 I 0 are read as UTF-8, and the NUL bytes are kept as
    // characters.
    QTest::newRow("UTF-16 without a mark is read as UTF-8")
        << utf16("HI", true) << E::Utf8 << QStringList{QString::fromUtf8("H\0I\0", 4)};
    QTest::newRow("empty") << QByteArray() << E::Utf8 << QStringList();
    // A mark with nothing after it yields one empty line, unlike the empty input, which yields
    // none.
    QTest::newRow("a mark alone is one empty line")
        << QByteArray("\xFF\xFE") << E::Utf16LittleEndian << QStringList{""};
    // The two bytes before the LF become two U+FFFD in line one. The cut F0 9F 98 at the end
    // becomes three.
    QTest::newRow("invalid UTF-8, one U+FFFD a byte, never across a line end")
        << QByteArray("A\xE2\x82\nB\xFF\r\n\xF0\x9F\x98") << E::Utf8
        << QStringList{"A\uFFFD\uFFFD", "B\uFFFD", "\uFFFD\uFFFD\uFFFD"};
    QTest::newRow("UTF-16 odd last byte")
        << QByteArray("\xFF\xFEH\0I", 5) << E::Utf16LittleEndian << QStringList{"H\uFFFD"};
    // A high surrogate followed by A and a lone low surrogate are each replaced. So is the high
    // surrogate left at the very end.
    QTest::newRow("UTF-16 broken surrogate pairs")
        << utf16(QString(QChar(0xFEFF)) + QChar(0xD83D) + "A" + QChar(0xDE00) + "\n" +
                     QChar(0xD83D),
                 false)
        << E::Utf16BigEndian << QStringList{"\uFFFDA\uFFFD", "\uFFFD"};
    // Only a mark opening a line goes; the one at the end of B's line stays as U+FEFF.
    QTest::newRow("a mark opening a later line is dropped too")
        << QByteArray("A\n\xEF\xBB\xBF"
                      "B\xEF\xBB\xBF\n")
        << E::Utf8 << QStringList{"A", "B\uFEFF"};
}

// Whatever the buffer, the lines are the same.
void TestTextReader::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextReader::Encoding, encoding);
    QFETCH(QStringList, lines);
    // Buffer sizes range from the minimum through an odd 17 to 4096. Reads of at most 3 bytes
    // split multi-byte characters across reads.
    for (qsizetype bufferSize : {TextReader::MIN_BUFFER_SIZE, qsizetype(17), qsizetype(4096)}) {
        TextReader reader(memorySource(bytes, 3), TextReader::LineEnds::LfOrCrLf, bufferSize);
        QCOMPARE(readAll(reader).lines, lines);
        QCOMPARE(reader.encoding(), encoding);
        QVERIFY(!reader.failed());
    }
}

void TestTextReader::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextReader::LineEnds>("ends");
    QTest::addColumn<QStringList>("lines");
    using L = TextReader::LineEnds;
    // The mixed text has a lone CR, an LF, a CR LF and two CRs in a row.
    const QByteArray mixed = "a\rb\nc\r\nd\r\re";
    QTest::newRow("none") << mixed << L::None << QStringList{mixed};
    // With LfOrCrLf, lone CRs stay inside their lines.
    QTest::newRow("LF or CR LF") << mixed << L::LfOrCrLf << QStringList{"a\rb", "c", "d\r\re"};
    QTest::newRow("CR, LF or CR LF")
        << mixed << L::CrOrLfOrCrLf << QStringList{"a", "b", "c", "d", "", "e"};
    QTest::newRow("final LF ends the last line")
        << QByteArray("a\n") << L::LfOrCrLf << QStringList{"a"};
    QTest::newRow("final CR ends the last line")
        << QByteArray("a\r") << L::CrOrLfOrCrLf << QStringList{"a"};
    QTest::newRow("final lone CR stays") << QByteArray("a\r") << L::LfOrCrLf << QStringList{"a\r"};
    // Only the CR directly before the LF is dropped.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\n") << L::LfOrCrLf << QStringList{"a\r"};
    QTest::newRow("empty lines") << QByteArray("\n\r\n") << L::LfOrCrLf << QStringList{"", ""};
}

void TestTextReader::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextReader::LineEnds, ends);
    QFETCH(QStringList, lines);
    QCOMPARE(readAll(bytes, ends, 4096).lines, lines);
    // Repeats the check in UTF-16 LE with a mark. fromLatin1 widens each byte, and all bytes here
    // are ASCII, so the lines are the same.
    QCOMPARE(readAll(utf16(QChar(0xFEFF) + QString::fromLatin1(bytes), true), ends, 4096).lines,
             lines);
}

void TestTextReader::piecesMatchTheWholeText_data()
{
    QTest::addColumn<bool>("wide");
    QTest::newRow("UTF-8") << false;
    QTest::newRow("UTF-16") << true;
}

// Random texts of the characters that make cutting hard (partial and invalid UTF-8,
// surrogates, CR before LF), through buffers of every small size: long lines come in
// pieces, and the pieces make up the lines of the whole text.
void TestTextReader::piecesMatchTheWholeText()
{
    QFETCH(bool, wide);
    // Whole characters are mixed with cut sequences, lone continuation bytes, FF, a C0 lead, an
    // encoded surrogate (ED A0 80) and a UTF-8 mark.
    const QList<QByteArray> bytePieces = {
        "a",        " ",        "\r",           "\n",
        "\r\n",     "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xE2\x82", "\xF0\x9F", "\x80",         "\x80\x80\x80\x80",
        "\xFF",     "\xC0",     "\xED\xA0\x80", "\xEF\xBB\xBF"};
    const QList<QString> unitPieces = {"a",
                                       " ",
                                       "\r",
                                       "\n",
                                       "\r\n",
                                       "\u00e9",
                                       "\U0001F600",
                                       QString(QChar(0xD83D)),
                                       QString(QChar(0xDE00)),
                                       QString(QChar(0xFEFF))};
    // A fixed seed makes every run draw the same texts.
    QRandomGenerator random(8);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes;
        QString text;
        const int count = random.bounded(1, 120);
        for (int i = 0; i < count; ++i) {
            if (wide)
                text += unitPieces[random.bounded(unitPieces.size())];
            else
                bytes += bytePieces[random.bounded(bytePieces.size())];
        }
        QStringList expected;
        if (wide) {
            // The byte-order mark goes in front; one U+FEFF opening each line is dropped.
            text.prepend(QChar(0xFEFF));
            // Rounds alternate between little and big endian.
            bytes = utf16(text, round % 2);
            QString whole;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text[i];
                // text[i - 1] is always in range for a low surrogate, because index 0 holds the
                // prepended U+FEFF.
                const bool paired =
                    (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ||
                    (c.isLowSurrogate() && text[i - 1].isHighSurrogate());
                // Unpaired surrogates are expected as U+FFFD, as the reader replaces them.
                whole += c.isSurrogate() && !paired ? QChar(QChar::ReplacementCharacter) : c;
            }
            expected = whole.split(QLatin1Char('\n'));
            if (whole.endsWith(QLatin1Char('\n')))
                expected.removeLast();
            for (qsizetype i = 0; i < expected.size(); ++i) {
                // As in utf8Lines, a CR is chopped only from a line that an LF ended.
                if ((i + 1 < expected.size() || whole.endsWith(QLatin1Char('\n'))) &&
                    expected[i].endsWith(QLatin1Char('\r')))
                    expected[i].chop(1);
                if (expected[i].startsWith(QChar(0xFEFF)))
                    expected[i].remove(0, 1);
            }
        } else {
            expected = utf8Lines(bytes);
        }
        // Every buffer size from the minimum up to 39 is tried, so short buffers force long lines
        // into many pieces.
        for (qsizetype bufferSize = TextReader::MIN_BUFFER_SIZE; bufferSize < 40; ++bufferSize) {
            const Reading reading =
                readAll(bytes, TextReader::LineEnds::LfOrCrLf, bufferSize, 1 + round % 5);
            QCOMPARE(reading.lines, expected);
            QVERIFY(reading.longestPiece <= bufferSize);
            QVERIFY(!reading.pieceEndedInHighSurrogate);
        }
    }
}

void TestTextReader::readErrorKeepsWhatWasRead()
{
    int calls = 0;
    // The first read gives 6 bytes. Every later read fails with errno set to EIO.
    TextReader reader(
        [&calls](char *data, qint64) -> qint64 {
            if (calls++ > 0) {
                errno = EIO;
                return -1;
            }
            std::memcpy(data, "one\ntw", 6);
            return 6;
        },
        TextReader::LineEnds::LfOrCrLf);
    // The text read before the failure still comes out, and the unfinished "tw" counts as a line.
    QCOMPARE(readAll(reader).lines, (QStringList{"one", "tw"}));
    QVERIFY(reader.failed());
    // error() reports the errno left by the failed read.
    QCOMPARE(reader.error(), EIO);
}

QTEST_APPLESS_MAIN(TestTextReader)
#include "tst_text_reader.moc"
