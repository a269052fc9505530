#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kMarker = "HIHIDEQQ2SATORVANTE";
const QByteArray kExample = "5A1E6B4C3D2A8F7CB5A3C96E9BD2E740";

struct Run
{
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Run runDecoder(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return {-1, {}, "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QList<QByteArray> csvRows(const QByteArray &out)
{
    return out.split('\n').mid(0, out.count('\n'));
}

} // namespace

class TestOrvanteDecode : public QObject
{
    Q_OBJECT

private slots:
    void csvHeaderAndValues();
    void csvTexts();
    void jsonLines();
    void lineEnds_data();
    void lineEnds();
    void payloadsAreQuoted();
    void invalidUtf8BecomesReplacementCharacter();
    void framesNumberedAcrossFiles();
    void unreadableFileIsReportedAndOthersDecoded();
    void commandLineErrors_data();
    void commandLineErrors();
    void help();
};

void TestOrvanteDecode::csvHeaderAndValues()
{
    const Run run = runDecoder({}, "QRM\r\n" + kMarker + kExample + "\r\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = csvRows(run.out);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith("frame,payload,Bus Volt [V],Bus Curr [mA],"));
    QVERIFY(rows[0].contains(",S-Meter,COMM Temp [C],Sat Mode,"));
    QVERIFY(rows[0].endsWith(",SCIENCE Curr [mA]\r"));
    const QList<QByteArray> cells = rows[1].chopped(1).split(',');
    QCOMPARE(cells.size(), 60);
    QCOMPARE(cells[0], "1");
    QCOMPARE(cells[1], kExample);
    QCOMPARE(cells[2], "19.3359375");
    QCOMPARE(cells[5], "-124.7125");
    QCOMPARE(cells[6].toDouble(), 1000 * (61.0 / 255 * 5 / 50 / 0.01318 * 0.74));
    QCOMPARE(cells[10], "5");
    QCOMPARE(cells[59], "64");
}

void TestOrvanteDecode::csvTexts()
{
    const Run run =
        runDecoder({"--text"}, kMarker + kExample + "\n" + kMarker + QByteArray(32, 'F') + "\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = csvRows(run.out);
    QCOMPARE(rows.size(), 3);
    const QList<QByteArray> first = rows[1].chopped(1).split(',');
    QCOMPARE(first.mid(2, 11),
             (QList<QByteArray>{"19.34", "781.25", "12.54", "-124.71", "1343.09", "756.92",
                                "143.00", "188.91", "SAFE (Att)", "OK", "OFF"}));
    const QList<QByteArray> second = rows[2].chopped(1).split(',');
    QCOMPARE(second[10], ""); // satellite mode 7 has no text
    QCOMPARE(second[50], "FAST CHARG");
}

void TestOrvanteDecode::jsonLines()
{
    const Run run = runDecoder({"--format", "jsonl"},
                               kMarker + QByteArray(32, 'F') + "\r\n" + kMarker + kExample);
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QJsonParseError error;
    const QJsonObject first = QJsonDocument::fromJson(lines[0], &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(first["frame"].toInt(), 1);
    QCOMPARE(first["payload"].toString(), QString(32, 'F'));
    QCOMPARE(first["values"].toArray().size(), 58);
    QCOMPARE(first["values"].toArray()[1].toDouble(), 6640.625);
    QVERIFY(first["texts"].toArray()[8].isNull());
    QCOMPARE(first["texts"].toArray()[1].toString(), QString("6640.63"));
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(second["frame"].toInt(), 2);
    QCOMPARE(second["values"].toArray()[7].toDouble(), (124.0 / 255 * 3.3 - 0.424) / 0.00625);
}

void TestOrvanteDecode::lineEnds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("frames");
    const QByteArray line = kMarker + kExample;
    QTest::newRow("LF") << line + "\n" + line + "\n" << 2;
    QTest::newRow("CR LF") << line + "\r\n" + line + "\r\n" << 2;
    QTest::newRow("no final line end") << line + "\n" + line << 2;
    QTest::newRow("lone CR stays in the line") << line + "\r" + line + "\n" << 0;
    QTest::newRow("CR before the LF only") << line + "\r\r\n" << 0;
    QTest::newRow("empty input") << QByteArray() << 0;
}

void TestOrvanteDecode::lineEnds()
{
    QFETCH(QByteArray, input);
    QFETCH(int, frames);
    const Run run = runDecoder({"--format=jsonl", "-"}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), frames);
}

void TestOrvanteDecode::payloadsAreQuoted()
{
    const QByteArray payload = "5A,\"" + kExample.mid(4);
    const Run run = runDecoder({}, kMarker + payload + "\n");
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("\r\n1,\"5A,\"\"" + kExample.mid(4) + "\",19.3359375,"),
             run.out.constData());
    const Run json = runDecoder({"--format", "jsonl"}, kMarker + payload + "\n");
    QCOMPARE(QJsonDocument::fromJson(json.out).object()["payload"].toString(),
             QString::fromLatin1(payload));
}

void TestOrvanteDecode::invalidUtf8BecomesReplacementCharacter()
{
    const Run run = runDecoder({"--format", "jsonl"}, kMarker + "\xff" + kExample.mid(1) + "\n");
    QCOMPARE(run.exitCode, 0);
    const QString payload = QJsonDocument::fromJson(run.out).object()["payload"].toString();
    QCOMPARE(payload, QChar(0xFFFD) + QString::fromLatin1(kExample.mid(1)));
}

void TestOrvanteDecode::framesNumberedAcrossFiles()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b with blank.txt");
    for (const QString &path : {a, b}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kMarker + kExample + "\n" + kMarker + kExample + "\n");
    }
    const Run run = runDecoder({"--format", "jsonl", a, "-", b}, kMarker + kExample + "\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(QJsonDocument::fromJson(lines[4]).object()["frame"].toInt(), 5);
}

void TestOrvanteDecode::unreadableFileIsReportedAndOthersDecoded()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.txt");
    QFile file(good);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kMarker + kExample + "\n");
    file.close();
    const QString missing = dir.filePath("x.txt");

    const Run run = runDecoder({"--format", "jsonl", missing, dir.path(), good});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.count('\n'), 1);
    QVERIFY2(run.err.contains("orvante-decode: cannot read '" + missing.toUtf8() +
                              "': No such file or directory"),
             run.err.constData());
    QVERIFY2(run.err.contains("cannot read '" + dir.path().toUtf8() + "': Is a directory"),
             run.err.constData());
}

void TestOrvanteDecode::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    QTest::newRow("unknown short option") << QStringList{"-x"};
    QTest::newRow("bad format") << QStringList{"--format", "xml"};
    QTest::newRow("bad format with =") << QStringList{"--format=CSV"};
    QTest::newRow("format without name") << QStringList{"--format"};
}

void TestOrvanteDecode::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = runDecoder(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage: orvante-decode"));
}

void TestOrvanteDecode::help()
{
    const Run run = runDecoder({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: orvante-decode [--format csv|jsonl] [--text] [FILE...]"));
    QVERIFY(run.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestOrvanteDecode)
#include "tst_orvante_decode.moc"
