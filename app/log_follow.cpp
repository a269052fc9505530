#include "app/log_follow.h"

#include "sources/text_stream_decoder.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long POLL_INTERVAL_MS = 250;
constexpr qint64 READ_SIZE = 1 << 16;

// The lines of a growing text, each judged once its end has come, as readBeaconLogLines
// judges them: whole while no longer than its buffer, else in pieces, in bounded memory.
class LineAssembler
{
public:
    explicit LineAssembler(const LineHandler &onLine) : m_onLine(onLine) {}

    // False when onLine asks to stop.
    bool take(QStringView text)
    {
        for (qsizetype from = 0; from < text.size();) {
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
        if (!m_line.isEmpty() || m_inLongLine)
            endLine();
    }

    // Starts on a new text.
    void reset()
    {
        m_line.clear();
        if (m_inLongLine)
            m_judge.finish();
        m_inLongLine = false;
        m_lineNumber = 0;
    }

private:
    bool endLine()
    {
        const LineVerdict verdict = m_inLongLine ? m_judge.finish() : scannedLineVerdict(m_line);
        m_line.clear();
        m_inLongLine = false;
        return m_onLine(++m_lineNumber, verdict);
    }

    const LineHandler &m_onLine;
    QString m_line;
    PiecewiseLineVerdict m_judge;
    bool m_inLongLine = false;
    qint64 m_lineNumber = 0;
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void waitForMore()
{
    timespec interval{0, POLL_INTERVAL_MS * 1000000};
    nanosleep(&interval, nullptr); // a signal ends it early
}

} // namespace

bool followBeaconLog(int log, const char *path, const LineHandler &onLine,
                     const std::function<bool()> &afterReading,
                     const volatile std::sig_atomic_t &stop)
{
    int fd = log;
    struct stat identity = {};
    if (::fstat(fd, &identity) != 0)
        return false;
    qint64 offset = 0;
    TextStreamDecoder decoder;
    LineAssembler lines(onLine);
    QByteArray buffer(READ_SIZE, Qt::Uninitialized);
    // Closes a file opened here, as it takes a new one or ends.
    const auto release = [&fd, log] {
        if (fd != log)
            ::close(fd);
    };
    const auto fail = [&release] {
        const int error = errno;
        release();
        errno = error;
        return false;
    };

    for (;;) {
        const bool last = stop;
        // What the log has now; a writer that goes on meanwhile is read at the next round.
        struct stat now = {};
        if (::fstat(fd, &now) != 0)
            return fail();
        while (offset < now.st_size && (last || !stop)) {
            const ssize_t n = ::pread(fd, buffer.data(), size_t(READ_SIZE), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail();
            if (n == 0)
                break;
            offset += n;
            if (!lines.take(decoder.decode(QByteArrayView(buffer.constData(), n)))) {
                release();
                return true;
            }
        }
        if (last) {
            if (lines.take(decoder.finish()))
                lines.finish();
            release();
            return true;
        }
        if (!afterReading()) {
            release();
            return true;
        }
        if (!stop)
            waitForMore();

        // A new file of the name, or a shorter one: the log starts over. While the name is
        // missing (removed, not yet written anew), the open file is read on.
        struct stat named = {}, opened = {};
        bool restart = false;
        if (::stat(path, &named) == 0 && !sameFile(named, identity)) {
            const int next = ::open(path, O_RDONLY | O_CLOEXEC);
            if (next >= 0 && ::fstat(next, &opened) == 0) {
                release();
                fd = next;
                identity = opened;
                restart = true;
            } else if (next >= 0) {
                ::close(next);
            }
        } else if (::fstat(fd, &now) == 0 && now.st_size < offset) {
            restart = true;
        }
        if (restart) {
            offset = 0;
            decoder.reset();
            lines.reset();
        }
    }
}
