// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/line_verdict.h"
#include "display/common/doubtful_value.h"
#include "display/window/frame_view.h"
#include "tests/support/beacon_texts.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// The sample frame with another satellite-mode digit (position 17: mode in bits 1-3).
QString withModeDigit(QChar digit)
{
    // Index 16 is the 17th character, the mode position the comment above gives.
    QString payload = SAMPLE_PAYLOAD;
    payload[16] = digit;
    return payload;
}

} // namespace

class TestFrameView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sampleFrame_data();
    void sampleFrame();
    void decimalSeparatorIsTheViewers();
    void unnamedValueEmptiesItsField();
    void frameNumberWithoutFrameEmptiesFields_data();
    void frameNumberWithoutFrameEmptiesFields();
    void coloursAreLeftAlone();
    void longTextShowsItsStart();
    void misreadCharactersMarkTheirFields_data();
    void misreadCharactersMarkTheirFields();
    void unsureDigitsMarkTheirFields_data();
    void unsureDigitsMarkTheirFields();

private:
    void decode(const QStringList &payloads);

    std::unique_ptr<QWidget> m_parent;
    // Zero-initialised here; init fills it with fields owned by m_parent.
    ValueFields m_fields{};
    // Lives across test functions; init decodes empty text into it, so no test starts from another
    // test's frames.
    FrameStore m_store;
};

void TestFrameView::init()
{
    m_parent = std::make_unique<QWidget>();
    // Taken by reference so each new field pointer is stored in m_fields itself.
    for (QLineEdit *&field : m_fields) {
        // Parented to m_parent, so cleanup's reset deletes every field.
        field = new QLineEdit(m_parent.get());
        // Kept small, so longTextShowsItsStart can check which end of a long text is in view.
        field->resize(41, 19);
    }
    decode({});
}

void TestFrameView::cleanup()
{
    m_parent.reset();
}

void TestFrameView::decode(const QStringList &payloads)
{
    QStringList lines;
    for (const QString &payload : payloads)
        lines << MARKER + payload;
    // Lines are joined with CRLF; an empty list decodes empty text.
    decodeBeaconText(lines.join(QStringLiteral("\r\n")), m_store);
}

void TestFrameView::sampleFrame_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::newRow("first number") << 0 << "19.34";
    QTest::newRow("negative") << 3 << "-124.71";
    QTest::newRow("whole number") << 6 << "143.00";
    QTest::newRow("last of telemetry") << 7 << "188.91";
    QTest::newRow("sat mode") << 8 << "SAFE (Att)";
    QTest::newRow("paddles") << 9 << "OK";
    QTest::newRow("first switch") << 10 << "OFF";
    QTest::newRow("switch on") << 11 << "ON";
    QTest::newRow("sun angle") << 38 << "47.50";
    QTest::newRow("discharge") << 46 << "ALLOWED";
    QTest::newRow("charger") << 48 << "PULSE CHARG";
    QTest::newRow("limiter") << 49 << "ABNORMAL";
    QTest::newRow("switch in the third status column") << 52 << "OFF";
    QTest::newRow("science current") << 57 << "64.00";
}

void TestFrameView::sampleFrame()
{
    QFETCH(int, channel);
    QFETCH(QString, text);
    // An all-zero frame comes first, so showing frame 2 proves the view picks the numbered frame
    // and not the first one.
    decode({QString(32, QLatin1Char('0')), SAMPLE_PAYLOAD});
    FrameView view(m_store, m_fields, QLatin1Char('.'));
    view.showFrame(2);
    QCOMPARE(m_fields[size_t(channel)]->text(), text);
}

void TestFrameView::decimalSeparatorIsTheViewers()
{
    decode({SAMPLE_PAYLOAD});
    // The separator handed to the view replaces the point in numbers; named values such as SAFE
    // (Att) stay as they are.
    FrameView view(m_store, m_fields, QLatin1Char(','));
    view.showFrame(1);
    QCOMPARE(m_fields[0]->text(), QStringLiteral("19,34"));
    QCOMPARE(m_fields[3]->text(), QStringLiteral("-124,71"));
    QCOMPARE(m_fields[8]->text(), QStringLiteral("SAFE (Att)"));
}

// A frame in satellite mode 7, which has no name, must not show the mode of the frame
// before it as if it were its own.
void TestFrameView::unnamedValueEmptiesItsField()
{
    // Frame 2's mode digit E gives mode 7, which has no name.
    decode({withModeDigit(QLatin1Char('4')), withModeDigit(QLatin1Char('E'))});
    FrameView view(m_store, m_fields, QLatin1Char('.'));
    view.showFrame(1);
    QCOMPARE(m_fields[8]->text(), QStringLiteral("GRB DRIVE"));
    QCOMPARE(m_fields[9]->text(), QStringLiteral("UNDPL"));

    view.showFrame(2);
    // The mode field is emptied rather than left at GRB DRIVE.
    QCOMPARE(m_fields[8]->text(), QString());
    // The paddle field reads the same digit and keeps its value.
    QCOMPARE(m_fields[9]->text(), QStringLiteral("UNDPL"));
    QCOMPARE(m_fields[0]->text(), QStringLiteral("19.34"));
}

