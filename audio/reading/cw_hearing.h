// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/keying/morse_keying.h"
#include "audio/reading/beacon_listener.h"
#include "audio/tracking/tone_rate.h"
#include "audio/tracking/tone_tracker.h"

#include <deque>
#include <memory>
#include <utility>
#include <vector>

// Hears CW in audio of any sample rate: the audio is brought to the tone tracker's rate,
// the tone found and followed, its level turned into the key's ups and downs and those into
// lines of characters, each handed on as its pause ends it (or at finish()). Beside them
// the beacon listener hears beacon lines by what they can be; the text lines are held back
// until it has had its say, and what it heard as a frame is taken out of them.
class CwHearing
{
public:
    // startS: the time of the first sample pushed, in seconds, which the times of what is
    // heard count from.
    CwHearing(double sampleRate, MorseKeying::LineHandler onLine,
              BeaconListener::FrameHandler onFrame, double startS = 0);
    ~CwHearing();
    CwHearing(const CwHearing &) = delete;
    CwHearing &operator=(const CwHearing &) = delete;

    void push(const float *samples, size_t count);
    void finish();

    // For a receiver's display, called from within push() and finish(): each hop's spectrum
    // of the band as the tracker computes it, and the tone's level and frequency as the
    // decoding follows them, one a hop, the tracker's lag (TRACK_LAG_STEPS steps) later.
    void setSpectrumHandler(ToneTracker::SpectrumHandler onSpectrum);
    void setToneHandler(ToneTracker::LevelHandler onTone);
    // Where the operator says the tone is (Hz); NaN lets the tracker search the band again.
    void hintTone(float frequencyHz, int reachBins = ToneTracker::HINT_REACH_BINS,
                  int stepBins = ToneTracker::HINT_REACH_BINS)
    {
        m_tracker.hintTone(frequencyHz, reachBins, stepBins);
    }
    // The keying's estimate of the speed (0 before any) and of the tone's levels.
    double wpm() const { return m_keying.wpm(); }
    std::string keyingNow() const { return m_keying.keyingNow(); }
    MorseKeying::KeyLevels keyLevels() const { return m_keying.keyLevels(); }
    // Nothing heard before this time (seconds) is still to be handed on.
    double settledS() const;
    // The tone followed at a time of the transcript (Hz; NaN before any), kept for some ten
    // minutes.
    float toneAt(double timeS) const;
    float latestTone() const { return m_tones.empty() ? NAN : m_tones.back(); }

private:
    void heardLine(HeardLine line);
    void heardFrame(HeardFrame frame);
    void flush(double openSinceS, double settledS);
    void handOnFrame(HeardFrame frame);
    void release(double settledS);
    void handOn(const HeardLine &line);
    double timeOffsetS() const;
    void keepTone(float frequencyHz);

    ToneRateResampler m_resampler;
    double m_startS;
    MorseKeying::LineHandler m_onLine;
    BeaconListener::FrameHandler m_onFrame;
    ToneTracker::LevelHandler m_onTone;
    MorseKeying m_keying;
    BeaconListener m_listener;
    std::vector<HeardLine> m_held;                    // text lines not yet handed on
    std::vector<HeardFrame> m_frames;                 // frames heard, not yet handed on
    std::vector<std::pair<double, double>> m_framesS; // the spans of frames heard, in order
    ToneTracker m_tracker;
    std::deque<float> m_tones; // the tone's frequency at each hop, from hop m_tonesBegin on
    long m_tonesBegin = 0;
};
