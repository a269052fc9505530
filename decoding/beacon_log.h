#pragma once

#include "decoding/beacon_decoder.h"

#include <cstdio>
#include <functional>

using FrameHandler = std::function<void(const QString &payload, const ChannelValues &values)>;

// Reads a beacon log as UTF-8 (invalid bytes become U+FFFD) one line at a time, so
// memory holds a single line whatever the length of the log. A line ends at LF or at
// CR LF; a lone CR stays inside its line. Each frame line goes to onFrame as it is
// read. Returns false on a read error, with errno telling why.
bool readBeaconLog(std::FILE *in, const FrameHandler &onFrame);
