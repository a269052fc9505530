// A soak of the real window: thousands of random operator actions, and after each one the
// whole display checked against a reference decode of the text in the box. Seeded, so a
// failure replays with ORVANTE_SOAK_SEED and ORVANTE_SOAK_ACTIONS.
#include "decoding/value_text.h"
#include "display/channel_chart.h"
#include "display/info_window.h"
#include "display/main_window.h"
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
#include <QTest>
#include <QTextBlock>
#include <QValueAxis>

#include <cmath>
#include <memory>

namespace {

constexpr quint32 kDefaultSeed = 20240517;
constexpr int kDefaultActions = 10000;
constexpr int kRecentActions = 8;
// Pasting stops growing the text beyond this; deleting takes over.
constexpr int kMaxTextLength = 20000;

const QColor kLightYellow(255, 255, 192);

QtMessageHandler g_testLogHandler = nullptr;

// The offscreen platform notes every raise of the Info window; the soak raises it a hundred
// times, and the notes would bury its report.
void dropRaiseNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support raise()"))
        return;
    g_testLogHandler(type, context, message);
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
    void followText();
    QString boxText() const;

    QString disagreements() const;
    QString chartDisagreement() const;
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
    ChannelChart *m_chart = nullptr;
    QAction *m_infoAction = nullptr;
    std::array<QLineEdit *, CHANNEL_COUNT> m_fields{};
    std::array<QRadioButton *, CHANNEL_COUNT> m_options{};
    QColor m_counterColour;
    ChannelTable m_channels;
    QChar m_decimalSeparator;

    std::unique_ptr<QRandomGenerator> m_random;
    std::unique_ptr<BeaconTexts> m_texts;
    SoakFigures m_figures;

