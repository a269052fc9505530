// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/keying/morse_keying.h"

#include "audio/keying/morse_code.h"

#include <algorithm>
#include <cmath>

namespace {

// The key's state is decided a block of hops at a time, against the levels of the seconds
// around the block.
constexpr long BLOCK_HOPS = 20;
constexpr long THRESHOLD_HALF_WINDOW_S_X10 = 15; // 1.5 s each side
// Below this spread of levels between key-down and key-up (in natural log, about 4 dB)
// the block holds no keyed tone, and the key stays up.
constexpr float MIN_BLOCK_CONTRAST = 1.0f;
// Nor does a block whose key-down level (natural log, over a bin's noise) stays below this:
// noise alone, followed by the tracker, reaches some 1.2.
constexpr float MIN_KEY_DOWN_LEVEL = 1.6f;
// Levels below this (over a bin's noise, where noise alone gives about 2) tell no more than
// noise does: silence, such as a squelch's zeros after a pass, held at it does not stand
// apart as a level of its own, between which and the noise the threshold would make the
// noise a key-down.
constexpr float LOWEST_LEVEL = 1.0f;
// Levels are averaged over this many hops either side.
constexpr long SMOOTHING_HOPS = 2;
// Keeps the key's state from chattering at the threshold.
constexpr float HYSTERESIS = 0.1f;
// A pause of the tone this long ends a line; a line this long is ended all the same, to
// bound the memory a line takes.
constexpr double LINE_GAP_S = 1.5;
constexpr double LONGEST_LINE_S = 600;
// Key-downs and key-ups shorter than this are clicks and dropouts, not elements; once the
// speed is known, so are those shorter than this share of a dot or of the gap in a sign.
constexpr double GLITCH_S = 0.015;
constexpr double BLIP_SHARE = 0.4;
// A key-down whose level stays this close to the threshold (natural log) is noise that
// crossed it: the tone, followed through a pause, rides on the band's highest noise.
constexpr double WEAK_KEY_DOWN = 0.5;
// A line of fewer key-downs is taken for a blip of noise.
constexpr long MIN_LINE_ELEMENTS = 3;
// What makes a line keyed rather than noise: its key-downs stand this far above its
// key-ups (natural log), and this share of them is clearly a dot or a dash.
constexpr double MIN_LINE_CONTRAST = 1.0;
constexpr double MIN_CLEAR_ELEMENTS = 0.7;
// A length is clearly of its kind when it lies this share of the way (in log) from the
// boundary to the kind's own length; a level when it lies this far from the threshold.
constexpr double CLEAR_TIMING = 0.35;
constexpr double CLEAR_LEVEL = 0.25;
// A long run's middle third, past the hops its edges ramp over, holds at least this share
// of the level (over the threshold) of its outer thirds.
constexpr size_t EDGE_HOPS = 5;
constexpr size_t EVEN_MIN_THIRD_HOPS = 4;
constexpr double EVEN_SHARE = 0.3;
// A line's own gaps are taken from this many key-ups on, where the longer group lies
// between these multiples of the shorter (a sign's gap is three of an element's, keyed
// evenly); a word's gap is then at least WORD_OVER_SIGN_GAP of a sign's.
constexpr size_t MIN_GAPS_TO_GROUP = 8;
constexpr double MIN_GAP_RATIO = 1.8;
constexpr double MAX_GAP_RATIO = 6;
constexpr double WORD_OVER_SIGN_GAP = 2;

// Two clusters of values (natural log): their centres.
void twoMeans(std::vector<float> values, float &low, float &high)
{
    // Started from the fifth and the four-fifths of the way up, found without sorting them
    // all.
    const auto fifth = values.begin() + long(values.size() / 5);
    const auto fourFifths = values.begin() + long(values.size() * 4 / 5);
    std::nth_element(values.begin(), fourFifths, values.end());
    std::nth_element(values.begin(), fifth, fourFifths);
    low = *fifth;
    high = *fourFifths;
    for (int iteration = 0; iteration < 6; ++iteration) {
        const float boundary = (low + high) / 2;
        double sums[2] = {0, 0};
        long counts[2] = {0, 0};
        for (float v : values) {
            const int side = v >= boundary;
            sums[side] += v;
            ++counts[side];
        }
        if (counts[0] == 0 || counts[1] == 0)
            return;
        low = float(sums[0] / double(counts[0]));
        high = float(sums[1] / double(counts[1]));
    }
}

// Whether a long run's level is even: the middle of a dash as high as its ends, the middle
// of a pause as low. A dash whose middle sags may be two dots with their gap drowned in
// noise, a pause with a bump in its middle a dot lost.
bool even(const MorseKeying::Run &run)
{
    const std::vector<float> &margins = run.margins;
    if (margins.size() < 3 * EVEN_MIN_THIRD_HOPS + 2 * EDGE_HOPS)
        return true;
    const size_t from = EDGE_HOPS, to = margins.size() - EDGE_HOPS, third = (to - from) / 3;
    const auto mean = [&](size_t a, size_t b) {
        double sum = 0;
        for (size_t i = a; i < b; ++i)
            sum += margins[i];
        return sum / double(b - a);
    };
    const double outer = (mean(from, from + third) + mean(to - third, to)) / 2;
    const double middle = mean(from + third, to - third);
    return run.down ? middle >= EVEN_SHARE * outer : middle <= EVEN_SHARE * outer;
}

// Whether a dot and a dash of these lengths (seconds) are keying of 10 to 40 WPM or so.
bool plausibleTiming(double dotS, double dashS)
{
    const double ratio = dashS / dotS;
    return ratio >= 2 && ratio <= 5 && dotS >= 0.02 && dotS <= 0.2;
}

// How far v lies from boundary towards its own kind's centre, as a share of the way.
double clearness(double v, double boundary, double centre)
{
    const double way = std::abs(centre - boundary);
    return way > 0 ? std::abs(v - boundary) / way : 0;
}

} // namespace

