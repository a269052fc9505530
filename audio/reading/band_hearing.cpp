// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/reading/band_hearing.h"

#include "audio/reading/keyed_frames.h"
#include "beacon/transcript_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double INFINITE_S = std::numeric_limits<double>::infinity();
// A new hearing starts on this much of the audio before the tone was found: the finder's
// window and a margin, so that the line it was found in is heard from its start.
constexpr double RECENT_S = 2 * SignalFinder::FIND_WINDOW_HOPS * ToneTracker::HOP_S;
// A tone found this near one followed is that one; the strongest tone's path over the last
// seconds counts, as it moves between signals.
constexpr double SEPARATE_HZ = 3.2 * ToneTracker::BAND_BIN_HZ;
constexpr double RECENT_PATH_S = 6;
constexpr double PATH_STEP_S = 0.25;
constexpr double STRONGEST_SPAN_S = 3;
// A path is settled some seconds behind the audio (the tracker's lag and more): where it
// leads is its slope over DRIFT_SPAN_S carried on over DRIFT_AHEAD_S, to now and to the
// middle of the finder's window.
constexpr double DRIFT_AHEAD_S = 3;
constexpr double DRIFT_SPAN_S = 1;
constexpr double FINDER_LAG_S = SignalFinder::FIND_WINDOW_HOPS * ToneTracker::HOP_S / 2;
// A tone found again this near where it was found a moment before stands still.
constexpr double STEADY_HZ = ToneTracker::BAND_BIN_HZ;
// A hearing of its own keeps to its tone within this many bins of where it was last, which
// moves a bin a step at most: near enough that a stronger signal beside it does not draw it
// away, far enough to follow a pass's Doppler from one step of the path to the next.
constexpr int KEEP_REACH_BINS = 2;
// Two hearings that keep to tones this near follow one signal: the newer is given up.
constexpr double SAME_SIGNAL_HZ = 1.5 * ToneTracker::BAND_BIN_HZ;
// A hearing of its own on the tone the strongest tone's hearing has followed this long is
// given up: that one hears it.
constexpr double SHARED_GIVE_UP_S = 10;
// A signal not found again for this long has ended: its hearing is given up.
constexpr double GIVE_UP_S = 20;
// Text this near a frame's span, on its tone, is the frame misheard.
constexpr double FRAME_MARGIN_S = 0.5;
// A hearing given up, and a frame handed on, are kept this long after what may still fall
// in them has been handed on.
constexpr double KEPT_AFTER_S = 120;

bool nearTone(float a, float b, double reachHz)
{
    return !std::isfinite(a) || !std::isfinite(b) || std::abs(double(a) - double(b)) < reachHz;
}

int unsureDigits(const HeardFrame &frame)
{
    return int(std::count_if(frame.doubts.begin(), frame.doubts.end(),
                             [](double d) { return d >= UNSURE_DOUBT; }));
}

// Of two readings of a frame, whether a is the surer.
bool surer(const HeardFrame &a, const HeardFrame &b)
{
    const int unsureA = unsureDigits(a), unsureB = unsureDigits(b);
    if (unsureA != unsureB)
        return unsureA < unsureB;
    double sumA = 0, sumB = 0;
    for (const double d : a.doubts)
        sumA += d;
    for (const double d : b.doubts)
        sumB += d;
    return sumA < sumB;
}

} // namespace

struct BandHearing::Signal
{
    int id = 0;
    bool strongest = false; // follows the strongest tone wherever it goes
    float foundHz = NAN;    // where it was found
    double startS = 0;
    double endS = INFINITE_S; // when it was given up
    double lastFoundS = 0;
    double sharedSinceS = INFINITE_S; // since when the strongest tone's hearing is on it too
    std::unique_ptr<CwHearing> hearing;

