// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/decode_options.h"

#include "audio/input/sound_input.h"
#include "audio/input/start_time.h"
#include "version.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Format = FrameWriter::Format;

// USAGE goes to standard output in full on --help and follows the one-line problem of every usage
// error. Its rate range is written out as text, apart from MIN_SAMPLE_RATE and MAX_SAMPLE_RATE,
// which the --rate check uses.
constexpr const char USAGE[] =
    "Usage: orvante-decode [--format csv|jsonl] [--text] [--report] [FILE...]\n"
    "       orvante-decode [--format csv|jsonl] [--text] [--report] --follow FILE\n"
    "       orvante-decode --share | --share-dry-run [SHARING OPTIONS] [FILE...]\n"
    "       orvante-decode --share | --share-dry-run [SHARING OPTIONS] --follow FILE\n"
    "       orvante-decode --outbox\n"
    "       orvante-decode [OPTIONS] [--start TIME] [--channel N] [--transcript] RECORDING...\n"
    "       orvante-decode [OPTIONS] [--start TIME] [--transcript] --audio - --rate HZ\n"
    "Decodes the beacon frames of each FILE (standard input when none, or for \"-\")\n"
    "into one row of 58 channel values per frame. A FILE that is a recording (WAV, FLAC,\n"
    "Ogg or MP3, told by its content) is heard as CW: its beacon text lines, each with its\n"
    "UTC reception time, are decoded as a log's lines are. A binary FILE is refused.\n"
    "\n"
    "  --format csv    comma-separated values with a header row (the default)\n"
    "  --format jsonl  one JSON object per frame and line\n"
    "  --text          csv: the display texts (\"ON\", \"12.54\") instead of the numbers\n"
    "  --report        on standard error: a warning for each note on a line that is a\n"
    "                  frame only by a stretch or almost a frame, and a summary after\n"
    "                  each FILE\n"
    "  --follow        go on decoding what is appended to FILE, each frame written as its\n"
    "                  line ends, until SIGINT or SIGTERM; when FILE is written anew (in\n"
    "                  place, or another file takes its name), reading goes on after what\n"
    "                  was read if the new content starts with it, else starts over\n"
    "  --share         also queue the frames for sharing with telemetry servers, then send\n"
    "                  what waits in the outbox, for at most --share-wait seconds; with\n"
    "                  --follow, each frame as its line ends, sent while following\n"
    "  --share-dry-run print the requests sharing would send, in place of the frames\n"
    "  --outbox        list the frames waiting to be shared or refused, then the counts\n"
    "  --audio         standard input (\"-\") is raw audio: signed 16-bit little-endian\n"
    "                  mono samples at --rate, heard until their end, SIGINT or SIGTERM;\n"
    "                  a FILE must be a recording\n"
    "  --rate HZ       the sample rate of raw audio, 4000 to 768000\n"
    "  --channel N     hear channel N of a recording (1 for the first), not their mix\n"
    "  --start TIME    the recording's start, such as 2026-12-13T14:02:00Z (without a zone:\n"
    "                  UTC); else the time in its file name, else its modification time\n"
    "                  less its length (raw audio: the clock when it begins)\n"
    "  --transcript    print the text lines heard in audio, with their times, not frames\n"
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

// Being noreturn, it can serve as a guard with no else branch. The program ends with status 2
// after the problem and the whole usage text.
[[noreturn]] void usageError(const char *problem)
{
    std::fprintf(stderr, "orvante-decode: %s\n%s", problem, USAGE);
    std::exit(2);
}

// The sharing options that take a value, as "--name VALUE" or "--name=VALUE".
constexpr const char *SHARING_OPTIONS[] = {"--callsign", "--locator",    "--position",
                                           "--norad",    "--server",     "--log-date",
                                           "--log-zone", "--share-wait", "--reception-time"};

// Returns the SHARING_OPTIONS entry that arg names, given alone or followed by '='. The returned
// pointer into the table is the key that optionValue and applySharingOption use. An argument that
// matches no entry gives nullptr.
const char *sharingOptionName(const std::string &arg)
{
    for (const char *name : SHARING_OPTIONS) {
        const size_t length = std::strlen(name);
        // The length and '=' tests keep a longer word with the same start from matching:
        // "--norad=25544" gives "--norad", while "--noradx" gives nullptr.
        if (arg.compare(0, length, name) == 0 && (arg.size() == length || arg[length] == '='))
            return name;
    }
    return nullptr;
}

// Whether arg is the option name, given alone (its value next) or as "name=value".
bool takesValue(const std::string &arg, const char *name)
{
    // rfind from position 0 is a starts-with test. It is true for "--rate" and "--rate=8000" and
    // false for "--rates".
    return arg == name || arg.rfind(std::string(name) + '=', 0) == 0;
}

// For "--rate=8000" the value starts after the name and its '=' (strlen plus one), giving "8000".
// For "--rate 8000" it is the next argument, and i is advanced past it so the main loop does not
// take it as a FILE. "--rate=" gives an empty value, which the callers judge.
std::string optionValue(int argc, char **argv, int &i, const std::string &arg, const char *name)
{
    if (arg != name)
        return arg.substr(std::strlen(name) + 1);
    // The name was the last argument, so no value follows it.
    if (++i >= argc)
        usageError((std::string(name) + " needs a value").c_str());
    return argv[i];
}

