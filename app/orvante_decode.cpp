// Batch decoder: turns beacon logs into one row of channel values per frame.
#include "decoding/beacon_log.h"
#include "decoding/channel_table.h"
#include "decoding/value_text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char USAGE[] =
    "Usage: orvante-decode [--format csv|jsonl] [--text] [FILE...]\n"
    "Decodes the beacon frames of each FILE (standard input when none, or for \"-\")\n"
    "into one row of 58 channel values per frame.\n"
    "\n"
    "  --format csv    comma-separated values with a header row (the default)\n"
    "  --format jsonl  one JSON object per frame and line\n"
    "  --text          csv: the display texts (\"ON\", \"12.54\") instead of the numbers\n"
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
    std::vector<std::string> files;
};

void appendNumber(std::string &out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendCsvField(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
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

void appendJsonString(std::string &out, const QString &text)
{
    out += '"';
    for (char c : text.toUtf8()) {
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

class FrameWriter
{
public:
    explicit FrameWriter(const Options &options) : m_options(options) {}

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
        m_line = "frame,payload";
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

    bool writeFrame(long long number, const QString &payload, const ChannelValues &values)
    {
        m_line = std::to_string(number);
        if (m_options.format == Format::Csv) {
            m_line += ',';
            appendCsvField(m_line, payload);
            for (int i = 0; i < CHANNEL_COUNT; ++i) {
                m_line += ',';
                if (m_options.texts)
                    appendCsvField(m_line,
                                   renderChannelValue(i, values[size_t(i)]).value_or(QString()));
                else
                    appendNumber(m_line, values[size_t(i)]);
            }
            m_line += "\r\n";
        } else {
            m_line.insert(0, "{\"frame\":");
            m_line += ",\"payload\":";
            appendJsonString(m_line, payload);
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
                const std::optional<QString> text = renderChannelValue(i, values[size_t(i)]);
                if (text)
                    appendJsonString(m_line, *text);
                else
                    m_line += "null";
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
    std::string m_line;
    int m_error = 0;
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
    FrameWriter writer(options);
    if (!writer.writeHeader())
        return writeError(writer);

    int status = 0;
    long long frameNumber = 0;
    for (const std::string &file : options.files) {
        const bool isStdin = file == "-";
        const int in = isStdin ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const auto writeFrame = [&](const QString &payload, const ChannelValues &values) {
            return writer.writeFrame(++frameNumber, payload, values);
        };
        if (in < 0 || !readBeaconLog(fileDescriptorSource(in), writeFrame)) {
            const int error = errno;
            if (!writer.flush()) // keeps the frames written so far ahead of the message
                return writeError(writer);
            std::fprintf(stderr, "orvante-decode: cannot read '%s': %s\n",
                         isStdin ? "standard input" : file.c_str(), std::strerror(error));
            status = 1;
        }
        if (in >= 0 && !isStdin)
            close(in);
        if (writer.failed())
            return writeError(writer);
    }
    if (!writer.flush())
        return writeError(writer);
    return status;
}
