// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an ideal receiver would make of the sweep's lines at an SNR, for scale: one that knows
// the tone's phase and amplitude and the keying's timing exactly, and tells a digit from
// another by the units in which their keying differs. Mid-line, only a digit of the same
// length can take another's place (the signs after it hold the timing); the last digit of a
// line can be read as any. By d such units, the right digit's log-likelihood beats the other's
// by a normal amount of mean d E/N0 and variance twice that (E: a unit's tone energy). Lines
// are drawn at random; a line's doubt, by which the surest are written first, sums
// 1 / (1 + e^margin) over its digits' rivals, as a receiver whose likelihoods are exact would
// reckon it.
struct IdealFigures
{
    double exactPct = 0; // payloads read right, with no gate at all
    double gatedPct = 0; // written right when no more than 0.5% of written frames are wrong
    // Usable (every wrong digit marked) when the digits of most doubt are marked, as many as
    // make at most 1, or at most 10, marks a frame on average.
    double usableOneMarkPct = 0;
    double usableTenMarksPct = 0;
};

// How the ideal receiver hears: with the sweep's mild fading taken as none, or with the air's
// (3 to 15 dB over 10 to 40 s, and 2 to 8 dB of spin over 2 to 6 s); knowing the tone's
// phase, or only its timing and amplitude (phase-blind: each unit's energy, as a
// non-coherent receiver has it).
struct IdealHearing
{
    bool airFading = false;
    bool phaseBlind = false;
};

IdealFigures idealReceiver(double snrDb, double wpm, IdealHearing hearing = {});
