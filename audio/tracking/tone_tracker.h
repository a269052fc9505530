// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <functional>
#include <memory>
#include <vector>

// Finds the CW tone between 200 and 3000 Hz in audio at TONE_RATE and follows it as it
// drifts, then hands on the tone's level every HOP_S seconds: its power over the noise
// floor of the band. The path of the tone is the best one through a spectrogram in which it
// moves at most one bin per TRACK_STEP_HOPS hops (some 600 Hz/s), found by a Viterbi
// search that decides each step TRACK_LAG_STEPS steps later, when the path is settled.
class ToneTracker
{
public:
    static constexpr int TONE_RATE = 8000;
    static constexpr int WINDOW = 256; // 32 ms: shorter than a dot at 40 WPM
    static constexpr int HOP = 40;     // 5 ms
    static constexpr double HOP_S = double(HOP) / TONE_RATE;
    static constexpr int TRACK_STEP_HOPS = 10; // 50 ms
    static constexpr int TRACK_LAG_STEPS = 40; // 2 s
    // The band's spectrum, as the tracker sees it: BAND_BINS bins BAND_BIN_HZ apart, the
    // first centred on BAND_FIRST_HZ (218.75 Hz; the last on 3000 Hz).
    static constexpr int BAND_BINS = 90;
    static constexpr double BAND_BIN_HZ = double(TONE_RATE) / WINDOW;
    static constexpr double BAND_FIRST_HZ = 7 * BAND_BIN_HZ;

    // level: the tone's power over the band's noise in a bin (about 2 in noise alone);
    // frequencyHz: where the tone was found.
    using LevelHandler = std::function<void(float level, float frequencyHz)>;
    // Each hop's spectrum of the band, for a display: every bin's power over the noise floor.
    using SpectrumHandler = std::function<void(const float *levels, int bins)>;

    // A hop's audio around the middle of its window, mixed down by an oscillator that follows
    // the tone's frequency with its phase carried on, summed over the hop and scaled so that
    // noise at the band's floor has a mean power of 1: a steady tone keeps its phase.
    struct HopBaseband
    {
        std::complex<float> value;
        // The noise in the hop itself and about it (the median of the hops' own over some
        // 0.2 s), over that scale. The floor is smoothed over some 0.1 s: a static crash
        // raises the hop's own noise above the noise about it, and the smoothed floor above
        // the noise about the hops after it, where the receiver's AGC pulls the gain down.
        float ownNoise = 1;
        float noiseAround = 1;
    };
    // toneLevel: the power at the tone's frequency, followed smoothly from step to step,
    // over a bin's noise (about 1 in noise alone), handed on just before the level.
    using ToneLevelHandler = std::function<void(float toneLevel, const HopBaseband &baseband)>;

    explicit ToneTracker(LevelHandler onLevel);
    ToneTracker(LevelHandler onLevel, ToneLevelHandler onToneLevel);
    ~ToneTracker();
    ToneTracker(const ToneTracker &) = delete;
    ToneTracker &operator=(const ToneTracker &) = delete;

    void push(const float *samples, size_t count);
    // Hands on the levels still held back: the end of the audio.
    void finish();

    // Called from within push() with each hop's spectrum, as it is computed.
    void setSpectrumHandler(SpectrumHandler onSpectrum);
    // The operator's word on where the tone is: from the next step on, the search keeps within
    // a few bins of it and follows the tone's drift from there, so that a weak tone is not lost
    // to a stronger one or to noise elsewhere in the band. NaN lets it search the whole band
    // again. reachBins: how far either side of where it was last the tone is looked for;
    // stepBins: how far where it was last moves in a step at most (a tone that drifts moves
    // a bin at a time, one beside it is some bins away).
    static constexpr int HINT_REACH_BINS = 4;
    void hintTone(float frequencyHz, int reachBins = HINT_REACH_BINS,
                  int stepBins = HINT_REACH_BINS);

private:
    struct State;
    void hop();
    void trackStep();
    void emitStep(int bin, const std::vector<int> &ahead);
    float keepNearHint();
    float toneLevel(long hop, double bin) const;
    // around: the noise about the hop, as noiseAround() takes it for its step.
    HopBaseband baseband(long hop, double bin, double slope, float around);
    float noiseAround();
    std::unique_ptr<State> m_state;
    LevelHandler m_onLevel;
    ToneLevelHandler m_onToneLevel;
    SpectrumHandler m_onSpectrum;
};