void TestFrameView::frameNumberWithoutFrameEmptiesFields_data()
{
    QTest::addColumn<int>("frameNumber");
    // None of these numbers names a shown frame, whether below 1, above frameCount, or past the
    // store's capacity.
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("stale slot above frameCount") << 2;
    QTest::newRow("beyond the store") << FRAME_STORE_CAPACITY + 1;
}

void TestFrameView::frameNumberWithoutFrameEmptiesFields()
{
    QFETCH(int, frameNumber);
    // Three frames then one: row 2 checks that frameCount, not what a slot still holds, decides.
    decode({SAMPLE_PAYLOAD, SAMPLE_PAYLOAD, SAMPLE_PAYLOAD});
    decode({SAMPLE_PAYLOAD}); // slots 2 and 3 still hold the earlier text's frames
    FrameView view(m_store, m_fields, QLatin1Char('.'));
    // Frame 1 fills the fields first, so any emptiness found below comes from showFrame.
    view.showFrame(1);
    QCOMPARE(m_fields[57]->text(), QStringLiteral("64.00"));

    view.showFrame(frameNumber);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel)
        QVERIFY2(m_fields[size_t(channel)]->text().isEmpty(), qPrintable(QString::number(channel)));
}

void TestFrameView::coloursAreLeftAlone()
{
    // A background set from outside on field 5 must survive showFrame.
    const QColor yellow(255, 255, 192);
    QPalette palette = m_fields[5]->palette();
    palette.setColor(QPalette::Base, yellow);
    m_fields[5]->setPalette(palette);

    decode({SAMPLE_PAYLOAD});
    FrameView view(m_store, m_fields, QLatin1Char('.'));
    view.showFrame(1);
    QCOMPARE(m_fields[5]->palette().color(QPalette::Base), yellow);
    // Field 6, left alone, keeps its parent's background.
    QCOMPARE(m_fields[6]->palette().color(QPalette::Base),
             m_parent->palette().color(QPalette::Base));
}

// A field scrolled to its cursor would hide the sign of a long negative number.
void TestFrameView::longTextShowsItsStart()
{
    // An all-zero frame gives channel 3 the long negative text -273.15.
    decode({QString(32, QLatin1Char('0'))});
    FrameView view(m_store, m_fields, QLatin1Char('.'));
    view.showFrame(1);
    QCOMPARE(m_fields[3]->text(), QStringLiteral("-273.15"));
    // The cursor at 0 keeps the start, and so the minus sign, in view.
    QCOMPARE(m_fields[3]->cursorPosition(), 0);
}

void TestFrameView::misreadCharactersMarkTheirFields_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QList<int>>("marked");
    // Payload indices map to channels: 6 lies in channel 3, 0 and 1 both in channel 0, 16 feeds 8
    // and 9, 25 feeds 38 to 41, and 31 feeds 57.
    QString temperature = SAMPLE_PAYLOAD;
    temperature[6] = QLatin1Char('T');
    QString bothBusVoltDigits = SAMPLE_PAYLOAD;
    bothBusVoltDigits.replace(0, 2, QStringLiteral("TO"));
    QString mode = SAMPLE_PAYLOAD;
    mode[16] = QLatin1Char('N');
    QString sunAngleLowDigit = SAMPLE_PAYLOAD;
    sunAngleLowDigit[25] = QLatin1Char('U');
    QString lastDigit = SAMPLE_PAYLOAD;
    lastDigit[31] = QChar(0x00C4); // upper case, as the store holds it
    QTest::newRow("every digit a digit") << SAMPLE_PAYLOAD << QList<int>{};
    QTest::newRow("T of a field's first digit") << temperature << QList<int>{3};
    QTest::newRow("both digits of one field") << bothBusVoltDigits << QList<int>{0};
    QTest::newRow("a digit two channels share") << mode << QList<int>{8, 9};
    QTest::newRow("a byte of a number and three flags")
        << sunAngleLowDigit << QList<int>{38, 39, 40, 41};
    QTest::newRow("a letter beyond ASCII") << lastDigit << QList<int>{57};
}

