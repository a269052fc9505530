// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/cw_hearing.h"

#include "audio/reading/keyed_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Text heard this close to a frame's span belongs to it.
constexpr double HELD_MARGIN_S = 0.5;
// A line may be held back for ten minutes: the tone is kept that long, and the spans of the
// frames heard.
constexpr double HELD_AT_MOST_S = 600;
constexpr size_t TONE_HISTORY_HOPS = size_t(HELD_AT_MOST_S / ToneTracker::HOP_S);
// A line the hard decoder heard for sure this close to a frame's span is that frame.
constexpr double SURE_LINE_REACH_S = 1;

} // namespace

CwHearing::CwHearing(double sampleRate, MorseKeying::LineHandler onLine,
                     BeaconListener::FrameHandler onFrame, double startS)
    : m_resampler(sampleRate), m_startS(startS), m_onLine(std::move(onLine)),
      m_onFrame(std::move(onFrame)),
      m_keying(ToneTracker::HOP_S, [this](const HeardLine &line) { heardLine(line); }),
      m_listener(ToneTracker::HOP_S, [this](const HeardFrame &frame) { heardFrame(frame); }),
      m_tracker(
          [this](float level, float frequencyHz) {
              if (m_onTone)
                  m_onTone(level, frequencyHz);
              keepTone(frequencyHz);
              m_keying.push(level);
              if (!m_held.empty() || !m_frames.empty())
                  flush(m_keying.openSinceS() + timeOffsetS(),
                        m_listener.settledS() + timeOffsetS());
          },
          [this](float toneLevel, const ToneTracker::HopBaseband &baseband) {
              m_listener.push(toneLevel, baseband);
          })
{
}

void CwHearing::setSpectrumHandler(ToneTracker::SpectrumHandler onSpectrum)
{
    m_tracker.setSpectrumHandler(std::move(onSpectrum));
}

void CwHearing::setToneHandler(ToneTracker::LevelHandler onTone)
{
    m_onTone = std::move(onTone);
}

double CwHearing::timeOffsetS() const
{
    // Times count from the middle of the first window, less the filter delay.
    return m_startS + ToneTracker::WINDOW / 2.0 / ToneTracker::TONE_RATE - m_resampler.delayS();
}

void CwHearing::keepTone(float frequencyHz)
{
    m_tones.push_back(frequencyHz);
    if (m_tones.size() > TONE_HISTORY_HOPS) {
        m_tones.pop_front();
        ++m_tonesBegin;
    }
}

float CwHearing::toneAt(double timeS) const
{
    if (m_tones.empty())
        return NAN;
    const long hop = std::lround((timeS - timeOffsetS()) / ToneTracker::HOP_S) - m_tonesBegin;
    return m_tones[size_t(std::clamp(hop, 0L, long(m_tones.size()) - 1))];
}

void CwHearing::heardLine(HeardLine line)
{
    const double offset = timeOffsetS();
    for (HeardCharacter &c : line.characters)
        c.timeS = std::max(0.0, c.timeS + offset);
    if (!line.characters.empty())
        line.toneHz = toneAt(line.characters.front().timeS);
    m_held.push_back(std::move(line));
}

void CwHearing::heardFrame(HeardFrame frame)
{
    const double offset = timeOffsetS();
    frame.startS = std::max(0.0, frame.startS + offset);
    frame.endS = std::max(frame.startS, frame.endS + offset);
    frame.toneHz = toneAt(frame.startS);
    m_frames.push_back(std::move(frame));
}

void CwHearing::flush(double openSinceS, double settledS)
{
    // A frame goes once no text line still to come can start before it, so that the
    // transcript stays in time order.
    while (!m_frames.empty() && m_frames.front().startS < openSinceS) {
        const HeardFrame frame = m_frames.front();
        m_frames.erase(m_frames.begin());
        handOnFrame(frame);
    }
    release(m_frames.empty() ? settledS : std::min(settledS, m_frames.front().startS));
}

