// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

// When a recording began, and how that was found out, for the times of what it holds.
struct RecordingStart
{
    enum class Source
    {
        Option,           // --start
        FileName,         // a time in the file's name, with its zone
        FileNameAsUtc,    // a time in the file's name without a zone, taken as UTC
        ModificationTime, // the file's modification time less the recording's length
        Clock,            // the clock when the stream's first samples were read
    };

    QDateTime time; // UTC
    Source source = Source::Clock;

    // "2026-12-13T14:02:00.000Z, from its file name, taken as UTC".
    QString describe() const;
};

// A time as --start takes it: ISO 8601 date and time, with Z or an offset; one without a
// zone is UTC. Invalid when the text is none.
QDateTime parseStartOption(const QString &text);

// The time a file name carries as SDR programs write it: "20261213_140200Z_…",
// "gqrx_20261213_140200_…", "…_2026-12-13T14-02-00Z…", or "…_14-02-00_13-12-2026…".
// Invalid when it carries none; hasZone tells whether it was marked UTC (Z).
QDateTime timeInFileName(const QString &fileName, bool *hasZone);

// The start of a recording file: the option's time when given, else the time in its name,
// else its modification time less its length.
RecordingStart recordingStart(const QDateTime &option, const QString &path, double lengthS);