std::string HeardLine::text() const
{
    std::string out;
    for (const HeardCharacter &c : characters)
        out += c.character;
    return out;
}

bool HeardLine::sure() const
{
    return std::all_of(characters.begin(), characters.end(),
                       [](const HeardCharacter &c) { return c.sure; });
}

MorseKeying::MorseKeying(double hopS, LineHandler onLine)
    : m_hopS(hopS), m_onLine(std::move(onLine))
{
}

void MorseKeying::push(float level)
{
    m_logLevels.push_back(std::log(std::max(level, LOWEST_LEVEL)));
    ++m_hops;
    const long halfWindow = long(THRESHOLD_HALF_WINDOW_S_X10 / 10.0 / m_hopS);
    while (m_hops >= m_decided + BLOCK_HOPS + halfWindow)
        decideBlock();
}

double MorseKeying::openSinceS() const
{
    const long since = m_runs.empty() ? m_decided : std::min(m_decided, m_runs.front().startHop);
    return double(since) * m_hopS;
}

double MorseKeying::wpm() const
{
    // The key-downs of the last seconds suffice, and keep this cheap to ask often.
    constexpr size_t RECENT_DOWNS = 64;
    std::vector<float> downs;
    for (auto run = m_runs.rbegin(); run != m_runs.rend() && downs.size() < RECENT_DOWNS; ++run) {
        if (run->down && double(run->hops) * m_hopS >= GLITCH_S)
            downs.push_back(float(std::log(double(run->hops) * m_hopS)));
    }
    double dotS = m_dotS, dashS = m_dashS;
    if (downs.size() >= 8) {
        float lowLog = 0, highLog = 0;
        twoMeans(downs, lowLog, highLog);
        const double dot = std::exp(double(lowLog)), dash = std::exp(double(highLog));
        if (plausibleTiming(dot, dash)) {
            dotS = dot;
            dashS = dash;
        }
    }
    // A dash is two units longer than a dot, whatever the weight; a unit is 1.2 s / WPM.
    return dashS > dotS ? 1.2 / ((dashS - dotS) / 2) : 0;
}

void MorseKeying::finish()
{
    while (m_decided < m_hops)
        decideBlock();
    endLine();
}

void MorseKeying::decideBlock()
{
    const long halfWindow = long(THRESHOLD_HALF_WINDOW_S_X10 / 10.0 / m_hopS);
    const long blockEnd = std::min(m_hops, m_decided + BLOCK_HOPS);
    // Levels smoothed over a few hops, kept for the window around the block.
    const auto smoothed = [this](long hop) {
        float sum = 0;
        int n = 0;
        for (long h = std::max(m_levelsBegin, hop - SMOOTHING_HOPS);
             h <= std::min(m_hops - 1, hop + SMOOTHING_HOPS); ++h) {
            sum += m_logLevels[size_t(h - m_levelsBegin)];
            ++n;
        }
        return sum / float(n);
    };
    const long from = std::max(m_levelsBegin, m_decided - halfWindow);
    const long to = std::min(m_hops, blockEnd + halfWindow);
    std::vector<float> window;
    window.reserve(size_t(to - from));
    for (long h = from; h < to; ++h)
        window.push_back(smoothed(h));
    float low = 0, high = 0;
    twoMeans(window, low, high);
    m_signal = high - low >= MIN_BLOCK_CONTRAST && high >= MIN_KEY_DOWN_LEVEL;
    m_threshold = (low + high) / 2;
    m_keyLevels = {high, low, m_signal};
    for (long h = m_decided; h < blockEnd; ++h) {
        const float level = smoothed(h);
        if (!m_signal)
            m_down = false;
        else if (m_down && level < m_threshold - HYSTERESIS)
            m_down = false;
        else if (!m_down && level > m_threshold + HYSTERESIS)
            m_down = true;
        addHop(h, m_down, level - m_threshold);
    }
    m_decided = blockEnd;
    // Levels no window reaches any more are let go.
    const long keep = m_decided - halfWindow - 2;
    if (keep - m_levelsBegin > 4096) {
        m_logLevels.erase(m_logLevels.begin(), m_logLevels.begin() + (keep - m_levelsBegin));
        m_levelsBegin = keep;
    }
}

