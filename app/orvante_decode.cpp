// SPDX-License-Identifier: GPL-3.0-or-later
// Batch decoder: turns beacon logs into one row of channel values per frame.
#include "app/log_follow.h"
#include "audio/audio_decode.h"
#include "audio/start_time.h"
#include "decoding/beacon_log.h"
#include "outputs/frame_writer.h"
#include "version.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char USAGE[] =
    "Usage: orvante-decode [--format csv|jsonl] [--text] [--report] [FILE...]\n"
    "       orvante-decode [--format csv|jsonl] [--text] [--report] --follow FILE\n"
    "       orvante-decode [OPTIONS] [--start TIME] [--channel N] [--transcript] RECORDING...\n"
    "       orvante-decode [OPTIONS] [--start TIME] [--transcript] --audio - --rate HZ\n"
    "Decodes the beacon frames of each FILE (standard input when none, or for \"-\")\n"
    "into one row of 58 channel values per frame. A FILE that is a recording (WAV, FLAC\n"
    "or Ogg, told by its content) is heard as CW: its beacon text lines, each with its\n"
    "UTC reception time, are decoded as a log's lines are.\n"
    "\n"
    "  --format csv    comma-separated values with a header row (the default)\n"
    "  --format jsonl  one JSON object per frame and line\n"
    "  --text          csv: the display texts (\"ON\", \"12.54\") instead of the numbers\n"
    "  --report        on standard error: a warning for each line that is a frame only\n"
    "                  by a stretch or almost a frame, and a summary after each FILE\n"
    "  --follow        go on decoding what is appended to FILE, each frame written as its\n"
    "                  line ends, until SIGINT or SIGTERM; FILE starts over when it\n"
    "                  shrinks or another file takes its name\n"
    "  --audio         standard input (\"-\") is raw audio: signed 16-bit little-endian\n"
    "                  mono samples at --rate; a FILE must be a recording\n"
    "  --rate HZ       the sample rate of raw audio\n"
    "  --channel N     hear channel N of a recording (1 for the first), not their mix\n"
    "  --start TIME    the recording's start, such as 2026-12-13T14:02:00Z (without a zone:\n"
    "                  UTC); else the time in its file name, else its modification time\n"
    "                  less its length (raw audio: the clock when it begins)\n"
    "  --transcript    print the text lines heard in audio, with their times, not frames\n"
    "  --help          show this help\n"
    "  --version       show the version\n";

using Format = FrameWriter::Format;

struct Options
{
    Format format = Format::Csv;
    bool texts = false;
    bool report = false;
    bool follow = false;
    bool audio = false;
    bool transcript = false;
    double rate = 0;
    int channel = 0;
    QDateTime start;
    std::vector<std::string> files;
};

void appendInteger(std::string &out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(result.ptr - buffer));
}

