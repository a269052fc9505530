// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/beacon_transcript.h"

#include <cmath>

namespace {

// The marker is searched for in the line with its blanks removed, so it matches however the
// decoder split it into words.
constexpr char MARKER[] = "HIHIDEQQ2SATORVANTE";
constexpr int MARKER_LENGTH = sizeof MARKER - 1;
// Hexadecimal digits that follow the marker in a frame, counted without blanks.
constexpr int PAYLOAD_LENGTH = 32;

// Only digits and uppercase A to F pass, so any other character in the payload turns the whole
// line into plain text.
bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Characters [from, to) of a heard line as plain text lines, words kept whole where they fit.
void appendPlain(QList<TranscriptLine> &out, const std::vector<HeardCharacter> &characters,
                 size_t from, size_t to, const QDateTime &start)
{
    QString text;
    double timeS = 0;
    int counted = 0;
    // Writes the collected text as one line stamped with the time of its first character; when
    // nothing was counted, no line is written.
    const auto flush = [&] {
        if (counted > 0)
            out.append({receptionTime(start, timeS) + ' ' + text.trimmed(), timeS});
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
        // A word that would overrun the line starts a new one: 15 characters held and a
        // 6-character word give 21 > 20, so the 15 go out alone. A line that is still empty takes
        // the word anyway.
        if (counted > 0 && counted + length > PLAIN_LINE_CHARACTERS)
            flush();
        for (; i < end; ++i) {
            // A word longer than a line is cut, so 25 characters become a line of 20 and one of 5.
            if (counted == PLAIN_LINE_CHARACTERS)
                flush();
            if (counted == 0)
                timeS = characters[i].timeS;
            text += QLatin1Char(characters[i].character);
            ++counted;
        }
        // Any run of blanks between words is written as one blank, and the trailing one is trimmed
        // at the flush.
        text += ' ';
    }
    flush();
}

} // namespace

QString receptionTime(const QDateTime &recordingStart, double seconds)
{
    // Rounded to the nearest millisecond, so 2.25 s after the start adds 2250 ms; the UTC
    // conversion makes the text independent of the start's time zone.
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
    QList<TranscriptLine> out;
    const size_t marker = solid.find(MARKER);
    const size_t payload = marker + MARKER_LENGTH;
    // A frame needs the marker followed by at least 32 more non-blank characters. When no marker
    // is found, the payload offset is never used.
    bool frame = marker != std::string::npos && solid.size() >= payload + PAYLOAD_LENGTH;
    if (frame) {
        const size_t last = at[payload + PAYLOAD_LENGTH - 1];
        // The payload ends a word, and every digit of it was heard for sure.
        frame = last + 1 == characters.size() || characters[last + 1].character == ' ';
        // Blanks among the digits are allowed, so 32 digits keyed as several words still form a
        // frame.
        for (size_t i = at[payload]; frame && i <= last; ++i) {
            frame = characters[i].character == ' ' ||
                    (isHexDigit(characters[i].character) && characters[i].sure);
        }
    }
    if (!frame) {
        appendPlain(out, characters, 0, characters.size(), recordingStart);
        return out;
    }
    // Text before the marker and after the last digit stays as plain lines around the frame line,
    // and the frame line takes the time of the marker's first character.
    const size_t first = at[marker], last = at[payload + PAYLOAD_LENGTH - 1];
    appendPlain(out, characters, 0, first, recordingStart);
    // The marker is written with its fixed word breaks, whatever breaks the decoder heard. The
    // digits come from the blank-free copy, so they form one word.
    QString text = receptionTime(recordingStart, characters[first].timeS) +
                   QStringLiteral(" HI HI DE QQ2SAT ORVANTE ");
    for (size_t i = payload; i < payload + PAYLOAD_LENGTH; ++i)
        text += QLatin1Char(solid[i]);
    out.append({text, characters[first].timeS});
    appendPlain(out, characters, last + 1, characters.size(), recordingStart);
    return out;
}
