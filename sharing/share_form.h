// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/station.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What a station needs to share its frames with telemetry servers, from conf.ini, the
// command line or the window's Sharing dialog.
struct ShareSettings
{
    bool enabled = false; // off until the operator turns it on
    QString callsign;     // the form's source: at most MAX_SOURCE_LENGTH characters
    std::optional<Position> position;
    int noradId = 0; // the satellite's catalogue number; no default
    QList<QUrl> servers;
};

// The longest callsign that servers take as the form's source.
constexpr int MAX_SOURCE_LENGTH = 50;

// The server that stations commonly share with, offered to the operator; no account needed.
inline const QString SATNOGS_DB_URL = QStringLiteral("https://db.satnogs.org/api/telemetry/");

// What keeps sharing from going on, for the operator: "no callsign", "no NORAD ID", …; empty
// when the settings are complete. Sharing that is not turned on is not one of them.
QStringList shareSettingsProblems(const ShareSettings &settings);

// One frame as the servers take it: the 16 bytes of its payload and its reception time.
struct SharedFrame
{
    QString frameHex;  // 32 upper-case hexadecimal digits
    QString timestamp; // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
};

// The body of one POST, application/x-www-form-urlencoded, in the order the servers
// document the fields: noradID, source, timestamp, frame, locator=longLat, longitude,
// latitude, version (this program's).
QByteArray shareFormBody(const SharedFrame &frame, const ShareSettings &settings);

// The frame's 16 payload bytes as 32 upper-case hex digits. Characters CW often sends for a
// digit are read as that digit (T and O for 0, U for 2, V for 3, N for 9), for a frame the
// operator chose to share as copied; empty when another character leaves a byte unknown.
QString payloadHex(QStringView payload);
