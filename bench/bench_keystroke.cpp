// SPDX-License-Identifier: GPL-3.0-or-later
// One keystroke in the beacon input box of the real window, offscreen: the decode of
// the whole text, the refresh of fields, counter and chart, and the repaint, against a
// plain repaint of the same window. Then the memory left after six pastes of a 10 MB log,
// each replacing the last, and pastes of a single line of 1 MB and of 5 MB. Last, a paste of
// a log of 32,768 lines with the marks of the lines' verdicts and without them, and
// keystrokes while the Beacon lines window lists a log of 100,000 lines. Prints medians in
// milliseconds.
#include "tests/support/beacon_texts.h"

#include "decoding/line_summary.h"
#include "display/common/control_names.h"
#include "display/lines/beacon_lines_window.h"
#include "display/window/beacon_input_box.h"
#include "display/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString framesText(int lines)
{
    QStringList text;
    for (int k = 1; k <= lines; ++k) {
        QString payload = SAMPLE_PAYLOAD;
        payload.replace(0, 2, QStringLiteral("%1").arg(k % 256, 2, 16, QLatin1Char('0')));
        text << QStringLiteral("14:02:11 ") + MARKER + QLatin1Char(' ') + payload;
    }
    return text.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A log as CW copy gives it: frames with a time before them, and among them a frame with a
// letter for a digit every 16 lines, a payload a character short every 64 and noise every
// 128.
QString mixedLog(int lines)
{
    QStringList text;
    for (int k = 1; k <= lines; ++k) {
        QString payload = SAMPLE_PAYLOAD;
        payload.replace(0, 2, QStringLiteral("%1").arg(k % 256, 2, 16, QLatin1Char('0')));
        if (k % 16 == 0)
            payload[30] = QLatin1Char('T');
        if (k % 64 == 0)
            payload.chop(1);
        text << (k % 128 == 0 ? QStringLiteral("QRM QRM DE QM2PX K")
                              : QStringLiteral("14:02:11 ") + MARKER + QLatin1Char(' ') + payload);
    }
    return text.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// What a CW decoder writes from noise when it never ends a line: letters and figures
// without a blank, the worst case for word wrap, and a frame at the very end.
QString singleLine(int characters)
{
    static const QByteArray SIGNS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString frame = frameLine(SAMPLE_PAYLOAD);
    QRandomGenerator random(characters);
    QString line(characters - frame.size(), Qt::Uninitialized);
    for (QChar &sign : line)
        sign = QLatin1Char(SIGNS[int(random.bounded(SIGNS.size()))]);
    return line + frame;
}

// A beacon log of about `characters`, its payloads counting from `first`.
QString beaconLog(int characters, int first)
{
    QString text;
    text.reserve(characters);
    for (int k = first; text.size() < characters; ++k) {
        text += QStringLiteral("14:02:11 HIHIDEQQ2SATORVANTE %1 5A1E6B4C3D2A8F7CB5A3C96E\n")
                    .arg(k % 65536, 4, 16, QLatin1Char('0'));
    }
    return text;
}

void press(QWidget *widget, Qt::Key key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &down);
    QCoreApplication::sendEvent(widget, &up);
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double timedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double currentRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    auto *input = window.findChild<BeaconInputBox *>(MainWindowControl::BEACON_INPUT);

    const auto repaint = [&] {
        window.repaint();
        QCoreApplication::processEvents();
    };
    const auto type = [&](Qt::Key key, const QString &text) {
        press(input, key, text);
        repaint();
    };
    const auto samples = [](int count, const std::function<void(int)> &work) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i)
            times.push_back(timedMs([&] { work(i); }));
        return median(times);
    };
    constexpr int SAMPLES = 201;

    // 300 frames and a line below them that stays too long for a frame as it grows.
    input->setPlainText(framesText(300) + MARKER + QString(40, QLatin1Char('X')));
    input->moveCursor(QTextCursor::End);
    for (int i = 0; i < 20; ++i)
        type(Qt::Key_X, QStringLiteral("x"));

    std::vector<double> keystrokes;
    std::vector<double> repaints;
    for (int i = 0; i < SAMPLES; ++i) {
        keystrokes.push_back(timedMs([&] { type(Qt::Key_X, QStringLiteral("x")); }));
        repaints.push_back(timedMs(repaint));
    }
    const double handlingMs =
        samples(SAMPLES, [&](int) { press(input, Qt::Key_X, QStringLiteral("x")); });

    // A keystroke that completes or breaks the 300th frame: the chart is loaded anew.
    input->setPlainText(framesText(300).chopped(2));
    input->moveCursor(QTextCursor::End);
    const double changingMs = samples(SAMPLES, [&](int i) {
        if (i % 2 == 0)
            type(Qt::Key_0, QStringLiteral("0"));
        else
            type(Qt::Key_Backspace, QString());
    });
    const double rssWith300Frames = peakRssMb();

    input->setPlainText(framesText(32768));
    input->moveCursor(QTextCursor::End);
    repaint();
    // With the marks and without, in turns, so that both meet the same load.
    std::vector<double> longMarked, longUnmarked;
    for (int i = 0; i < 22; ++i) {
        const bool marks = i % 2 == 0;
        input->setMarksShown(marks);
        (marks ? longMarked : longUnmarked).push_back(timedMs([&] {
            type(Qt::Key_X, QStringLiteral("x"));
        }));
    }
    input->setMarksShown(true);
    const double longTextMs = median(longMarked);
    const double longTextWithoutMarksMs = median(longUnmarked);

    // Pastes through the clipboard, each replacing the whole text, until the window has
    // decoded it and painted.
    const auto pasteReplacing = [&](const QString &text) {
        QApplication::clipboard()->setText(text);
        return timedMs([&] {
            input->selectAll();
            input->paste();
            repaint();
        });
    };

    std::vector<double> pastes10Mb;
    const double rssBeforeLogs = currentRssMb();
    for (int i = 0; i < 6; ++i)
        pastes10Mb.push_back(pasteReplacing(beaconLog(10'000'000, i * 1000)));
    QApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    const double rssAfterLogs = currentRssMb();

    const auto linePaste = [&](int characters) {
        const QString line = singleLine(characters);
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            input->clear();
            repaint();
            times.push_back(pasteReplacing(line));
        }
        return median(times);
    };
    const double line1MbMs = linePaste(1 << 20);
    const double line5MbMs = linePaste(5 << 20);
    const bool decoded = window.findChild<QLineEdit *>(MainWindowControl::FRAME_COUNTER)->text() ==
                         QLatin1String("#1 / 1");

    // The same paste with the marks and without, in turns, so that both meet the same load.
    const QString log32768 = mixedLog(32768);
    std::vector<double> marked, unmarked;
    for (int i = 0; i < 22; ++i) {
        const bool marks = i % 2 == 0;
        input->setMarksShown(marks);
        (marks ? marked : unmarked).push_back(pasteReplacing(log32768));
    }
    input->setMarksShown(true);
    // The count for the counter's tooltip alone.
    const QString crLfText = input->beaconText();
    const double countNotedMs = samples(11, [&](int) { countNotedLines(crLfText); });

    // The Beacon lines window open on a long log: it follows every keystroke.
    input->setPlainText(mixedLog(100000));
    input->moveCursor(QTextCursor::End);
    repaint();
    const double openLinesMs = timedMs([&] {
        window.findChild<QAction *>(MainWindowControl::BEACON_LINES_ITEM)->trigger();
        QCoreApplication::processEvents();
    });
    auto *linesWindow = window.findChild<BeaconLinesWindow *>();
    const auto typeWithLines = [&](Qt::Key key, const QString &text) {
        type(key, text);
        linesWindow->repaint();
    };
    const double linesOpenMs =
        samples(11, [&](int) { typeWithLines(Qt::Key_X, QStringLiteral("x")); });
    linesWindow->close();
    QCoreApplication::processEvents();
    const double linesClosedMs = samples(11, [&](int) { type(Qt::Key_X, QStringLiteral("x")); });

    const double keystrokeMs = median(keystrokes);
    const double repaintMs = median(repaints);
    std::printf("keystroke_300_frames_ms=%.3f\n", keystrokeMs);
    std::printf("handling_without_repaint_ms=%.3f\n", handlingMs);
    std::printf("keystroke_changing_frames_ms=%.3f\n", changingMs);
    std::printf("repaint_ms=%.3f\n", repaintMs);
    std::printf("keystroke_vs_repaint_ratio=%.2f\n", keystrokeMs / repaintMs);
    std::printf("keystroke_32768_lines_ms=%.2f\n", longTextMs);
    std::printf("peak_rss_mb=%.1f\n", rssWith300Frames);
    std::printf("paste_10mb_log_ms=%.0f\n", median(pastes10Mb));
    std::printf("rss_before_10mb_pastes_mb=%.1f\n", rssBeforeLogs);
    std::printf("rss_after_six_10mb_pastes_mb=%.1f\n", rssAfterLogs);
    std::printf("paste_1mb_line_ms=%.0f\n", line1MbMs);
    std::printf("paste_5mb_line_ms=%.0f\n", line5MbMs);
    std::printf("keystroke_32768_lines_without_marks_ms=%.2f\n", longTextWithoutMarksMs);
    std::printf("count_noted_lines_32768_ms=%.2f\n", countNotedMs);
    std::printf("paste_32768_lines_ms=%.1f\n", median(marked));
    std::printf("paste_32768_lines_without_marks_ms=%.1f\n", median(unmarked));
    std::printf("paste_32768_lines_marks_ratio=%.3f\n", median(marked) / median(unmarked));
    std::printf("beacon_lines_open_100000_lines_ms=%.1f\n", openLinesMs);
    std::printf("keystroke_100000_lines_beacon_lines_open_ms=%.2f\n", linesOpenMs);
    std::printf("keystroke_100000_lines_beacon_lines_closed_ms=%.2f\n", linesClosedMs);
    if (!decoded)
        std::printf("error: the 5 MB line was not decoded\n");
    return decoded ? 0 : 1;
}
