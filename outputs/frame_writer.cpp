// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/frame_writer.h"

#include "decoding/beacon_decoder.h"
#include "decoding/channel_table.h"
#include "decoding/value_text.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// Rows gather up to this size before they are written.
constexpr size_t BLOCK = 64 * 1024;

void appendInteger(OutputBuffer &out, long long value)
{
    char *at = out.space(24);
    out.advanceTo(std::to_chars(at, at + 24, value).ptr);
}

// The shortest text that reads back as the same double.
void appendShortest(OutputBuffer &out, double value)
{
    char *at = out.space(32);
    out.advanceTo(std::to_chars(at, at + 32, value).ptr);
}

// Text that CSV and JSON take as it is, the common case: printable ASCII without quotes,
// commas or backslashes. Appends nothing and returns false for any other.
bool appendPlain(OutputBuffer &out, QStringView text)
{
    char *at = out.space(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c >= 0x7F || c == ',' || c == '"' || c == '\\')
            return false;
        at[i] = char(c);
    }
    out.advanceTo(at + text.size());
    return true;
}

// RFC 4180: quoted when it holds a comma, a quote or a line end, quotes doubled.
void appendCsvField(OutputBuffer &out, QStringView text)
{
    if (appendPlain(out, text))
        return;
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') &&
        !utf8.contains('\n')) {
        out.append(utf8.constData(), size_t(utf8.size()));
        return;
    }
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendJsonString(OutputBuffer &out, QStringView text)
{
    out += '"';
    if (appendPlain(out, text)) {
        out += '"';
        return;
    }
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out.append(escaped, 6);
        } else {
            out += c;
        }
    }
    out += '"';
}

template <typename Append> std::string piece(Append &&append)
{
    OutputBuffer out;
    append(out);
    return out.toString();
}

} // namespace

// Every reading a channel can take, ready to append in each form the output gives it: a
// channel reads a field of one or two hex digits, 0 to 255, and its value is channelValue
// of that field, as convertPayload computes it. Looked up, a frame costs no arithmetic and
// no formatting: each text is made once, at start, by the functions that would make it
// per frame (and still do for a reading that is not kept).
class ChannelReadings
{
public:
    enum class Form
    {
        Number, // the shortest text that reads back as the same double
        CsvText,
        JsonText
    };

    explicit ChannelReadings(bool withTexts)
    {
        for (size_t channel = 0; channel < CHANNEL_COUNT; ++channel) {
            for (size_t field = 0; field < FIELD_VALUES; ++field) {
                const double value = channelValue(int(channel), std::int32_t(field));
                m_values[channel][field] = value;
                m_numbers[channel][field] =
                    Piece(piece([&](OutputBuffer &out) { appendShortest(out, value); }));
                if (withTexts) {
                    m_csv[channel][field] = Piece(piece([&](OutputBuffer &out) {
                        appendSlowly(out, Form::CsvText, int(channel), value);
                    }));
                    m_json[channel][field] = Piece(piece([&](OutputBuffer &out) {
                        appendSlowly(out, Form::JsonText, int(channel), value);
                    }));
                }
            }
        }
    }

    // The readings of a frame from the fields of its payload, in one form: the first after
    // `first`, each other after `separator`.
    void append(OutputBuffer &out, Form form, const ChannelFields &fields, char first,
                char separator) const
    {
        if (appendKept(out, form, fields, first, separator))
            return;
        for (size_t i = 0; i < CHANNEL_COUNT; ++i) {
            out += i == 0 ? first : separator;
            const std::int32_t field = fields[i];
            if (inTable(field) && table(form)[i][size_t(field)].appendTo(out))
                continue;
            appendSlowly(out, form, int(i),
                         inTable(field) ? m_values[i][size_t(field)] : channelValue(int(i), field));
        }
    }

private:
    static constexpr size_t FIELD_VALUES = 256;

    // A text of up to SHORT bytes, copied whole as one fixed-size move. A longer one is not
    // kept but made when needed.
    class Piece
    {
    public:
        static constexpr size_t SHORT = 23;

        Piece() = default;
        explicit Piece(const std::string &text)
        {
            if (text.size() > SHORT)
                return;
            std::copy(text.begin(), text.end(), m_bytes.begin());
            m_size = static_cast<unsigned char>(text.size());
        }
        bool kept() const { return m_size <= SHORT; }
        // A kept text to at, which has room for SHORT bytes; returns its end.
        char *copyTo(char *at) const
        {
            std::memcpy(at, m_bytes.data(), SHORT);
            return at + m_size;
        }
        // Whether the text was kept, and so appended.
        bool appendTo(OutputBuffer &out) const
        {
            if (!kept())
                return false;
            out.advanceTo(copyTo(out.space(SHORT)));
            return true;
        }

    private:
        std::array<char, SHORT> m_bytes{};
        unsigned char m_size = SHORT + 1; // not kept
    };

    template <typename T> using Table = std::array<std::array<T, FIELD_VALUES>, CHANNEL_COUNT>;

    // Always, for the fields of a payload; the rest is for safety's sake.
    static bool inTable(std::int32_t field) { return field >= 0 && size_t(field) < FIELD_VALUES; }

