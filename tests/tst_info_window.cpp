// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/artwork.h"
#include "display/common/control_names.h"
#include "display/window/info_window.h"
#include "version.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

// Receives any URL a click might try to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed to open, in the order it arrived; the click test expects this list to stay
    // empty.
    QList<QUrl> urls;

public slots:
    // Registered by its name "open" through QDesktopServices::setUrlHandler, so it must stay a
    // slot taking a const QUrl reference.
    void open(const QUrl &url) { urls << url; }
};

// Qt Test runs init before and cleanup after each test function and each data row, so every case
// works on a freshly built InfoWindow and nothing carries over between them.
class TestInfoWindow : public QObject
{
    Q_OBJECT

private slots:
    // Built without a parent, so it is a top-level window that only cleanup, or its own closing,
    // destroys.
    void init() { m_window = new InfoWindow; }
    // m_window is a QPointer, so once closingDestroysTheWindow has let the window delete itself it
    // reads as null here, and deleting a null pointer does nothing.
    void cleanup() { delete m_window; }

    void exactTexts_data();
    void exactTexts();
    void disclaimerIsOneWrappedLine();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void textsLieInsideTheWindow();
    void textsFitTheirBoxes();
    void looks_data();
    void looks();
    void versionLineCentredInItsFrame();
    void fixedWindowWithCloseBoxOnly();
    void closingDestroysTheWindow();
    void pictureIsGreyscaleAtItsOwnSize();
    void pictureLiesBehindOverlappingLabels_data();
    void pictureLiesBehindOverlappingLabels();
    void contactLinesIgnoreClicks();
    void iconIsDrawn();
    void themeIconFillsEachSize_data();
    void themeIconFillsEachSize();

private:
    // Searches all descendants by object name, nested ones such as the version line included; it
    // aborts the whole run with qFatal instead of returning null, so callers may dereference the
    // result without checking.
    QLabel *label(const char *name) const
    {
        auto *found = m_window->findChild<QLabel *>(QLatin1String(name));
        if (!found)
            qFatal("no label %s", name);
        return found;
    }

    // Guarded pointer that turns null by itself when the window is destroyed, which
    // closingDestroysTheWindow polls for.
    QPointer<InfoWindow> m_window;
};

// Each row pairs a control's object name with its exact text; the version row builds its expected
// text from PROJECT_VERSION, so it follows whatever version the build carries.
void TestInfoWindow::exactTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << InfoWindowControl::TITLE << "ORVANTE CW Telemetry Decoder";
    QTest::newRow("beta notice, letter for letter")
        << InfoWindowControl::BETA_NOTICE << "BETA Relase";
    QTest::newRow("callsign") << InfoWindowControl::CALLSIGN << "QM2PX";
    QTest::newRow("version line, four blanks")
        << InfoWindowControl::VERSION_LINE
        << QStringLiteral("Version %1    (10 November 2014)").arg(PROJECT_VERSION);
    QTest::newRow("homepage caption") << InfoWindowControl::HOMEPAGE_CAPTION << "Homepage:";
    QTest::newRow("e-mail caption") << InfoWindowControl::EMAIL_CAPTION << "e-mail:";
}

void TestInfoWindow::exactTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // toLatin1 yields a temporary QByteArray whose data is passed on as the const char* name; it
    // lives until the end of the whole statement, long enough for the lookup.
    QCOMPARE(label(name.toLatin1())->text(), text);
}

void TestInfoWindow::disclaimerIsOneWrappedLine()
{
    // The disclaimer arrives as one paragraph with no line breaks of its own, so any line breaking
    // seen on screen comes from the label's word wrap.
    QLabel *disclaimer = label(InfoWindowControl::DISCLAIMER);
    QVERIFY(disclaimer->text().startsWith(QLatin1String("The ORVANTE CW Telemetry Decoder")));
    QVERIFY(!disclaimer->text().contains(QLatin1Char('\n')));
    QVERIFY(disclaimer->wordWrap());
    // Wrapped by the label across several lines, not cut off at its right edge.
    const QFontMetrics metrics(disclaimer->font());
    // An unwrapped advance of over three label widths means the text could never fit on three
    // lines; heightForWidth above three line heights then proves that wrapping really produces the
    // extra lines.
    QVERIFY(metrics.horizontalAdvance(disclaimer->text()) > 3 * disclaimer->width());
    QVERIFY(disclaimer->heightForWidth(disclaimer->width()) > 3 * metrics.height());
}

