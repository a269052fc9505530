// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/control_names.h"
#include "display/lines/beacon_lines_model.h"
#include "display/receiver/receiver_window.h"
#include "display/window/main_window.h"
#include "tests/support/beacon_synth.h"
#include "tests/support/sids_stand_in.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <memory>

// Sharing from the window: the Sharing dialog, File > "Share frames…" and a followed log,
// with a stand-in server on 127.0.0.1 and the outbox and conf.ini in a folder of the test.
class TestWindowSharing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dialogSaysWhatIsMissing_data();
    void dialogSaysWhatIsMissing();
    void dialogWritesConfKeepingOtherLines();
    void shareFramesSendsTheBoxsFrames();
    void followedLogSharesNewFrames();
    void heardLinesAreSharedAsTheyCome();
    void linesWindowTellsWhereEachFrameStands();
    void ticksOutliveTheLinesWindow();
    void guessedRecordingStartIsAskedFor();

private:
    QString confPath() const
    {
        return m_home->filePath(QStringLiteral("config/orvante-cw/conf.ini"));
    }
    void writeConf(const QByteArray &text);
    QByteArray completeSharing() const;
    MainWindow *openWindow();
    template <typename T> T *control(QObject *parent, QLatin1String name)
    {
        T *found = parent->findChild<T *>(name);
        if (!found)
            qFatal("no control %s", name.data());
        return found;
    }
    QAbstractItemModel *openLinesWindow()
    {
        control<QAction>(m_window.get(), MainWindowControl::BEACON_LINES_ITEM)->trigger();
        // A window just closed may not be deleted yet: the one on screen is the new one.
        for (QWidget *linesWindow :
             m_window->findChildren<QWidget *>(BeaconLinesWindowControl::WINDOW)) {
            if (linesWindow->isVisible())
                return control<QTableView>(linesWindow, BeaconLinesWindowControl::LINE_TABLE)
                    ->model();
        }
        return nullptr;
    }
    QDialog *dialog(QLatin1String name) const { return m_window->findChild<QDialog *>(name); }
    QString statusLine()
    {
        return control<QLabel>(m_window.get(), MainWindowControl::STATUS_LINE)->text();
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<SidsStandIn> m_server;
    std::unique_ptr<MainWindow> m_window;
};

namespace {

const QString FRAME_A = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");
const QString FRAME_B = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString FRAME_C = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

QString beaconLine(const QString &time, const QString &frame)
{
    return time + QStringLiteral(" HI HI DE QQ2SAT ORVANTE ") + frame;
}

} // namespace

void TestWindowSharing::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral("data")).toLocal8Bit());
    QCOMPARE(qgetenv("ORVANTE_SHARE_LOOPBACK_ONLY"), QByteArray("1"));
    m_server = std::make_unique<SidsStandIn>();
    QVERIFY(m_server->listen());
}

void TestWindowSharing::cleanup()
{
    m_window.reset();
    m_server.reset();
    m_home.reset();
}

void TestWindowSharing::writeConf(const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(confPath()).absolutePath()));
    QFile file(confPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray TestWindowSharing::completeSharing() const
{
    return "[Sharing]\nSHARE=YES\nCALLSIGN=QM2PX\nLOCATOR=JO31LK\nNORAD_ID=99999\nSERVER=" +
           m_server->url().toString().toUtf8() + "\n";
}

MainWindow *TestWindowSharing::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    return m_window.get();
}

void TestWindowSharing::dialogSaysWhatIsMissing_data()
{
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<QString>("missing");
    QTest::newRow("callsign") << QString(SharingControl::CALLSIGN) << "no callsign";
    QTest::newRow("position") << QString(SharingControl::POSITION) << "no station position";
    QTest::newRow("NORAD ID") << QString(SharingControl::NORAD_ID) << "no NORAD ID";
    QTest::newRow("server") << QString(SharingControl::SERVERS) << "no server";
}