void MorseKeying::addHop(long hop, bool down, float margin)
{
    if (!m_runs.empty() && m_runs.back().down == down) {
        Run &run = m_runs.back();
        run.logLevel += (margin - run.logLevel) / double(++run.hops);
        run.margins.push_back(margin);
    } else {
        if (m_runs.empty() && !down)
            return; // a line starts with its first key-down
        m_runs.push_back({down, hop, 1, margin, {margin}});
    }
    const Run &last = m_runs.back();
    const double lineS = double(last.startHop + last.hops - m_runs.front().startHop) * m_hopS;
    if ((!last.down && double(last.hops) * m_hopS >= LINE_GAP_S) || lineS >= LONGEST_LINE_S)
        endLine();
}

void MorseKeying::endLine()
{
    std::vector<Run> runs;
    runs.swap(m_runs);
    while (!runs.empty() && !runs.back().down)
        runs.pop_back();
    if (!runs.empty())
        decodeLine(std::move(runs));
}

std::vector<MorseKeying::Run> MorseKeying::joinShort(const std::vector<Run> &runs, long downHops,
                                                     long upHops, double minDownLevel)
{
    std::vector<Run> joined;
    for (Run run : runs) {
        if (run.down && run.logLevel < minDownLevel)
            run.down = false;
        else if (run.hops < (run.down ? downHops : upHops) && !joined.empty())
            run.down = !run.down;
        if (!joined.empty() && joined.back().down == run.down) {
            Run &last = joined.back();
            last.logLevel = (last.logLevel * double(last.hops) + run.logLevel * double(run.hops)) /
                            double(last.hops + run.hops);
            last.hops += run.hops;
            last.margins.insert(last.margins.end(), run.margins.begin(), run.margins.end());
        } else {
            joined.push_back(run);
        }
    }
    while (!joined.empty() && !joined.back().down)
        joined.pop_back();
    return joined;
}

void MorseKeying::decodeLine(std::vector<Run> runs)
{
    Timing timing{m_dotS, m_dashS};
    for (const HeardLine &line : readLine(std::move(runs), timing))
        m_onLine(line);
    m_dotS = timing.dotS;
    m_dashS = timing.dashS;
}

std::vector<HeardLine> MorseKeying::readLine(std::vector<Run> runs, Timing &timing) const
{
    // Clicks and dropouts go to their neighbours; the runs either side then join.
    const long glitch = std::max(1L, long(std::lround(GLITCH_S / m_hopS)));
    runs = joinShort(runs, glitch, glitch, -1e9);

    // Key-down lengths fall in two groups, dots and dashes: their centres give the speed
    // and the weight.
    std::vector<float> downs;
    for (const Run &run : runs) {
        if (run.down)
            downs.push_back(float(std::log(double(run.hops) * m_hopS)));
    }
    if (downs.size() < 4)
        return {};
    float lowLog = 0, highLog = 0;
    twoMeans(downs, lowLog, highLog);
    const Timing measured{std::exp(double(lowLog)), std::exp(double(highLog))};
    if (plausibleTiming(measured.dotS, measured.dashS))
        timing = measured;
    else if (timing.dotS == 0)
        return {}; // else a line of one kind of element: the speed of the last
    // Now that a dot's length is known, what is much shorter is noise: a blip in a pause, a
    // dropout in a fade; so is a key-down that barely crosses the threshold. Pauses long enough
    // split the line.
    const double unit = (timing.dashS - timing.dotS) / 2;
    const double elementGap = std::max(0.3 * unit, 2 * unit - timing.dotS);
    runs = joinShort(runs, std::lround(BLIP_SHARE * timing.dotS / m_hopS),
                     std::lround(BLIP_SHARE * elementGap / m_hopS), WEAK_KEY_DOWN);
    std::vector<HeardLine> lines;
    std::vector<Run> segment;
    const auto read = [&] {
        if (std::optional<HeardLine> line = readSegment(segment, timing))
            lines.push_back(std::move(*line));
        segment.clear();
    };
    for (const Run &run : runs) {
        if (!run.down && double(run.hops) * m_hopS >= LINE_GAP_S)
            read();
        else
            segment.push_back(run);
    }
    read();
    return lines;
}

