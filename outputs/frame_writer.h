// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_verdict.h"

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class ChannelReadings;

// Text built in place, for speed: numbers are formatted straight into it.
class OutputBuffer
{
public:
    // Room for n more bytes at end(); written bytes count once advanced over.
    char *space(size_t n)
    {
        if (m_data.size() - m_size < n)
            m_data.resize(std::max(2 * m_data.size(), m_size + n));
        return m_data.data() + m_size;
    }
    void advanceTo(const char *end) { m_size = size_t(end - m_data.data()); }

    void append(const char *text, size_t size)
    {
        std::copy(text, text + size, space(size));
        m_size += size;
    }
    OutputBuffer &operator+=(char c)
    {
        *space(1) = c;
        ++m_size;
        return *this;
    }
    OutputBuffer &operator+=(const std::string &text)
    {
        append(text.data(), text.size());
        return *this;
    }
    template <size_t N> OutputBuffer &operator+=(const char (&text)[N])
    {
        append(text, N - 1);
        return *this;
    }

    const char *data() const { return m_data.data(); }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    std::string toString() const { return std::string(m_data.data(), m_size); }

private:
    std::vector<char> m_data = std::vector<char>(256);
    size_t m_size = 0;
};

// The batch decoder's output, also the window's export of frames: CSV with a header row
// and a row per frame, or a JSON object per frame and line. Rows are built in a buffer and
// written to standard output in blocks of about 64 KiB, or one at a time to a terminal;
// or they are added to a text in memory.
class FrameWriter
{
public:
    enum class Format
    {
        Csv,
        JsonLines
    };

    // Rows go to standard output, or to *memory when it is given.
    FrameWriter(Format format, bool texts, QByteArray *memory = nullptr);
    ~FrameWriter();
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;

    // Whether a write failed, and the errno it failed with: the output is lost from there
    // on, so the caller stops.
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }

    // Writes the CSV header at once, so that a broken output shows before any input is read.
    bool writeHeader();
    // The input the next frames come from, by its name as given ("-" for standard input).
    void setSource(const std::string &name);
    void setSource(const QString &name);
    // A frame line's row: its number across all inputs, its line number in its input.
    bool writeFrame(long long number, qint64 lineNumber, const LineVerdict &verdict);
    // Writes out what is buffered.
    bool flush();

private:
    bool writeOut();

    Format m_format;
    bool m_texts;
    QByteArray *m_memory;
    bool m_terminal;
    std::unique_ptr<ChannelReadings> m_readings;
    std::string m_sourceCsv, m_sourceJson; // the source's field, ready to append
    OutputBuffer m_out;                    // rows not yet written
    int m_error = 0;
};
