// SPDX-License-Identifier: GPL-3.0-or-later
// A soak of the real window: thousands of random operator actions, and after each one the
// whole display checked against the decoder's result for the text in the box: the counter
// and the fields show the frame at the navigator's position, and the chart the checked
// channel; the counter's tooltip and, through the first half, the Beacon lines window tell
// the lines of the text as their verdicts have them. Seeded, so a failure replays with
// ORVANTE_SOAK_SEED and ORVANTE_SOAK_ACTIONS.
#include "decoding/line_verdict.h"
#include "decoding/split_beacon.h"
#include "decoding/value_text.h"
#include "display/chart/channel_chart.h"
#include "display/common/control_names.h"
#include "display/lines/beacon_lines_window.h"
#include "display/window/info_window.h"
#include "display/window/main_window.h"
#include "tests/soak_texts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QValueAxis>

#include <cmath>
#include <memory>

namespace {

constexpr quint32 DEFAULT_SEED = 20240517;
constexpr int DEFAULT_ACTIONS = 10000;
constexpr int RECENT_ACTIONS = 8;
// Pasting stops growing the text beyond this; deleting takes over.
constexpr int MAX_TEXT_LENGTH = 20000;
// Disagreements reported in full after one action; the rest are counted.
constexpr int DISAGREEMENTS_SHOWN = 12;

const QColor HIGHLIGHT(255, 255, 192);

QtMessageHandler g_testLogHandler = nullptr;

// The offscreen platform notes every raise of the Info window; the soak raises it a hundred
// times, and the notes would bury its report.
void dropRaiseNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support raise()"))
        return;
    g_testLogHandler(type, context, message);
}

QString valueFieldName(int channel)
{
    return MainWindowControl::channelControl(MainWindowControl::VALUE_FIELD, channel);
}

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

// Control characters and non-ASCII shown as escapes, so a logged action can be read.
QString printable(const QString &text, int limit = 60)
{
    QString shown;
    for (QChar c : text.left(limit)) {
        if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (text.size() > limit)
        shown += QStringLiteral("...(%1 chars)").arg(text.size());
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// What the soak went through, printed at the end.
struct SoakFigures
{
    int texts = 0;
    qint64 framesDecoded = 0;
    int mostFrames = 0;
    int mostCharacters = 0;
    int noFrameTexts = 0;
    int overCapacityTexts = 0;
    int lastFrameShown = 0;
    int optionClicks = 0;
    int infoOpened = 0;
};

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void randomOperatorActions();

private:
    QString act();
    QString typeCharacter();
    QString deleteCharacter();
    QString pasteBlock(const QString &block);
    QString deleteBlock(bool large);
    QString moveNavigator();
    QString clickOption();
    QString toggleInfo();
    void decodeBoxText();
    QString boxText() const;

    QString disagreements() const;
    QString chartDisagreement(int channel) const;
    int checkedChannel() const;
    void placeCursor(int position);
    int textEnd() const { return m_input->document()->characterCount() - 1; }
    QList<InfoWindow *> infoWindows() const;

    template <typename T> T *control(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }

    std::unique_ptr<MainWindow> m_window;
    QPlainTextEdit *m_input = nullptr;
    QScrollBar *m_navigator = nullptr;
    QLineEdit *m_counter = nullptr;
    QGroupBox *m_chartFrame = nullptr;
    QXYSeries *m_chartSeries = nullptr;
    QAction *m_infoAction = nullptr;
    QAction *m_linesAction = nullptr;
    std::array<QLineEdit *, CHANNEL_COUNT> m_fields{};
    std::array<QRadioButton *, CHANNEL_COUNT> m_options{};
    QColor m_counterColour;
    ChannelTable m_channels;
    QChar m_decimalSeparator;

    std::unique_ptr<QRandomGenerator> m_random;
    std::unique_ptr<BeaconTexts> m_texts;
    SoakFigures m_figures;

    // The decoder's result for the box's text, and what the actions did.
    FrameStore m_decoded;
    QString m_text;
    qsizetype m_lines = 0;      // of the text, as the verdicts split it
    qsizetype m_frameLines = 0; // with the frames beyond the store's capacity
    qsizetype m_notedLines = 0;
    bool m_textChanged = false; // the box has held a text other than the empty one
    bool m_optionClicked = false;
    int m_clickedChannel = -1; // by the last action
    bool m_infoOpen = false;
};

void TestSoak::initTestCase()
{
    g_testLogHandler = qInstallMessageHandler(dropRaiseNotes);
}

void TestSoak::cleanupTestCase()
{
    qInstallMessageHandler(g_testLogHandler);
}

void TestSoak::init()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_input = control<QPlainTextEdit>(MainWindowControl::BEACON_INPUT);
    m_navigator = control<QScrollBar>(MainWindowControl::FRAME_NAVIGATOR);
    m_counter = control<QLineEdit>(MainWindowControl::FRAME_COUNTER);
    m_chartFrame = control<QGroupBox>(MainWindowControl::CHART_FRAME);
    if (auto *chart = control<ChannelChart>(MainWindowControl::CHART))
        m_chartSeries = qobject_cast<QXYSeries *>(chart->chart()->series().value(0));
    m_infoAction = m_window->findChild<QAction *>(MainWindowControl::INFO_ITEM);
    m_linesAction = m_window->findChild<QAction *>(MainWindowControl::BEACON_LINES_ITEM);
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        m_fields[size_t(i)] = control<QLineEdit>(valueFieldName(i));
        m_options[size_t(i)] = control<QRadioButton>(
            MainWindowControl::channelControl(MainWindowControl::CHANNEL_OPTION, i));
        QVERIFY(m_fields[size_t(i)] && m_options[size_t(i)]);
    }
    QVERIFY(m_input && m_navigator && m_counter && m_chartFrame && m_chartSeries && m_infoAction &&
            m_linesAction);
    m_counterColour = m_counter->palette().color(QPalette::Text);
    initChannelTable(m_channels);
    m_decimalSeparator = systemDecimalSeparator();
    m_input->setFocus();
}

