// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_log.h"

#include "decoding/split_beacon.h"

#include <cerrno>

bool readBeaconLog(const TextReader::ByteSource &source, const FrameHandler &onFrame,
                   qsizetype bufferSize)
{
    // One ChannelValues is reused for every frame and converted anew each time, so onFrame can
    // rely on it only during its call.
    ChannelValues values;
    return readBeaconLogLines(
        source,
        [&](qint64, const LineVerdict &verdict) {
            // Lines that are not frames return true, so reading goes on and only onFrame can stop
            // it.
            if (!verdict.isFrame())
                return true;
            convertPayload(verdict.payload, values);
            return onFrame(verdict.payload, values);
        },
        bufferSize);
}

bool readBeaconLogLines(const TextReader::ByteSource &source, const LineHandler &onLine,
                        qsizetype bufferSize)
{
    TextReader reader(source, TextReader::LineEnds::LfOrCrLf, bufferSize);
    SplitBeaconHints lines(onLine);
    PiecewiseLineVerdict longLine;
    QString piece;
    LineVerdict verdict;
    bool endsLine = false, inLongLine = false;
    qint64 lineNumber = 0;
    while (reader.readPiece(piece, endsLine)) {
        // A piece that ends its line while no long line is open is judged at once; otherwise
        // pieces build up in longLine until the one that ends the line.
        const bool whole = !inLongLine && endsLine;
        if (whole) {
            verdict = scannedLineVerdict(piece); // a line in one piece, as most are
        } else {
            longLine.add(piece);
            inLongLine = !endsLine;
            if (inLongLine)
                continue;
            verdict = longLine.finish();
        }
        // A false from the hints, like one from finish below, stops the reading and still counts
        // as success, not as a read error.
        if (!lines.add(++lineNumber, piece, whole, std::move(verdict), reader.lineOpenedWithMark()))
            return true;
    }
    if (!lines.finish())
        return true;
    // A read error is reported only after the lines already read have been handed on, with errno
    // set for the caller.
    if (reader.failed()) {
        errno = reader.error();
        return false;
    }
    return true;
}