void CwHearing::handOnFrame(HeardFrame frame)
{
    // Where the keying heard the line too (it has ended long before the listener hands it
    // on, so it is held), the two readings are weighed. The keying's stands where it heard
    // every digit for sure; else each digit the keying heard for sure and the listener read
    // otherwise is in doubt, and where that leaves too many, the keying's reading stands.
    // Each is sure of its own reading, and either may have lost its way in a line: where the
    // keying's stands, the digits the listener read otherwise are in doubt in it too, unless
    // there are more of them than a frame may have in doubt (the listener's reading is then
    // the one that lost its way).
    for (HeardLine &line : m_held) {
        if (line.characters.empty() ||
            line.characters.back().timeS < frame.startS - SURE_LINE_REACH_S ||
            line.characters.front().timeS > frame.endS + SURE_LINE_REACH_S)
            continue;
        for (const KeyedFrame &keyed : keyedFrames(line)) {
            const double timeS = line.characters[keyed.opening].timeS;
            if (timeS < frame.startS - SURE_LINE_REACH_S || timeS > frame.endS)
                continue;
            std::vector<size_t> contested;
            for (size_t k = 0; k < frame.doubts.size(); ++k) {
                if (keyed.payload[k] != frame.payload[k])
                    contested.push_back(k);
            }
            if (contested.size() <= size_t(MAX_UNSURE_DIGITS)) {
                for (const size_t k : contested)
                    line.characters[keyed.digits[k]].sure = false;
            }
            if (keyed.sure())
                return;
            for (const size_t k : contested) {
                if (keyed.doubts[k] < UNSURE_DOUBT)
                    frame.doubts[k] = 1;
            }
            if (std::count_if(frame.doubts.begin(), frame.doubts.end(),
                              [](double d) { return d >= UNSURE_DOUBT; }) > MAX_UNSURE_DIGITS)
                return;
        }
    }
    // Text heard before the frame goes first, also the start of a line that runs on into
    // it (the pause between beacon lines may have drowned in the noise).
    release(frame.startS);
    if (!m_held.empty()) {
        HeardLine before;
        HeardLine &line = m_held.front();
        before.toneHz = line.toneHz;
        const auto first = std::find_if(
            line.characters.begin(), line.characters.end(),
            [&](const HeardCharacter &c) { return c.timeS >= frame.startS - HELD_MARGIN_S; });
        before.characters.assign(line.characters.begin(), first);
        line.characters.erase(line.characters.begin(), first);
        handOn(before);
    }
    m_framesS.emplace_back(frame.startS, frame.endS);
    m_onFrame(frame);
}

void CwHearing::handOn(const HeardLine &line)
{
    // What the hard decoder heard within a frame's span is that frame, misheard.
    HeardLine piece;
    piece.toneHz = line.toneHz;
    for (const HeardCharacter &c : line.characters) {
        const bool inFrame = std::any_of(m_framesS.begin(), m_framesS.end(), [&](const auto &span) {
            return c.timeS >= span.first - HELD_MARGIN_S && c.timeS <= span.second + HELD_MARGIN_S;
        });
        if (!inFrame) {
            piece.characters.push_back(c);
            continue;
        }
        if (!piece.characters.empty())
            m_onLine(piece);
        piece.characters.clear();
    }
    if (!piece.characters.empty())
        m_onLine(piece);
}

void CwHearing::release(double settledS)
{
    size_t done = 0;
    for (; done < m_held.size(); ++done) {
        const HeardLine &line = m_held[done];
        if (!line.characters.empty() && line.characters.back().timeS >= settledS)
            break;
        handOn(line);
    }
    m_held.erase(m_held.begin(), m_held.begin() + long(done));
    // Spans no line held can reach any more are let go.
    while (m_framesS.size() > 1 && m_framesS.front().second + HELD_AT_MOST_S < settledS)
        m_framesS.erase(m_framesS.begin());
}

CwHearing::~CwHearing() = default;

void CwHearing::push(const float *samples, size_t count)
{
    m_resampler.push(samples, count,
                     [this](const float *resampled, size_t n) { m_tracker.push(resampled, n); });
}

double CwHearing::settledS() const
{
    double settled = std::min(m_keying.openSinceS(), m_listener.settledS()) + timeOffsetS();
    if (!m_held.empty() && !m_held.front().characters.empty())
        settled = std::min(settled, m_held.front().characters.front().timeS);
    if (!m_frames.empty())
        settled = std::min(settled, m_frames.front().startS);
    return settled;
}

void CwHearing::finish()
{
    m_tracker.finish();
    m_keying.finish();
    m_listener.finish();
    const double end = std::numeric_limits<double>::infinity();
    flush(end, end);
}