void TestSoak::cleanup()
{
    m_window.reset();
    qDeleteAll(infoWindows());
}

void TestSoak::randomOperatorActions()
{
    const auto seed = quint32(environmentNumber("ORVANTE_SOAK_SEED", int(DEFAULT_SEED)));
    const int actions = environmentNumber("ORVANTE_SOAK_ACTIONS", DEFAULT_ACTIONS);
    qInfo("soak: ORVANTE_SOAK_SEED=%u ORVANTE_SOAK_ACTIONS=%d, decimal separator '%s'", seed,
          actions, qPrintable(QString(m_decimalSeparator)));
    m_random = std::make_unique<QRandomGenerator>(seed);
    m_texts = std::make_unique<BeaconTexts>(*m_random);

    QElapsedTimer timer;
    timer.start();
    QStringList recent;
    for (int action = 1; action <= actions; ++action) {
        if (action == 1)
            m_linesAction->trigger();
        else if (action == actions / 2)
            m_window->findChild<BeaconLinesWindow *>()->close();
        m_clickedChannel = -1;
        recent << act();
        if (recent.size() > RECENT_ACTIONS)
            recent.removeFirst();
        // Now and then the window gets to lay itself out and repaint, as between keystrokes.
        if (action % 50 == 0)
            QCoreApplication::processEvents();
        decodeBoxText();
        const int frames = m_decoded.frameCount();
        m_figures.lastFrameShown += frames > 0 && m_navigator->value() == frames;
        const QString wrong = disagreements();
        if (!wrong.isEmpty()) {
            QString report = QStringLiteral("seed %1, action %2 of %3 (replay with "
                                            "ORVANTE_SOAK_SEED=%1 ORVANTE_SOAK_ACTIONS=%2)\n"
                                            "last actions:\n  %4\n%5")
                                 .arg(seed)
                                 .arg(action)
                                 .arg(actions)
                                 .arg(recent.join(QStringLiteral("\n  ")), wrong);
            QFAIL(qPrintable(report));
        }
    }

    const SoakFigures &f = m_figures;
    qInfo("soak: %d actions in %lld ms; %d texts decoded, %lld frames, at most %d frames and %d "
          "characters; %d texts without a frame, %d beyond capacity; last frame shown %d times, "
          "%d option clicks, Info opened %d times",
          actions, timer.elapsed(), f.texts, f.framesDecoded, f.mostFrames, f.mostCharacters,
          f.noFrameTexts, f.overCapacityTexts, f.lastFrameShown, f.optionClicks, f.infoOpened);
    if (actions >= DEFAULT_ACTIONS) {
        // The generator still reaches the states the window treats apart.
        QVERIFY(f.noFrameTexts > 0);
        QVERIFY(f.overCapacityTexts > 0);
        QVERIFY(f.lastFrameShown > 0);
    }
}

