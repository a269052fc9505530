// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/transcript/beacon_transcript.h"

#include "audio/reading/keyed_frames.h"
#include "beacon/beacon_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Characters [from, to) of a heard line as plain text lines, words kept whole where they fit.
void appendPlain(QList<TranscriptLine> &out, const std::vector<HeardCharacter> &characters,
                 size_t from, size_t to, const QDateTime &start, float toneHz)
{
    std::string text;
    double timeS = 0;
    int counted = 0;
    const auto flush = [&] {
        if (counted > 0) {
            TranscriptLine line;
            line.timeS = timeS;
            line.time = receptionTime(start, timeS).toStdString();
            line.toneHz = toneHz;
            line.text = text.substr(0, text.find_last_not_of(' ') + 1);
            out.append(std::move(line));
        }
        text.clear();
        counted = 0;
    };
    size_t i = from;
    while (i < to) {
        if (characters[i].character == ' ') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < to && characters[end].character != ' ')
            ++end;
        const int length = int(end - i);
        if (counted > 0 && counted + length > PLAIN_LINE_CHARACTERS)
            flush();
        for (; i < end; ++i) {
            if (counted == PLAIN_LINE_CHARACTERS)
                flush();
            if (counted == 0)
                timeS = characters[i].timeS;
            text += characters[i].character;
            ++counted;
        }
        text += ' ';
    }
    flush();
}

} // namespace

QString receptionTime(const QDateTime &recordingStart, double seconds)
{
    const QDateTime at = recordingStart.addMSecs(qint64(std::llround(seconds * 1000)));
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QList<TranscriptLine> transcriptLines(const HeardLine &line, const QDateTime &recordingStart)
{
    const std::vector<HeardCharacter> &characters = line.characters;
    QList<TranscriptLine> out;
    size_t plainFrom = 0; // characters not yet written
    for (const KeyedFrame &keyed : keyedFrames(line)) {
        appendPlain(out, characters, plainFrom, keyed.opening, recordingStart, line.toneHz);
        TranscriptLine frame;
        frame.timeS = characters[keyed.opening].timeS;
        frame.time = receptionTime(recordingStart, frame.timeS).toStdString();
        frame.toneHz = line.toneHz;
        frame.payload = keyed.payload;
        frame.doubts = keyed.doubts;
        out.append(std::move(frame));
        plainFrom = keyed.last + 1;
    }
    appendPlain(out, characters, plainFrom, characters.size(), recordingStart, line.toneHz);
    return out;
}

TranscriptLine frameLine(const HeardFrame &frame, const QDateTime &recordingStart)
{
    TranscriptLine line;
    line.timeS = frame.startS;
    line.time = receptionTime(recordingStart, frame.startS).toStdString();
    line.toneHz = frame.toneHz;
    line.payload = frame.payload;
    line.doubts = frame.doubts;
    return line;
}
