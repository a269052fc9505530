// SPDX-License-Identifier: GPL-3.0-or-later
// Where the extra windows open: whole on the screen, beside the main window where there is
// room, and where the operator last left them, at the size they had.
#include "display/common/window_place.h"
#include "display/lines/beacon_lines_window.h"
#include "display/receiver/receiver_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Chooses which of the two extra windows a test row opens, so each placement check runs once for
// each kind.
enum class Kind
{
    Receiver,
    BeaconLines
};

QWidget *openWindow(Kind kind, QWidget *main)
{
    QWidget *window = kind == Kind::Receiver ? static_cast<QWidget *>(new ReceiverWindow(main))
                                             : new BeaconLinesWindow(main);
    window->show();
    // Gives back null when the window is not exposed in time, so the callers' QVERIFY(window)
    // stops the test there instead of measuring a window that never showed.
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// Builds the text for a failed check, e.g. a 640x480 rectangle at 100,50 reads "640x480 at
// 100,50".
QString describe(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y());
}

QRect screenRoom()
{
    // availableGeometry leaves out the parts of the screen taken by panels, so "on the screen"
    // means inside the room a window may really use.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

// Lets Kind go into a test data column and come out through QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void opensWholeOnTheScreen_data();
    void opensWholeOnTheScreen();
    void keepsItsPlaceAndSize_data();
    void keepsItsPlaceAndSize();
    void keptPlaceOffTheScreenIsBroughtBack();
};

void TestWindowPlace::initTestCase()
{
    // The user's settings of the test, not of the one who runs it.
    QStandardPaths::setTestModeEnabled(true);
}

void TestWindowPlace::init()
{
    // Runs before each test and each data row: dropping the "windows" group keeps a place saved by
    // an earlier row from steering the next one.
    userSettings()->remove(QStringLiteral("windows"));
}

void TestWindowPlace::opensWholeOnTheScreen_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QRect>("mainShare"); // the main window's place, in hundredths of the screen
    QTest::addColumn<int>("side"); // 1: right of the main window, -1: left of it, 0: on screen
    // With a 1920x1040 room at 0,0, this row puts the main window at 0,104, 192 wide and 520 high,
    // leaving most of the width free on its right.
    QTest::newRow("receiver, room on the right") << Kind::Receiver << QRect(0, 10, 10, 50) << 1;
    QTest::newRow("receiver, room on the left") << Kind::Receiver << QRect(90, 40, 10, 50) << -1;
    QTest::newRow("receiver, main window low on the screen")
        << Kind::Receiver << QRect(10, 50, 60, 48) << 0;
    QTest::newRow("receiver, main window as wide as the screen")
        << Kind::Receiver << QRect(0, 0, 100, 60) << 0;
    QTest::newRow("beacon lines, main window low on the right")
        << Kind::BeaconLines << QRect(40, 52, 60, 48) << 0;
    QTest::newRow("beacon lines, main window as wide as the screen")
        << Kind::BeaconLines << QRect(0, 30, 100, 70) << 0;
}

void TestWindowPlace::opensWholeOnTheScreen()
{
    QFETCH(Kind, kind);
    QFETCH(QRect, mainShare);
    QFETCH(int, side);
    const QRect room = screenRoom();
    QWidget main;
    // Multiplying before dividing keeps the integer shares exact enough, e.g. 1920 * 10 / 100 =
    // 192 rather than 1920 * 0.
    main.setGeometry(room.x() + room.width() * mainShare.x() / 100,
                     room.y() + room.height() * mainShare.y() / 100,
                     room.width() * mainShare.width() / 100,
                     room.height() * mainShare.height() / 100);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget *window = openWindow(kind, &main);
    QVERIFY(window);
    // frameGeometry takes in the title bar and borders, so the whole window, decorations and all,
    // must fit in the room.
    const QRect placed = window->frameGeometry();
    QVERIFY2(room.contains(placed),
             qPrintable(describe(placed) + QStringLiteral(" on ") + describe(room)));
    // QRect::right() is left + width - 1, so right() + 1 is the first pixel after the main window:
    // beside it, with no gap and no overlap.
    if (side > 0)
        QCOMPARE(placed.left(), main.frameGeometry().right() + 1);
    if (side < 0)
        QCOMPARE(placed.right(), main.frameGeometry().left() - 1);
}

void TestWindowPlace::keepsItsPlaceAndSize_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("receiver") << Kind::Receiver;
    QTest::newRow("beacon lines") << Kind::BeaconLines;
}

void TestWindowPlace::keepsItsPlaceAndSize()
{
    QFETCH(Kind, kind);
    const QRect room = screenRoom();
    QWidget main;
    main.setGeometry(room.x(), room.y(), room.width() / 2, room.height() / 2);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget *window = openWindow(kind, &main);
    QVERIFY(window);
    // The extra 17 and 11 make a size that is no plain fraction of the screen, so an equal
    // rectangle after reopening shows the exact size was kept; with a 1920x1040 room it is
    // 1169x531 at 384,260.
    const QRect left(room.x() + room.width() / 5, room.y() + room.height() / 4,
                     room.width() * 3 / 5 + 17, room.height() / 2 + 11);
    window->setGeometry(left);
    window->close();
    // Deleting the first window means the second can only take its rectangle from what was kept.
    delete window;

    window = openWindow(kind, &main);
    QVERIFY(window);
    QCOMPARE(window->geometry(), left);
}

// A place kept on a screen that is not there any more (a second monitor unplugged): the
// window opens whole on the screen all the same, at the size kept where it fits.
void TestWindowPlace::keptPlaceOffTheScreenIsBroughtBack()
{
    const QRect room = screenRoom();
    const std::unique_ptr<QSettings> settings = userSettings();
    // The kept place lies well past the bottom right of the room, and the kept height is twice the
    // room's, so only the width can be kept as is; hence only the width is compared.
    settings->setValue(QStringLiteral("windows/receiver/place"),
                       QPoint(room.right() + 2000, room.bottom() + 500));
    settings->setValue(QStringLiteral("windows/receiver/size"),
                       QSize(room.width() * 3 / 5, room.height() * 2));
    settings->sync();
    QWidget main;
    main.setGeometry(room.x(), room.y(), room.width() / 2, room.height() / 2);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget *window = openWindow(Kind::Receiver, &main);
    QVERIFY(window);
    QVERIFY2(room.contains(window->frameGeometry()), qPrintable(describe(window->frameGeometry())));
    QCOMPARE(window->width(), room.width() * 3 / 5);
}

// Supplies the application object, which QGuiApplication::primaryScreen needs, and runs each
// private slot in turn.
QTEST_MAIN(TestWindowPlace)
#include "tst_window_place.moc"
