// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/transcript/beacon_transcript.h"

#include "audio/reading/keyed_frames.h"
#include "beacon/beacon_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Where the marker heard as text ends when its words start at characters[i]: the character
// after its last one; i when they do not.
size_t markerEnd(const std::vector<HeardCharacter> &characters, size_t i, size_t to)
{
    size_t at = i;
    for (int k = 0; k < BEACON_MARKER_LENGTH; ++k, ++at) {
        while (at < to && characters[at].character == ' ')
            ++at;
        if (at == to || characters[at].character != char(BEACON_MARKER[k]))
            return i;
    }
    return at == to || characters[at].character == ' ' ? at : i;
}

// Characters [from, to) of a heard line as plain text lines, words kept whole where they fit.
// The marker heard whole is a line of its own, whatever room the text has: a line with the
// marker is never taken for a frame without one, and nothing after it on its line makes it
// look like one.
void appendPlain(QList<TranscriptLine> &out, const std::vector<HeardCharacter> &characters,
                 size_t from, size_t to, const QDateTime &start, float toneHz)
{
    // The tone's tag takes its room from the text's.
    const std::string tag = TranscriptLine::toneTagOf(toneHz);
    const int room =
        PLAIN_LINE_CHARACTERS - int(tag.size() - std::count(tag.begin(), tag.end(), ' '));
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
        if (const size_t marker = markerEnd(characters, i, to); marker != i) {
            flush();
            timeS = characters[i].timeS;
            for (; i < marker; ++i)
                text += characters[i].character;
            counted = BEACON_MARKER_LENGTH;
            flush();
            continue;
        }
        size_t end = i;
        while (end < to && characters[end].character != ' ')
            ++end;
        const int length = int(end - i);
        if (counted > 0 && counted + length > room)
            flush();
        for (; i < end; ++i) {
            if (counted == room)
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