// Rectangles are in parent coordinates, which is why the version line's rectangle is measured from
// the version frame and not from the window.
void TestInfoWindow::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    // Pixels, in the window or, for the version line, in its box.
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("title") << InfoWindowControl::TITLE << QRect(8, 8, 297, 25);
    QTest::newRow("version frame") << InfoWindowControl::VERSION_BOX << QRect(8, 96, 225, 41);
    QTest::newRow("version line") << InfoWindowControl::VERSION_LINE << QRect(8, 16, 209, 17);
    QTest::newRow("homepage") << InfoWindowControl::HOMEPAGE << QRect(72, 152, 121, 17);
    // The disclaimer ends at x 537 and y 305, inside the 547 by 312 window checked in
    // fixedWindowWithCloseBoxOnly.
    QTest::newRow("disclaimer") << InfoWindowControl::DISCLAIMER << QRect(8, 224, 529, 81);
    // Wider than the room it has: the window cuts off its right edge.
    QTest::newRow("picture") << InfoWindowControl::SATELLITE_PICTURE << QRect(240, 0, 329, 251);
}

void TestInfoWindow::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // Looked up as QWidget so the frame and the labels are found alike; QVERIFY stops the row
    // before a null control is used.
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
}

// Only the picture reaches beyond the window; every text shows whole.
void TestInfoWindow::textsLieInsideTheWindow()
{
    // Labels with empty text, such as one showing only a pixmap, are skipped: the picture starts
    // at x 240 and is 329 wide, so it ends at 569, beyond the 547-pixel window.
    for (QLabel *label : m_window->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        // mapTo walks up through any parent in between, such as the version frame, so nested
        // labels are also checked in window coordinates.
        const QRect inWindow(label->mapTo(m_window, QPoint()), label->size());
        QVERIFY2(m_window->rect().contains(inWindow), qPrintable(label->objectName()));
    }
}

void TestInfoWindow::textsFitTheirBoxes()
{
    // The texts, in whichever stand-in font is installed, must not spill out of their boxes.
    for (QLabel *label : m_window->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        // heightForWidth gives the height the text needs at the label's present width; any more
        // than the label's height would be cut off at its bottom.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(label->objectName()));
        // A single word wider than its box would be clipped, not wrapped.
        const QFontMetrics metrics(label->font());
        // Splitting only on spaces, so each run of characters between blanks counts as one word
        // that wrapping cannot break.
        for (const QString &word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(metrics.horizontalAdvance(word) <= label->width(),
                     qPrintable(label->objectName() + QLatin1Char(' ') + word));
    }
}

void TestInfoWindow::looks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QColor>("colour");
    // The default palette's text colour stands for labels that keep the standard colour instead of
    // a set one.
    const QColor text = QPalette().color(QPalette::WindowText);
    QTest::newRow("title") << InfoWindowControl::TITLE << 13.5 << false << false << text;
    QTest::newRow("beta notice") << InfoWindowControl::BETA_NOTICE << 8.25 << true << false
                                 << QColor(255, 0, 0);
    QTest::newRow("rights") << InfoWindowControl::RIGHTS_NOTICE << 8.25 << false << false << text;
    QTest::newRow("callsign") << InfoWindowControl::CALLSIGN << 8.25 << true << false
                              << QColor(0, 0, 0);
    QTest::newRow("version") << InfoWindowControl::VERSION_LINE << 8.25 << false << false << text;
    QTest::newRow("homepage") << InfoWindowControl::HOMEPAGE << 8.25 << false << true
                              << QColor(0, 0, 255);
    QTest::newRow("e-mail") << InfoWindowControl::EMAIL << 8.25 << false << true
                            << QColor(0, 0, 255);
    QTest::newRow("disclaimer") << InfoWindowControl::DISCLAIMER << 8.25 << false << false
                                << QColor(128, 128, 128);
}

void TestInfoWindow::looks()
{
    QFETCH(QString, name);
    QFETCH(qreal, pointSize);
    QFETCH(bool, bold);
    QFETCH(bool, underline);
    QFETCH(QColor, colour);
    QLabel *control = label(name.toLatin1());
    const QFont font = control->font();
    QCOMPARE(font.pointSizeF(), pointSize);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.underline(), underline);
    // Each label paints its own white ground through autoFillBackground and the Window role, which
    // is what pictureLiesBehindOverlappingLabels relies on to hide the picture.
    QCOMPARE(control->palette().color(QPalette::WindowText), colour);
    QCOMPARE(control->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(control->autoFillBackground());
    // MS Sans Serif is missing here; a sans-serif of like metrics stands in.
    const QStringList substitutes = {QStringLiteral("Liberation Sans"),
                                     QStringLiteral("DejaVu Sans")};
    // QFontInfo reports the family actually resolved, not the one asked for, so this checks which
    // substitute the font system chose.
    QVERIFY2(substitutes.contains(QFontInfo(font).family()), qPrintable(QFontInfo(font).family()));
}

