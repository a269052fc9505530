#include "decoding/beacon_decoder.h"
#include "decoding/line_verdict.h"

#include <QTest>

#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(VerdictKind)

namespace {

const QString MARKER = QStringLiteral("HIHIDEQQ2SATORVANTE");
const QString SAMPLE_PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");
const QString SPACED_LINE =
    QStringLiteral("hi hi de qq2sat orvante 5a 1e 6b 4c 3d 2a 8f 7c b5 a3 c9 6e 9b d2 e7 40");

} // namespace

class TestLineVerdict : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void timeStamps_data();
    void timeStamps();
};

void TestLineVerdict::kinds_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("notes");     // each note's text begins so
    QTest::addColumn<QList<qint64>>("columns"); // and points at this column

    using K = VerdictKind;
    const QString none;
    QTest::newRow("frame") << MARKER + SAMPLE_PAYLOAD << K::Frame << SAMPLE_PAYLOAD << QStringList()
                           << QList<qint64>();
    QTest::newRow("lower case with blanks")
        << SPACED_LINE << K::Frame << SAMPLE_PAYLOAD << QStringList() << QList<qint64>();
    QTest::newRow("chatter") << QStringLiteral("CQ CQ DE QM2PX K") << K::Other << none
                             << QStringList() << QList<qint64>();
    QTest::newRow("empty line") << QString() << K::Other << none << QStringList()
                                << QList<qint64>();
    QTest::newRow("50 characters without the marker")
        << "12:00 QRM QRM QRM QRM K " + SAMPLE_PAYLOAD << K::FrameWithoutMarker << SAMPLE_PAYLOAD
        << QStringList{"taken as a frame: 50 characters without the marker"} << QList<qint64>{25};
    QTest::newRow("50 characters with a misread marker")
        << "hi hi de qq2sat orvnte " + SAMPLE_PAYLOAD << K::FrameWithoutMarker << SAMPLE_PAYLOAD
        << QStringList{"taken as a frame: 50 characters without the marker"} << QList<qint64>{24};
    QTest::newRow("non-hex digit")
        << MARKER + SAMPLE_PAYLOAD.left(6) + "T" + SAMPLE_PAYLOAD.mid(7) << K::FrameWithNonHexDigits
        << SAMPLE_PAYLOAD.left(6) + "T" + SAMPLE_PAYLOAD.mid(7)
        << QStringList{"'T' is not a hexadecimal digit"} << QList<qint64>{26};
    QTest::newRow("31 characters")
        << "14:02:11 " + MARKER + SAMPLE_PAYLOAD.chopped(1) << K::WrongLength << none
        << QStringList{"31 characters after the marker, 32 needed"} << QList<qint64>{10};
    QTest::newRow("misread marker, substitution")
        << "HIHIDEQQ2SATORVANTF" + SAMPLE_PAYLOAD << K::MisreadMarker << none
        << QStringList{"marker misread as 'HIHIDEQQ2SATORVANTF'"} << QList<qint64>{1};
    QTest::newRow("misread marker, deletion")
        << "14:02 hi hi de qq2sat orvnte " + SAMPLE_PAYLOAD << K::MisreadMarker << none
        << QStringList{"marker misread as 'HIHIDEQQ2SATORVNTE'"} << QList<qint64>{7};
}

void TestLineVerdict::kinds()
{
    QFETCH(QString, line);
    QFETCH(VerdictKind, kind);
    QFETCH(QString, payload);
    QFETCH(QStringList, notes);
    QFETCH(QList<qint64>, columns);

    const LineVerdict verdict = lineVerdict(line);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.payload, payload);
    QCOMPARE(verdict.notes.size(), notes.size());
    for (int i = 0; i < notes.size(); ++i) {
        QVERIFY2(verdict.notes[i].text.startsWith(notes[i]), qPrintable(verdict.notes[i].text));
        QCOMPARE(verdict.notes[i].column, columns[i]);
    }
}

void TestLineVerdict::timeStamps_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("time");
    QTest::newRow("date, time and UTC") << "2026-12-13 14:02:11 UTC"
                                        << "2026-12-13T14:02:11Z";
    QTest::newRow("date and time") << "2026-12-13T14:02:11"
                                   << "2026-12-13T14:02:11";
    QTest::newRow("time only") << "14:02:11"
                               << "14:02:11";
    QTest::newRow("time with Z") << "14:02:11Z"
                                 << "14:02:11Z";
    QTest::newRow("hours and minutes") << "14:02"
                                       << "14:02:00";
    QTest::newRow("one-digit hour") << "de op 9:05 "
                                    << "09:05:00";
    QTest::newRow("fraction") << "14:02:11.25"
                              << "14:02:11.250";
    QTest::newRow("impossible time") << "25:61"
                                     << "";
    QTest::newRow("impossible date") << "2026-02-30 14:02:11"
                                     << "";
    QTest::newRow("dotted date") << "13.12.2026 14:02 utc"
                                 << "2026-12-13T14:02:00Z";
}

void TestLineVerdict::timeStamps()
{
    QFETCH(QString, written);
    QFETCH(QString, time);
    QCOMPARE(findTimeStamp(written), time);
    QCOMPARE(lineVerdict(written + " " + MARKER + SAMPLE_PAYLOAD).time, time);
}

QTEST_GUILESS_MAIN(TestLineVerdict)
#include "tst_line_verdict.moc"
