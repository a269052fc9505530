// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/beacon_log.h"

#include <cerrno>

bool readBeaconLog(const TextReader::ByteSource &source, const FrameHandler &onFrame,
                   qsizetype bufferSize)
{
    ChannelValues values;
    return readBeaconLogLines(
        source,
        [&](qint64, const LineVerdict &verdict) {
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
    PiecewiseLineVerdict longLine;
    QString piece;
    LineVerdict verdict;
    bool endsLine = false, inLongLine = false;
    qint64 lineNumber = 0;
    while (reader.readPiece(piece, endsLine)) {
        if (!inLongLine && endsLine) {
            verdict = scannedLineVerdict(piece); // a line in one piece, as most are
        } else {
            longLine.add(piece);
            inLongLine = !endsLine;
            if (inLongLine)
                continue;
            verdict = longLine.finish();
        }
        if (reader.lineOpenedWithMark()) {
            for (LineNote &note : verdict.notes)
                ++note.column;
        }
        if (!onLine(++lineNumber, verdict))
            return true;
    }
    if (reader.failed()) {
        errno = reader.error();
        return false;
    }
    return true;
}