void TestWindowSharing::dialogSaysWhatIsMissing()
{
    QFETCH(QString, emptied);
    QFETCH(QString, missing);
    writeConf(completeSharing());
    openWindow();
    control<QAction>(m_window.get(), MainWindowControl::SHARING_ITEM)->trigger();
    QDialog *sharing = dialog(SharingControl::DIALOG);
    QVERIFY(sharing && sharing->isVisible());
    QCOMPARE(sharing->windowModality(), Qt::WindowModal);
    auto *share = control<QCheckBox>(sharing, SharingControl::SHARE_SWITCH);
    auto *problems = control<QLabel>(sharing, SharingControl::PROBLEMS);
    QVERIFY(share->isEnabled() && share->isChecked());
    QVERIFY(problems->text().isEmpty());

    if (auto *line = sharing->findChild<QLineEdit *>(emptied))
        line->clear();
    else
        control<QPlainTextEdit>(sharing, QLatin1String(emptied.toLatin1()))->clear();
    QVERIFY2(problems->text().contains(missing), qPrintable(problems->text()));
    QVERIFY(!share->isEnabled() && !share->isChecked());

    // Saved so, sharing is off: Share frames sends nothing and says why.
    sharing->accept();
    QVERIFY(QFile::exists(confPath()));
    QVERIFY(QFile(confPath()).open(QIODevice::ReadOnly));
    QPlainTextEdit *box = control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT);
    box->setPlainText(beaconLine(QStringLiteral("2026-12-13T14:02:11Z"), FRAME_A));
    control<QAction>(m_window.get(), MainWindowControl::SHARE_FRAMES_ITEM)->trigger();
    QVERIFY(statusLine().startsWith(QStringLiteral("Sharing is off")));
    QTest::qWait(200);
    QCOMPARE(m_server->requests(), 0);
}

void TestWindowSharing::dialogWritesConfKeepingOtherLines()
{
    writeConf("IMAGE_PATH=/tmp/shots/\r\n[Other]\r\nKEY=1\r\n[Sharing]\r\n# my station\r\n"
              "CALLSIGN=OLD\r\nSERVER=http://127.0.0.1:1/old\r\nEXTRA=kept\r\n");
    openWindow();
    control<QAction>(m_window.get(), MainWindowControl::SHARING_ITEM)->trigger();
    QDialog *sharing = dialog(SharingControl::DIALOG);
    QVERIFY(sharing);
    QCOMPARE(control<QLineEdit>(sharing, SharingControl::CALLSIGN)->text(), QStringLiteral("OLD"));
    auto *share = control<QCheckBox>(sharing, SharingControl::SHARE_SWITCH);
    QVERIFY(!share->isChecked());
    control<QLineEdit>(sharing, SharingControl::CALLSIGN)->setText(QStringLiteral("QM2PX"));
    control<QLineEdit>(sharing, SharingControl::POSITION)
        ->setText(QStringLiteral("49.73145N,8.95564E"));
    control<QLineEdit>(sharing, SharingControl::NORAD_ID)->setText(QStringLiteral("99999"));
    auto *servers = control<QPlainTextEdit>(sharing, SharingControl::SERVERS);
    servers->clear();
    control<QPushButton>(sharing, SharingControl::OFFER_SATNOGS)->click();
    QCOMPARE(servers->toPlainText(), QStringLiteral("https://db.satnogs.org/api/telemetry/"));
    // Tests reach this machine only: the public server is refused, and sharing stays off.
    QVERIFY(!share->isEnabled());
    servers->setPlainText(m_server->url().toString());
    QVERIFY(share->isEnabled());
    share->setChecked(true);
    sharing->accept();
    QVERIFY(!sharing->isVisible());

    QFile file(confPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QCOMPARE(written, "IMAGE_PATH=/tmp/shots/\r\n[Other]\r\nKEY=1\r\n[Sharing]\r\nSHARE=YES\r\n"
                      "CALLSIGN=QM2PX\r\nPOSITION=49.73145N,8.95564E\r\nNORAD_ID=99999\r\nSERVER=" +
                          m_server->url().toString().toUtf8() +
                          "\r\n# my station\r\nEXTRA=kept\r\n");

    // At once: the box's frame goes to the server.
    control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT)
        ->setPlainText(beaconLine(QStringLiteral("2026-12-13T14:02:11Z"), FRAME_A));
    control<QAction>(m_window.get(), MainWindowControl::SHARE_FRAMES_ITEM)->trigger();
    QTRY_COMPARE(m_server->taken(), 1);
}

