// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/keyed_frames.h"

#include "beacon/beacon_format.h"

#include <algorithm>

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
        std::vector<double> doubts;
        bool digits = true;
        for (size_t i = first; digits && i <= last; ++i) {
            if (characters[i].character == ' ')
                continue;
            digits = isHexDigit(characters[i].character);
            doubts.push_back(characters[i].sure ? 0.0 : 1.0);
        }
        if (!digits || std::count(doubts.begin(), doubts.end(), 1.0) > MAX_UNSURE_DIGITS)
            continue;
        const bool exact = payload >= searchFrom + BEACON_MARKER_LENGTH &&
                           std::equal(BEACON_MARKER, BEACON_MARKER + BEACON_MARKER_LENGTH,
                                      solid.begin() + long(payload - BEACON_MARKER_LENGTH));
        size_t marker = std::string::npos;
        if (exact) {
            marker = payload - BEACON_MARKER_LENGTH;
        } else if (first > 0 && characters[first - 1].character == ' ') {
            // A marker misheard by up to MAX_MARKER_EDITS still opens a frame line when 32
            // digits end the line, as the line rule's near misses allow. The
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
        out.push_back({at[marker], last, solid.substr(payload, PAYLOAD_LENGTH), doubts,
                       std::vector<size_t>(at.begin() + long(payload),
                                           at.begin() + long(payload + PAYLOAD_LENGTH))});
        searchFrom = payload + PAYLOAD_LENGTH;
        payload = searchFrom - 1;
    }
    return out;
}

bool KeyedFrame::sure() const
{
    return std::all_of(doubts.begin(), doubts.end(), [](double d) { return d < UNSURE_DOUBT; });
}
