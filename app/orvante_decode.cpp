// SPDX-License-Identifier: GPL-3.0-or-later
// Batch decoder: turns beacon logs into one row of channel values per frame.
#include "app/decode_options.h"
#include "app/frame_sharing.h"
#include "app/log_follow.h"
#include "audio/input/start_time.h"
#include "audio/transcript/audio_hearing.h"
#include "decoding/beacon_log.h"
#include "decoding/heard_verdict.h"
#include "outputs/frame_writer.h"
#include "sources/log_text.h"
#include "version.h"

#include <QCoreApplication>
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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Format = FrameWriter::Format;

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
    // where, when given, tells the line's place in a recording: " (at 0:02:11.250 in …)".
    void add(const std::string &source, qint64 lineNumber, const LineVerdict &verdict,
             const std::string &where = {})
    {
        ++m_lines;
        if (verdict.isFrame()) {
            ++m_frames;
            m_nonHex += verdict.hasNonHexDigits();
            m_withoutMarker += verdict.kind == VerdictKind::FrameWithoutMarker;
            m_unsure += verdict.kind == VerdictKind::UnsureFrame;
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
            warnings += where;
            warnings += '\n';
        }
        if (!warnings.empty())
            std::fwrite(warnings.data(), 1, warnings.size(), stderr);
    }

    // The summary of a source, then starts on the next.
    void summarise(const std::string &source)
    {
        // Frames heard unsure come only from recordings: said only where there are some.
        const std::string unsure =
            m_unsure ? ", " + std::to_string(m_unsure) + " heard unsure" : std::string();
        std::fprintf(stderr,
                     "%s: %lld lines, %lld frames (%lld with non-hexadecimal characters, %lld "
                     "without the marker%s), %lld near misses\n",
                     source.c_str(), m_lines, m_frames, m_nonHex, m_withoutMarker, unsure.c_str(),
                     m_nearMisses);
        *this = Reporter();
    }

private:
    long long m_lines = 0, m_frames = 0, m_nonHex = 0, m_withoutMarker = 0, m_unsure = 0,
              m_nearMisses = 0;
};

int writeError(const FrameWriter &writer)
{
    std::fprintf(stderr, "orvante-decode: cannot write the output: %s\n",
                 std::strerror(writer.error()));
    return 1;
}

// Set by SIGINT and SIGTERM, which end --follow and raw audio on standard input.
volatile std::sig_atomic_t s_stop = 0;

extern "C" void requestStop(int)
{
    s_stop = 1;
}

