// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The object names of the windows' controls, each with its role. Tests and tools find
// controls by these names, so they keep the ones the controls have always had: a kind and
// a number. Each window numbers its own controls, so a name can stand for different things
// in different windows: "Label1" is the main window's status line but the Info window's
// title, "Frame1" the main window's chart frame but the Info window's version box.

namespace MainWindowControl {

// Where the operator pastes or types the beacon text.
inline constexpr QLatin1String BEACON_INPUT("Text8");
// The value grid's group frames: channels 0 to 8, and 9 to 57.
inline constexpr QLatin1String TELEMETRY_FRAME("Frame2"), STATUS_FRAME("Frame3");
// The chart frame, captioned with the charted channel, and the chart inside it.
inline constexpr QLatin1String CHART_FRAME("Frame1"), CHART("MSChart1");
// The bottom row, left to right: the button that saves a screenshot, the line that tells
// how that went, the counter ("#3 / 12") and the navigator that steps through the frames.
inline constexpr QLatin1String SCREENSHOT_BUTTON("Command1"), STATUS_LINE("Label1"),
    FRAME_COUNTER("Text2"), FRAME_NAVIGATOR("HScroll1");
// The menu bar: "File" with its items "Beacon lines…", which opens the Beacon lines window,
// and "Exit"; and "Info", which opens the Info window.
inline constexpr QLatin1String FILE_MENU("MnuFile"), BEACON_LINES_ITEM("MenuFileBeaconLines"),
    EXIT_ITEM("MenuFileExit"), INFO_ITEM("MnuInfo");

// The value grid's three controls for each channel: its option button, captioned with its
// name and checked while it is charted; its value field; its unit label ("Sat Mode" has
// none).
inline constexpr QLatin1String CHANNEL_OPTION("Option1"), VALUE_FIELD("Text1"),
    UNIT_LABEL("Label2");

// One of the three for one channel, named by its kind and the channel index:
// channelControl(VALUE_FIELD, 38) is "Text1_38".
inline QString channelControl(QLatin1String kind, int channel)
{
    return QStringLiteral("%1_%2").arg(kind).arg(channel);
}

// The File menu's items for beacon logs and frames, above "Exit": open a log, open a
// recording, follow a log as it grows, stop following it, export every frame, copy the shown
// frame.
inline constexpr QLatin1String OPEN_LOG_ITEM("MenuFileOpen"),
    OPEN_RECORDING_ITEM("MenuFileOpenRecording"), FOLLOW_LOG_ITEM("MenuFileFollow"),
    STOP_FOLLOWING_ITEM("MenuFileStopFollowing"), EXPORT_FRAMES_ITEM("MenuFileExport"),
    COPY_FRAME_ITEM("MenuFileCopyFrame");

// The File menu's items that write the box's text back: to its log, or to another file.
inline constexpr QLatin1String SAVE_LOG_ITEM("MenuFileSave"), SAVE_LOG_AS_ITEM("MenuFileSaveAs");
// The View menu, with its item that lets the window be resized and maximised.
inline constexpr QLatin1String VIEW_MENU("MnuView"), RESIZABLE_ITEM("MenuViewResizable");
// Under the counter, while the window is larger than its fixed size: the shown frame's time
// and line.
inline constexpr QLatin1String FRAME_PLACE("Label3");
// The File menu's items for sharing frames with telemetry servers: the Sharing dialog, and
// queuing the box's frames.
inline constexpr QLatin1String SHARING_ITEM("MenuFileSharing"), SHARE_FRAMES_ITEM("MenuFileShare");

// The File menu's items for the sound card: the receiver window, and ending the listening.
inline constexpr QLatin1String LISTEN_ITEM("MenuFileListen"),
    STOP_LISTENING_ITEM("MenuFileStopListening");

} // namespace MainWindowControl

namespace ReceiverWindowControl {

inline constexpr QLatin1String WINDOW("Receiver");
// The sound input listened to, the level meter of what it hears, and the button that starts
// and stops the listening.
inline constexpr QLatin1String INPUT_CHOICE("InputChoice"), LEVEL_METER("LevelMeter"),
    LISTEN_BUTTON("ListenButton");
// Recording what is heard: the option, the folder the files go to and the button that
// chooses it.
inline constexpr QLatin1String RECORD_OPTION("RecordOption"), RECORDING_FOLDER("RecordingFolder"),
    CHOOSE_FOLDER_BUTTON("ChooseFolderButton");
// What the listening is doing: since when, into which recording, or what went wrong.
inline constexpr QLatin1String RECEIVER_STATUS("ReceiverStatus");

} // namespace ReceiverWindowControl

namespace BeaconLinesWindowControl {

inline constexpr QLatin1String WINDOW("BeaconLines");
// Checked, the table shows only the lines whose verdict carries a note.
inline constexpr QLatin1String NOTED_ONLY("Check1");
// One row a line: number, time, verdict, frame number, payload and diagnostic.
inline constexpr QLatin1String LINE_TABLE("Grid1");
// The lines, frames sure and unsure, lines lost and frames shared, counted.
inline constexpr QLatin1String LINE_COUNTS("LineCounts");

} // namespace BeaconLinesWindowControl

// Plain strings, as the window's table of labels holds them.
namespace InfoWindowControl {

inline constexpr char WINDOW[] = "Info";
// The picture of the satellite, behind the texts that overlap it.
inline constexpr char SATELLITE_PICTURE[] = "Image1";
// Top left: the program's name, its maker's rights notice and callsign; top right, the
// beta notice.
inline constexpr char TITLE[] = "Label1", RIGHTS_NOTICE[] = "Label3", CALLSIGN[] = "Label8",
                      BETA_NOTICE[] = "Label9";
// The box that holds the version line, and the line.
inline constexpr char VERSION_BOX[] = "Frame1", VERSION_LINE[] = "Label2";
// The contact lines, each a caption and an address.
inline constexpr char HOMEPAGE_CAPTION[] = "Label6", HOMEPAGE[] = "Label4";
inline constexpr char EMAIL_CAPTION[] = "Label7", EMAIL[] = "Label5";
// The warranty disclaimer along the bottom.
inline constexpr char DISCLAIMER[] = "Label11";

} // namespace InfoWindowControl

// The Sharing dialog, and the dialog that asks for a log's date and zone before its frames
// are shared.
namespace SharingControl {

inline constexpr QLatin1String DIALOG("SharingDialog"), CALLSIGN("SharingCallsign"),
    POSITION("SharingPosition"), NORAD_ID("SharingNoradId"), SERVERS("SharingServers"),
    OFFER_SATNOGS("SharingOfferSatnogs"), SHARE_SWITCH("SharingSwitch"),
    PROBLEMS("SharingProblems");
inline constexpr QLatin1String TIME_DIALOG("ShareTimeDialog"), LOG_DATE("ShareLogDate"),
    LOG_ZONE("ShareLogZone"), RECEPTION_TIME("ShareReceptionTime"),
    RECORDING_START("ShareRecordingStart");

} // namespace SharingControl

// The receiver's waterfall, and the readings beside it: the tone followed, the speed and the
// signal-to-noise ratio.
namespace WaterfallControl {

inline constexpr QLatin1String WATERFALL("Waterfall"), TONE("WaterfallTone"),
    SPEED("WaterfallSpeed"), SNR("WaterfallSnr"), KEYING_NOW("KeyingNow");

} // namespace WaterfallControl
