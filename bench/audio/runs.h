// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bench/audio/audio_runs.h"

#include <QString>

// The audio benchmark's runs, each printing its figures.

// The sweep of SNRs over the synthesized passes, ours beside multimon-ng and the ideal.
void sweep(bool quick, const SweepPlan &plan);
// The frames and characters heard in noise alone.
void noiseAlone(bool quick);
// The speed runs' recording: beacon lines for 15 minutes (3 when quick) at 48 kHz.
BeaconSynth speedRecording(bool quick);
// Decoding time against the length of a 15-minute recording at 48 kHz.
void speed(bool quick);
// The same among nine other CW signals across the band.
void speedAmongSignals(bool quick);
// The sweep of the air: SNR in 1 dB steps from -6 to -16 dB, each point mixing conditions.
void airSweep(bool quick, const SweepPlan &plan);
// The beacon alone and beside a QSO 6 dB stronger, 300 to 700 Hz away.
void besideStronger(bool quick, const SweepPlan &plan);
// Hours of other CW: every frame written from them is a false one.
void otherCw(bool quick, const std::string &only = {});
// The real recordings a folder's MANIFEST.tsv lists.
int realRecordings(const QString &folder);