// One operator action, chosen at random; returns what was done.
QString TestSoak::act()
{
    const quint32 roll = m_random->bounded(1000);
    if (roll < 300)
        return typeCharacter();
    if (roll < 450)
        return deleteCharacter();
    if (roll < 570) {
        if (m_input->document()->characterCount() > MAX_TEXT_LENGTH)
            return deleteBlock(true);
        return pasteBlock(m_texts->block());
    }
    if (roll < 650)
        return deleteBlock(false);
    if (roll < 655)
        return pasteBlock(m_texts->manyFrames());
    if (roll < 660)
        return deleteBlock(true);
    if (roll < 665) {
        const bool redo = m_random->bounded(3) == 0;
        QTest::keyClick(m_input, redo ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
        return QLatin1String(redo ? "redo" : "undo");
    }
    if (roll < 850)
        return moveNavigator();
    if (roll < 980)
        return clickOption();
    return toggleInfo();
}

void TestSoak::placeCursor(int position)
{
    QTextCursor cursor = m_input->textCursor();
    cursor.setPosition(position);
    m_input->setTextCursor(cursor);
}

QString TestSoak::typeCharacter()
{
    const int position = int(m_random->bounded(textEnd() + 1));
    placeCursor(position);
    const quint32 kind = m_random->bounded(100);
    if (kind < 8) {
        const bool shift = kind < 2; // a line break inside the paragraph
        QTest::keyClick(m_input, Qt::Key_Return, shift ? Qt::ShiftModifier : Qt::NoModifier);
        return QStringLiteral("%1 at %2").arg(shift ? "Shift+Enter" : "Enter").arg(position);
    }
    if (kind < 11) {
        const QString foreign = QStringLiteral("ßıé");
        const QString c = foreign.mid(int(m_random->bounded(foreign.size())), 1);
        QTest::sendKeyEvent(QTest::Click, m_input, Qt::Key_unknown, c, Qt::NoModifier);
        return QStringLiteral("type %1 at %2").arg(printable(c)).arg(position);
    }
    static const QByteArray KEYS = "0123456789ABCDEFabcdefHIQRSTVNOX &";
    const char key = KEYS[int(m_random->bounded(KEYS.size()))];
    QTest::keyClick(m_input, key);
    return QStringLiteral("type '%1' at %2").arg(QLatin1Char(key)).arg(position);
}

QString TestSoak::deleteCharacter()
{
    const int position = int(m_random->bounded(textEnd() + 1));
    placeCursor(position);
    const bool backspace = m_random->bounded(2);
    QTest::keyClick(m_input, backspace ? Qt::Key_Backspace : Qt::Key_Delete);
    return QStringLiteral("%1 at %2").arg(backspace ? "Backspace" : "Delete").arg(position);
}

QString TestSoak::pasteBlock(const QString &block)
{
    QTextCursor cursor(m_input->document());
    const int position = int(m_random->bounded(textEnd() + 1));
    cursor.setPosition(position);
    // Sometimes the paste replaces a selection.
    int replaced = 0;
    if (m_random->bounded(5) == 0) {
        replaced = int(m_random->bounded(std::min(textEnd() - position, 200) + 1));
        cursor.setPosition(position + replaced, QTextCursor::KeepAnchor);
    }
    cursor.insertText(block);
    return QStringLiteral("paste %1 at %2 over %3 chars")
        .arg(printable(block))
        .arg(position)
        .arg(replaced);
}

QString TestSoak::deleteBlock(bool large)
{
    const int end = textEnd();
    QTextCursor cursor(m_input->document());
    int from = 0;
    int to = end;
    if (large) {
        // Half of the text or more, now and then all of it.
        if (m_random->bounded(3)) {
            from = int(m_random->bounded(end / 2 + 1));
            to = from + (end + 1) / 2;
        }
    } else if (m_random->bounded(2)) {
        from = int(m_random->bounded(end + 1));
        to = std::min(end, from + 1 + int(m_random->bounded(60)));
    } else { // whole lines
        const QTextBlock first =
            m_input->document()->findBlockByNumber(int(m_random->bounded(m_input->blockCount())));
        const QTextBlock last =
            m_input->document()->findBlockByNumber(first.blockNumber() + int(m_random->bounded(6)));
        from = first.position();
        to = last.isValid() ? last.position() + last.length() : end;
        to = std::min(to, end);
    }
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    const QString removed = cursor.selectedText();
    cursor.removeSelectedText();
    return QStringLiteral("delete %1 to %2, %3").arg(from).arg(to).arg(printable(removed, 30));
}

QString TestSoak::moveNavigator()
{
    // A disabled navigator takes no keys, clicks or drags.
    if (!m_navigator->isEnabled())
        return QStringLiteral("navigator disabled, nothing done");
    const int last = m_navigator->maximum();
    const quint32 kind = m_random->bounded(10);
    if (kind < 5) {
        struct Key
        {
            Qt::Key key;
            const char *name;
        };
        static const Key KEYS[] = {{Qt::Key_Right, "Right"},     {Qt::Key_Left, "Left"},
                                   {Qt::Key_Down, "Down"},       {Qt::Key_Up, "Up"},
                                   {Qt::Key_PageDown, "PgDown"}, {Qt::Key_PageUp, "PgUp"},
                                   {Qt::Key_Home, "Home"},       {Qt::Key_End, "End"}};
        const Key &key = KEYS[m_random->bounded(int(std::size(KEYS)))];
        QTest::keyClick(m_navigator, key.key);
        return QStringLiteral("navigator key %1").arg(QLatin1String(key.name));
    }
    if (kind < 7) { // a mouse click on an arrow
        const bool right = m_random->bounded(2);
        QStyleOptionSlider style;
        style.initFrom(m_navigator);
        style.orientation = Qt::Horizontal;
        style.minimum = m_navigator->minimum();
        style.maximum = last;
        style.sliderPosition = style.sliderValue = m_navigator->value();
        style.singleStep = style.pageStep = 1;
        const QRect arrow = m_navigator->style()->subControlRect(
            QStyle::CC_ScrollBar, &style,
            right ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine, m_navigator);
        QTest::mouseClick(m_navigator, Qt::LeftButton, Qt::NoModifier, arrow.center());
        return QStringLiteral("navigator %1 arrow clicked").arg(right ? "right" : "left");
    }
    if (kind < 8) { // a click in the track, on either side of the thumb
        const bool right = m_random->bounded(2);
        m_navigator->triggerAction(right ? QAbstractSlider::SliderPageStepAdd
                                         : QAbstractSlider::SliderPageStepSub);
        return QStringLiteral("navigator track clicked %1").arg(right ? "right" : "left");
    }
    // The thumb dragged and let go, now and then past either end.
    const int target = int(m_random->bounded(last + 4)) - 1;
    m_navigator->setSliderDown(true);
    m_navigator->setSliderPosition(target);
    m_navigator->setSliderDown(false);
    return QStringLiteral("navigator dragged to %1").arg(target);
}

QString TestSoak::clickOption()
{
    const int channel = int(m_random->bounded(CHANNEL_COUNT));
    QRadioButton *option = m_options[size_t(channel)];
    // Clicked on its round indicator: the middle of the button may lie past a short name.
    QStyleOptionButton style;
    style.initFrom(option);
    const QPoint indicator =
        option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &style, option).center();
    QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, indicator);
    m_clickedChannel = channel;
    m_optionClicked = true;
    ++m_figures.optionClicks;
    return QStringLiteral("click option %1").arg(channel);
}

