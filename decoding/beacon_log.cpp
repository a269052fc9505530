#include "decoding/beacon_log.h"

#include <cerrno>

bool readBeaconLog(const TextReader::ByteSource &source, const FrameHandler &onFrame,
                   qsizetype bufferSize)
{
    return readBeaconLogLines(
        source,
        [&onFrame](qint64, const LineVerdict &verdict, const ChannelValues *values) {
            return !values || onFrame(verdict.payload, *values);
        },
        bufferSize);
}

bool readBeaconLogLines(const TextReader::ByteSource &source, const LineHandler &onLine,
                        qsizetype bufferSize)
{
    TextReader reader(source, TextReader::LineEnds::LfOrCrLf, bufferSize);
    LineVerdictJudge longLine;
    QString piece;
    LineVerdict verdict;
    ChannelValues values;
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
        const bool frame = verdict.isFrame();
        if (frame)
            convertPayload(verdict.payload, values);
        if (!onLine(++lineNumber, verdict, frame ? &values : nullptr))
            return true;
    }
    if (reader.failed()) {
        errno = reader.error();
        return false;
    }
    return true;
}