// The fields a misread character feeds, and only those, are marked, with the line verdict's
// own notes on the characters; a frame of hex digits shown next leaves no mark standing.
void TestFrameView::misreadCharactersMarkTheirFields()
{
    QFETCH(QString, payload);
    QFETCH(QList<int>, marked);
    decode({payload, SAMPLE_PAYLOAD});
    const QColor plainText = m_fields[0]->palette().color(QPalette::Text);
    // The verdict is taken from the misread line alone; it has notes exactly when some field is
    // expected to be marked.
    const LineVerdict verdict = lineVerdict(MARKER + payload);
    QCOMPARE(verdict.notes.isEmpty(), marked.isEmpty());
    FrameView view(m_store, m_fields, QLatin1Char('.'));
    view.showFrame(1);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const QLineEdit *field = m_fields[size_t(channel)];
        const QString name = QStringLiteral("channel %1").arg(channel);
        if (!marked.contains(channel)) {
            // Unmarked fields have no tooltip and keep the text colour read before showing.
            QVERIFY2(field->toolTip().isEmpty(), qPrintable(name));
            QVERIFY2(field->palette().color(QPalette::Text) == plainText, qPrintable(name));
            continue;
        }
        QVERIFY2(field->palette().color(QPalette::Text) == DOUBTFUL_VALUE_COLOUR, qPrintable(name));
        // In each row every misread character feeds every marked channel.
        for (const LineNote &note : verdict.notes)
            QVERIFY2(field->toolTip().contains(note.text), qPrintable(name));
        // A T in the payload adds the hint that T is often sent for 0.
        if (payload.contains(QLatin1Char('T')))
            QVERIFY(field->toolTip().contains(QStringLiteral("T is often sent for 0")));
    }

    // Frame 2 is the plain sample, so every mark set for frame 1 must be gone.
    view.showFrame(2);
    for (const QLineEdit *field : m_fields) {
        QVERIFY(field->toolTip().isEmpty());
        QCOMPARE(field->palette().color(QPalette::Text), plainText);
    }
}

void TestFrameView::unsureDigitsMarkTheirFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<bool>("misreadToo"); // a field also holds a misread character
    QString temperature = SAMPLE_PAYLOAD;
    temperature[6] = QLatin1Char('T');
    // Positions in the note count from 1, so 1 and 32 are payload indices 0 and 31, in channels 0
    // and 57.
    QTest::newRow("positions 1 and 32, as the listener writes them")
        << "2026-12-13T14:02:11.250Z [unsure 1,32] HI HI DE QQ2SAT ORVANTE " + SAMPLE_PAYLOAD
        << QList<int>{0, 57} << false;
    QTest::newRow("a digit two channels share")
        << "[unsure 17] " + MARKER + SAMPLE_PAYLOAD << QList<int>{8, 9} << false;
    // Position 7 is index 6, in channel 3; the note is read in lower case and without a blank.
    QTest::newRow("lower case, without blanks")
        << "[unsure7]" + (MARKER + SAMPLE_PAYLOAD).toLower() << QList<int>{3} << false;
    QTest::newRow("a line beyond ASCII")
        << QString::fromUtf8("Grüße [unsure 1] ") + MARKER + SAMPLE_PAYLOAD << QList<int>{0}
        << false;
    // CQ stands between the note and the marker, so the note is ignored and no field is marked.
    QTest::newRow("the note not right before the marker")
        << "[unsure 1] CQ " + MARKER + SAMPLE_PAYLOAD << QList<int>{} << false;
    // Position 8 and the T at index 6 both lie in channel 3, whose tooltip then carries both
    // reasons.
    QTest::newRow("heard unsure and misread in one field")
        << "[unsure 8] " + MARKER + temperature << QList<int>{3} << true;
}

// A digit the receiver heard unsure makes the values of the fields that hold it doubtful, as a
// misread character does; the frame shown next leaves no mark standing.
void TestFrameView::unsureDigitsMarkTheirFields()
{
    QFETCH(QString, line);
    QFETCH(QList<int>, marked);
    QFETCH(bool, misreadToo);
    decodeBeaconText(line + QStringLiteral("\r\n") + MARKER + SAMPLE_PAYLOAD, m_store);
    // Both lines decode, so the note line still counts as a frame.
    QCOMPARE(m_store.frameCount(), 2);
    const QColor plainText = m_fields[0]->palette().color(QPalette::Text);
    FrameView view(m_store, m_fields, QLatin1Char('.'));
    view.showFrame(1);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const QLineEdit *field = m_fields[size_t(channel)];
        // The failure message carries the tooltip to show what was marked.
        const QString name = QStringLiteral("channel %1: %2").arg(channel).arg(field->toolTip());
        if (!marked.contains(channel)) {
            QVERIFY2(field->toolTip().isEmpty(), qPrintable(name));
            QVERIFY2(field->palette().color(QPalette::Text) == plainText, qPrintable(name));
            continue;
        }
        QVERIFY2(field->palette().color(QPalette::Text) == DOUBTFUL_VALUE_COLOUR, qPrintable(name));
        // The unsure reason comes last in the tooltip, after any misread note.
        QVERIFY2(field->toolTip().endsWith(QStringLiteral("Doubtful: heard unsure")),
                 qPrintable(name));
        // The T hint appears only in the row that also holds a misread character.
        QCOMPARE(field->toolTip().contains(QStringLiteral("T is often sent for 0")), misreadToo);
    }

    // Frame 2 carries no note, so every mark is cleared.
    view.showFrame(2);
    for (const QLineEdit *field : m_fields) {
        QVERIFY(field->toolTip().isEmpty());
        QCOMPARE(field->palette().color(QPalette::Text), plainText);
    }
}

QTEST_MAIN(TestFrameView)
#include "tst_frame_view.moc"