QString TestSoak::toggleInfo()
{
    if (!m_infoOpen || m_random->bounded(3) == 0) {
        m_infoAction->trigger();
        m_infoOpen = true;
        ++m_figures.infoOpened;
        return QStringLiteral("Info");
    }
    for (InfoWindow *info : infoWindows()) {
        if (info->isVisible())
            info->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_infoOpen = false;
    return QStringLiteral("close Info");
}

// The decoder's own result for the box's text, decoded anew when the text changed.
void TestSoak::decodeBoxText()
{
    const QString text = boxText();
    if (text == m_text)
        return;
    m_text = text;
    decodeBeaconText(m_text, m_decoded);
    const std::vector<LineVerdict> verdicts = textVerdicts(m_text);
    m_lines = qsizetype(verdicts.size());
    m_frameLines = std::count_if(verdicts.begin(), verdicts.end(),
                                 [](const LineVerdict &verdict) { return verdict.isFrame(); });
    m_notedLines = std::count_if(verdicts.begin(), verdicts.end(),
                                 [](const LineVerdict &verdict) { return verdict.hasNote(); });
    // The rest of a beacon split over two lines carries a note too, once, also when it has
    // a note of its own (32 hexadecimal digits without the marker).
    const QList<QStringView> lines = QStringView(m_text).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < m_lines; ++i) {
        const int shortAfterMarker = verdicts[size_t(i)].shortAfterMarker;
        if (shortAfterMarker < 0)
            continue;
        qsizetype next = i + 1;
        while (next < m_lines && isBlankLine(lines[next]))
            ++next;
        m_notedLines += next < m_lines && !verdicts[size_t(next)].hasNote() &&
                        holdsBeaconRest(lines[next], shortAfterMarker);
    }
    m_textChanged = true;
    const int frames = m_decoded.frameCount();

    ++m_figures.texts;
    m_figures.framesDecoded += frames;
    m_figures.mostFrames = std::max(m_figures.mostFrames, frames);
    m_figures.mostCharacters = std::max(m_figures.mostCharacters, int(text.size()));
    m_figures.noFrameTexts += frames == 0;
    m_figures.overCapacityTexts += m_decoded.framesBeyondCapacity() > 0;
}

