// Batch decoder: turns beacon logs into one row of channel values per frame.
#include "decoding/beacon_log.h"
#include "decoding/channel_table.h"
#include "decoding/value_text.h"

#include <array>
#include <cerrno>
#include <charconv>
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
    "Decodes the beacon frames of each FILE (standard input when none, or for \"-\")\n"
    "into one row of 58 channel values per frame.\n"
    "\n"
    "  --format csv    comma-separated values with a header row (the default)\n"
    "  --format jsonl  one JSON object per frame and line\n"
    "  --text          csv: the display texts (\"ON\", \"12.54\") instead of the numbers\n"
    "  --report        on standard error: a warning for each line that is a frame only\n"
    "                  by a stretch or almost a frame, and a summary after each FILE\n"
    "  --help          show this help\n";

enum class Format
{
    Csv,
    JsonLines
};

struct Options
{
    Format format = Format::Csv;
    bool texts = false;
    bool report = false;
    std::vector<std::string> files;
};

// Field texts are short: most appends stay within the line's reserved capacity.
void appendInteger(std::string &out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendNumber(std::string &out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendCsvField(std::string &out, const QByteArray &utf8)
{
    if (utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n')) {
        out += '"';
        for (char c : utf8) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    } else {
        out.append(utf8.constData(), size_t(utf8.size()));
    }
}

// Text that CSV and JSON take as it is, the common case: printable ASCII without quotes,
// commas or backslashes.
bool appendPlain(std::string &out, QStringView text)
{
    const size_t size = out.size();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F || u == ',' || u == '"' || u == '\\') {
            out.resize(size);
            return false;
        }
        out += char(u);
    }
    return true;
}

void appendCsvField(std::string &out, QStringView text)
{
    if (!appendPlain(out, text))
        appendCsvField(out, text.toUtf8());
}

void appendJsonString(std::string &out, const QByteArray &utf8)
{
    out += '"';
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendJsonString(std::string &out, QStringView text)
{
    out += '"';
    if (appendPlain(out, text)) {
        out += '"';
        return;
    }
    out.pop_back();
    appendJsonString(out, text.toUtf8());
}

// The display texts of every value a channel can take, ready to append: a channel reads
// a field of one or two hex digits, 0 to 255, and renders the value computed from it.
class ValueTexts
{
public:
    static constexpr int FIELD_VALUES = 256;

    ValueTexts()
    {
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            for (int field = 0; field < FIELD_VALUES; ++field) {
                Entry &entry = m_entries[size_t(channel)][size_t(field)];
                entry.value = channelValue(channel, field);
                const std::optional<QString> text = renderChannelValue(channel, entry.value);
                appendCsvField(entry.csv, text.value_or(QString()));
                if (text)
                    appendJsonString(entry.json, *text);
                else
                    entry.json = "null";
            }
        }
    }

    // The entry for the value a channel read from its field, or null should the value be
    // another (it never is: both come from channelValue).
    const std::string *csv(int channel, std::int32_t field, double value) const
    {
        const Entry *entry = find(channel, field, value);
        return entry ? &entry->csv : nullptr;
    }
    const std::string *json(int channel, std::int32_t field, double value) const
    {
        const Entry *entry = find(channel, field, value);
        return entry ? &entry->json : nullptr;
    }

private:
    struct Entry
    {
        double value;
        std::string csv, json;
    };

    const Entry *find(int channel, std::int32_t field, double value) const
    {
        if (field < 0 || field >= FIELD_VALUES)
            return nullptr;
        const Entry &entry = m_entries[size_t(channel)][size_t(field)];
        return std::memcmp(&entry.value, &value, sizeof value) == 0 ? &entry : nullptr;
    }

    std::array<std::array<Entry, FIELD_VALUES>, CHANNEL_COUNT> m_entries;
};

// One input as the output and the report name it.
struct Source
{
    explicit Source(const std::string &file) : name(file)
    {
        const QString text = QString::fromLocal8Bit(file.c_str());
        appendCsvField(csv, text);
        csv += ',';
        json = ",\"source\":";
        appendJsonString(json, text);
        json += ",\"line\":";
    }

    std::string name; // as given on the command line, "-" for standard input
    std::string csv;  // ready to append, each with what follows it
    std::string json;
};

class FrameWriter
{
public:
    explicit FrameWriter(const Options &options) : m_options(options)
    {
        if (options.format == Format::JsonLines || options.texts)
            m_texts = std::make_unique<ValueTexts>();
        m_line.reserve(4096);
    }

