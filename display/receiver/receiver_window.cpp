// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/receiver/receiver_window.h"

#include "audio/capture/audio_inputs.h"
#include "audio/capture/sound_capture.h"
#include "display/common/artwork.h"
#include "display/common/control_names.h"
#include "display/common/window_place.h"
#include "display/receiver/waterfall_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// These settings keys are read in createControls and written whenever the folder or the record
// option changes.
const QString FOLDER_SETTING = QStringLiteral("receiver/recordingFolder");
const QString RECORD_SETTING = QStringLiteral("receiver/record");
// The meter's range in dB below full scale; anything quieter shows as empty.
constexpr int METER_FLOOR_DB = -60;
// A peak this near full scale is the input clipping; the meter says so for a while after,
// so that a burst is seen.
constexpr float CLIPPING_PEAK = 0.999f;
// A clip keeps the meter showing "clipping" until the first level reported 2000 ms or more after
// the last peak at or above CLIPPING_PEAK.
constexpr qint64 CLIPPING_HELD_MS = 2000;
const QString METER_TIP = QStringLiteral("The input's peak level, in dB below full scale");

// Recordings go to the user's music folder, or to the home folder when the platform reports none.
QString defaultRecordingFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QDir::homePath() : music;
}

} // namespace

// The capture is created in the initializer, before the body runs, because createControls hands
// its monitor to the waterfall.
ReceiverWindow::ReceiverWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_capture(new SoundCapture(this))
{
    setObjectName(ReceiverWindowControl::WINDOW);
    setWindowTitle(QStringLiteral("Receiver"));
    setWindowIcon(programIcon());
    // The program ends with its main window, whether the receiver stands open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    createControls();
    new WindowPlace(this, parent ? parent->window() : nullptr, QStringLiteral("receiver"));

    // Heard lines are joined, each ended by LF, so "a" and "b" give "a\nb\n", and are handed on as
    // one text.
    connect(m_capture, &SoundCapture::linesHeard, this, [this](const QStringList &lines) {
        QString text;
        for (const QString &line : lines)
            text += line + QLatin1Char('\n');
        emit linesHeard(text);
    });
    connect(m_capture, &SoundCapture::levelMeasured, this, &ReceiverWindow::showLevel);
    connect(m_capture, &SoundCapture::started, this,
            [this](const QDateTime &startUtc, const QString &recordingPath) {
                QString status =
                    QStringLiteral("Listening to %1 since %2")
                        .arg(m_listenedInput, startUtc.toString(QStringLiteral("HH:mm:ss'Z'")));
                if (!recordingPath.isEmpty())
                    status += QStringLiteral(",\nrecording to %1")
                                  .arg(QDir::toNativeSeparators(recordingPath));
                m_status->setText(status);
            });
    // A failed capture shows its reason in the status and is also sent on as a problem that names
    // the input.
    connect(m_capture, &SoundCapture::failed, this, [this](const QString &reason) {
        m_status->setText(reason);
        emit problem(QStringLiteral("Listening to %1 stopped:\n%2").arg(m_listenedInput, reason));
    });
    connect(m_capture, &SoundCapture::recordingFailed, this, [this](const QString &reason) {
        emit problem(QStringLiteral("What is heard is not recorded any more:\n%1").arg(reason));
    });
    // Only the capture's stopped signal turns the controls back. So after the button asks to stop,
    // the window shows listening until the capture reports it stopped.
    connect(m_capture, &SoundCapture::stopped, this, [this] { showListening(false); });
}

