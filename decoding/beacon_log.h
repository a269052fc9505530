// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"
#include "decoding/line_verdict.h"
#include "sources/text_reader.h"

#include <functional>

// Receives each frame of a log as it is read; returns false to stop the reading.
using FrameHandler = std::function<bool(const QString &payload, const ChannelValues &values)>;

// Reads a beacon log with a TextReader (UTF-8, or UTF-16 with its byte-order mark) and
// hands each frame line to onFrame as it is read. A line ends at LF or at CR LF; a lone
// CR stays inside its line. Memory stays bounded whatever the length of the log or of
// its lines: a line longer than bufferSize is judged piece by piece. Returns false on a
// read error, with errno telling why; frames read before the error have been handed on.
bool readBeaconLog(const TextReader::ByteSource &source, const FrameHandler &onFrame,
                   qsizetype bufferSize = TextReader::DEFAULT_BUFFER_SIZE);

// Receives each line of a log as it is read: its number from 1 and its verdict. Returns
// false to stop the reading.
using LineHandler = std::function<bool(qint64 lineNumber, const LineVerdict &verdict)>;

// readBeaconLog for every line with its verdict, which holds a frame's payload, and the
// hints of a beacon split over two lines (decoding/split_beacon.h). A line
// longer than bufferSize gets the verdict of a PiecewiseLineVerdict: the same frame, with its
// time looked for in its first bufferSize characters only. The notes' columns count the
// line as the file holds it, with the U+FEFF that the reader drops where a later line opens
// with one; the frame is that of the line without it.
bool readBeaconLogLines(const TextReader::ByteSource &source, const LineHandler &onLine,
                        qsizetype bufferSize = TextReader::DEFAULT_BUFFER_SIZE);