void TestWindowSharing::shareFramesSendsTheBoxsFrames()
{
    writeConf(completeSharing());
    openWindow();
    // Two frames in UTC, one with a time of day only, one doubtful (a misread digit).
    const QStringList lines{
        beaconLine(QStringLiteral("2026-12-13T23:59:50Z"), FRAME_A),
        beaconLine(QStringLiteral("2026-12-13T23:59:58.250Z"), FRAME_B),
        beaconLine(QStringLiteral("00:00:07"), FRAME_C),
        beaconLine(QStringLiteral("00:00:09"), QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E74T")),
    };
    control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT)
        ->setPlainText(lines.join(QLatin1Char('\n')));
    control<QAction>(m_window.get(), MainWindowControl::SHARE_FRAMES_ITEM)->trigger();

    // The time of day takes the date of the line before, but its zone is asked for.
    QDialog *asked = dialog(SharingControl::TIME_DIALOG);
    QVERIFY(asked && asked->isVisible());
    QCOMPARE(asked->windowModality(), Qt::WindowModal);
    auto *zone = control<QLineEdit>(asked, SharingControl::LOG_ZONE);
    zone->setText(QStringLiteral("CEST"));
    asked->accept();
    QVERIFY(asked->isVisible()); // a zone that cannot be read is asked again
    zone->setText(QStringLiteral("Z"));
    asked->accept();
    QTRY_VERIFY2(m_server->taken() == 3, qPrintable(statusLine()));
    QVERIFY2(statusLine().contains(QStringLiteral("not shared: 1 doubtful")),
             qPrintable(statusLine()));
    QTRY_VERIFY2(statusLine().contains(QStringLiteral("3 shared, 0 waiting, 0 refused")),
                 qPrintable(statusLine()));
    QStringList timestamps;
    for (const ShareForm &form : m_server->forms()) {
        for (const auto &[name, value] : form) {
            if (name == QLatin1String("timestamp"))
                timestamps << value;
        }
    }
    QCOMPARE(timestamps, (QStringList{"2026-12-13T23:59:50.000Z", "2026-12-13T23:59:58.250Z",
                                      "2026-12-14T00:00:07.000Z"}));
    QVERIFY(m_server->problems().isEmpty());

    // Shared again with the doubtful frame ticked in the Beacon lines window: only it goes,
    // its misread digit read as the digit CW sends it for.
    control<QAction>(m_window.get(), MainWindowControl::BEACON_LINES_ITEM)->trigger();
    auto *linesWindow = m_window->findChild<QWidget *>(BeaconLinesWindowControl::WINDOW);
    QVERIFY(linesWindow);
    QAbstractItemModel *model =
        control<QTableView>(linesWindow, BeaconLinesWindowControl::LINE_TABLE)->model();
    QList<int> tickable;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->flags(model->index(row, BeaconLinesModel::FrameColumn)) &
            Qt::ItemIsUserCheckable)
            tickable << row;
    }
    QCOMPARE(tickable, QList<int>{3});
    QVERIFY(model->setData(model->index(3, BeaconLinesModel::FrameColumn), Qt::Checked,
                           Qt::CheckStateRole));
    control<QAction>(m_window.get(), MainWindowControl::SHARE_FRAMES_ITEM)->trigger();
    asked = dialog(SharingControl::TIME_DIALOG);
    QVERIFY(asked);
    control<QLineEdit>(asked, SharingControl::LOG_ZONE)->setText(QStringLiteral("UTC"));
    asked->accept();
    QTRY_COMPARE(m_server->taken(), 4);
    QTRY_VERIFY2(statusLine().contains(QStringLiteral("4 shared, 0 waiting, 0 refused")),
                 qPrintable(statusLine()));
    const ShareForm last = m_server->forms().last();
    QCOMPARE(last.at(2).second, QStringLiteral("2026-12-14T00:00:09.000Z"));
    QCOMPARE(last.at(3).second, FRAME_A);
}

