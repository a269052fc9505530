// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/audio/ideal_receiver.h"

#include "audio/keying/morse_code.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

// ln I0(x), without overflow.
double logBesselI0(double x)
{
    if (x < 30)
        return std::log(std::cyl_bessel_i(0.0, x));
    return x - 0.5 * std::log(2 * 3.14159265358979323846 * x) + std::log1p(1 / (8 * x));
}

} // namespace

IdealFigures idealReceiver(double snrDb, double wpm, IdealHearing hearing)
{
    constexpr int LINES = 20000;
    constexpr char DIGITS[] = "0123456789ABCDEF";
    // Each digit's key-down units and length.
    std::vector<std::vector<bool>> keyed(16);
    for (int c = 0; c < 16; ++c) {
        bool first = true;
        for (char element : morseCode(DIGITS[c])) {
            if (!first)
                keyed[size_t(c)].push_back(false);
            first = false;
            keyed[size_t(c)].insert(keyed[size_t(c)].end(), element == '-' ? 3 : 1, true);
        }
    }
    // The units by which each digit differs from each other, mid-line and at the line's end:
    // those where the digit is keyed and the rival not, and the other way round.
    struct Rival
    {
        int on = 0, off = 0;
    };
    std::vector<std::vector<Rival>> midRivals(16), lastRivals(16);
    for (size_t a = 0; a < 16; ++a) {
        for (size_t b = 0; b < 16; ++b) {
            if (a == b)
                continue;
            const size_t length = std::max(keyed[a].size(), keyed[b].size());
            Rival rival;
            for (size_t u = 0; u < length; ++u) {
                const bool inA = u < keyed[a].size() && keyed[a][u];
                const bool inB = u < keyed[b].size() && keyed[b][u];
                rival.on += inA && !inB;
                rival.off += inB && !inA;
            }
            lastRivals[a].push_back(rival);
            if (keyed[a].size() == keyed[b].size())
                midRivals[a].push_back(rival);
        }
    }
    const double unitEnergy = std::pow(10.0, snrDb / 10) * 2500 * 1.2 / wpm; // E / N0
    const double digitS = 14 * 1.2 / wpm; // a digit and its gap, on average
    std::mt19937_64 random(7);
    std::mt19937_64 fading(11);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> digit(0, 15);
    // A phase-blind receiver's evidence from one unit, for the digit's keying being right.
    const auto blindUnit = [&](double energy, bool keyedOn) {
        const double re = (keyedOn ? std::sqrt(energy) : 0) + normal(random) / std::sqrt(2.0);
        const double im = normal(random) / std::sqrt(2.0);
        const double onEvidence = logBesselI0(2 * std::sqrt(energy) * std::hypot(re, im)) - energy;
        return keyedOn ? onEvidence : -onEvidence;
    };
    std::vector<std::pair<double, bool>> lines; // each line's summed doubt, and whether it is right
    // Each digit's doubt, and whether it is wrong; a line's 32 in a row.
    std::vector<std::pair<double, bool>> digits;
    digits.reserve(size_t(LINES) * 32);
    long right = 0;
    for (int n = 0; n < LINES; ++n) {
        double doubt = 0;
        bool wrong = false;
        double fadeDb = 0, fadeS = 1, spinDb = 0, spinS = 1, fadePhase = 0, spinPhase = 0;
        if (hearing.airFading) {
            fadeDb = 3 + 12 * uniform(fading);
            fadeS = 10 + 30 * uniform(fading);
            spinDb = 2 + 6 * uniform(fading);
            spinS = 2 + 4 * uniform(fading);
            fadePhase = 6.283185307179586 * uniform(fading);
            spinPhase = 6.283185307179586 * uniform(fading);
        }
        for (int k = 0; k < 32; ++k) {
            const int c = digit(random);
            double energy = unitEnergy;
            if (hearing.airFading) {
                const double t = k * digitS;
                energy *= std::pow(
                    10.0, (fadeDb / 2 * std::sin(6.283185307179586 * t / fadeS + fadePhase) +
                           spinDb / 2 * std::sin(6.283185307179586 * t / spinS + spinPhase)) /
                              10);
            }
            double digitDoubt = 0;
            bool digitWrong = false;
            for (const Rival &rival : (k == 31 ? lastRivals : midRivals)[size_t(c)]) {
                double margin = 0;
                if (hearing.phaseBlind) {
                    for (int u = 0; u < rival.on; ++u)
                        margin += blindUnit(energy, true);
                    for (int u = 0; u < rival.off; ++u)
                        margin += blindUnit(energy, false);
                } else {
                    const double mean = (rival.on + rival.off) * energy;
                    margin = mean + std::sqrt(2 * mean) * normal(random);
                }
                digitWrong = digitWrong || margin < 0;
                digitDoubt += 1 / (1 + std::exp(std::min(std::abs(margin), 50.0)));
            }
            wrong = wrong || digitWrong;
            doubt += digitDoubt;
            digits.emplace_back(digitDoubt, digitWrong);
        }
        right += !wrong;
        lines.emplace_back(doubt, !wrong);
    }
    // The gate writes the surest lines first, as many as keep the wrong ones under 0.5%.
    std::sort(lines.begin(), lines.end());
    long written = 0, writtenRight = 0, best = 0;
    for (const auto &[doubt, isRight] : lines) {
        ++written;
        writtenRight += isRight;
        if (200 * (written - writtenRight) <= written)
            best = std::max(best, writtenRight);
    }
    // The marks: every digit of at least a doubt, that doubt lowered step by step while the
    // marks a frame stay within the bound.
    const auto usablePct = [&](double marksAFrame) {
        double usable = 0;
        for (double doubtMarked = 0.5; doubtMarked > 1e-12; doubtMarked /= 1.25) {
            long marks = 0, usableLines = 0;
            for (size_t line = 0; line < size_t(LINES); ++line) {
                bool unmarkedWrong = false;
                for (size_t k = line * 32; k < line * 32 + 32; ++k) {
                    const bool marked = digits[k].first >= doubtMarked;
                    marks += marked;
                    unmarkedWrong = unmarkedWrong || (digits[k].second && !marked);
                }
                usableLines += !unmarkedWrong;
            }
            if (double(marks) > marksAFrame * LINES)
                break;
            usable = 100.0 * double(usableLines) / LINES;
        }
        return usable;
    };
    return {100.0 * double(right) / LINES, 100.0 * double(best) / LINES, usablePct(1),
            usablePct(10)};
}
