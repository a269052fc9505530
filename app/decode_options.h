// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/frame_sharing.h"
#include "outputs/frame_writer.h"

#include <QDateTime>

#include <string>
#include <vector>

// The batch decoder's command line: what it is asked to do, and its usage text.
struct Options
{
    FrameWriter::Format format = FrameWriter::Format::Csv;
    bool texts = false;
    bool report = false;
    bool follow = false;
    bool audio = false;
    bool transcript = false;
    double rate = 0;
    int channel = 0;
    QDateTime start;
    std::vector<std::string> files;
    ShareOptions sharing;
};

// The options of the command line; a usage error ends the program with status 2, --help and
// --version with 0.
Options parseOptions(int argc, char **argv);
