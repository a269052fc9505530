#pragma once

#include "decoding/beacon_log.h"

#include <csignal>
#include <functional>

// Decodes the beacon log at path, opened as fd (which stays the caller's), while a CW
// decoder writes it, as readBeaconLogLines decodes a whole log: each line goes to onLine once its
// line end has come, and only the new bytes are read each time; a character or a CR LF cut between
// two writes comes out whole. After each reading afterReading runs (the caller writes out its rows;
// false stops), then the log is looked at again some times a second. A log that shrinks, or is
// replaced by another file of its name, is read again from its beginning, its lines numbered from 1
// again. Once stop is set (by a signal's handler), the log is read to its end once more
// and its last line, ended or not, goes to onLine too: the lines are then those of the
// whole log as it stands. Returns false on an error, with errno telling why.
bool followBeaconLog(int fd, const char *path, const LineHandler &onLine,
                     const std::function<bool()> &afterReading,
                     const volatile std::sig_atomic_t &stop);
