#include "decoding/beacon_log.h"

#include <cerrno>

bool readBeaconLog(const TextReader::ByteSource &source, const FrameHandler &onFrame,
                   qsizetype bufferSize)
{
    TextReader reader(source, TextReader::LineEnds::LfOrCrLf, bufferSize);
    LineJudge longLine;
    QString piece, payload;
    ChannelValues values;
    bool endsLine = false, inLongLine = false;
    while (reader.readPiece(piece, endsLine)) {
        bool frame;
        if (!inLongLine && endsLine) {
            frame = extractPayload(piece, &payload); // a line in one piece, as most are
        } else {
            longLine.add(piece);
            inLongLine = !endsLine;
            if (inLongLine)
                continue;
            frame = longLine.finish(&payload);
        }
        if (frame) {
            convertPayload(payload, values);
            if (!onFrame(payload, values))
                return true;
        }
    }
    if (reader.failed()) {
        errno = reader.error();
        return false;
    }
    return true;
}