void TestWindowSharing::followedLogSharesNewFrames()
{
    writeConf(completeSharing());
    openWindow();
    const QString log = m_home->filePath(QStringLiteral("pass.txt"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(beaconLine(QStringLiteral("2026-12-13T14:02:11Z"), FRAME_A).toUtf8() + "\n");
    file.flush();
    QVERIFY(m_window->followBeaconLog(log));
    QTRY_VERIFY(control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT)
                    ->toPlainText()
                    .contains(FRAME_A));

    // A line half written is queued once it ends; what was there before is not shared.
    file.write(beaconLine(QStringLiteral("2026-12-13T14:02:21Z"), FRAME_B).toUtf8());
    file.flush();
    QTest::qWait(700);
    QCOMPARE(m_server->taken(), 0);
    file.write("\n");
    file.flush();
    QTRY_COMPARE(m_server->taken(), 1);
    QCOMPARE(m_server->forms().first().at(3).second, FRAME_B);
    QTRY_VERIFY2(statusLine().contains(QStringLiteral("1 shared, 0 waiting, 0 refused")),
                 qPrintable(statusLine()));
}

void TestWindowSharing::heardLinesAreSharedAsTheyCome()
{
    writeConf(completeSharing());
    openWindow();
    auto *receiver = control<ReceiverWindow>(m_window.get(), ReceiverWindowControl::WINDOW);
    // The receiver hands on whole lines, each with its UTC time: frames are queued as they
    // come, and its other text is not.
    emit receiver->linesHeard(beaconLine(QStringLiteral("2026-12-13T14:02:11.250Z"), FRAME_A) +
                              QStringLiteral("\nCQ CQ DE QQ2SAT\n"));
    QTRY_COMPARE(m_server->taken(), 1);
    QCOMPARE(m_server->forms().first().at(3).second, FRAME_A);
    QVERIFY(control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT)
                ->toPlainText()
                .contains(FRAME_A));
    emit receiver->linesHeard(beaconLine(QStringLiteral("2026-12-13T14:02:51.500Z"), FRAME_B) +
                              QLatin1Char('\n'));
    QTRY_COMPARE(m_server->taken(), 2);
    QCOMPARE(m_server->forms().at(1).at(3).second, FRAME_B);
    QTRY_VERIFY2(statusLine().contains(QStringLiteral("2 shared, 0 waiting, 0 refused")),
                 qPrintable(statusLine()));
}

