// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/text_reader.h"
#include "sources/text_stream_decoder.h"
#include "tests/support/beacon_texts.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstring>

namespace {

// The lines TextReader reads from the whole log, as the batch decoder reads them.
QStringList readerLines(const QByteArray &bytes)
{
    TextReader reader(
        [&bytes, offset = qsizetype(0)](char *data, qint64 size) mutable -> qint64 {
            const qint64 n = std::min(size, qint64(bytes.size() - offset));
            std::memcpy(data, bytes.constData() + offset, size_t(n));
            offset += n;
            return n;
        },
        TextReader::LineEnds::LfOrCrLf);
    QStringList lines;
    QString piece, line;
    bool endsLine = false;
    while (reader.readPiece(piece, endsLine)) {
        line += piece;
        if (endsLine) {
            lines << line;
            line.clear();
        }
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of decoded text, where a line ends with "\n". Empty lines at the end are left
// out, here and of the reader's lines: the text of a log that ends with a line end, or
// with a byte-order mark after it, ends with an empty line or not, as the box shows it.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The bytes handed over in pieces that end at the given offsets, then the end.
QString streamed(const QByteArray &bytes, const QList<qsizetype> &cuts)
{
    TextStreamDecoder decoder;
    QString text;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        text += decoder.decode(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    text += decoder.decode(QByteArrayView(bytes).sliced(from));
    return text + decoder.finish();
}

} // namespace

class TestTextStreamDecoder : public QObject
{
    Q_OBJECT

private slots:
    void cutsBetweenWrites_data();
    void cutsBetweenWrites();
    void textComesAsSoonAsItIsWhole_data();
    void textComesAsSoonAsItIsWhole();
    void randomCutsReadAsTheWholeLog_data();
    void randomCutsReadAsTheWholeLog();
};

void TestTextStreamDecoder::cutsBetweenWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QByteArray le = utf16(QStringLiteral("\uFEFFA\r\nB\U0001F600\r"), true);
    QTest::newRow("CR LF cut after the CR") << QByteArray("A\r\nB") << QStringLiteral("A\nB");
    QTest::newRow("lone CR stays in its line") << QByteArray("A\rB\r") << "A\rB\r";
    QTest::newRow("UTF-8 character cut") << QByteArray("\xE2\x82\xAC\n") << "\u20AC\n";
    QTest::newRow("UTF-8 sequence broken by the next write") << QByteArray("\xE2\x82"
                                                                           "A")
                                                             << "\uFFFD\uFFFDA";
    QTest::newRow("UTF-8 cut sequence at the end")
        << QByteArray("A\xF0\x9F\x98") << "A\uFFFD\uFFFD\uFFFD";
    QTest::newRow("UTF-8 marks: only the one opening a line goes")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                      "A\n\xEF\xBB\xBF"
                      "B\xEF\xBB\xBF")
        << QStringLiteral("\uFEFFA\nB\uFEFF"); // a QString from UTF-8 would drop the first
    QTest::newRow("UTF-16 LE, mark, surrogate pair and CR LF cut") << le << "A\nB\U0001F600\r";
    QTest::newRow("UTF-16 BE") << utf16(QStringLiteral("\uFEFFA\r\nB"), false) << "A\nB";
    QTest::newRow("UTF-16 odd last byte") << QByteArray("\xFF\xFE"
                                                        "A\0B",
                                                        5)
                                          << "A\uFFFD";
    QTest::newRow("one byte FF alone is UTF-8") << QByteArray("\xFF") << "\uFFFD";
}

// Every cut of the bytes into two writes, and into writes of one byte each, gives the
// text of the whole.
void TestTextStreamDecoder::cutsBetweenWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(linesOf(text), readerLines(bytes));
    QList<qsizetype> everyByte;
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        QCOMPARE(streamed(bytes, {cut}), text);
        everyByte << cut;
    }
    QCOMPARE(streamed(bytes, everyByte), text);
}

void TestTextStreamDecoder::textComesAsSoonAsItIsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // what comes before the rest of the log
    QTest::newRow("a line without its end yet") << QByteArray("14:02 HIHI") << "14:02 HIHI";
    QTest::newRow("a CR waits for what follows") << QByteArray("A\r") << "A";
    QTest::newRow("half a character waits") << QByteArray("A\xC3") << "A";
    QTest::newRow("a first FF may begin a UTF-16 mark") << QByteArray("\xFF") << "";
    QTest::newRow("a high surrogate waits for its pair")
        << utf16(QStringLiteral("\uFEFFA") + QChar(0xD83D), true) << "A";
}

// A followed log shows what has come of a line before the line ends; only what the next
// bytes may change waits.
void TestTextStreamDecoder::textComesAsSoonAsItIsWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    TextStreamDecoder decoder;
    QCOMPARE(decoder.decode(bytes), text);
}

void TestTextStreamDecoder::randomCutsReadAsTheWholeLog_data()
{
    QTest::addColumn<int>("encoding"); // 0 UTF-8, 1 UTF-16 LE, 2 UTF-16 BE
    QTest::newRow("UTF-8") << 0;
    QTest::newRow("UTF-16 LE") << 1;
    QTest::newRow("UTF-16 BE") << 2;
}

// Random logs of the characters that make cutting hard, written in random pieces: the
// text is that of the whole log as the batch decoder reads it.
void TestTextStreamDecoder::randomCutsReadAsTheWholeLog()
{
    QFETCH(int, encoding);
    const QList<QByteArray> bytePieces = {
        "a",        "\r",   "\n",   "\r\n", "\xC3\xA9",    "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xE2\x82", "\x80", "\xFF", "\xFE", "\xEF\xBB\xBF"};
    const QList<QString> unitPieces = {"a",
                                       "\r",
                                       "\n",
                                       "\r\n",
                                       "\u00e9",
                                       "\U0001F600",
                                       QString(QChar(0xD83D)),
                                       QString(QChar(0xDE00)),
                                       QString(QChar(0xFEFF))};
    QRandomGenerator random(11);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        QString text;
        const int count = random.bounded(0, 40);
        for (int i = 0; i < count; ++i) {
            if (encoding == 0)
                bytes += bytePieces[random.bounded(bytePieces.size())];
            else
                text += unitPieces[random.bounded(unitPieces.size())];
        }
        if (encoding != 0)
            bytes = utf16(QChar(0xFEFF) + text, encoding == 1);
        QList<qsizetype> cuts;
        for (qsizetype at = random.bounded(4); at < bytes.size(); at += random.bounded(1, 6))
            cuts << at;
        QCOMPARE(linesOf(streamed(bytes, cuts)), readerLines(bytes));
    }
}

QTEST_APPLESS_MAIN(TestTextStreamDecoder)
#include "tst_text_stream_decoder.moc"