// The characters in the box as they stand, each line the operator sees ended by CR LF:
// paragraphs, and the line breaks that Shift+Enter puts inside one.
QString TestSoak::boxText() const
{
    QStringList lines;
    for (QTextBlock block = m_input->document()->begin(); block.isValid(); block = block.next())
        lines << block.text().split(QChar::LineSeparator);
    return lines.join(QStringLiteral("\r\n"));
}

// The option button that is checked, -1 when none is.
int TestSoak::checkedChannel() const
{
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        if (m_options[size_t(i)]->isChecked())
            return i;
    }
    return -1;
}

// Every way the window disagrees with the decoder's result, one per line; empty when none.
QString TestSoak::disagreements() const
{
    QStringList wrong;
    auto expect = [&wrong](const QString &what, const QVariant &actual, const QVariant &expected) {
        if (actual != expected) {
            wrong << QStringLiteral("%1: %2 instead of %3")
                         .arg(what, printable(actual.toString()), printable(expected.toString()));
        }
    };

    // The navigator offers the decoded frames, and the counter and the fields show the one
    // at its position. The counter is written from the first change of the text on.
    const int frames = m_decoded.frameCount();
    const int position = m_navigator->value();
    expect(QStringLiteral("navigator enabled"), m_navigator->isEnabled(), frames > 0);
    expect(QStringLiteral("navigator minimum"), m_navigator->minimum(), 1);
    expect(QStringLiteral("navigator maximum"), m_navigator->maximum(), std::max(frames, 1));
    const QString counter = QStringLiteral("#%1 / %2").arg(frames > 0 ? position : 0).arg(frames);
    expect(QStringLiteral("counter"), m_counter->text(), m_textChanged ? counter : QString());
    const qint64 notTaken = m_decoded.framesBeyondCapacity();
    const QString notice = m_counter->toolTip();
    const QRegularExpression notTakenWord(QStringLiteral("\\b%1\\b.* not taken").arg(notTaken));
    expect(QStringLiteral("counter notice names the frames not taken"),
           notTaken > 0 ? notice.contains(notTakenWord) : !notice.contains(QLatin1String("taken")),
           true);
    const QRegularExpression notedWords(
        QStringLiteral("(^|\\n)%1 lines? with a note: ").arg(m_notedLines));
    expect(QStringLiteral("counter notice counts the %1 lines with a note in \"%2\"")
               .arg(m_notedLines)
               .arg(notice),
           m_notedLines > 0 ? notice.contains(notedWords) : !notice.contains(QLatin1String("note")),
           true);
    expect(QStringLiteral("counter notice empty"), notice.isEmpty(),
           notTaken == 0 && m_notedLines == 0);
    expect(QStringLiteral("counter coloured beyond capacity"),
           m_counter->palette().color(QPalette::Text) != m_counterColour, notTaken > 0);
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        QString value;
        if (frames > 0) {
            value =
                renderChannelValue(i, m_decoded.slot(position).value[size_t(i)], m_decimalSeparator)
                    .value_or(QString());
        }
        expect(valueFieldName(i), m_fields[size_t(i)]->text(), value);
    }

    // One channel is checked; once the text has changed or an option was clicked, it is the
    // one charted and highlighted, and before that none is.
    const int channel = checkedChannel();
    const bool charting = m_textChanged || m_optionClicked;
    expect(QStringLiteral("checked option"), channel >= 0, true);
    if (m_clickedChannel >= 0)
        expect(QStringLiteral("clicked option checked"), channel, m_clickedChannel);
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        expect(valueFieldName(i) + QStringLiteral(" highlighted"),
               m_fields[size_t(i)]->palette().color(QPalette::Base) == HIGHLIGHT,
               charting && i == channel);
    }
    if (channel >= 0) {
        expect(QStringLiteral("chart caption"), m_chartFrame->title(),
               charting ? channelCaption(m_channels[size_t(channel)]) : QString());
        const QString chart = chartDisagreement(channel);
        if (!chart.isEmpty())
            wrong << chart;
    }

    // The Beacon lines window, while it is open, has a row for every line, the last one
    // numbered as the frames before it.
    if (const auto *lines = m_window->findChild<BeaconLinesWindow *>()) {
        const QAbstractItemModel *rows = lines->findChild<QTableView *>()->model();
        expect(QStringLiteral("Beacon lines rows"), rows->rowCount(), int(m_lines));
        const int last = rows->rowCount() - 1;
        if (last >= 0 && !rows->index(last, 3).data().toString().isEmpty()) {
            const QString frame = m_frameLines <= FRAME_STORE_CAPACITY
                                      ? QString::number(m_frameLines)
                                      : QStringLiteral("not stored");
            expect(QStringLiteral("Beacon lines last frame"), rows->index(last, 3).data(), frame);
        }
    }

    int visibleInfo = 0;
    for (const InfoWindow *info : infoWindows())
        visibleInfo += info->isVisible();
    expect(QStringLiteral("Info windows shown"), visibleInfo, m_infoOpen ? 1 : 0);
    if (wrong.size() > DISAGREEMENTS_SHOWN) {
        const qsizetype more = wrong.size() - DISAGREEMENTS_SHOWN;
        wrong.resize(DISAGREEMENTS_SHOWN);
        wrong << QStringLiteral("and %1 more").arg(more);
    }
    return wrong.join(QLatin1Char('\n'));
}

