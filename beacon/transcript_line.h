// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/beacon_format.h"

#include <cmath>
#include <string>
#include <vector>

// A digit of a heard payload is in doubt from this chance of being wrong on.
constexpr double UNSURE_DOUBT = 0.003;
// A line heard with more digits in doubt than this is no frame: its reading cannot be
// trusted as a whole.
constexpr int MAX_UNSURE_DIGITS = 8;

// A line heard on the air, as the receiver hands it on to be decoded, written, shown and
// shared: when it was heard, on which tone, and what: plain CW, or a beacon frame with each
// payload digit's doubt. Its written form, the transcript's line, holds everything a verdict
// is decided on, so that a transcript read back gives the same frames.
struct TranscriptLine
{
    double timeS = 0;    // seconds into the recording
    std::string time;    // the UTC reception time as written: "2026-12-13T14:02:11.250Z"
    float toneHz = NAN;  // the tone it was heard on; NaN when not known
    std::string text;    // plain CW, its words apart; empty for a frame
    std::string payload; // a frame's 32 digits; empty for plain text
    // A frame's payload digits in order: the chance that each is wrong, 1 where the audio
    // cannot tell (a digit cut by the audio's end, or not keyed as read).
    std::vector<double> doubts;

    bool isFrame() const { return !payload.empty(); }

    // The payload positions (counted from 1) whose digit is in doubt.
    std::vector<int> unsurePositions() const
    {
        std::vector<int> positions;
        for (size_t k = 0; k < doubts.size(); ++k) {
            if (doubts[k] >= UNSURE_DOUBT)
                positions.push_back(int(k) + 1);
        }
        return positions;
    }

    // The note of doubt a frame's line opens with, after the time: " [unsure 7,19]"; empty
    // when every digit is sure.
    std::string unsureNote() const
    {
        std::string note;
        for (const int position : unsurePositions())
            note += (note.empty() ? " [unsure " : ",") + std::to_string(position);
        return note.empty() ? note : note + ']';
    }

    // The tag of the tone a line was heard on, written after the time: "[1500 Hz]"; empty
    // where the tone is not known.
    static std::string toneTagOf(float toneHz)
    {
        if (!std::isfinite(toneHz))
            return {};
        return '[' + std::to_string(std::lround(toneHz)) + " Hz]";
    }
    std::string toneTag() const { return toneTagOf(toneHz); }

    // The line as a transcript writes it: the time, the tone's tag, then a frame's note of
    // doubt, the keyed marker and the payload ("… [1500 Hz] [unsure 7] HI HI DE … 5A1E…"),
    // or the plain text. Nothing follows a frame's digits: the line stays a frame by the
    // line rule.
    std::string written() const
    {
        const std::string tag = toneTag();
        const std::string opening = tag.empty() ? time : time + ' ' + tag;
        if (!isFrame())
            return opening + ' ' + text;
        return opening + unsureNote() + ' ' + KEYED_MARKER + ' ' + payload;
    }
};