void TestWindowSharing::linesWindowTellsWhereEachFrameStands()
{
    writeConf(completeSharing());
    openWindow();
    auto *box = control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT);
    QStringList lines{beaconLine(QStringLiteral("2026-12-13T14:02:11Z"), FRAME_A),
                      beaconLine(QStringLiteral("14:02:21"), FRAME_B)}; // no zone: not shared
    box->setPlainText(lines.join(QLatin1Char('\n')));
    QAbstractItemModel *model = openLinesWindow();
    QVERIFY(model);
    const auto sharing = [model](int row) {
        return model->index(row, BeaconLinesModel::SharingColumn).data().toString();
    };
    QCOMPARE(model->headerData(BeaconLinesModel::SharingColumn, Qt::Horizontal).toString(),
             QStringLiteral("Sharing"));

    // The column follows the sending while the window is open.
    auto *share = control<QAction>(m_window.get(), MainWindowControl::SHARE_FRAMES_ITEM);
    share->trigger();
    QDialog *asked = dialog(SharingControl::TIME_DIALOG);
    QVERIFY(asked);
    asked->reject(); // the time without a zone stays unshared
    QTRY_COMPARE(m_server->taken(), 1);
    QTRY_COMPARE(sharing(0), QStringLiteral("shared"));
    QCOMPARE(sharing(1), QString());

    // A refusal, with the server's text; then a frame that waits for a server that is down.
    m_server->setAnswer(SidsStandIn::Answer::Refuse);
    lines << beaconLine(QStringLiteral("2026-12-13T14:02:31Z"), FRAME_C);
    box->setPlainText(lines.join(QLatin1Char('\n')));
    share->trigger();
    dialog(SharingControl::TIME_DIALOG)->reject();
    const QString refusal = QStringLiteral("Error: frames of this satellite are not taken");
    QTRY_COMPARE(sharing(2), QStringLiteral("refused: ") + refusal);
    QCOMPARE(model->index(2, BeaconLinesModel::SharingColumn).data(Qt::ToolTipRole).toString(),
             refusal);
    m_server->close();
    lines << beaconLine(QStringLiteral("2026-12-13T14:02:41Z"), FRAME_B);
    box->setPlainText(lines.join(QLatin1Char('\n')));
    share->trigger();
    dialog(SharingControl::TIME_DIALOG)->reject();
    QTRY_COMPARE(sharing(3), QStringLiteral("waiting"));
    QCOMPARE(sharing(0), QStringLiteral("shared"));

    // A line moved down keeps its frame's standing: the column goes by frame and time.
    lines.prepend(QStringLiteral("chatter"));
    box->setPlainText(lines.join(QLatin1Char('\n')));
    QTRY_COMPARE(sharing(1), QStringLiteral("shared"));
    QCOMPARE(sharing(0), QString());
}

void TestWindowSharing::ticksOutliveTheLinesWindow()
{
    writeConf(completeSharing());
    openWindow();
    const QString misread = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E74T");
    control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT)
        ->setPlainText(beaconLine(QStringLiteral("2026-12-13T14:02:11Z"), FRAME_B) +
                       QLatin1Char('\n') +
                       beaconLine(QStringLiteral("2026-12-13T14:02:21Z"), misread));
    QAbstractItemModel *model = openLinesWindow();
    QVERIFY(model);
    const QModelIndex tick = model->index(1, BeaconLinesModel::FrameColumn);
    QVERIFY(model->setData(tick, Qt::Checked, Qt::CheckStateRole));
    m_window->findChild<QWidget *>(BeaconLinesWindowControl::WINDOW)->close();
    QTRY_VERIFY(!m_window->findChild<QWidget *>(BeaconLinesWindowControl::WINDOW));

    // Shared with the window closed, the ticked frame goes with the other.
    control<QAction>(m_window.get(), MainWindowControl::SHARE_FRAMES_ITEM)->trigger();
    QTRY_COMPARE(m_server->taken(), 2);
    QCOMPARE(m_server->forms().last().at(3).second, FRAME_A);

    // Opened again, the window shows the tick, and unticking it there is kept too.
    model = openLinesWindow();
    QVERIFY(model);
    QCOMPARE(model->index(1, BeaconLinesModel::FrameColumn).data(Qt::CheckStateRole),
             QVariant(Qt::Checked));
    QVERIFY(model->setData(model->index(1, BeaconLinesModel::FrameColumn), Qt::Unchecked,
                           Qt::CheckStateRole));
    m_window->findChild<QWidget *>(BeaconLinesWindowControl::WINDOW)->close();
    model = openLinesWindow(); // at once, before the closed one is deleted
    QVERIFY(model);
    QCOMPARE(model->index(1, BeaconLinesModel::FrameColumn).data(Qt::CheckStateRole),
             QVariant(Qt::Unchecked));
}

