// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"

#include <QString>

// Where the shown frame came from, for the navigator's tooltip and the line under the
// counter: "Frame 3 of 12: 06:12:00, line 45", without the time when its line has none;
// empty for a number that is no frame of the store.
QString framePlace(const FrameStore &store, int frameNumber);
