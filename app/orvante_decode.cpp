// SPDX-License-Identifier: GPL-3.0-or-later
// Batch decoder: turns beacon logs into one row of channel values per frame.
#include "app/frame_sharing.h"
#include "app/log_follow.h"
#include "decoding/beacon_log.h"
#include "outputs/frame_writer.h"
#include "version.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char USAGE[] =
    "Usage: orvante-decode [--format csv|jsonl] [--text] [--report] [FILE...]\n"
    "       orvante-decode [--format csv|jsonl] [--text] [--report] --follow FILE\n"
    "       orvante-decode --share [SHARING OPTIONS] [FILE...]\n"
    "       orvante-decode --share-dry-run [SHARING OPTIONS] [FILE...]\n"
    "       orvante-decode --outbox\n"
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
    "  --share         also queue the frames for sharing with telemetry servers, then send\n"
    "                  what waits in the outbox, for at most --share-wait seconds\n"
    "  --share-dry-run print the requests sharing would send, in place of the frames\n"
    "  --outbox        list the frames waiting to be shared or refused, then the counts\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "Sharing options (each over conf.ini's [Sharing] section):\n"
    "  --callsign CALL            the station's callsign\n"
    "  --locator LOCATOR          its Maidenhead locator, such as JO31LK\n"
    "  --position LAT,LON         or its place, such as 49.73145N,8.95564E\n"
    "  --norad N                  the satellite's NORAD catalogue number\n"
    "  --server URL               a server to share with (each adds one)\n"
    "  --log-date YYYY-MM-DD      the date of times of day written without one\n"
    "  --log-zone Z|+HH:MM        the zone of times written without one\n"
    "  --reception-time TIME      the UTC time of frames written without one, such as\n"
    "                             2026-12-13T14:02:11Z\n"
    "  --share-wait SECONDS       how long to send before ending (default 60)\n";

using Format = FrameWriter::Format;

struct Options
{
    Format format = Format::Csv;
    bool texts = false;
    bool report = false;
    bool follow = false;
    std::vector<std::string> files;
    ShareOptions sharing;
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

// The sharing options that take a value, as "--name VALUE" or "--name=VALUE".
constexpr const char *SHARING_OPTIONS[] = {"--callsign", "--locator",    "--position",
                                           "--norad",    "--server",     "--log-date",
                                           "--log-zone", "--share-wait", "--reception-time"};

const char *sharingOptionName(const std::string &arg)
{
    for (const char *name : SHARING_OPTIONS) {
        const size_t length = std::strlen(name);
        if (arg.compare(0, length, name) == 0 && (arg.size() == length || arg[length] == '='))
            return name;
    }
    return nullptr;
}

std::string optionValue(int argc, char **argv, int &i, const char *name)
{
    const std::string arg = argv[i];
    if (arg.size() > std::strlen(name))
        return arg.substr(std::strlen(name) + 1);
    if (++i >= argc)
        usageError((std::string(name) + " needs a value").c_str());
    return argv[i];
}

void applySharingOption(ShareOptions &sharing, const std::string &name, const QString &value)
{
    if (name == "--callsign") {
        sharing.callsign = value;
    } else if (name == "--locator") {
        sharing.locator = value;
        sharing.position.reset();
    } else if (name == "--position") {
        sharing.position = value;
        sharing.locator.reset();
    } else if (name == "--norad") {
        sharing.noradId = value;
    } else if (name == "--server") {
        sharing.servers.append(value);
    } else if (name == "--log-date") {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (!date.isValid())
            usageError("--log-date needs a date such as 2026-12-13");
        sharing.logDate = date;
    } else if (name == "--log-zone") {
        sharing.logOffsetMinutes = parseLogZone(value);
        if (!sharing.logOffsetMinutes)
            usageError("--log-zone needs Z, UTC or an offset such as +02:00");
    } else if (name == "--reception-time") {
        if (shareTimestamp(value).isEmpty())
            usageError("--reception-time needs a UTC time such as 2026-12-13T14:02:11Z");
        sharing.receptionTime = value;
    } else if (name == "--share-wait") {
        bool ok = false;
        sharing.waitSeconds = value.toInt(&ok);
        if (!ok || sharing.waitSeconds < 0)
            usageError("--share-wait needs a number of seconds");
    }
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    bool onlyFiles = false;
    std::string sharingOption; // the last one given, for a usage error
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
        } else if (arg == "--share") {
            options.sharing.share = true;
        } else if (arg == "--share-dry-run") {
            options.sharing.dryRun = true;
        } else if (arg == "--outbox") {
            options.sharing.list = true;
        } else if (const char *name = sharingOptionName(arg)) {
            const QString value = QString::fromLocal8Bit(optionValue(argc, argv, i, name));
            applySharingOption(options.sharing, name, value);
            sharingOption = name;
        } else {
            usageError(("unknown option '" + arg + "'").c_str());
        }
    }
    if (!sharingOption.empty() && !options.sharing.share && !options.sharing.dryRun)
        usageError((sharingOption + " goes with --share or --share-dry-run").c_str());
    if (options.sharing.list && (options.sharing.share || options.sharing.dryRun))
        usageError("--outbox lists the outbox; it takes no --share");
    if (options.sharing.share && options.sharing.dryRun)
        usageError("--share and --share-dry-run exclude each other");
    if (options.follow && (options.sharing.share || options.sharing.dryRun))
        usageError("--follow does not share yet: share the log once it is written");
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
    // Sharing needs Qt's event loop and its SQLite plugin; plain decoding does without.
    std::unique_ptr<QCoreApplication> application;
    std::optional<FrameSharing> sharing;
    if (options.sharing.any())
        application = std::make_unique<QCoreApplication>(argc, argv);
    if (options.sharing.list)
        return listOutbox();
    if (options.sharing.share || options.sharing.dryRun) {
        sharing.emplace();
        if (!sharing->begin(options.sharing, QCoreApplication::applicationDirPath()))
            return 2;
    }
    // A dry run prints the requests in place of the frames.
    const bool writeFrames = !options.sharing.dryRun;
    FrameWriter writer(options.format, options.texts);
    if (writeFrames && !writer.writeHeader())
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
        if (sharing)
            sharing->startSource();
        bool outboxFailed = false;
        const auto onLine = [&](qint64 lineNumber, const LineVerdict &verdict) {
            if (options.report)
                reporter.add(file, lineNumber, verdict);
            if (sharing && !sharing->addLine(verdict)) {
                outboxFailed = true;
                return false;
            }
            return !verdict.isFrame() || !writeFrames ||
                   writer.writeFrame(++frameNumber, lineNumber, verdict);
        };
        // Following, each frame is written as its line ends.
        const bool read =
            in >= 0 &&
            (options.follow ? followBeaconLog(
                                  in, file.c_str(), onLine, [&] { return writer.flush(); }, s_stop)
                            : readBeaconLogLines(fileDescriptorSource(in), onLine));
        if (outboxFailed)
            return 1;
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
    if (sharing) {
        const int shared = sharing->finish();
        return status != 0 ? status : shared;
    }
    return status;
}
