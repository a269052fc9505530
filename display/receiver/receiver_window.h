// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class SoundCapture;
class WaterfallView;

// The receiver: listens to a sound input of the operator's choice, shows its level, and
// hands on the beacon lines heard, each with its UTC reception time. What is heard can be
// recorded to FLAC in a folder of the operator's choice (the user's music folder at first;
// both kept in the user's settings). Closing the window hides it; the listening goes on
// until it is stopped.
class ReceiverWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ReceiverWindow(QWidget *parent = nullptr);

    // Listens to the input that name names: its id, its description, or "default". False,
    // told by problem(), when there is no such input.
    bool listen(const QString &inputName);
    void stopListening();
    bool isListening() const;
    // Where recordings go.
    QString recordingFolder() const;
    void setRecordingFolder(const QString &folder);
    void setRecording(bool record);

signals:
    // Lines heard, each ended by a line feed.
    void linesHeard(const QString &text);
    void listeningChanged(bool listening);
    // Something the operator must be told, over the main window.
    void problem(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void listInputs();
    void listenToChosenInput();
    void chooseFolder();
    void showLevel(float peak);
    void showClipping(bool clipping);
    void showListening(bool listening);

    SoundCapture *m_capture;
    QComboBox *m_inputChoice = nullptr;
    QProgressBar *m_levelMeter = nullptr;
    QPushButton *m_listenButton = nullptr;
    QCheckBox *m_recordOption = nullptr;
    QLineEdit *m_folderField = nullptr;
    QPushButton *m_folderButton = nullptr;
    QLabel *m_status = nullptr;
    WaterfallView *m_waterfall = nullptr;
    QString m_listenedInput; // its description, for the status line
    QElapsedTimer m_clipped; // since the input last reached full scale
};