    // What the window should show.
    FrameStore m_reference;
    QString m_text;
    bool m_decoded = false;  // the counter is written from the first decode on
    bool m_selected = false; // highlight and caption from the first selection on
    int m_channel = 0;
    int m_position = 1;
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
    m_input = control<QPlainTextEdit>(QStringLiteral("Text8"));
    m_navigator = control<QScrollBar>(QStringLiteral("HScroll1"));
    m_counter = control<QLineEdit>(QStringLiteral("Text2"));
    m_chartFrame = control<QGroupBox>(QStringLiteral("Frame1"));
    m_chart = control<ChannelChart>(QStringLiteral("MSChart1"));
    m_infoAction = m_window->findChild<QAction *>(QStringLiteral("MnuInfo"));
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        m_fields[size_t(i)] = control<QLineEdit>(QStringLiteral("Text1_%1").arg(i));
        m_options[size_t(i)] = control<QRadioButton>(QStringLiteral("Option1_%1").arg(i));
        QVERIFY(m_fields[size_t(i)] && m_options[size_t(i)]);
    }
    QVERIFY(m_input && m_navigator && m_counter && m_chartFrame && m_chart && m_infoAction);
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
    const auto seed = quint32(environmentNumber("ORVANTE_SOAK_SEED", int(kDefaultSeed)));
    const int actions = environmentNumber("ORVANTE_SOAK_ACTIONS", kDefaultActions);
    qInfo("soak: ORVANTE_SOAK_SEED=%u ORVANTE_SOAK_ACTIONS=%d, decimal separator '%s'", seed,
          actions, qPrintable(QString(m_decimalSeparator)));
    m_random = std::make_unique<QRandomGenerator>(seed);
    m_texts = std::make_unique<BeaconTexts>(*m_random);

    QElapsedTimer timer;
    timer.start();
    QStringList recent;
    for (int action = 1; action <= actions; ++action) {
        recent << act();
        if (recent.size() > kRecentActions)
            recent.removeFirst();
        // Now and then the window gets to lay itself out and repaint, as between keystrokes.
        if (action % 50 == 0)
            QCoreApplication::processEvents();
        followText();
        const int frames = m_reference.frameCount();
        m_figures.lastFrameShown += frames > 0 && m_position == frames;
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
    if (actions >= kDefaultActions) {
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
        if (m_input->document()->characterCount() > kMaxTextLength)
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
    static const QByteArray kKeys = "0123456789ABCDEFabcdefHIQRSTVNOX &";
    const char key = kKeys[int(m_random->bounded(kKeys.size()))];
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
        struct Step
        {
            Qt::Key key;
            int step; // 0: to the first frame, 1000: to the last
            const char *name;
        };
        static const Step kSteps[] = {{Qt::Key_Right, 1, "Right"},     {Qt::Key_Left, -1, "Left"},
                                      {Qt::Key_Down, 1, "Down"},       {Qt::Key_Up, -1, "Up"},
                                      {Qt::Key_PageDown, 1, "PgDown"}, {Qt::Key_PageUp, -1, "PgUp"},
                                      {Qt::Key_Home, 0, "Home"},       {Qt::Key_End, 1000, "End"}};
        const Step &step = kSteps[m_random->bounded(int(std::size(kSteps)))];
        QTest::keyClick(m_navigator, step.key);
        m_position = step.step == 0 ? 1 : std::clamp(m_position + step.step, 1, last);
        return QStringLiteral("navigator key %1").arg(QLatin1String(step.name));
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
        m_position = std::clamp(m_position + (right ? 1 : -1), 1, last);
        return QStringLiteral("navigator %1 arrow clicked").arg(right ? "right" : "left");
    }
    if (kind < 8) { // a click in the track, on either side of the thumb
        const bool right = m_random->bounded(2);
        m_navigator->triggerAction(right ? QAbstractSlider::SliderPageStepAdd
                                         : QAbstractSlider::SliderPageStepSub);
        m_position = std::clamp(m_position + (right ? 1 : -1), 1, last);
        return QStringLiteral("navigator track clicked %1").arg(right ? "right" : "left");
    }
    // The thumb dragged and let go, now and then past either end.
    const int target = int(m_random->bounded(last + 4)) - 1;
    m_navigator->setSliderDown(true);
    m_navigator->setSliderPosition(target);
    m_navigator->setSliderDown(false);
    m_position = std::clamp(target, 1, last);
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
    m_channel = channel;
    m_selected = true;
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

// A changed text is decoded: the selection goes back to channel 0, and a position past
// the new last frame moves down to it.
void TestSoak::followText()
{
    const QString text = boxText();
    if (m_decoded && text == m_text)
        return;
    if (!m_decoded && text.isEmpty())
        return; // no edit has happened yet
    m_text = text;
    decodeBeaconText(m_text, m_reference);
    m_decoded = true;
    m_selected = true;
    m_channel = 0;
    const int frames = m_reference.frameCount();
    m_position = std::min(m_position, std::max(frames, 1));

    ++m_figures.texts;
    m_figures.framesDecoded += frames;
    m_figures.mostFrames = std::max(m_figures.mostFrames, frames);
    m_figures.mostCharacters = std::max(m_figures.mostCharacters, int(text.size()));
    m_figures.noFrameTexts += frames == 0;
    m_figures.overCapacityTexts += m_reference.framesBeyondCapacity() > 0;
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

// Every way the window differs from what it should show, one per line; empty when none.
QString TestSoak::disagreements() const
{
    QStringList wrong;
    auto expect = [&wrong](const char *what, const QVariant &actual, const QVariant &expected) {
        if (actual != expected) {
            wrong << QStringLiteral("%1: %2 instead of %3")
                         .arg(QLatin1String(what), printable(actual.toString()),
                              printable(expected.toString()));
        }
    };

    const int frames = m_reference.frameCount();
    const qint64 notTaken = m_reference.framesBeyondCapacity();
    const QString counter = QStringLiteral("#%1 / %2").arg(frames > 0 ? m_position : 0).arg(frames);
    expect("counter", m_counter->text(), m_decoded ? counter : QString());
    expect("navigator enabled", m_navigator->isEnabled(), frames > 0);
    expect("navigator minimum", m_navigator->minimum(), 1);
    expect("navigator maximum", m_navigator->maximum(), std::max(frames, 1));
    expect("navigator position", m_navigator->value(), m_position);
    const QRegularExpression notTakenWord(QStringLiteral("\\b%1\\b").arg(notTaken));
    expect("counter notice names the frames not taken",
           notTaken > 0 ? m_counter->toolTip().contains(notTakenWord)
                        : m_counter->toolTip().isEmpty(),
           true);
    expect("counter coloured beyond capacity",
           m_counter->palette().color(QPalette::Text) != m_counterColour, notTaken > 0);

    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        QString value;
        if (frames > 0) {
            value = renderChannelValue(i, m_reference.slot(m_position).value[size_t(i)],
                                       m_decimalSeparator)
                        .value_or(QString());
        }
        const QString name = QStringLiteral("Text1_%1").arg(i);
        expect(qPrintable(name), m_fields[size_t(i)]->text(), value);
        expect(qPrintable(name + QStringLiteral(" highlighted")),
               m_fields[size_t(i)]->palette().color(QPalette::Base) == kLightYellow,
               m_selected && i == m_channel);
        expect(qPrintable(QStringLiteral("Option1_%1 checked").arg(i)),
               m_options[size_t(i)]->isChecked(), i == m_channel);
    }

    expect("chart caption", m_chartFrame->title(),
           m_selected ? channelCaption(m_channels[size_t(m_channel)]) : QString());
    const QString chart = chartDisagreement();
    if (!chart.isEmpty())
        wrong << chart;

    int visibleInfo = 0;
    for (const InfoWindow *info : infoWindows())
        visibleInfo += info->isVisible();
    expect("Info windows shown", visibleInfo, m_infoOpen ? 1 : 0);
    constexpr int kShown = 12;
    if (wrong.size() > kShown) {
        const qsizetype more = wrong.size() - kShown;
        wrong.resize(kShown);
        wrong << QStringLiteral("and %1 more").arg(more);
    }
    return wrong.join(QLatin1Char('\n'));
}

// The chart holds the charted channel's value of every frame, in frame order.
QString TestSoak::chartDisagreement() const
{
    const int frames = m_reference.frameCount();
    const QList<QPointF> points = m_chart->series()->points();
    if (points.size() != frames || m_chart->rowCount() != frames)
        return QStringLiteral("chart: %1 points, %2 rows for %3 frames")
            .arg(points.size())
            .arg(m_chart->rowCount())
            .arg(frames);
    double lowest = 0;
    double highest = 0;
    for (int row = 1; row <= frames; ++row) {
        const double expected = m_reference.slot(row).value[size_t(m_channel)];
        const QPointF &point = points[row - 1];
        // The chart is handed 15 significant digits.
        const bool close =
            std::fabs(point.y() - expected) <= 1e-12 * std::max(1.0, std::fabs(expected));
        if (point.x() != row || !close || m_chart->rowLabel(row) != QString::number(row)) {
            return QStringLiteral("chart row %1: (%2, %3) labelled %4, channel %5 has %6")
                .arg(row)
                .arg(point.x())
                .arg(point.y(), 0, 'g', 17)
                .arg(m_chart->rowLabel(row))
                .arg(m_channel)
                .arg(expected, 0, 'g', 17);
        }
        lowest = row == 1 ? expected : std::min(lowest, expected);
        highest = row == 1 ? expected : std::max(highest, expected);
    }
    // Every point lies on the drawn chart.
    const auto *frameAxis =
        qobject_cast<QValueAxis *>(m_chart->chart()->axes(Qt::Horizontal).value(0));
    const auto *valueAxis =
        qobject_cast<QValueAxis *>(m_chart->chart()->axes(Qt::Vertical).value(0));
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
