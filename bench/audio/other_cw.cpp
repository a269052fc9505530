// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/audio/other_cw.h"

#include "bench/audio/audio_runs.h"
#include "bench/audio/runs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Gives each kind the name that --other-cw= matches and the figures print. A value outside the
// four returns the empty string.
const char *otherCwName(OtherCw kind)
{
    switch (kind) {
    case OtherCw::QsoText:
        return "qso_text";
    case OtherCw::OtherBeacons:
        return "other_beacons";
    case OtherCw::HexTelemetry:
        return "hex_telemetry";
    case OtherCw::NearMarkers:
        return "near_markers";
    }
    return "";
}

// Each digit is one of the sixteen hex digits. Taking random() % 16 of a 64-bit draw keeps them
// evenly likely.
std::string randomHex(std::mt19937_64 &random, int digits)
{
    std::string text;
    for (int i = 0; i < digits; ++i)
        text += "0123456789ABCDEF"[random() % 16];
    return text;
}

std::string randomCallsign(std::mt19937_64 &random)
{
    static const char *const prefixes[] = {"QM", "QN", "QR", "QS", "QT", "QU"};
    // Two-letter prefix, one digit and three letters, always six characters, e.g. "QS4KTR".
    return std::string(prefixes[random() % 6]) + char('0' + random() % 10) +
           char('A' + random() % 26) + char('A' + random() % 26) + char('A' + random() % 26);
}

std::string otherCwLine(OtherCw kind, std::mt19937_64 &random)
{
    static const char *const words[] = {
        "CQ",  "DE",   "K",    "UR",   "RST",    "599",   "579", "NAME", "IS",   "QTH",  "NR",
        "TNX", "FER",  "QSO",  "73",   "ES",     "GL",    "HW",  "CPY",  "RIG",  "ANT",  "WX",
        "FB",  "OM",   "PSE",  "AGN",  "BK",     "TU",    "SK",  "HR",   "THE",  "AND",  "WAS",
        "SUN", "COLD", "RAIN", "VERT", "DIPOLE", "WATTS", "100", "5W",   "NEAR", "CITY", "RPT"};
    std::string line;
    switch (kind) {
    case OtherCw::QsoText: {
        // One line in three opens as a CQ call, the rest with a bare callsign. Either is followed
        // by 4 to 11 words drawn from the list.
        line = random() % 3 == 0 ? "CQ CQ DE " + randomCallsign(random) : randomCallsign(random);
        const int count = 4 + int(random() % 8);
        for (int i = 0; i < count; ++i)
            line += std::string(" ") + words[random() % (sizeof words / sizeof *words)];
        break;
    }
    case OtherCw::OtherBeacons:
        // A marker with satellite number 3 to 9, followed by 32 hex digits like a frame's payload,
        // so only the marker sets it apart.
        line = "HI HI DE QQ" + std::to_string(3 + random() % 7) + "SAT " + randomHex(random, 32);
        break;
    case OtherCw::HexTelemetry:
        // Bare hex of 16 to 48 digits, with no marker at all.
        line = randomHex(random, 16 + int(random() % 33));
        break;
    case OtherCw::NearMarkers: {
        // The keyed marker with three of its letters changed: beyond what a misread allows.
        std::string marker = "HI HI DE QQ2SAT ORVANTE";
        std::vector<size_t> letters;
        for (size_t i = 0; i < marker.size(); ++i) {
            if (marker[i] != ' ')
                letters.push_back(i);
        }
        // Shuffling the non-blank positions and taking the first three picks three distinct
        // letters, so exactly three are changed.
        std::shuffle(letters.begin(), letters.end(), random);
        for (int i = 0; i < 3; ++i) {
            char &c = marker[letters[size_t(i)]];
            const char was = c;
            // Redrawn until it differs, so no change is lost to drawing the same character.
            while (c == was)
                c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[random() % 36];
        }
        line = marker + " " + randomHex(random, 32);
        break;
    }
    }
    return line;
}

// Hours of other CW at SNRs from -14 to 20 dB, at speeds of 12 to 30 WPM, in recordings of a
// quarter of an hour: every frame written from them is a false one, printed with its place
// and the line keyed nearest it.
void otherCw(bool quick, const std::string &only)
{
    const double hoursEach = quick ? 0.25 : 2.5;
    long inAll = 0;
    double hours = 0;
    std::printf("other_cw:");
    for (OtherCw kind :
         {OtherCw::QsoText, OtherCw::OtherBeacons, OtherCw::HexTelemetry, OtherCw::NearMarkers}) {
        if (!only.empty() && only != otherCwName(kind))
            continue;
        long frames = 0, sure = 0;
        // Quarter-hour parts until hoursEach is reached: 10 parts, or 1 when quick.
        for (int part = 0; part * 0.25 < hoursEach; ++part) {
            // The seed is fixed by kind and part, so every recording repeats from run to run.
            // Kinds stay apart while parts number under 100.
            const std::uint64_t seed = 5000 + 100 * std::uint64_t(kind) + std::uint64_t(part);
            std::mt19937_64 random(seed);
            // SNR is drawn from -14 to 20 dB, speed from 12 to 30 WPM.
            SynthSettings settings = passSettings(-14 + double(random() % 35), seed);
            settings.wpm = 12 + double(random() % 19);
            BeaconSynth synth(settings);
            synth.pause(2);
            // Lines are keyed with 2 to 5 s gaps until the recording reaches 900 s. The last line
            // may carry it past that.
            while (synth.lengthS() < 900)
                synth.key(otherCwLine(kind, random), 2 + double(random() % 4));
            const RawFile file(rawS16(atLevel(synth.render())));
            const Copy copy = runOurs(file, SWEEP_RATE);
            for (size_t f = 0; f < copy.frames.size(); ++f) {
                ++frames;
                // Counts only frames whose verdict is a sure Frame; the other kinds count in
                // frames alone.
                sure += copy.frames[f].kind == VerdictKind::Frame;
                // The line keyed nearest the frame's start, printed beside it so a false frame can
                // be traced to the text it came from.
                const SentLine *nearest = nearestSent(synth.sent(), copy.frameTimes[f], false);
                std::fprintf(stderr, "%s part %d at %.1f s (%.0f dB, %.0f WPM): %s from \"%s\"\n",
                             otherCwName(kind), part, copy.frameTimes[f], settings.snrDb,
                             settings.wpm, qPrintable(copy.frames[f].payload),
                             nearest->text.c_str());
            }
            // Summed from each recording's actual length, so the total runs a little over the
            // parts times a quarter hour.
            hours += synth.lengthS() / 3600;
        }
        std::printf(" %s=%ld (%ld sure)", otherCwName(kind), frames, sure);
        inAll += frames;
    }
    std::printf("\nother_cw_hours=%.1f other_cw_frames=%ld (target: 0)\n", hours, inAll);
    std::fflush(stdout);
}
