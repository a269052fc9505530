#include "decoding/frame_times.h"

#include "decoding/beacon_decoder.h"
#include "decoding/line_verdict.h"

QStringList frameTimes(QStringView text, int limit)
{
    QStringList times;
    if (text.isEmpty())
        return times; // no line at all, as for the decoder
    // The quick rule finds the frame lines; only those are read for their time.
    for (qsizetype start = 0; times.size() < limit;) {
        const qsizetype end = text.indexOf(u"\r\n", start);
        const QStringView line = text.mid(start, (end < 0 ? text.size() : end) - start);
        if (extractPayload(line, nullptr))
            times << lineVerdict(line).time;
        if (end < 0)
            break;
        start = end + 2;
    }
    return times;
}