// A repeated option overwrites the earlier value, except --server, where each one adds a server.
// Values that fail their check end the program instead of being stored.
void applySharingOption(ShareOptions &sharing, const std::string &name, const QString &value)
{
    if (name == "--callsign") {
        sharing.callsign = value;
    } else if (name == "--locator") {
        sharing.locator = value;
        // Locator and position exclude each other, so whichever was given last is the only one
        // kept.
        sharing.position.reset();
    } else if (name == "--position") {
        sharing.position = value;
        sharing.locator.reset();
    } else if (name == "--norad") {
        sharing.noradId = value;
    } else if (name == "--server") {
        sharing.servers.append(value);
    } else if (name == "--log-date") {
        // Qt::ISODate reads YYYY-MM-DD, such as 2026-12-13. An invalid QDate means the text was
        // not such a date.
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (!date.isValid())
            usageError("--log-date needs a date such as 2026-12-13");
        sharing.logDate = date;
    } else if (name == "--log-zone") {
        // parseLogZone gives an empty optional when it cannot read the zone. That empty optional
        // is the error test on the next line.
        sharing.logOffsetMinutes = parseLogZone(value);
        if (!sharing.logOffsetMinutes)
            usageError("--log-zone needs Z, UTC or an offset such as +02:00");
    } else if (name == "--reception-time") {
        // shareTimestamp is used here only as a check. The text as given is what is stored.
        if (shareTimestamp(value).isEmpty())
            usageError("--reception-time needs a UTC time such as 2026-12-13T14:02:11Z");
        sharing.receptionTime = value;
    } else if (name == "--share-wait") {
        bool ok = false;
        // Zero passes, while negative or non-numeric text is refused.
        sharing.waitSeconds = value.toInt(&ok);
        if (!ok || sharing.waitSeconds < 0)
            usageError("--share-wait needs a number of seconds");
    }
}

} // namespace

// Reads argv once, left to right, into Options. Checks on options that exclude or need each other
// run only after the loop, so the order on the command line does not matter to them. Errors,
// --help and --version end the process instead of returning.
Options parseOptions(int argc, char **argv)
{
    Options options;
    // After "--", every argument is a FILE, even one that starts with '-'.
    bool onlyFiles = false;
    // Only the last sharing option is kept, because one name is enough for the error after the
    // loop.
    std::string sharingOption; // the last one given, for a usage error
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "-" (standard input), an empty argument and any word not starting with '-' are files.
        // "-x" falls through to the option tests and ends as an unknown option.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            // The program ends here, so options after --help are never checked.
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
            // end marks where parsing stopped, so "8000Hz" is refused for its trailing text. The
            // negated comparison also refuses NaN, because every comparison with NaN is false.
            options.rate = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !(options.rate >= MIN_SAMPLE_RATE) ||
                options.rate > MAX_SAMPLE_RATE)
                usageError(("--rate needs a sample rate of 4000 to 768000 Hz, not '" + value + "'")
                               .c_str());
        } else if (takesValue(arg, "--channel")) {
            const std::string value = optionValue(argc, argv, i, arg, "--channel");
            char *end = nullptr;
            const long channel = std::strtol(value.c_str(), &end, 10);
            // Channels on the command line count from 1 up to 1024. The 0 in Options is left for
            // when --channel is absent.
            if (value.empty() || *end || channel < 1 || channel > 1024)
                usageError(
                    ("--channel needs a channel number from 1, not '" + value + "'").c_str());
            options.channel = int(channel);
        } else if (takesValue(arg, "--start")) {
            const std::string value = optionValue(argc, argv, i, arg, "--start");
            // An invalid QDateTime from parseStartOption is its sign of failure.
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
        } else if (arg == "--share") {
            options.sharing.share = true;
        } else if (arg == "--share-dry-run") {
            options.sharing.dryRun = true;
        } else if (arg == "--outbox") {
            options.sharing.list = true;
        } else if (const char *name = sharingOptionName(arg)) {
            const QString value = QString::fromLocal8Bit(optionValue(argc, argv, i, arg, name));
            applySharingOption(options.sharing, name, value);
            // Kept for the check after the loop, which names this option in its error.
            sharingOption = name;
        } else {
            usageError(("unknown option '" + arg + "'").c_str());
        }
    }
    // Sharing options without --share or --share-dry-run are refused rather than ignored.
    if (!sharingOption.empty() && !options.sharing.share && !options.sharing.dryRun)
        usageError((sharingOption + " goes with --share or --share-dry-run").c_str());
    if (options.sharing.list && (options.sharing.share || options.sharing.dryRun))
        usageError("--outbox lists the outbox; it takes no --share");
    if (options.sharing.share && options.sharing.dryRun)
        usageError("--share and --share-dry-run exclude each other");
    // Copied so that FrameSharing, which sees only ShareOptions, queues each frame as its line
    // ends.
    options.sharing.following = options.follow;
    // Runs before "-" is added as the default, so following with no FILE is refused here too.
    if (options.follow && (options.files.size() != 1 || options.files[0] == "-"))
        usageError("--follow needs one FILE, and standard input is none");
    if (options.transcript && (options.sharing.share || options.sharing.dryRun))
        usageError("--transcript prints the lines heard; it takes no --share");
    if (options.follow && (options.audio || options.transcript))
        usageError("--follow reads a text log; a recording is decoded without it");
    // Raw audio is read when --audio comes with standard input as an input, either with no FILE or
    // with an explicit "-". "--audio rec.wav" needs no --rate, but "--audio" alone or "--audio -"
    // does.
    const bool rawInput = options.audio && (options.files.empty() ||
                                            std::find(options.files.begin(), options.files.end(),
                                                      "-") != options.files.end());
    // A parsed rate is at least MIN_SAMPLE_RATE, so 0 can only mean --rate was never given.
    if (rawInput && options.rate == 0)
        usageError("raw audio on standard input needs its sample rate: --rate HZ");
    // Added last, so the checks above see only the files that were named.
    if (options.files.empty())
        options.files.push_back("-");
    return options;
}