void ReceiverWindow::createControls()
{
    using namespace ReceiverWindowControl;
    m_inputChoice = new QComboBox;
    m_inputChoice->setObjectName(INPUT_CHOICE);
    m_inputChoice->setMinimumContentsLength(32);
    m_inputChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    m_levelMeter = new QProgressBar;
    m_levelMeter->setObjectName(LEVEL_METER);
    // The meter spans METER_FLOOR_DB to 0, so a silent input rests at the empty end.
    m_levelMeter->setRange(METER_FLOOR_DB, 0);
    m_levelMeter->setValue(METER_FLOOR_DB);
    m_levelMeter->setFormat(QStringLiteral("%v dBFS"));
    m_levelMeter->setToolTip(METER_TIP);

    m_listenButton = new QPushButton(QStringLiteral("Listen"));
    m_listenButton->setObjectName(LISTEN_BUTTON);
    // One button both starts and stops, depending on whether the capture is listening at the time
    // of the click.
    connect(m_listenButton, &QPushButton::clicked, this, [this] {
        if (isListening())
            stopListening();
        else
            listenToChosenInput();
    });

    // The saved record choice and folder are read once here. The folder falls back to the default
    // when none was ever saved.
    const std::unique_ptr<QSettings> settings = userSettings();
    m_recordOption = new QCheckBox(QStringLiteral("Record to FLAC"));
    m_recordOption->setObjectName(RECORD_OPTION);
    m_recordOption->setChecked(settings->value(RECORD_SETTING, false).toBool());
    m_recordOption->setToolTip(
        QStringLiteral("Keeps what is heard in a file named by its start time in UTC"));
    connect(m_recordOption, &QCheckBox::toggled, this,
            [](bool record) { userSettings()->setValue(RECORD_SETTING, record); });
    m_folderField = new QLineEdit;
    m_folderField->setObjectName(RECORDING_FOLDER);
    // Read-only: the folder changes only through the dialog or setRecordingFolder, both of which
    // also save it.
    m_folderField->setReadOnly(true);
    m_folderField->setText(QDir::toNativeSeparators(
        settings->value(FOLDER_SETTING, defaultRecordingFolder()).toString()));
    m_folderButton = new QPushButton(QStringLiteral("Folder\u2026"));
    m_folderButton->setObjectName(CHOOSE_FOLDER_BUTTON);
    connect(m_folderButton, &QPushButton::clicked, this, &ReceiverWindow::chooseFolder);

    m_status = new QLabel(QStringLiteral("Not listening"));
    m_status->setObjectName(RECEIVER_STATUS);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_waterfall = new WaterfallView;
    m_waterfall->follow(m_capture->monitor());

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Input:")), 0, 0);
    layout->addWidget(m_inputChoice, 0, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Level:")), 1, 0);
    layout->addWidget(m_levelMeter, 1, 1, 1, 2);
    layout->addWidget(m_recordOption, 2, 0);
    layout->addWidget(m_folderField, 2, 1);
    layout->addWidget(m_folderButton, 2, 2);
    layout->addWidget(m_listenButton, 3, 2);
    layout->addWidget(m_status, 4, 0, 1, 3);
    layout->addWidget(m_waterfall, 5, 0, 1, 3);
    // Column 1 and row 5 take the spare room, so the folder field and the waterfall grow with the
    // window.
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(5, 1);
}

void ReceiverWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list is refreshed on every show, except while listening, when the input choice is
    // disabled anyway.
    if (!isListening())
        listInputs();
}

// The inputs as they are now: a card plugged in since shows up.
void ReceiverWindow::listInputs()
{
    // The chosen input is remembered by its data and chosen again after the rebuild. If it is
    // gone, findData gives -1 and the default input at index 0 is chosen.
    const QString chosen = m_inputChoice->currentData().toString();
    m_inputChoice->clear();
    m_inputChoice->addItem(QStringLiteral("The system's default input"), DEFAULT_INPUT);
    for (const QAudioDevice &device : audioInputs())
        m_inputChoice->addItem(device.description(), QString::fromUtf8(device.id()));
    const int index = m_inputChoice->findData(chosen);
    m_inputChoice->setCurrentIndex(std::max(index, 0));
}

void ReceiverWindow::listenToChosenInput()
{
    // Before the window has ever been shown the list is empty. It is filled first, so currentData
    // names the default input rather than nothing.
    if (m_inputChoice->count() == 0)
        listInputs();
    listen(m_inputChoice->currentData().toString());
}