// The signals end the following or the hearing, not the program, so that what is held is
// decoded and the output written out.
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
std::string placeInRecording(double seconds, float toneHz)
{
    const long long ms = std::llround(seconds * 1000);
    char text[96];
    if (std::isfinite(toneHz))
        std::snprintf(text, sizeof text, " (at %lld:%02lld:%02lld.%03lld in the recording, %ld Hz)",
                      ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
                      std::lround(toneHz));
    else
        std::snprintf(text, sizeof text, " (at %lld:%02lld:%02lld.%03lld in the recording)",
                      ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// Times are written with four digits of year: none may pass the last moment of 9999.
bool pastTheYear9999(const QDateTime &start, double seconds)
{
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    return start.addMSecs(std::llround(seconds * 1000)) > last;
}

// The first bytes of a log, to tell a binary file before a line of it is decoded: as many as
// that takes from a regular file, what the first read gives from anything else (a pipe's or
// a terminal's writer may be slow). False on a read error, errno telling why.
bool readLogHead(int fd, QByteArray &head)
{
    struct stat info = {};
    const bool stream = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    head.resize(BINARY_SAMPLE_BYTES);
    qsizetype have = 0;
    while (have < head.size()) {
        const ssize_t got = ::read(fd, head.data() + have, size_t(head.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        have += got;
        if (stream)
            break;
    }
    head.resize(have);
    return true;
}

void refuseBinary(const char *name)
{
    std::fprintf(stderr,
                 "orvante-decode: '%s' is a binary file, no beacon log: of its first characters, "
                 "more than 3 in 10 are NUL, control characters or bytes that are no text\n",
                 name);
}

// The log's bytes: its head, read already, then the rest from fd.
TextReader::ByteSource afterHead(QByteArray head, int fd)
{
    return [head = std::move(head), at = qsizetype(0),
            rest = fileDescriptorSource(fd)](char *data, qint64 size) mutable -> qint64 {
        if (at < head.size()) {
            const qsizetype count = std::min<qsizetype>(size, head.size() - at);
            std::memcpy(data, head.constData() + at, size_t(count));
            at += count;
            return count;
        }
        return rest(data, size);
    };
}

// Hears the beacon in a recording (or raw audio on standard input) and takes its text lines
// as a log's: each frame written, each note reported with its place in the recording; or,
// with --transcript, the lines printed as they are.
// takeLine reports, shares and writes a heard line as a log's, given its place in the recording.
// onStart is told the recording's start before its first line.
HearingResult
hearRecording(int in, const std::string &file, const Options &options, FrameWriter &writer,
              const std::function<bool(qint64, const LineVerdict &, const std::string &)> &takeLine,
              const std::function<void(const RecordingStart &)> &onStart)
{
    const bool isStdin = file == "-";
    const char *name = isStdin ? "standard input" : file.c_str();
    std::unique_ptr<SoundInput> input;
    RecordingStart start;
    QString error;
    if (isStdin) {
        input = rawS16Input(in, options.rate, &s_stop);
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
    if (pastTheYear9999(start.time, input->lengthS())) {
        std::fprintf(stderr,
                     "orvante-decode: cannot hear '%s': its frames would pass the year 9999\n",
                     name);
        return HearingResult::InputFailed;
    }
    onStart(start);
    if (!input->notice().isEmpty())
        std::fprintf(stderr, "orvante-decode: %s: %s\n", name, qPrintable(input->notice()));

    qint64 lineNumber = 0;
    bool outputFailed = false;
    bool pastTheLastTime = false; // a stream's length is not known before
    const bool heard = hearAudio(*input, start.time, [&](const TranscriptLine &line) {
        if (pastTheYear9999(start.time, line.timeS)) {
            pastTheLastTime = true;
            return false;
        }
        ++lineNumber;
        if (options.transcript) {
            const std::string text = line.written() + '\n';
            outputFailed =
                std::fwrite(text.data(), 1, text.size(), stdout) != size_t(text.size()) ||
                (isStdin && std::fflush(stdout) != 0);
            return !outputFailed;
        }
        const LineVerdict verdict = heardLineVerdict(line);
        // A stream's frames are written as they are heard.
        outputFailed = !takeLine(lineNumber, verdict, placeInRecording(line.timeS, line.toneHz)) ||
                       (verdict.isFrame() && isStdin && !writer.flush());
        return !outputFailed;
    });
    if (options.transcript && !outputFailed)
        outputFailed = std::fflush(stdout) != 0;
    if (outputFailed)
        return HearingResult::OutputFailed;
    if (pastTheLastTime) {
        if (!options.transcript && !writer.flush())
            return HearingResult::OutputFailed;
        std::fprintf(stderr,
                     "orvante-decode: stopped hearing '%s': its frames would pass the year 9999\n",
                     name);
        return HearingResult::InputFailed;
    }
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
    if (writeFrames && !options.transcript && !writer.writeHeader())
        return writeError(writer);

    int status = 0;
    long long frameNumber = 0;
    Reporter reporter;
    const bool rawAudio = options.audio && std::find(options.files.begin(), options.files.end(),
                                                     "-") != options.files.end();
    if (options.follow || rawAudio)
        stopOnSignals();
    // Following with sharing, the frames are sent between readings of the log.
    std::function<void(std::chrono::milliseconds)> sendWhileWaiting;
    if (options.follow && sharing && options.sharing.share)
        sendWhileWaiting = [&sharing](std::chrono::milliseconds time) { sharing->sendFor(time); };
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
        const auto takeLine = [&](qint64 lineNumber, const LineVerdict &verdict,
                                  const std::string &where) {
            if (options.report)
                reporter.add(file, lineNumber, verdict, where);
            if (sharing && !sharing->addLine(verdict)) {
                outboxFailed = true;
                return false;
            }
            return !verdict.isFrame() || !writeFrames ||
                   writer.writeFrame(++frameNumber, lineNumber, verdict);
        };
        const auto onLine = [&](qint64 lineNumber, const LineVerdict &verdict) {
            return takeLine(lineNumber, verdict, {});
        };
        const char *name = isStdin ? "standard input" : file.c_str();
        bool audio = isStdin && options.audio;
        if (in >= 0 && !isStdin && !options.follow) {
            // A recording is told by its first bytes, whatever its name.
            char head[AUDIO_HEAD_SIZE];
            const ssize_t got = pread(in, head, sizeof head, 0);
            audio = got > 0 && looksLikeAudio(head, got);
        }
        bool read = in >= 0;
        if (read && audio) {
            const HearingResult heard = hearRecording(in, file, options, writer, takeLine,
                                                      [&](const RecordingStart &start) {
                                                          if (sharing)
                                                              sharing->startRecording(start);
                                                      });
            if (outboxFailed)
                return 1;
            if (heard == HearingResult::OutputFailed)
                return options.transcript ? transcriptError() : writeError(writer);
            status |= heard == HearingResult::InputFailed;
        } else if (read && (options.audio || options.transcript)) {
            std::fprintf(stderr,
                         "orvante-decode: '%s' is no recording: neither WAV, FLAC, Ogg nor MP3\n",
                         name);
            status = 1;
        } else if (read && options.follow) {
            // What a file holds already tells a binary one; a pipe's bytes are yet to come.
            QByteArray head(BINARY_SAMPLE_BYTES, '\0');
            const ssize_t got = pread(in, head.data(), size_t(head.size()), 0);
            if (got > 0 && looksPlainlyBinary(QByteArrayView(head.constData(), got))) {
                refuseBinary(name);
                status = 1;
            } else {
                // Following, each frame is written as its line ends.
                read = followBeaconLog(
                    in, file.c_str(), onLine, [&] { return writer.flush(); }, s_stop,
                    sendWhileWaiting);
            }
            if (outboxFailed)
                return 1;
        } else if (read) {
            QByteArray head;
            read = readLogHead(in, head);
            if (read && looksPlainlyBinary(QByteArrayView(head))) {
                refuseBinary(name);
                status = 1;
            } else if (read) {
                read = readBeaconLogLines(afterHead(std::move(head), in), onLine);
            }
            if (outboxFailed)
                return 1;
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
    if (sharing) {
        const int shared = sharing->finish();
        return status != 0 ? status : shared;
    }
    return status;
}