// A recording without a time in its name starts, as far as the window knows, at the file's
// modification time less its length: a copy's is wrong, so its start is asked for before its
// frames are shared, as long as the box holds its transcript.
void TestWindowSharing::guessedRecordingStartIsAskedFor()
{
    writeConf(completeSharing());
    openWindow();
    SynthSettings settings;
    settings.sampleRate = 8000;
    settings.wpm = 30;
    settings.amplitude = 0.3;
    settings.snrDb = 15;
    settings.toneHz = 700;
    settings.seed = 20;
    BeaconSynth synth(settings);
    synth.pause(1);
    synth.keyBeacon(FRAME_A.toStdString(), 2);
    const QString recording = m_home->filePath(QStringLiteral("pass.wav"));
    QVERIFY(writeSound(recording.toStdString(), synth.render(), settings.sampleRate,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const qint64 lineMs = qint64(synth.sent().back().startS * 1000);
    QVERIFY(m_window->openRecording(recording));
    auto *input = control<QPlainTextEdit>(m_window.get(), MainWindowControl::BEACON_INPUT);
    QTRY_VERIFY_WITH_TIMEOUT(input->toPlainText().contains(FRAME_A), 120000);
    auto *share = control<QAction>(m_window.get(), MainWindowControl::SHARE_FRAMES_ITEM);
    // The question asked now: one answered before may not be deleted yet.
    const auto asking = [this]() -> QDialog * {
        for (QDialog *asked : m_window->findChildren<QDialog *>(SharingControl::TIME_DIALOG)) {
            if (asked->isVisible())
                return asked;
        }
        return nullptr;
    };

    // Cancelled, nothing goes, and the status line says why.
    share->trigger();
    QDialog *asked = asking();
    QVERIFY(asked && asked->isVisible());
    QVERIFY(!asked->findChild<QLineEdit *>(SharingControl::LOG_DATE));
    asked->reject();
    QVERIFY2(statusLine().contains(
                 QStringLiteral("not shared: 1 with a time guessed from the recording file's age")),
             qPrintable(statusLine()));

    // A correction by hand keeps the guess; the start given moves the times.
    input->appendPlainText(QStringLiteral("QRZ?"));
    share->trigger();
    asked = asking();
    QVERIFY(asked && asked->isVisible());
    auto *start = control<QLineEdit>(asked, SharingControl::RECORDING_START);
    start->setText(QStringLiteral("14:00"));
    asked->accept();
    QVERIFY(asked->isVisible()); // a start that cannot be read is asked again
    start->setText(QStringLiteral("2026-12-13T14:00:00Z"));
    asked->accept();
    QTRY_COMPARE(m_server->taken(), 1);
    const QDateTime shared =
        QDateTime::fromString(m_server->forms().first().at(2).second, Qt::ISODateWithMs);
    const QDateTime expected =
        QDateTime(QDate(2026, 12, 13), QTime(14, 0), Qt::UTC).addMSecs(lineMs);
    QVERIFY2(std::abs(shared.msecsTo(expected)) < 200,
             qPrintable(shared.toString(Qt::ISODateWithMs)));

    // Another text in the box is no recording's: its UTC times go without a question.
    const QString log = m_home->filePath(QStringLiteral("pass.txt"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(beaconLine(QStringLiteral("2026-12-13T15:02:11Z"), FRAME_B).toUtf8() + "\n");
    file.close();
    QVERIFY(m_window->openBeaconLog(log));
    // The correction by hand is not saved: asked about first.
    auto *unsaved = m_window->findChild<QMessageBox *>();
    QVERIFY(unsaved);
    unsaved->button(QMessageBox::Discard)->click();
    QTRY_VERIFY(input->toPlainText().startsWith(QStringLiteral("2026-12-13T15:02:11Z")));
    share->trigger();
    QVERIFY(!asking());
    QTRY_COMPARE(m_server->taken(), 2);
    // Its frame is found in the outbox by its own time, not one moved by the start given before.
    QAbstractItemModel *model = openLinesWindow();
    QVERIFY(model);
    QTRY_COMPARE(model->index(0, BeaconLinesModel::SharingColumn).data().toString(),
                 QStringLiteral("shared"));
}

QTEST_MAIN(TestWindowSharing)
#include "tst_window_sharing.moc"