    // Whether a write failed, and the errno it failed with: the output is lost from there
    // on, so the caller stops.
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }

    // A broken output shows at once, before any input is read.
    bool writeHeader()
    {
        if (m_options.format != Format::Csv)
            return true;
        ChannelTable table;
        initChannelTable(table);
        m_line = "frame,source,line,time,payload";
        for (const ChannelInfo &channel : table) {
            m_line += ',';
            appendCsvField(m_line, channelCaption(channel));
        }
        m_line += "\r\n";
        return writeLine() && flush();
    }

    bool flush()
    {
        if (!failed() && std::fflush(stdout) != 0)
            m_error = errno;
        return !failed();
    }

    bool writeFrame(long long number, const Source &source, qint64 lineNumber,
                    const LineVerdict &verdict, const ChannelValues &values)
    {
        ChannelFields fields;
        if (m_texts)
            readChannelFields(verdict.payload, fields);
        m_line.clear();
        if (m_options.format == Format::Csv) {
            appendInteger(m_line, number);
            m_line += ',';
            m_line += source.csv;
            appendInteger(m_line, lineNumber);
            m_line += ',';
            appendPlain(m_line, verdict.time); // digits, "-", ":", ".", "T" and "Z"
            m_line += ',';
            appendCsvField(m_line, verdict.payload);
            for (int i = 0; i < CHANNEL_COUNT; ++i) {
                m_line += ',';
                const double value = values[size_t(i)];
                if (!m_options.texts)
                    appendNumber(m_line, value);
                else if (const std::string *text = m_texts->csv(i, fields[size_t(i)], value))
                    m_line += *text;
                else
                    appendCsvField(m_line, renderChannelValue(i, value).value_or(QString()));
            }
            m_line += "\r\n";
        } else {
            m_line += "{\"frame\":";
            appendInteger(m_line, number);
            m_line += source.json;
            appendInteger(m_line, lineNumber);
            m_line += ",\"time\":";
            if (verdict.time.isEmpty())
                m_line += "null";
            else
                appendJsonString(m_line, verdict.time);
            m_line += ",\"payload\":";
            appendJsonString(m_line, verdict.payload);
            m_line += ",\"values\":[";
            for (int i = 0; i < CHANNEL_COUNT; ++i) {
                if (i > 0)
                    m_line += ',';
                appendNumber(m_line, values[size_t(i)]);
            }
            m_line += "],\"texts\":[";
            for (int i = 0; i < CHANNEL_COUNT; ++i) {
                if (i > 0)
                    m_line += ',';
                const double value = values[size_t(i)];
                if (const std::string *text = m_texts->json(i, fields[size_t(i)], value)) {
                    m_line += *text;
                } else {
                    const std::optional<QString> slow = renderChannelValue(i, value);
                    if (slow)
                        appendJsonString(m_line, *slow);
                    else
                        m_line += "null";
                }
            }
            m_line += "],\"notes\":[";
            for (qsizetype i = 0; i < verdict.notes.size(); ++i) {
                if (i > 0)
                    m_line += ',';
                appendJsonString(m_line, verdict.notes[i].text);
            }
            m_line += "]}\n";
        }
        return writeLine();
    }

private:
    bool writeLine()
    {
        if (!failed() && std::fwrite(m_line.data(), 1, m_line.size(), stdout) != m_line.size())
            m_error = errno ? errno : EIO;
        return !failed();
    }

    const Options &m_options;
    std::unique_ptr<ValueTexts> m_texts;
    std::string m_line;
    int m_error = 0;
};

// The warnings of --report on standard error, in the form compilers use so that editors
// can jump to the line: "SOURCE:LINE:COLUMN: warning: TEXT". Columns count code points.
class Reporter
{
public:
    void add(const Source &source, qint64 lineNumber, const LineVerdict &verdict)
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
        std::string line = source.name + ':';
        appendInteger(line, lineNumber);
        line += ':';
        appendInteger(line, verdict.notes.first().column);
        line += ": warning: ";
        const QByteArray text = verdict.diagnostic().toUtf8();
        line.append(text.constData(), size_t(text.size()));
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    // The summary of a source, then starts on the next.
    void summarise(const Source &source)
    {
        std::fprintf(stderr,
                     "%s: %lld lines, %lld frames (%lld with non-hexadecimal characters, %lld "
                     "without the marker), %lld near misses\n",
                     source.name.c_str(), m_lines, m_frames, m_nonHex, m_withoutMarker,
                     m_nearMisses);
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
        } else if (arg == "--text") {
            options.texts = true;
        } else if (arg == "--report") {
            options.report = true;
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
    if (options.files.empty())
        options.files.push_back("-");
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    // Large blocks to a file or pipe; a terminal keeps its lines coming as they are decoded.
    static char outputBuffer[64 * 1024];
    if (!isatty(STDOUT_FILENO))
        std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    FrameWriter writer(options);
    if (!writer.writeHeader())
        return writeError(writer);

    int status = 0;
    long long frameNumber = 0;
    Reporter reporter;
    for (const std::string &file : options.files) {
        const Source source(file);
        const bool isStdin = file == "-";
        const int in = isStdin ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const auto onLine = [&](qint64 lineNumber, const LineVerdict &verdict,
                                const ChannelValues *values) {
            if (options.report)
                reporter.add(source, lineNumber, verdict);
            return !values ||
                   writer.writeFrame(++frameNumber, source, lineNumber, verdict, *values);
        };
        if (in < 0 || !readBeaconLogLines(fileDescriptorSource(in), onLine)) {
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
            reporter.summarise(source);
        }
        if (in >= 0 && !isStdin)
            close(in);
    }
    if (!writer.flush())
        return writeError(writer);
    return status;
}