    bool alive() const { return endS == INFINITE_S; }
    // Whether this hearing followed a tone near toneHz at a time.
    bool heardOn(double timeS, float toneHz) const
    {
        if (timeS < startS || timeS > endS)
            return false;
        const float tone = hearing->toneAt(timeS);
        return std::isfinite(tone) && nearTone(tone, toneHz, SEPARATE_HZ);
    }
    float toneNow() const
    {
        const float tone = hearing->latestTone();
        return std::isfinite(tone) ? tone : foundHz;
    }
    // Whether a tone found now (nowS) is this hearing's: near its path of the last seconds,
    // or where that path leads, as the tone it follows drifts on while the path settles, or
    // within the span the path covered. The strongest tone's path jumps between signals, so
    // of it only the span of the last seconds the finder looked at counts.
    bool follows(double nowS, float toneHz) const
    {
        double low = INFINITE_S, high = -INFINITE_S;
        bool near = false;
        const auto take = [&](double tone) {
            if (!std::isfinite(tone))
                return;
            near = near || std::abs(tone - double(toneHz)) < SEPARATE_HZ;
            low = std::min(low, tone);
            high = std::max(high, tone);
        };
        take(double(toneNow()));
        for (double back = 0; back <= RECENT_PATH_S; back += PATH_STEP_S)
            take(double(hearing->toneAt(nowS - back)));
        const double settled = nowS - DRIFT_AHEAD_S;
        const double from = double(hearing->toneAt(settled - DRIFT_SPAN_S)),
                     to = double(hearing->toneAt(settled));
        double predicted = NAN;
        if (std::isfinite(from) && std::isfinite(to)) {
            const double slope = (to - from) / DRIFT_SPAN_S;
            predicted = to + slope * DRIFT_AHEAD_S;
            take(predicted);
            take(to + slope * (DRIFT_AHEAD_S - FINDER_LAG_S));
        }
        if (strongest) {
            // Of the strongest tone's path, only its last seconds: the span the finder saw.
            low = INFINITE_S;
            high = -INFINITE_S;
            for (double back = 0; back <= STRONGEST_SPAN_S; back += PATH_STEP_S)
                take(double(hearing->toneAt(nowS - back)));
            take(predicted);
        }
        return near || (double(toneHz) > low - SEPARATE_HZ && double(toneHz) < high + SEPARATE_HZ);
    }
};

struct BandHearing::Heard
{
    int signal = 0;
    double startS = 0;
    double endS = 0;
    bool isFrame = false;
    HeardFrame frame;
    HeardLine line;
    std::vector<float> tones; // each character's
};

BandHearing::BandHearing(double sampleRate, MorseKeying::LineHandler onLine,
                         BeaconListener::FrameHandler onFrame)
    : m_onLine(std::move(onLine)), m_onFrame(std::move(onFrame)), m_resampler(sampleRate),
      m_finder(ToneTracker::BAND_BINS)
{
    startSignal(NAN);
    m_signals.front()->hearing->setSpectrumHandler([this](const float *levels, int bins) {
        if (m_onSpectrum)
            m_onSpectrum(levels, bins);
        if (m_finder.push(levels))
            m_foundAgain = true;
    });
}

BandHearing::~BandHearing() = default;

double BandHearing::nowS() const
{
    return double(m_samples) / ToneTracker::TONE_RATE - m_resampler.delayS();
}

void BandHearing::startSignal(float toneHz)
{
    auto signal = std::make_unique<Signal>();
    const int id = m_nextId++;
    signal->id = id;
    signal->strongest = !std::isfinite(toneHz);
    signal->foundHz = toneHz;
    signal->startS =
        double(m_samples - long(m_recent.size())) / ToneTracker::TONE_RATE - m_resampler.delayS();
    signal->lastFoundS = nowS();
    Signal *self = signal.get();
    signal->hearing = std::make_unique<CwHearing>(
        ToneTracker::TONE_RATE, [this, self](const HeardLine &line) { heardLine(*self, line); },
        [this, self](const HeardFrame &frame) {
            Heard item;
            item.signal = self->id;
            item.startS = frame.startS;
            item.endS = frame.endS;
            item.isFrame = true;
            item.frame = frame;
            heard(std::move(item));
        },
        signal->startS);
    if (!signal->strongest)
        signal->hearing->hintTone(toneHz, KEEP_REACH_BINS, 1);
    m_signals.push_back(std::move(signal));
    if (!self->strongest && !m_recent.empty()) {
        const std::vector<float> recent(m_recent.begin(), m_recent.end());
        self->hearing->push(recent.data(), recent.size());
    }
}

void BandHearing::push(const float *samples, size_t count)
{
    m_resampler.push(samples, count,
                     [this](const float *resampled, size_t n) { pushAtToneRate(resampled, n); });
}

void BandHearing::pushAtToneRate(const float *samples, size_t count)
{
    m_samples += long(count);
    m_recent.insert(m_recent.end(), samples, samples + count);
    const size_t keep = size_t(RECENT_S * ToneTracker::TONE_RATE);
    if (m_recent.size() > keep)
        m_recent.erase(m_recent.begin(), m_recent.begin() + long(m_recent.size() - keep));
    for (size_t i = 0; i < m_signals.size(); ++i) {
        if (m_signals[i]->alive())
            m_signals[i]->hearing->push(samples, count);
    }
    // Tones found are followed once the strongest tone's path is known over some seconds.
    if (m_foundAgain && nowS() >= RECENT_S)
        followFound();
    m_foundAgain = false;
    double settled = nowS() - RECENT_S;
    for (const auto &signal : m_signals) {
        if (signal->alive())
            settled = std::min(settled, signal->hearing->settledS());
    }
    release(settled);
}