void TestInfoWindow::versionLineCentredInItsFrame()
{
    auto *frame = m_window->findChild<QFrame *>(InfoWindowControl::VERSION_BOX);
    QVERIFY(frame);
    QLabel *version = label(InfoWindowControl::VERSION_LINE);
    QCOMPARE(version->parentWidget(), frame);
    // The mask keeps only the horizontal alignment bits, so a vertical alignment set alongside
    // does not upset the comparison.
    QCOMPARE(version->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // The drawn text stands in the middle of the frame: equal white margins either side.
    const QImage image = frame->grab().toImage();
    // grab paints the frame together with its children, so the label's text appears in frame
    // coordinates, the same ones as version->x() and version->y().
    const int y0 = version->y(), y1 = version->geometry().bottom();
    int left = image.width(), right = -1;
    for (int y = y0; y <= y1; ++y) {
        for (int x = version->x(); x <= version->geometry().right(); ++x) {
            // A grey level under 128 counts as ink; left and right end up as the outermost inked
            // columns inside the label's rectangle.
            if (qGray(image.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    // Fails when no ink was found at all, since right then stays -1 while left stays at the image
    // width.
    QVERIFY(right > left);
    // White inside its border, like the window around it.
    QCOMPARE(image.pixelColor(frame->width() / 2, 4), QColor(Qt::white));
    // Points 4 pixels in from the top and left edges lie inside the frame's border, where the
    // frame's own ground shows.
    QCOMPARE(image.pixelColor(4, frame->height() / 2), QColor(Qt::white));
    // The left margin is left and the right one frame->width() - 1 - right; in the 225-wide frame,
    // ink from 60 to 163 leaves 60 and 61 and passes the 2-pixel tolerance.
    QVERIFY2(qAbs(left - (frame->width() - 1 - right)) <= 2,
             qPrintable(QStringLiteral("%1..%2 in %3").arg(left).arg(right).arg(frame->width())));
}

void TestInfoWindow::fixedWindowWithCloseBoxOnly()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Info"));
    QVERIFY(m_window->isWindow());
    QCOMPARE(m_window->minimumSize(), QSize(547, 312));
    QCOMPARE(m_window->maximumSize(), QSize(547, 312));
    const Qt::WindowFlags flags = m_window->windowFlags();
    // CustomizeWindowHint switches off the default title-bar buttons, so only the hints set
    // explicitly, here the close button, remain.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Minimum and maximum sizes are both 547 by 312, so the resize request is clamped and the size
    // must not change.
    m_window->resize(800, 600);
    QCOMPARE(m_window->size(), QSize(547, 312));
    const QImage image = m_window->grab().toImage();
    QCOMPARE(image.size(), QSize(547, 312));
    // Column 546 is the last one and row 300 lies below the picture and right of the disclaimer,
    // so this samples the window's own background.
    QCOMPARE(image.pixelColor(546, 300), QColor(Qt::white));
}

void TestInfoWindow::closingDestroysTheWindow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->close());
    // Destruction may come through a deferred event, so QTRY_VERIFY keeps the event loop running
    // until the guarded pointer turns null or its timeout passes.
    QTRY_VERIFY(m_window.isNull());
}

void TestInfoWindow::pictureIsGreyscaleAtItsOwnSize()
{
    // The label must show the artwork unscaled: the same 329 by 251 as the label's geometry, and
    // pixel for pixel equal to satellitePicture().
    const QImage shown = label(InfoWindowControl::SATELLITE_PICTURE)->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(329, 251));
    QCOMPARE(shown, satellitePicture().toImage());
    // Dark pixels must exceed a twentieth of the area and stay under half of it: of 329 times 251,
    // that is 82579 pixels, between 4128 and 41289.
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            // Equal red, green and blue in a pixel means it is grey; the message names the first
            // pixel that is not.
            QVERIFY2(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel),
                     qPrintable(QStringLiteral("colour at %1,%2").arg(x).arg(y)));
            if (qGray(pixel) < 128)
                ++dark;
        }
    }
    // A drawing, not a blank or a flat fill.
    QVERIFY(dark > shown.width() * shown.height() / 20);
    QVERIFY(dark < shown.width() * shown.height() / 2);
}

