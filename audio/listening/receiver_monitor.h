// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/tracking/tone_tracker.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <vector>

class BandHearing;

// What a receiver's display shows of the audio beside the decoded text, as the CW hearing hears
// it: rows of the band's spectrum, the tone it follows and every other tone it hears, the speed it
// estimates and the signal-to-noise ratio it measures; and the way back for the operator's word on
// where the tone is.
//
// The seam between a decoding pipeline and its display: the thread that pushes audio into a
// BandHearing calls watch(hearing) once, before its first push. The signals are then emitted on
// that thread from within the hearing's push() and finish(), and reach widgets on the GUI
// thread queued (WaterfallView::follow() makes the connections). hintTone() may be called
// from any thread; the hearing takes the hint at its next hop. The monitor must outlive the
// hearing's pushes.
class ReceiverMonitor : public QObject
{
    Q_OBJECT

public:
    // A spectrum row sums this many of the tracker's hops: a row every 40 ms.
    static constexpr int ROW_HOPS = 8;
    static constexpr double ROW_S = ROW_HOPS * ToneTracker::HOP_S;
    // The speed and the SNR are told every this many rows.
    static constexpr int SUMMARY_ROWS = 12;

    explicit ReceiverMonitor(QObject *parent = nullptr);

    void watch(BandHearing &hearing);
    // Where the operator says the tone is (Hz); NaN lets the hearing search the band again.
    void hintTone(double frequencyHz);

signals:
    // Row `row` (counted from 0, ROW_S apart) of the band's spectrum: each bin's power over
    // the noise floor, in dB; the bins are ToneTracker's BAND_BINS.
    void spectrumRow(qint64 row, const QList<float> &levelsDb);
    // The tone the hearing followed during row `row`: it comes the tracker's lag after the row.
    // NaN while no keyed tone stands out of the noise.
    void toneFollowed(qint64 row, double frequencyHz);
    // Every tone the hearing follows, each a signal of its own (Hz), told with the speed.
    void tonesFollowed(const QList<double> &frequenciesHz);
    // What each signal followed is keying, character by character as the keying reads the
    // line so far (provisional: its last characters may change), with its tone (Hz); told
    // with the speed, one a signal, the strongest's first, none from silence.
    void keyingHeard(const QList<double> &tonesHz, const QStringList &texts);
    // The keying's speed in WPM; 0 while it is not known, or no keyed tone stands out.
    void speedEstimated(double wpm);
    // The key-down tone's power over the noise in 2500 Hz, in dB; NaN while no keyed tone
    // stands out of the noise.
    void snrMeasured(double snrDb);

private:
    void spectrum(const float *levels, int bins);
    void tone(float frequencyHz);
    void summarize();

    BandHearing *m_hearing = nullptr;
    std::vector<float> m_sums = std::vector<float>(ToneTracker::BAND_BINS, 0.0f);
    long m_spectrumHops = 0;
    long m_toneHops = 0;
    std::atomic<float> m_hint{NAN};
    std::atomic<bool> m_hintPending{false};
};
