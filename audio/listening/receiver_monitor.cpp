// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/listening/receiver_monitor.h"

#include "audio/reading/band_hearing.h"

#include <algorithm>

namespace {

// From the tracker's tone level to the SNR in 2500 Hz. The level is the tone's power in its
// bin and the stronger neighbour (a Hann window of 256 samples at 8000 Hz: 4096 A² and a
// quarter of it, for a tone of peak A) over a bin's noise power (96 σ²): 53.3 A²/σ². The
// tone's power A²/2 over the noise in 2500 Hz (σ² 2500 / 4000) is 0.8 A²/σ², 0.015 times the
// level: -18.2 dB.
constexpr double LEVEL_TO_SNR_2500_DB = -18.24;

} // namespace

ReceiverMonitor::ReceiverMonitor(QObject *parent) : QObject(parent) {}

void ReceiverMonitor::watch(BandHearing &hearing)
{
    m_hearing = &hearing;
    hearing.setSpectrumHandler([this](const float *levels, int bins) { spectrum(levels, bins); });
    hearing.setToneHandler([this](float, float frequencyHz) { tone(frequencyHz); });
}

void ReceiverMonitor::hintTone(double frequencyHz)
{
    m_hint.store(float(frequencyHz));
    m_hintPending.store(true);
}

void ReceiverMonitor::spectrum(const float *levels, int bins)
{
    if (m_hintPending.exchange(false))
        m_hearing->hintTone(m_hint.load());
    for (int k = 0; k < bins; ++k)
        m_sums[size_t(k)] += levels[k];
    if (++m_spectrumHops % ROW_HOPS != 0)
        return;
    QList<float> row(bins);
    for (int k = 0; k < bins; ++k)
        row[k] = 10 * std::log10(std::max(m_sums[size_t(k)] / ROW_HOPS, 1e-3f));
    std::fill(m_sums.begin(), m_sums.end(), 0.0f);
    const qint64 rowNumber = m_spectrumHops / ROW_HOPS - 1;
    emit spectrumRow(rowNumber, row);
    if (rowNumber % SUMMARY_ROWS == 0)
        summarize();
}

void ReceiverMonitor::tone(float frequencyHz)
{
    // The tracker always follows something, if only the band's highest noise: a tone is told
    // only while the keying hears a keyed one.
    if (++m_toneHops % ROW_HOPS == 0)
        emit toneFollowed(m_toneHops / ROW_HOPS - 1,
                          m_hearing->keyLevels().keyed ? double(frequencyHz) : double(NAN));
}

void ReceiverMonitor::summarize()
{
    QList<double> tones;
    for (const float tone : m_hearing->tones())
        tones.append(double(tone));
    emit tonesFollowed(tones);
    QList<double> keyingTones;
    QStringList keyingTexts;
    for (const BandHearing::Keying &keying : m_hearing->keyingNow()) {
        keyingTones.append(double(keying.toneHz));
        keyingTexts.append(QString::fromStdString(keying.text));
    }
    emit keyingHeard(keyingTones, keyingTexts);
    // The keying's levels are logs of the tone's level where the key is down and up; the
    // key-up level is what the noise gives in the tone's bins.
    const MorseKeying::KeyLevels levels = m_hearing->keyLevels();
    emit speedEstimated(levels.keyed ? m_hearing->wpm() : 0.0);
    const double tone = std::exp(double(levels.down)) - std::exp(double(levels.up));
    emit snrMeasured(levels.keyed && tone > 0 ? 10 * std::log10(tone) + LEVEL_TO_SNR_2500_DB
                                              : double(NAN));
}
