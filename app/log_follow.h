// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_log.h"

#include <chrono>
#include <csignal>
#include <functional>

// readBeaconLogLines for a log that a CW decoder is still writing (see GrowingFile), open as
// fd, which stays the caller's: each line goes to onLine as its line end comes, and the last
// one, ended or not, once stop is set or a pipe that fd is comes to its end. afterReading runs
// after each reading; false from it or from onLine ends the following. Between readings,
// wait, when given, passes the time (sharing sends meanwhile); else the thread sleeps. False
// on an error, with errno telling why.
bool followBeaconLog(int fd, const char *path, const LineHandler &onLine,
                     const std::function<bool()> &afterReading,
                     const volatile std::sig_atomic_t &stop,
                     const std::function<void(std::chrono::milliseconds)> &wait = {});