    const Table<Piece> &table(Form form) const
    {
        return form == Form::Number ? m_numbers : form == Form::CsvText ? m_csv : m_json;
    }

    static void appendSlowly(OutputBuffer &out, Form form, int channel, double value)
    {
        if (form == Form::Number) {
            appendShortest(out, value);
            return;
        }
        const std::optional<QString> text = renderChannelValue(channel, value);
        if (form == Form::CsvText)
            appendCsvField(out, text.value_or(QString()));
        else if (text)
            appendJsonString(out, *text);
        else
            out += "null";
    }

    // All readings kept, as they are for every payload: copied in one go, without a check
    // of room between them. False, with nothing appended, should one not be kept.
    bool appendKept(OutputBuffer &out, Form form, const ChannelFields &fields, char first,
                    char separator) const
    {
        const Table<Piece> &pieces = table(form);
        char *at = out.space(CHANNEL_COUNT * (Piece::SHORT + 1));
        for (size_t i = 0; i < CHANNEL_COUNT; ++i) {
            const std::int32_t field = fields[i];
            if (!inTable(field) || !pieces[i][size_t(field)].kept())
                return false;
            *at++ = i == 0 ? first : separator;
            at = pieces[i][size_t(field)].copyTo(at);
        }
        out.advanceTo(at);
        return true;
    }

    Table<double> m_values;
    Table<Piece> m_numbers, m_csv, m_json;
};

FrameWriter::FrameWriter(Format format, bool texts, QByteArray *memory)
    : m_format(format), m_texts(texts), m_memory(memory),
      m_terminal(!memory && isatty(STDOUT_FILENO)),
      m_readings(std::make_unique<ChannelReadings>(format == Format::JsonLines || texts))
{
    m_out.space(BLOCK + BLOCK / 4);
}

FrameWriter::~FrameWriter() = default;

bool FrameWriter::writeHeader()
{
    if (m_format != Format::Csv)
        return true;
    ChannelTable table;
    initChannelTable(table);
    m_out += "frame,source,line,time,payload";
    for (const ChannelInfo &channel : table) {
        m_out += ',';
        appendCsvField(m_out, channelCaption(channel));
    }
    m_out += ",notes\r\n";
    return flush();
}

void FrameWriter::setSource(const std::string &name)
{
    setSource(QString::fromLocal8Bit(name.c_str()));
}

void FrameWriter::setSource(const QString &text)
{
    m_sourceCsv = piece([&](OutputBuffer &out) {
        out += ',';
        appendCsvField(out, text);
        out += ',';
    });
    m_sourceJson = piece([&](OutputBuffer &out) {
        out += ",\"source\":";
        appendJsonString(out, text);
        out += ",\"line\":";
    });
}

bool FrameWriter::writeFrame(long long number, qint64 lineNumber, const LineVerdict &verdict)
{
    using Form = ChannelReadings::Form;
    ChannelFields fields;
    readChannelFields(verdict.payload, fields);
    if (m_format == Format::Csv) {
        appendInteger(m_out, number);
        m_out += m_sourceCsv;
        appendInteger(m_out, lineNumber);
        m_out += ',';
        appendPlain(m_out, verdict.time); // digits, "-", ":", ".", "T" and "Z"
        m_out += ',';
        appendCsvField(m_out, verdict.payload);
        m_readings->append(m_out, m_texts ? Form::CsvText : Form::Number, fields, ',', ',');
        m_out += ',';
        if (!verdict.notes.isEmpty())
            appendCsvField(m_out, verdict.diagnostic());
        m_out += "\r\n";
    } else {
        m_out += "{\"frame\":";
        appendInteger(m_out, number);
        m_out += m_sourceJson;
        appendInteger(m_out, lineNumber);
        m_out += ",\"time\":";
        if (verdict.time.isEmpty())
            m_out += "null";
        else
            appendJsonString(m_out, verdict.time);
        m_out += ",\"payload\":";
        appendJsonString(m_out, verdict.payload);
        m_out += ",\"values\":";
        m_readings->append(m_out, Form::Number, fields, '[', ',');
        m_out += "],\"texts\":";
        m_readings->append(m_out, Form::JsonText, fields, '[', ',');
        m_out += "],\"notes\":[";
        for (qsizetype i = 0; i < verdict.notes.size(); ++i) {
            if (i > 0)
                m_out += ',';
            appendJsonString(m_out, verdict.notes[i].text);
        }
        m_out += "]}\n";
    }
    return m_out.size() < BLOCK && !m_terminal ? true : writeOut();
}

bool FrameWriter::flush()
{
    if (writeOut() && !m_memory && std::fflush(stdout) != 0)
        m_error = errno;
    return !failed();
}

bool FrameWriter::writeOut()
{
    if (m_memory && m_out.size() > 0)
        m_memory->append(m_out.data(), qsizetype(m_out.size()));
    else if (!failed() && m_out.size() > 0 &&
             std::fwrite(m_out.data(), 1, m_out.size(), stdout) != m_out.size())
        m_error = errno ? errno : EIO;
    m_out.clear();
    return !failed();
}