// Only labels whose rectangles cross the picture's area, which spans x 240 to 568 and y 0 to 250.
void TestInfoWindow::pictureLiesBehindOverlappingLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("title") << InfoWindowControl::TITLE;
    QTest::newRow("beta notice") << InfoWindowControl::BETA_NOTICE;
    QTest::newRow("disclaimer") << InfoWindowControl::DISCLAIMER;
}

void TestInfoWindow::pictureLiesBehindOverlappingLabels()
{
    QFETCH(QString, name);
    QLabel *image = label(InfoWindowControl::SATELLITE_PICTURE);
    QLabel *text = label(name.toLatin1());
    const QRect overlap = image->geometry() & text->geometry();
    QVERIFY(!overlap.isEmpty());
    // childAt returns the topmost child at a point, so this proves the label is stacked above the
    // picture.
    QCOMPARE(m_window->childAt(overlap.center()), text);

    // The window shows exactly what the label draws there: its white ground hides the picture.
    const QImage drawn = m_window->grab(overlap).toImage();
    // The same area in the label's own coordinates, so the label alone is grabbed for exactly the
    // part the window shows.
    const QImage alone = text->grab(overlap.translated(-text->pos())).toImage();
    // Converting both images to RGB32 removes differences of format or alpha, leaving only the
    // visible pixels compared.
    QCOMPARE(drawn.convertToFormat(QImage::Format_RGB32),
             alone.convertToFormat(QImage::Format_RGB32));
}

void TestInfoWindow::contactLinesIgnoreClicks()
{
    // For these schemes any openUrl call reaches the catcher instead of a browser or mail program;
    // the handlers are removed again at the end.
    UrlCatcher catcher;
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    for (const char *name : {InfoWindowControl::HOMEPAGE, InfoWindowControl::EMAIL}) {
        QLabel *link = label(name);
        QSignalSpy activated(link, &QLabel::linkActivated);
        // At x 10 and half the label's height the press lands on the text; the double click would
        // select a word if the text were selectable.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, link->height() / 2));
        QTest::mouseDClick(link, Qt::LeftButton, {}, QPoint(10, link->height() / 2));
        // No linkActivated signal and no selection: the contact lines act neither as links nor as
        // selectable text.
        QCOMPARE(activated.count(), 0);
        QVERIFY(!link->hasSelectedText());
    }
    QVERIFY(catcher.urls.isEmpty());
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void TestInfoWindow::iconIsDrawn()
{
    // programIcon must offer a 64 by 64 size whose pixmap has more than a fifth of its 4096 pixels
    // fully opaque, that is over 819, and the window must carry that same icon.
    const QIcon icon = programIcon();
    QVERIFY(icon.availableSizes().contains(QSize(64, 64)));
    const QImage image = icon.pixmap(64, 64).toImage();
    int opaque = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255;
    QVERIFY(opaque > 64 * 64 / 5);
    QCOMPARE(m_window->windowIcon().pixmap(64, 64).toImage(), image);
}

void TestInfoWindow::themeIconFillsEachSize_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("64") << 64;
    QTest::newRow("256") << 256;
}

// The installed theme icons are the window's icon drawn larger: the satellite spans the
// picture at every size, not only its top-left 64 pixels.
void TestInfoWindow::themeIconFillsEachSize()
{
    QFETCH(int, size);
    // Rendered at the requested size, so a picture drawn only at 64 pixels would leave most of a
    // 256-pixel image transparent.
    const QImage image = programIconImage(size);
    QCOMPARE(image.size(), QSize(size, size));
    QRect drawn;
    int opaque = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++opaque;
                // drawn grows into the bounding box of every fully opaque pixel.
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    QVERIFY(opaque > size * size / 5);
    // The box must exceed three quarters of the width and three fifths of the height: at 256, more
    // than 192 by 153 pixels, so a 64-pixel drawing in one corner fails.
    QVERIFY2(drawn.width() > size * 3 / 4 && drawn.height() > size * 3 / 5,
             qPrintable(QStringLiteral("drawn in %1 x %2").arg(drawn.width()).arg(drawn.height())));
    // At 64 pixels the theme image must equal the window icon's pixmap exactly.
    if (size == 64)
        QCOMPARE(image, programIcon().pixmap(64, 64).toImage());
}

// QTEST_MAIN creates the application object that widgets, fonts and grabbing need, then runs every
// private slot as a test.
QTEST_MAIN(TestInfoWindow)
#include "tst_info_window.moc"