// Whether the channel's value in the frame comes from a payload character that is no
// hexadecimal digit.
bool readFromMisreadCharacter(const TelemetryFrame &frame, int channel)
{
    const ChannelDefinition &definition = channelDefinitions()[size_t(channel)];
    const QList<uint> characters = frame.payload.toUcs4();
    for (int k = 0; k < definition.digits; ++k) {
        const uint c = characters.value(definition.position - 1 + k);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return true;
    }
    return false;
}

// The chart holds the channel's value in every decoded frame, in frame order: numbers read
// from a misread character stand off the line, and the value axis fits the others.
QString TestSoak::chartDisagreement(int channel) const
{
    const int frames = m_decoded.frameCount();
    const QList<QPointF> points = m_chartSeries->points();
    const bool stepped = channelDefinitions()[size_t(channel)].display != DisplayKind::Number;
    // Numbers: a point per frame. Names: a step per run of equal values, from halfway to the
    // frame before it to halfway to the frame after it.
    QList<QPointF> expectedPoints;
    double lowest = 0;
    double highest = 0;
    bool trusted = false; // a value in the range so far that was read from hex digits
    for (int frame = 1; frame <= frames; ++frame) {
        const double value = m_decoded.slot(frame).value[size_t(channel)];
        const bool doubtful = !stepped && readFromMisreadCharacter(m_decoded.slot(frame), channel);
        if (frame == 1 || (!doubtful && !trusted)) {
            lowest = highest = value;
        } else if (!doubtful || !trusted) {
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        trusted = trusted || !doubtful;
        if (!stepped) {
            if (!doubtful)
                expectedPoints << QPointF(frame, value);
            continue;
        }
        if (frame == 1 || value != m_decoded.slot(frame - 1).value[size_t(channel)])
            expectedPoints << QPointF(frame - 0.5, value);
        if (frame == frames || value != m_decoded.slot(frame + 1).value[size_t(channel)])
            expectedPoints << QPointF(frame + 0.5, value);
    }
    if (points.size() != expectedPoints.size()) {
        return QStringLiteral("chart: %1 points for %2 frames, %3 expected")
            .arg(points.size())
            .arg(frames)
            .arg(expectedPoints.size());
    }
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &point = points[i];
        const QPointF &expected = expectedPoints[i];
        // The chart shows 15 significant digits.
        const bool close =
            std::fabs(point.y() - expected.y()) <= 1e-12 * std::max(1.0, std::fabs(expected.y()));
        if (point.x() != expected.x() || !close) {
            return QStringLiteral("chart point %1: (%2, %3), channel %4 has (%5, %6)")
                .arg(i)
                .arg(point.x())
                .arg(point.y(), 0, 'g', 17)
                .arg(channel)
                .arg(expected.x())
                .arg(expected.y(), 0, 'g', 17);
        }
    }
    // Every point lies on the drawn chart.
    const QValueAxis *frameAxis = nullptr;
    const QValueAxis *valueAxis = nullptr;
    for (QAbstractAxis *axis : m_chartSeries->attachedAxes()) {
        (axis->orientation() == Qt::Horizontal ? frameAxis : valueAxis) =
            qobject_cast<QValueAxis *>(axis);
    }
    if (frames > 0 &&
        (!frameAxis || !valueAxis || !frameAxis->isVisible() || !valueAxis->isVisible() ||
         frameAxis->min() > 1 || frameAxis->max() < frames || valueAxis->min() > lowest ||
         valueAxis->max() < highest)) {
        return QStringLiteral("chart axes do not show frames 1 to %1, values %2 to %3")
            .arg(frames)
            .arg(lowest)
            .arg(highest);
    }
    return QString();
}

QList<InfoWindow *> TestSoak::infoWindows() const
{
    QList<InfoWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *info = qobject_cast<InfoWindow *>(widget))
            windows << info;
    }
    return windows;
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
