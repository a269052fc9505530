// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One character heard, or a word's end (' '), with when it began.
struct HeardCharacter
{
    char character = 0; // upper case, '*' for a run of elements that is no sign
    double timeS = 0;   // seconds from the first sample
    bool sure = false;  // every element and gap of it clearly of its kind, above the noise
};

// A line of CW: what was keyed between two pauses of the tone.
struct HeardLine
{
    std::vector<HeardCharacter> characters;
    float toneHz = NAN; // the tone it was heard on, once known

    std::string text() const;
    bool sure() const;
};

// Turns the tone's level, every hop, into the key's ups and downs and those into
// characters. The threshold between key-down and key-up follows the levels of the last
// seconds (the tone fades); the speed and the keying's weight are estimated from the
// lengths of each line's key-downs. A line ends with a pause of the tone; a line that does
// not look keyed (its key-downs neither clearly above the noise nor of two lengths, as in
// noise alone) is dropped.
class MorseKeying
{
public:
    using LineHandler = std::function<void(const HeardLine &line)>;

    MorseKeying(double hopS, LineHandler onLine);

    void push(float level);
    void finish();

    // The time (seconds) from which lines may still be handed on: the start of the line
    // being gathered, or how far the key's state has been decided.
    double openSinceS() const;

    // What the line being keyed reads as so far, as it would if it ended now: empty until
    // it sounds keyed. Its last characters may still change as their keying goes on.
    std::string keyingNow() const;

    // The speed in words per minute, from the lengths of the last key-downs of the line
    // being keyed (once they fall into dots and dashes), else of the last line decoded; 0
    // before any is known.
    double wpm() const;

    // The key's levels around the last block decided (natural log of the tone's level, the
    // tracker's measure): where it is down and where up, and whether they tell a keyed tone.
    struct KeyLevels
    {
        float down = 0;
        float up = 0;
        bool keyed = false;
    };
    KeyLevels keyLevels() const { return m_keyLevels; }

    // A stretch of the key held down or up, in hops.
    struct Run
    {
        bool down;
        long startHop;
        long hops;
        double logLevel;            // the mean of its levels over the threshold (natural log)
        std::vector<float> margins; // each hop's level over the threshold
    };

private:
    void decideBlock();
    void addHop(long hop, bool down, float margin);
    void endLine();
    struct Timing
    {
        double dotS;
        double dashS;
    };
    // Runs shorter than their kind's length in hops, and key-downs weaker than minDownLevel,
    // given to their neighbours, joined.
    static std::vector<Run> joinShort(const std::vector<Run> &runs, long downHops, long upHops,
                                      double minDownLevel);
    void decodeLine(std::vector<Run> runs);
    // The lines a stretch of runs holds, read at the speed its key-downs show, else at
    // timing's (the last line's), which becomes the speed they were read at.
    std::vector<HeardLine> readLine(std::vector<Run> runs, Timing &timing) const;
    std::optional<HeardLine> readSegment(const std::vector<Run> &runs, const Timing &timing) const;

    double m_hopS;
    LineHandler m_onLine;
    std::vector<float> m_logLevels; // smoothed, from hop m_levelsBegin on
    long m_levelsBegin = 0;
    long m_decided = 0; // hops given a key state
    long m_hops = 0;    // hops pushed
    bool m_down = false;
    float m_threshold = 0;
    bool m_signal = false;
    std::vector<Run> m_runs;
    double m_dotS = 0; // the last line's key-down lengths, carried to short lines
    double m_dashS = 0;
    KeyLevels m_keyLevels;
};