std::string MorseKeying::keyingNow() const
{
    std::vector<Run> runs = m_runs;
    while (!runs.empty() && !runs.back().down)
        runs.pop_back();
    Timing timing{m_dotS, m_dashS};
    std::string text;
    for (const HeardLine &line : readLine(std::move(runs), timing))
        text += (text.empty() ? "" : " ") + line.text();
    return text;
}

std::optional<HeardLine> MorseKeying::readSegment(const std::vector<Run> &runs,
                                                  const Timing &timing) const
{
    double downLevel = 0, upLevel = 0;
    long downs = 0, ups = 0;
    for (const Run &run : runs) {
        (run.down ? downLevel : upLevel) += run.logLevel;
        ++(run.down ? downs : ups);
    }
    if (downs < MIN_LINE_ELEMENTS)
        return std::nullopt;
    downLevel /= double(downs);
    upLevel = ups ? upLevel / double(ups) : -MIN_LINE_CONTRAST;
    if (downLevel - upLevel < MIN_LINE_CONTRAST)
        return std::nullopt;
    const double dot = timing.dotS, dash = timing.dashS;
    const double lowLog = std::log(dot), highLog = std::log(dash);
    const double unit = (dash - dot) / 2;
    const double weight = dot - unit;
    double gaps[3] = {std::max(0.3 * unit, unit - weight), 3 * unit - weight, 7 * unit - weight};
    // A hand keeps gaps of its own, and its dashes are often short of three dots, which
    // puts the gaps the dots and dashes tell far from where it keys them: where the line's
    // key-ups short of a word's gap fall in two clear groups, those are the gaps within and
    // between signs.
    {
        std::vector<float> ups;
        const double wordBoundary = std::sqrt(gaps[1] * gaps[2]);
        for (const Run &run : runs) {
            const double length = double(run.hops) * m_hopS;
            if (!run.down && length < wordBoundary)
                ups.push_back(float(std::log(length)));
        }
        if (ups.size() >= MIN_GAPS_TO_GROUP) {
            float low = 0, high = 0;
            twoMeans(ups, low, high);
            const double within = std::exp(double(low)), between = std::exp(double(high));
            if (between > MIN_GAP_RATIO * within && between < MAX_GAP_RATIO * within) {
                gaps[0] = within;
                gaps[1] = between;
                gaps[2] = std::max(gaps[2], WORD_OVER_SIGN_GAP * between);
            }
        }
    }
    const double elementBoundary = std::log(std::sqrt(dot * dash));
    const double gapBoundaries[2] = {std::log(std::sqrt(gaps[0] * gaps[1])),
                                     std::log(std::sqrt(gaps[1] * gaps[2]))};

    HeardLine line;
    std::string code;
    double codeStart = 0;
    bool codeSure = true;
    long clearElements = 0;
    const auto endCharacter = [&](bool gapSure) {
        if (code.empty())
            return;
        const char c = morseCharacter(code);
        line.characters.push_back({c ? c : '*', codeStart, codeSure && gapSure && c != 0});
        code.clear();
        codeSure = true;
    };
    for (const Run &run : runs) {
        const double length = std::log(double(run.hops) * m_hopS);
        const double startS = double(run.startHop) * m_hopS;
        if (run.down) {
            const bool isDash = length >= elementBoundary;
            const bool clear =
                clearness(length, elementBoundary, isDash ? highLog : lowLog) >= CLEAR_TIMING &&
                run.logLevel >= CLEAR_LEVEL && even(run);
            clearElements += clear;
            if (code.empty())
                codeStart = startS;
            code += isDash ? '-' : '.';
            codeSure = codeSure && clear;
        } else {
            const int kind = length < gapBoundaries[0] ? 0 : length < gapBoundaries[1] ? 1 : 2;
            const double centre = std::log(gaps[kind]);
            const double boundary = kind == 0 ? gapBoundaries[0]
                                    : kind == 2
                                        ? gapBoundaries[1]
                                        : (length < centre ? gapBoundaries[0] : gapBoundaries[1]);
            const bool clear = clearness(length, boundary, centre) >= CLEAR_TIMING &&
                               run.logLevel <= -CLEAR_LEVEL && even(run);
            if (kind == 0) {
                codeSure = codeSure && clear;
                continue;
            }
            endCharacter(clear);
            if (kind == 2)
                line.characters.push_back({' ', startS, clear});
        }
    }
    endCharacter(true);
    if (double(clearElements) < MIN_CLEAR_ELEMENTS * double(downs))
        return std::nullopt;
    return line;
}