// The warnings of --report on standard error, in the form compilers use so that editors
// can jump to the line: "SOURCE:LINE:COLUMN: warning: TEXT". Columns count code points.
class Reporter
{
public:
    // where, when given, tells the line's place in a recording: " (at 0:02:11.250 in …)".
    void add(const std::string &source, qint64 lineNumber, const LineVerdict &verdict,
             const std::string &where = {})
    {
        ++m_lines;
        if (verdict.isFrame()) {
            ++m_frames;
            m_nonHex += verdict.hasNonHexDigits();
            m_withoutMarker += verdict.kind == VerdictKind::FrameWithoutMarker;
        }
        m_nearMisses += verdict.isNearMiss();
        if (!verdict.hasNote())
            return;
        std::string line = source + ':';
        appendInteger(line, lineNumber);
        line += ':';
        appendInteger(line, verdict.notes.first().column);
        line += ": warning: ";
        const QByteArray text = verdict.diagnostic().toUtf8();
        line.append(text.constData(), size_t(text.size()));
        line += where;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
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

// Whether arg is the option name, given alone (its value next) or as "name=value".
bool takesValue(const std::string &arg, const char *name)
{
    return arg == name || arg.rfind(std::string(name) + '=', 0) == 0;
}

std::string optionValue(int argc, char **argv, int &i, const std::string &arg, const char *name)
{
    if (arg != name)
        return arg.substr(std::strlen(name) + 1);
    if (++i >= argc)
        usageError((std::string(name) + " needs a value").c_str());
    return argv[i];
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
        } else if (arg == "--audio") {
            options.audio = true;
        } else if (arg == "--transcript") {
            options.transcript = true;
        } else if (takesValue(arg, "--rate")) {
            const std::string value = optionValue(argc, argv, i, arg, "--rate");
            char *end = nullptr;
            options.rate = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !(options.rate >= MIN_SAMPLE_RATE) ||
                options.rate > MAX_SAMPLE_RATE)
                usageError(("--rate needs a sample rate of 4000 to 768000 Hz, not '" + value + "'")
                               .c_str());
        } else if (takesValue(arg, "--channel")) {
            const std::string value = optionValue(argc, argv, i, arg, "--channel");
            char *end = nullptr;
            const long channel = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || channel < 1 || channel > 1024)
                usageError(
                    ("--channel needs a channel number from 1, not '" + value + "'").c_str());
            options.channel = int(channel);
        } else if (takesValue(arg, "--start")) {
            const std::string value = optionValue(argc, argv, i, arg, "--start");
            options.start = parseStartOption(QString::fromLocal8Bit(value.c_str()));
            if (!options.start.isValid())
                usageError(("--start needs a date and time such as 2026-12-13T14:02:00Z, not '" +
                            value + "'")
                               .c_str());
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
    if (options.follow && (options.audio || options.transcript))
        usageError("--follow reads a text log; a recording is decoded without it");
    const bool rawInput = options.audio && (options.files.empty() ||
                                            std::find(options.files.begin(), options.files.end(),
                                                      "-") != options.files.end());
    if (rawInput && options.rate == 0)
        usageError("raw audio on standard input needs its sample rate: --rate HZ");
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

enum class HearingResult
{
    Heard,
    InputFailed,  // told on standard error; the lines heard before have been handed on
    OutputFailed, // the frames' or the transcript's output could not be written
};

int transcriptError()
{
    std::fprintf(stderr, "orvante-decode: cannot write the output: %s\n", std::strerror(errno));
    return 1;
}

// " (at 0:02:11.250 in the recording)"
std::string placeInRecording(double seconds)
{
    const long long ms = std::llround(seconds * 1000);
    char text[64];
    std::snprintf(text, sizeof text, " (at %lld:%02lld:%02lld.%03lld in the recording)",
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// Hears the beacon in a recording (or raw audio on standard input) and takes its text lines
// as a log's: each frame written, each note reported with its place in the recording; or,
// with --transcript, the lines printed as they are.
HearingResult hearRecording(int in, const std::string &file, const Options &options,
                            FrameWriter &writer, Reporter &reporter, long long &frameNumber)
{
    const bool isStdin = file == "-";
    const char *name = isStdin ? "standard input" : file.c_str();
    std::unique_ptr<SoundInput> input;
    RecordingStart start;
    QString error;
    if (isStdin) {
        input = rawS16Input(in, options.rate);
        start =
            options.start.isValid()
                ? RecordingStart{options.start, RecordingStart::Source::Option}
                : RecordingStart{QDateTime::currentDateTimeUtc(), RecordingStart::Source::Clock};
    } else {
        input = openSoundFile(QFile::decodeName(file.c_str()), options.channel, &error);
        if (input)
            start =
                recordingStart(options.start, QFile::decodeName(file.c_str()), input->lengthS());
    }
    if (!input) {
        std::fprintf(stderr, "orvante-decode: cannot read '%s': %s\n", name, qPrintable(error));
        return HearingResult::InputFailed;
    }
    std::fprintf(stderr, "orvante-decode: %s: the recording starts %s\n", name,
                 qPrintable(start.describe()));

    qint64 lineNumber = 0;
    bool outputFailed = false;
    const bool heard = decodeAudio(*input, start.time, [&](const TranscriptLine &line) {
        ++lineNumber;
        if (options.transcript) {
            const QByteArray text = line.text.toUtf8() + '\n';
            outputFailed = std::fwrite(text.constData(), 1, size_t(text.size()), stdout) !=
                               size_t(text.size()) ||
                           (isStdin && std::fflush(stdout) != 0);
            return !outputFailed;
        }
        const LineVerdict verdict = scannedLineVerdict(line.text);
        if (options.report)
            reporter.add(file, lineNumber, verdict, placeInRecording(line.timeS));
        // A stream's frames are written as they are heard.
        outputFailed =
            verdict.isFrame() && (!writer.writeFrame(++frameNumber, lineNumber, verdict) ||
                                  (isStdin && !writer.flush()));
        return !outputFailed;
    });
    if (options.transcript && !outputFailed)
        outputFailed = std::fflush(stdout) != 0;
    if (outputFailed)
        return HearingResult::OutputFailed;
    if (!heard) {
        if (!options.transcript && !writer.flush())
            return HearingResult::OutputFailed;
        std::fprintf(stderr, "orvante-decode: cannot read '%s': %s\n", name,
                     qPrintable(input->error()));
        return HearingResult::InputFailed;
    }
    return HearingResult::Heard;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    FrameWriter writer(options.format, options.texts);
    if (!options.transcript && !writer.writeHeader())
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
        const char *name = isStdin ? "standard input" : file.c_str();
        bool audio = isStdin && options.audio;
        if (in >= 0 && !isStdin && !options.follow) {
            // A recording is told by its first bytes, whatever its name.
            char head[12];
            const ssize_t got = pread(in, head, sizeof head, 0);
            audio = got > 0 && looksLikeAudio(head, got);
        }
        bool read = in >= 0;
        if (read && audio) {
            const HearingResult heard =
                hearRecording(in, file, options, writer, reporter, frameNumber);
            if (heard == HearingResult::OutputFailed)
                return options.transcript ? transcriptError() : writeError(writer);
            status |= heard == HearingResult::InputFailed;
        } else if (read && (options.audio || options.transcript)) {
            std::fprintf(stderr,
                         "orvante-decode: '%s' is no recording: neither WAV, FLAC nor Ogg\n", name);
            status = 1;
        } else if (read) {
            // Following, each frame is written as its line ends.
            read = options.follow
                       ? followBeaconLog(
                             in, file.c_str(), onLine, [&] { return writer.flush(); }, s_stop)
                       : readBeaconLogLines(fileDescriptorSource(in), onLine);
        }
        if (!read) {
            const int error = errno;
            if (!writer.flush()) // keeps the frames written so far ahead of the message
                return writeError(writer);
            std::fprintf(stderr, "orvante-decode: cannot read '%s': %s\n", name,
                         std::strerror(error));
            status = 1;
        }
        if (writer.failed())
            return writeError(writer);
        if (options.report && in >= 0 && !options.transcript) {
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