bool ReceiverWindow::listen(const QString &inputName)
{
    // A capture already running is stopped before another starts.
    if (isListening())
        stopListening();
    QString error;
    const QAudioDevice device = findAudioInput(inputName, &error);
    // An input that is not found leaves the capture idle and reports the error both in the status
    // and as a problem.
    if (device.isNull()) {
        m_status->setText(error);
        emit problem(error);
        return false;
    }
    // The input listened to is the one shown.
    if (m_inputChoice->findData(QString::fromUtf8(device.id())) < 0)
        listInputs();
    // When the default is asked for, the choice shows the default entry, not the device it
    // resolved to.
    const int index = inputName == DEFAULT_INPUT
                          ? m_inputChoice->findData(DEFAULT_INPUT)
                          : m_inputChoice->findData(QString::fromUtf8(device.id()));
    if (index >= 0)
        m_inputChoice->setCurrentIndex(index);
    m_listenedInput = device.description();
    m_status->setText(QStringLiteral("Opening %1\u2026").arg(m_listenedInput));
    // An empty folder, given when the record option is off, has the capture listen without
    // recording.
    m_capture->start(device, m_recordOption->isChecked() ? recordingFolder() : QString());
    // The controls lock at once, before the capture reports that it started.
    showListening(true);
    return true;
}

void ReceiverWindow::stopListening()
{
    m_capture->stop();
}

bool ReceiverWindow::isListening() const
{
    return m_capture->isListening();
}

QString ReceiverWindow::recordingFolder() const
{
    return QDir::fromNativeSeparators(m_folderField->text());
}

void ReceiverWindow::setRecordingFolder(const QString &folder)
{
    m_folderField->setText(QDir::toNativeSeparators(folder));
    // The folder is stored with forward slashes, while the field shows the platform's native
    // separators.
    userSettings()->setValue(FOLDER_SETTING, folder);
}

void ReceiverWindow::setRecording(bool record)
{
    m_recordOption->setChecked(record);
}

void ReceiverWindow::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Folder for recordings"), recordingFolder());
    // A cancelled dialog returns an empty string and leaves the folder as it was.
    if (!folder.isEmpty())
        setRecordingFolder(folder);
}

void ReceiverWindow::showLevel(float peak)
{
    // Converts the peak amplitude to dBFS. A peak of 0.5 gives 20·log10(0.5) ≈ -6.02, shown as -6.
    // A zero peak shows the floor, and anything below -60 is clamped to it.
    const double db = peak > 0 ? 20 * std::log10(double(peak)) : METER_FLOOR_DB;
    m_levelMeter->setValue(std::clamp(int(std::lround(db)), METER_FLOOR_DB, 0));
    if (peak >= CLIPPING_PEAK)
        m_clipped.start();
    // m_clipped restarts at each clipping peak. An invalid timer means no clip since the last
    // stop, so no clipping is shown.
    showClipping(m_clipped.isValid() && m_clipped.elapsed() < CLIPPING_HELD_MS);
}

void ReceiverWindow::showClipping(bool clipping)
{
    m_levelMeter->setFormat(clipping ? QStringLiteral("clipping") : QStringLiteral("%v dBFS"));
    m_levelMeter->setToolTip(clipping ? QStringLiteral("The input clips: turn its gain down")
                                      : METER_TIP);
    // Starting from the window's palette each time puts both colours back when clipping ends.
    QPalette palette = this->palette(); // the window's, as the meter had it
    if (clipping) {
        palette.setColor(QPalette::Highlight, Qt::red);
        palette.setColor(QPalette::Text, Qt::red);
    }
    m_levelMeter->setPalette(palette);
}

void ReceiverWindow::showListening(bool listening)
{
    m_listenButton->setText(listening ? QStringLiteral("Stop listening")
                                      : QStringLiteral("Listen"));
    // The input and the recording are chosen before the listening starts.
    m_inputChoice->setEnabled(!listening);
    m_recordOption->setEnabled(!listening);
    m_folderButton->setEnabled(!listening);
    // On stop the meter empties and any clip still held is forgotten.
    if (!listening) {
        m_levelMeter->setValue(METER_FLOOR_DB);
        m_clipped.invalidate();
        showClipping(false);
        // Only the status texts this window sets while opening or listening give way to "Not
        // listening". A failure's reason stays in view.
        if (m_status->text().startsWith(QLatin1String("Listening")) ||
            m_status->text().startsWith(QLatin1String("Opening")))
            m_status->setText(QStringLiteral("Not listening"));
    }
    emit listeningChanged(listening);
}
