// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/reading/cw_hearing.h"
#include "audio/tracking/signal_finder.h"
#include "audio/tracking/tone_rate.h"

#include <deque>
#include <memory>
#include <vector>

// Hears every CW signal in the band, each on its own. One hearing follows the strongest tone
// wherever it goes, as a lone signal is best followed; every other tone that stands out
// (see SignalFinder) gets a hearing of its own that keeps to it, started on the last seconds
// of audio so that the line it was found in is heard whole. What two hearings heard of one
// signal is handed on once: of two readings of a frame the surer, and text heard on a tone
// another hearing keeps to is left to that one. Lines and frames of all signals are handed
// on in time order, each with the tone it was heard on.
class BandHearing
{
public:
    // At most this many signals are followed at once: the one followed wherever it goes and
    // the others, the newest given up first when the band holds more.
    static constexpr int MOST_SIGNALS = 12;

    BandHearing(double sampleRate, MorseKeying::LineHandler onLine,
                BeaconListener::FrameHandler onFrame);
    ~BandHearing();
    BandHearing(const BandHearing &) = delete;
    BandHearing &operator=(const BandHearing &) = delete;

    void push(const float *samples, size_t count);
    void finish();

    // The tones followed now (Hz), for a display; the strongest's first.
    std::vector<float> tones() const;
    // What each signal followed is keying now, as the line being keyed reads so far (see
    // MorseKeying::keyingNow), with its tone: one a signal, the strongest's first.
    struct Keying
    {
        float toneHz;
        std::string text;
    };
    std::vector<Keying> keyingNow() const;

    // For a receiver's display, as CwHearing has them: the band's spectrum, and of the hearing
    // that follows the strongest tone, or once the operator says where the tone is, that
    // tone, its tone, speed and levels.
    void setSpectrumHandler(ToneTracker::SpectrumHandler onSpectrum);
    void setToneHandler(ToneTracker::LevelHandler onTone);
    void hintTone(float frequencyHz);
    double wpm() const { return watched().wpm(); }
    MorseKeying::KeyLevels keyLevels() const { return watched().keyLevels(); }

private:
    struct Signal;
    struct Heard;
    void pushAtToneRate(const float *samples, size_t count);
    void followFound();
    void startSignal(float toneHz);
    void heardLine(const Signal &signal, const HeardLine &line);
    void heard(Heard item);
    void release(double settledS);
    void handOn(Heard &item);
    bool coveredElsewhere(const Heard &item, size_t k) const;
    double nowS() const;
    const CwHearing &watched() const;

    MorseKeying::LineHandler m_onLine;
    BeaconListener::FrameHandler m_onFrame;
    ToneRateResampler m_resampler;
    SignalFinder m_finder;
    ToneTracker::SpectrumHandler m_onSpectrum;
    bool m_foundAgain = false;
    std::vector<float> m_foundBefore;               // the tones found the time before (Hz)
    std::vector<std::unique_ptr<Signal>> m_signals; // the first follows the strongest tone
    std::deque<float> m_recent;     // the last seconds of audio at the tracker's rate
    long m_samples = 0;             // samples at the tracker's rate so far
    std::vector<Heard> m_heard;     // heard, not yet handed on
    std::vector<Heard> m_framesOut; // frames handed on, kept while text may still fall in them
    int m_nextId = 0;
};
