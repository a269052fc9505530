// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/frames_to_file.h"

#include "decoding/line_verdict.h"
#include "outputs/durable_write.h"
#include "sources/log_text.h"

#include <vector>

namespace {

// Characters of the text judged at a time: some tens of thousands of lines.
constexpr qsizetype TEXT_PART = 1 << 20;

} // namespace

bool writeFramesOfText(QStringView text, const QString &source, FrameWriter::Format format,
                       const FrameRowsOut &out, qint64 *frames)
{
    QByteArray rows;
    FrameWriter writer(format, false, &rows);
    writer.writeHeader();
    writer.setSource(source);
    *frames = 0;
    qint64 linesBefore = 0;
    qsizetype from = 0;
    do {
        const qsizetype to = partEnd(text, from, TEXT_PART);
        const bool last = to == text.size();
        // The lines as the window's decoder takes them, each numbered from 1. A part but
        // the last ends with a line end, after which the decoder sees an empty line: the
        // next part's first.
        const std::vector<LineVerdict> verdicts =
            textVerdicts(withCrLfLineEnds(text.sliced(from, to - from)));
        const size_t lines = last || verdicts.empty() ? verdicts.size() : verdicts.size() - 1;
        for (size_t line = 0; line < lines; ++line) {
            if (verdicts[line].isFrame())
                writer.writeFrame(++*frames, linesBefore + qint64(line) + 1, verdicts[line]);
        }
        linesBefore += qint64(lines);
        from = to;
        writer.flush();
        if (!out(rows, from))
            return false;
        rows.resize(0);
    } while (from < text.size());
    return true;
}

FramesToFile::FramesToFile(const QString &text, const QString &source, FrameWriter::Format format,
                           const QString &path, Cancellation cancelled)
    : m_text(text), m_source(source), m_path(path), m_format(format),
      m_cancelled(std::move(cancelled))
{
}

void FramesToFile::write()
{
    DurableFile file(m_path);
    QString error;
    qint64 frames = 0;
    const bool written = file.open(&error) &&
                         writeFramesOfText(
                             m_text, m_source, m_format,
                             [&](const QByteArray &rows, qsizetype done) {
                                 if (*m_cancelled || !file.write(rows, &error))
                                     return false;
                                 emit progress(done, m_text.size());
                                 return true;
                             },
                             &frames) &&
                         !*m_cancelled && file.commit(&error);
    if (*m_cancelled)
        return; // the file removes what it wrote
    if (written)
        emit finished(frames);
    else
        emit failed(error);
}
