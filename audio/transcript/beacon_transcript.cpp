// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/transcript/beacon_transcript.h"

#include "beacon/beacon_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Edits (a character changed, added or dropped) that a text heard is from the marker.
int markerEdits(const std::string &text)
{
    std::vector<int> row(BEACON_MARKER_LENGTH + 1);
    for (int j = 0; j <= BEACON_MARKER_LENGTH; ++j)
        row[size_t(j)] = j;
    for (size_t i = 1; i <= text.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (int j = 1; j <= BEACON_MARKER_LENGTH; ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({row[size_t(j)] + 1, row[size_t(j - 1)] + 1,
                                       diagonal + (text[i - 1] != BEACON_MARKER[j - 1])});
            diagonal = above;
        }
    }
    return row[BEACON_MARKER_LENGTH];
}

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
    // The line without blanks, and where each of its characters stands in the line.
    std::string solid;
    std::vector<size_t> at;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i].character != ' ') {
            solid += characters[i].character;
            at.push_back(i);
        }
    }
    // Frame lines: 32 digits heard for sure, a word of their own, right after the marker as
    // heard or text within MAX_MARKER_EDITS of it (the marker is known, so a dot lost at a
    // line's start costs no frame). A digit added or lost would not leave 32 in a word.
    QList<TranscriptLine> out;
    size_t plainFrom = 0;  // characters not yet written
    size_t searchFrom = 0; // in solid
    for (size_t payload = 0; payload + PAYLOAD_LENGTH <= solid.size(); ++payload) {
        const size_t first = at[payload], last = at[payload + PAYLOAD_LENGTH - 1];
        if (last + 1 < characters.size() && characters[last + 1].character != ' ')
            continue;
        bool sure = true;
        for (size_t i = first; sure && i <= last; ++i) {
            sure = characters[i].character == ' ' ||
                   (isHexDigit(characters[i].character) && characters[i].sure);
        }
        if (!sure)
            continue;
        const bool exact = payload >= searchFrom + BEACON_MARKER_LENGTH &&
                           std::equal(BEACON_MARKER, BEACON_MARKER + BEACON_MARKER_LENGTH,
                                      solid.begin() + long(payload - BEACON_MARKER_LENGTH));
        size_t marker = std::string::npos;
        if (exact) {
            marker = payload - BEACON_MARKER_LENGTH;
        } else if (first > 0 && characters[first - 1].character == ' ') {
            // A marker misheard by up to MAX_MARKER_EDITS still opens a frame line when 32
            // digits heard for sure end the line, as the line rule's near misses allow. The
            // fewest edits; of as few, the longest text, so that the line starts with it.
            int fewest = MAX_MARKER_EDITS;
            for (int length = BEACON_MARKER_LENGTH - MAX_MARKER_EDITS;
                 length <= BEACON_MARKER_LENGTH + MAX_MARKER_EDITS; ++length) {
                if (payload < searchFrom + size_t(length))
                    break;
                const int edits =
                    markerEdits(solid.substr(payload - size_t(length), size_t(length)));
                if (edits <= fewest) {
                    fewest = edits;
                    marker = payload - size_t(length);
                }
            }
        }
        if (marker == std::string::npos)
            continue;
        const size_t opening = at[marker];
        appendPlain(out, characters, plainFrom, opening, recordingStart, line.toneHz);
        TranscriptLine frame;
        frame.timeS = characters[opening].timeS;
        frame.time = receptionTime(recordingStart, frame.timeS).toStdString();
        frame.toneHz = line.toneHz;
        frame.payload = solid.substr(payload, PAYLOAD_LENGTH);
        frame.doubts.assign(PAYLOAD_LENGTH, 0.0);
        out.append(std::move(frame));
        plainFrom = last + 1;
        searchFrom = payload + PAYLOAD_LENGTH;
        payload = searchFrom - 1;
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