void BandHearing::followFound()
{
    const double now = nowS();
    int alive = 0;
    for (const auto &signal : m_signals)
        alive += signal->alive() ? 1 : 0;
    for (const SignalFinder::Found &found : m_finder.found()) {
        const float toneHz =
            float(ToneTracker::BAND_FIRST_HZ + found.bin * ToneTracker::BAND_BIN_HZ);
        // Only a tone found where it was a moment ago: one drifting fast is followed by the
        // strongest tone's hearing, and noise seldom stands out twice in one place.
        const bool steady =
            std::any_of(m_foundBefore.begin(), m_foundBefore.end(),
                        [&](float before) { return nearTone(before, toneHz, STEADY_HZ); });
        bool followed = !steady;
        for (const auto &signal : m_signals) {
            if (!signal->alive() || !signal->follows(now, toneHz))
                continue;
            followed = true;
            signal->lastFoundS = now;
        }
        if (!followed && alive < MOST_SIGNALS) {
            startSignal(toneHz);
            ++alive;
        }
    }
    m_foundBefore.clear();
    for (const SignalFinder::Found &found : m_finder.found())
        m_foundBefore.push_back(
            float(ToneTracker::BAND_FIRST_HZ + found.bin * ToneTracker::BAND_BIN_HZ));
    // Signals no longer found, and second hearings of one signal, are given up: of two
    // that keep to one tone, the newer; one that the strongest tone's hearing has followed
    // too for a while.
    const float strongestHz = m_signals.front()->toneNow();
    for (size_t i = 1; i < m_signals.size(); ++i) {
        Signal &signal = *m_signals[i];
        if (!signal.alive())
            continue;
        bool twice = false;
        for (size_t j = 1; j < i && !twice; ++j)
            twice = m_signals[j]->alive() &&
                    nearTone(m_signals[j]->toneNow(), signal.toneNow(), SAME_SIGNAL_HZ);
        if (!std::isfinite(strongestHz) || !nearTone(strongestHz, signal.toneNow(), SAME_SIGNAL_HZ))
            signal.sharedSinceS = INFINITE_S;
        else
            signal.sharedSinceS = std::min(signal.sharedSinceS, now);
        twice = twice || now - signal.sharedSinceS > SHARED_GIVE_UP_S;
        if (twice || now - signal.lastFoundS > GIVE_UP_S) {
            signal.hearing->finish();
            signal.endS = now;
        }
    }
}

void BandHearing::heardLine(const Signal &signal, const HeardLine &line)
{
    // The frames the keying heard in the line are frames here, so that what another hearing
    // heard of them is weighed against them as a frame; the text around them stays text.
    const std::vector<HeardCharacter> &characters = line.characters;
    const auto text = [&](size_t from, size_t to) {
        if (from >= to)
            return;
        Heard item;
        item.signal = signal.id;
        item.line.characters.assign(characters.begin() + long(from), characters.begin() + long(to));
        item.line.toneHz = signal.hearing->toneAt(characters[from].timeS);
        item.startS = characters[from].timeS;
        item.endS = characters[to - 1].timeS;
        for (const HeardCharacter &c : item.line.characters)
            item.tones.push_back(signal.hearing->toneAt(c.timeS));
        heard(std::move(item));
    };
    size_t textFrom = 0;
    for (const KeyedFrame &keyed : keyedFrames(line)) {
        text(textFrom, keyed.opening);
        Heard item;
        item.signal = signal.id;
        item.isFrame = true;
        item.startS = item.frame.startS = characters[keyed.opening].timeS;
        item.endS = item.frame.endS = characters[keyed.last].timeS;
        item.frame.payload = keyed.payload;
        item.frame.doubts = keyed.doubts;
        item.frame.toneHz = signal.hearing->toneAt(item.startS);
        heard(std::move(item));
        textFrom = keyed.last + 1;
    }
    text(textFrom, characters.size());
}

void BandHearing::heard(Heard item)
{
    if (item.isFrame) {
        // One frame heard by two hearings: the surer reading stands.
        const auto overlaps = [&](const Heard &other) {
            return other.isFrame && other.signal != item.signal && other.startS < item.endS &&
                   item.startS < other.endS;
        };
        for (const Heard &out : m_framesOut) {
            if (overlaps(out))
                return;
        }
        for (auto it = m_heard.begin(); it != m_heard.end(); ++it) {
            if (!overlaps(*it))
                continue;
            if (!surer(item.frame, it->frame))
                return;
            m_heard.erase(it);
            break;
        }
    }
    m_heard.push_back(std::move(item));
}

