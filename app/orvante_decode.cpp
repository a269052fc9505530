// SPDX-License-Identifier: GPL-3.0-or-later
// Batch decoder: turns beacon logs into one row of channel values per frame.
#include "app/log_follow.h"
#include "decoding/beacon_log.h"
#include "outputs/frame_writer.h"
#include "version.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char USAGE[] =
    "Usage: orvante-decode [--format csv|jsonl] [--text] [--report] [FILE...]\n"
    "       orvante-decode [--format csv|jsonl] [--text] [--report] --follow FILE\n"
    "Decodes the beacon frames of each FILE (standard input when none, or for \"-\")\n"
    "into one row of 58 channel values per frame.\n"
    "\n"
    "  --format csv    comma-separated values with a header row (the default)\n"
    "  --format jsonl  one JSON object per frame and line\n"
    "  --text          csv: the display texts (\"ON\", \"12.54\") instead of the numbers\n"
    "  --report        on standard error: a warning for each note on a line that is a\n"
    "                  frame only by a stretch or almost a frame, and a summary after\n"
    "                  each FILE\n"
    "  --follow        go on decoding what is appended to FILE, each frame written as its\n"
    "                  line ends, until SIGINT or SIGTERM; FILE starts over when it\n"
    "                  shrinks or another file takes its name\n"
    "  --help          show this help\n"
    "  --version       show the version\n";

using Format = FrameWriter::Format;

struct Options
{
    Format format = Format::Csv;
    bool texts = false;
    bool report = false;
    bool follow = false;
    std::vector<std::string> files;
};

void appendInteger(std::string &out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(result.ptr - buffer));
}

// The warnings of --report on standard error, in the form compilers use so that editors
// can jump to the line: "SOURCE:LINE:COLUMN: warning: TEXT", one for each note, so that an
// editor steps through a line's misread characters one by one. Columns count code points.
class Reporter
{
public:
    void add(const std::string &source, qint64 lineNumber, const LineVerdict &verdict)
    {
        ++m_lines;
        if (verdict.isFrame()) {
            ++m_frames;
            m_nonHex += verdict.hasNonHexDigits();
            m_withoutMarker += verdict.kind == VerdictKind::FrameWithoutMarker;
        }
        m_nearMisses += verdict.isNearMiss();
        std::string warnings;
        for (const LineNote &note : verdict.notes) {
            warnings += source;
            warnings += ':';
            appendInteger(warnings, lineNumber);
            warnings += ':';
            appendInteger(warnings, note.column);
            warnings += ": warning: ";
            const QByteArray text = note.text.toUtf8();
            warnings.append(text.constData(), size_t(text.size()));
            warnings += '\n';
        }
        if (!warnings.empty())
            std::fwrite(warnings.data(), 1, warnings.size(), stderr);
    }

    // The summary of a source, then starts on the next.
    void summarise(const std::string &source)
    {
        std::fprintf(stderr,
                     "%s: %lld lines, %lld frames (%lld with non-hexadecimal characters, %lld "
                     "without the marker), %lld near misses\n",
                     source.c_str(), m_lines, m_frames, m_nonHex, m_withoutMarker, m_nearMisses);
        *this = Reporter();
    }

private:
    long long m_lines = 0, m_frames = 0, m_nonHex = 0, m_withoutMarker = 0, m_nearMisses = 0;
};

int writeError(const FrameWriter &writer)
{
    std::fprintf(stderr, "orvante-decode: cannot write the output: %s\n",
                 std::strerror(writer.error()));
    return 1;
}

[[noreturn]] void usageError(const char *problem)
{
    std::fprintf(stderr, "orvante-decode: %s\n%s", problem, USAGE);
    std::exit(2);
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("orvante-decode %s\n", PROJECT_VERSION);
            std::exit(0);
        } else if (arg == "--text") {
            options.texts = true;
        } else if (arg == "--report") {
            options.report = true;
        } else if (arg == "--follow") {
            options.follow = true;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string name;
            if (arg == "--format") {
                if (++i >= argc)
                    usageError("--format needs a name: csv or jsonl");
                name = argv[i];
            } else {
                name = arg.substr(std::strlen("--format="));
            }
            if (name == "csv")
                options.format = Format::Csv;
            else if (name == "jsonl")
                options.format = Format::JsonLines;
            else
                usageError(("unknown format '" + name + "': use csv or jsonl").c_str());
        } else {
            usageError(("unknown option '" + arg + "'").c_str());
        }
    }
    if (options.follow && (options.files.size() != 1 || options.files[0] == "-"))
        usageError("--follow needs one FILE, and standard input is none");
    if (options.files.empty())
        options.files.push_back("-");
    return options;
}

// Set by SIGINT and SIGTERM, which end --follow.
volatile std::sig_atomic_t s_stop = 0;

extern "C" void requestStop(int)
{
    s_stop = 1;
}

// The signals end the following, not the program, so that the output is written out.
void stopOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    FrameWriter writer(options.format, options.texts);
    if (!writer.writeHeader())
        return writeError(writer);

    int status = 0;
    long long frameNumber = 0;
    Reporter reporter;
    if (options.follow)
        stopOnSignals();
    for (const std::string &file : options.files) {
        writer.setSource(file);
        const bool isStdin = file == "-";
        // Following, a FIFO opens at once, not when a writer comes: a signal ends the wait.
        const int in =
            isStdin ? STDIN_FILENO
                    : open(file.c_str(), O_RDONLY | O_CLOEXEC | (options.follow ? O_NONBLOCK : 0));
        const auto onLine = [&](qint64 lineNumber, const LineVerdict &verdict) {
            if (options.report)
                reporter.add(file, lineNumber, verdict);
            return !verdict.isFrame() || writer.writeFrame(++frameNumber, lineNumber, verdict);
        };
        // Following, each frame is written as its line ends.
        const bool read =
            in >= 0 &&
            (options.follow ? followBeaconLog(
                                  in, file.c_str(), onLine, [&] { return writer.flush(); }, s_stop)
                            : readBeaconLogLines(fileDescriptorSource(in), onLine));
        if (!read) {
            const int error = errno;
            if (!writer.flush()) // keeps the frames written so far ahead of the message
                return writeError(writer);
            std::fprintf(stderr, "orvante-decode: cannot read '%s': %s\n",
                         isStdin ? "standard input" : file.c_str(), std::strerror(error));
            status = 1;
        }
        if (writer.failed())
            return writeError(writer);
        if (options.report && in >= 0) {
            // The summary follows the frames of its source.
            if (!writer.flush())
                return writeError(writer);
            reporter.summarise(file);
        }
        if (in >= 0 && !isStdin)
            close(in);
    }
    if (!writer.flush())
        return writeError(writer);
    return status;
}
