// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/log_follow.h"

#include "decoding/split_beacon.h"
#include "sources/growing_file.h"

#include <QString>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{250};

// The lines of a growing text, each judged once its end has come, as readBeaconLogLines
// judges them: whole while no longer than its buffer, else in pieces, in bounded memory.
class LineAssembler
{
public:
    explicit LineAssembler(const LineHandler &onLine) : m_lines(onLine) {}

    // False when onLine asks to stop. markedLineStarts: where in the text a line begins
    // whose U+FEFF was dropped, which its columns count.
    bool take(QStringView text, const QList<qsizetype> &markedLineStarts)
    {
        auto marked = markedLineStarts.cbegin();
        for (qsizetype from = 0; from < text.size();) {
            if (marked != markedLineStarts.cend() && *marked == from) {
                m_lineOpenedWithMark = true;
                ++marked;
            }
            const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
            const QStringView part = text.sliced(from, (end < 0 ? text.size() : end) - from);
            if (m_inLongLine) {
                m_judge.add(part);
            } else {
                m_line += part;
                if (m_line.size() > TextReader::DEFAULT_BUFFER_SIZE) {
                    m_judge.add(m_line);
                    m_line.clear();
                    m_inLongLine = true;
                }
            }
            if (end < 0)
                break;
            if (!endLine())
                return false;
            from = end + 1;
        }
        return true;
    }

    // The last line, which has no line end.
    void finish()
    {
        if ((!m_line.isEmpty() || m_inLongLine) && !endLine())
            return;
        m_lines.finish();
    }

    // Starts on a new text.
    void reset()
    {
        m_line.clear();
        if (m_inLongLine)
            m_judge.finish();
        m_inLongLine = false;
        m_lineOpenedWithMark = false;
        m_lineNumber = 0;
    }

private:
    bool endLine()
    {
        const bool whole = !m_inLongLine;
        LineVerdict verdict = whole ? scannedLineVerdict(m_line) : m_judge.finish();
        const bool going =
            m_lines.add(++m_lineNumber, m_line, whole, std::move(verdict), m_lineOpenedWithMark);
        m_line.clear();
        m_inLongLine = false;
        m_lineOpenedWithMark = false;
        return going;
    }

    SplitBeaconHints m_lines;
    QString m_line;
    PiecewiseLineVerdict m_judge;
    bool m_inLongLine = false;
    bool m_lineOpenedWithMark = false;
    qint64 m_lineNumber = 0;
};

void waitForMore(const std::function<void(std::chrono::milliseconds)> &wait)
{
    if (wait) {
        wait(POLL_INTERVAL);
        return;
    }
    timespec interval{0, long(std::chrono::nanoseconds(POLL_INTERVAL).count())};
    nanosleep(&interval, nullptr); // a signal ends it early
}

} // namespace

bool followBeaconLog(int fd, const char *path, const LineHandler &onLine,
                     const std::function<bool()> &afterReading,
                     const volatile std::sig_atomic_t &stop,
                     const std::function<void(std::chrono::milliseconds)> &wait)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return false;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // fd stays the caller's
    if (own < 0)
        return false;
    GrowingFile log(own, info, path);
    LineAssembler lines(onLine);
    bool stopped = false; // by onLine
    const auto take = [&lines, &log, &stopped](QStringView text) {
        stopped = !lines.take(text, log.markedLineStarts());
        return !stopped;
    };

    for (;;) {
        const bool last = stop;
        if (!log.readNew(take))
            return false;
        if (stopped)
            return true;
        if (last || log.atEnd()) {
            const QString rest = log.finish();
            if (lines.take(rest, log.markedLineStarts()))
                lines.finish();
            return true;
        }
        if (!afterReading())
            return true;
        if (!stop && !log.moreWaiting())
            waitForMore(wait);
        const GrowingFile::Change change = log.check(take);
        if (stopped)
            return true;
        switch (change) {
        case GrowingFile::Change::None:
            break;
        case GrowingFile::Change::StartedOver:
            lines.finish(); // the old text's last line, ended or not
            lines.reset();
            break;
        case GrowingFile::Change::Failed:
            return false;
        }
    }
}
