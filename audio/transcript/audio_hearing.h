// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/input/sound_input.h"
#include "audio/transcript/beacon_transcript.h"

#include <functional>
#include <memory>

class BandHearing;

// A CW hearing for audio at sampleRate that hands on what it hears as transcript lines, each
// timed from start: the one way from heard text and frames to lines, for recordings and for
// listening alike.
std::unique_ptr<BandHearing> transcriptHearing(double sampleRate, const QDateTime &start,
                                               std::function<void(const TranscriptLine &)> onLine);

// Receives each transcript line as it is heard; returns false to stop.
using TranscriptHandler = std::function<bool(const TranscriptLine &line)>;

// Hears every CW signal in a recording or stream, read to its end, and the beacon among
// them: their text lines, each with its reception time counted from start. Returns false when the
// input failed (input.error() tells why); the lines heard before the failure have been handed on.
bool hearAudio(SoundInput &input, const QDateTime &start, const TranscriptHandler &onLine);