bool BandHearing::coveredElsewhere(const Heard &item, size_t k) const
{
    const double timeS = item.line.characters[k].timeS;
    const float toneHz = item.tones[k];
    const auto inFrame = [&](const Heard &frame) {
        return frame.isFrame && frame.signal != item.signal &&
               timeS >= frame.startS - FRAME_MARGIN_S && timeS <= frame.endS + FRAME_MARGIN_S &&
               nearTone(frame.frame.toneHz, toneHz, SEPARATE_HZ);
    };
    if (std::any_of(m_heard.begin(), m_heard.end(), inFrame) ||
        std::any_of(m_framesOut.begin(), m_framesOut.end(), inFrame))
        return true;
    // What a hearing of its own heard on a tone that the strongest tone's hearing or an
    // older one followed at the time is theirs: the strongest tone's is heard best, as long
    // as it stays on a signal.
    const auto own = std::find_if(m_signals.begin(), m_signals.end(),
                                  [&](const auto &signal) { return signal->id == item.signal; });
    if (own == m_signals.end() || (*own)->strongest)
        return false;
    return std::any_of(m_signals.begin(), own,
                       [&](const auto &signal) { return signal->heardOn(timeS, toneHz); });
}

void BandHearing::handOn(Heard &item)
{
    if (item.isFrame) {
        m_onFrame(item.frame);
        m_framesOut.push_back(std::move(item));
        return;
    }
    HeardLine piece;
    const auto flush = [&] {
        if (!piece.characters.empty())
            m_onLine(piece);
        piece.characters.clear();
    };
    for (size_t k = 0; k < item.line.characters.size(); ++k) {
        if (coveredElsewhere(item, k)) {
            flush();
            continue;
        }
        if (piece.characters.empty())
            piece.toneHz = std::isfinite(item.tones[k]) ? item.tones[k] : item.line.toneHz;
        piece.characters.push_back(item.line.characters[k]);
    }
    flush();
}

void BandHearing::release(double settledS)
{
    std::stable_sort(m_heard.begin(), m_heard.end(),
                     [](const Heard &a, const Heard &b) { return a.startS < b.startS; });
    size_t done = 0;
    for (; done < m_heard.size() && m_heard[done].endS < settledS; ++done) {
        // Handed on from a copy: handOn looks at the items still held, this one among them.
        Heard item = m_heard[done];
        handOn(item);
    }
    m_heard.erase(m_heard.begin(), m_heard.begin() + long(done));
    const auto past = [&](double endS) { return endS + KEPT_AFTER_S < settledS; };
    m_framesOut.erase(std::remove_if(m_framesOut.begin(), m_framesOut.end(),
                                     [&](const Heard &frame) { return past(frame.endS); }),
                      m_framesOut.end());
    m_signals.erase(std::remove_if(m_signals.begin() + 1, m_signals.end(),
                                   [&](const auto &signal) { return past(signal->endS); }),
                    m_signals.end());
}

void BandHearing::finish()
{
    for (const auto &signal : m_signals) {
        if (signal->alive())
            signal->hearing->finish();
    }
    release(INFINITE_S);
}

void BandHearing::setSpectrumHandler(ToneTracker::SpectrumHandler onSpectrum)
{
    m_onSpectrum = std::move(onSpectrum);
}

void BandHearing::setToneHandler(ToneTracker::LevelHandler onTone)
{
    m_signals.front()->hearing->setToneHandler(std::move(onTone));
}

void BandHearing::hintTone(float frequencyHz)
{
    m_signals.front()->hearing->hintTone(frequencyHz);
}

const CwHearing &BandHearing::watched() const
{
    return *m_signals.front()->hearing;
}

std::vector<BandHearing::Keying> BandHearing::keyingNow() const
{
    std::vector<Keying> keying;
    for (const auto &signal : m_signals) {
        if (!signal->alive())
            continue;
        const float tone = signal->toneNow();
        // Two hearings on one signal: the one that came first.
        if (std::any_of(keying.begin(), keying.end(), [&](const Keying &other) {
                return nearTone(other.toneHz, tone, SEPARATE_HZ);
            }))
            continue;
        std::string text = signal->hearing->keyingNow();
        if (!text.empty())
            keying.push_back({tone, std::move(text)});
    }
    return keying;
}

std::vector<float> BandHearing::tones() const
{
    std::vector<float> tones;
    for (const auto &signal : m_signals) {
        if (signal->alive())
            tones.push_back(signal->toneNow());
    }
    return tones;
}
