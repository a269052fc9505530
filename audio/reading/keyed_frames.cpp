// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/keyed_frames.h"

#include "beacon/beacon_format.h"

#include <algorithm>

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

} // namespace

std::vector<KeyedFrame> keyedFrames(const HeardLine &line)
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
    std::vector<KeyedFrame> out;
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
        out.push_back({at[marker], last, solid.substr(payload, PAYLOAD_LENGTH)});
        searchFrom = payload + PAYLOAD_LENGTH;
        payload = searchFrom - 1;
    }
    return out;
}
