// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/beacon_transcript.h"
#include "audio/sound_input.h"

#include <functional>

// Receives each transcript line as it is heard; returns false to stop.
using TranscriptHandler = std::function<bool(const TranscriptLine &line)>;

// Hears the beacon in a recording or stream, read to its end: its text lines, each with its
// reception time counted from start. Returns false when the input failed (input.error()
// tells why); the lines heard before the failure have been handed on.
bool decodeAudio(SoundInput &input, const QDateTime &start, const TranscriptHandler &onLine);
