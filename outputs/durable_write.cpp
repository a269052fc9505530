// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes that survive a full disk: every system call is checked, and the data
// is on disk and read back before the file takes its final name.
#include "outputs/durable_write.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Large writes go in pieces the kernel accepts whole.
constexpr qint64 LARGEST_WRITE = 1 << 30;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file beside path, named after it with a random ending: "shot.png.x7Qk2a".
int createBeside(const QByteArray &path, QByteArray *created)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = path + '.';
        for (int i = 0; i < 6; ++i)
            name += LETTERS[QRandomGenerator::global()->bounded(int(sizeof LETTERS) - 1)];
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            *created = name;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno is EEXIST
}

// Every byte written; false with the failing call's errno otherwise.
bool writeAll(int fd, QByteArrayView bytes, int *error)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min(left, LARGEST_WRITE)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A regular file that takes no bytes at all has no room for them.
            *error = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Synced and closed; false with the failing call's errno otherwise.
bool syncClose(int fd, int *error)
{
    bool ok = true;
    if (::fsync(fd) != 0) {
        *error = errno;
        ok = false;
    }
    // A close that fails (EINTR included) may have lost data: never trust it.
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

// Every byte written, synced and closed; false with the failing call's errno otherwise.
bool writeSyncClose(int fd, const QByteArray &bytes, int *error)
{
    if (!writeAll(fd, bytes, error)) {
        ::close(fd);
        return false;
    }
    return syncClose(fd, error);
}

// Reads up to limit bytes of the file at path, handing each piece to onPiece.
template <typename OnPiece>
bool readPieces(const QByteArray &path, qint64 limit, OnPiece &&onPiece, int *error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // From malloc, whose size the compiler sees, so that each read is checked against it as
    // it runs (a fortified read); it cannot see the size of a QByteArray's.
    const qint64 size = std::clamp<qint64>(limit, 1, 1 << 20);
    const std::unique_ptr<char, decltype(&std::free)> piece(
        static_cast<char *>(std::malloc(size_t(size))), &std::free);
    if (!piece) {
        *error = ENOMEM;
        ::close(fd);
        return false;
    }
    qint64 got = 0;
    bool ok = true;
    while (got < limit) {
        const ssize_t n = ::read(fd, piece.get(), size_t(std::min(limit - got, size)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            ok = false;
        }
        if (n <= 0)
            break;
        onPiece(QByteArrayView(piece.get(), n));
        got += n;
    }
    ::close(fd);
    return ok;
}

// The size and checksum of a file read whole.
bool checksumOf(const QByteArray &path, QCryptographicHash *checksum, qint64 *size, int *error)
{
    *size = 0;
    return readPieces(
        path, std::numeric_limits<qint64>::max(),
        [&](QByteArrayView piece) {
            checksum->addData(piece);
            *size += piece.size();
        },
        error);
}

// Up to limit bytes of the file, so a file longer than expected shows as such.
bool readBack(const QByteArray &path, qint64 limit, QByteArray *bytes, int *error)
{
    bytes->clear();
    bytes->reserve(qsizetype(limit));
    return readPieces(
        path, limit, [bytes](QByteArrayView piece) { bytes->append(piece); }, error);
}

// Makes the new name itself durable. Folders that cannot be synced say EINVAL.
bool syncFolderOf(const QByteArray &path, int *error)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok)
        *error = errno;
    ::close(fd);
    return ok;
}

// Renames the file created beside target to target and syncs the folder. From the rename
// on, *created names target, so that a failure after it removes the file under its
// final name.
bool moveIntoPlace(QByteArray *created, const QByteArray &target, int *error)
{
    if (::rename(created->constData(), target.constData()) != 0) {
        *error = errno;
        return false;
    }
    *created = target;
    return syncFolderOf(target, error);
}

} // namespace

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error,
                      const ReadBackCheck &check)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray created;
    const auto fail = [&](const QString &reason) {
        if (!created.isEmpty())
            ::unlink(created.constData());
        *error = reason;
        return false;
    };

    int failure = 0;
    const int fd = createBeside(target, &created);
    if (fd < 0)
        return fail(systemReason(errno));
    if (!writeSyncClose(fd, bytes, &failure))
        return fail(systemReason(failure));

    QByteArray stored;
    if (!readBack(created, bytes.size() + 1, &stored, &failure))
        return fail(systemReason(failure));
    if (stored.size() != bytes.size())
        return fail(QStringLiteral("the file read back holds %1 of the %2 bytes written")
                        .arg(stored.size())
                        .arg(bytes.size()));
    if (stored != bytes)
        return fail(QStringLiteral("the file read back differs from the bytes written"));
    QString reason;
    if (check && !check(stored, &reason))
        return fail(reason);

    if (!moveIntoPlace(&created, target, &failure))
        return fail(systemReason(failure));
    return true;
}

// MD5 guards against bytes lost or changed on their way to the disk, not against anyone
// who would change them: it is the quickest checksum Qt has.
DurableFile::DurableFile(const QString &path)
    : m_target(QFile::encodeName(path)), m_checksum(QCryptographicHash::Md5)
{
}

DurableFile::~DurableFile()
{
    discard();
}

bool DurableFile::fail(const QString &reason, QString *error)
{
    discard();
    *error = reason;
    return false;
}

void DurableFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_created.isEmpty())
        ::unlink(m_created.constData());
    m_created.clear();
}

bool DurableFile::open(QString *error)
{
    discard();
    m_written = 0;
    m_checksum.reset();
    m_fd = createBeside(m_target, &m_created);
    return m_fd >= 0 || fail(systemReason(errno), error);
}

bool DurableFile::write(QByteArrayView bytes, QString *error)
{
    if (m_fd < 0)
        return fail(systemReason(EBADF), error);
    int failure = 0;
    if (!writeAll(m_fd, bytes, &failure))
        return fail(systemReason(failure), error);
    m_checksum.addData(bytes);
    m_written += bytes.size();
    return true;
}

bool DurableFile::commit(QString *error)
{
    if (m_fd < 0)
        return fail(systemReason(EBADF), error);
    int failure = 0;
    const bool synced = syncClose(std::exchange(m_fd, -1), &failure);
    if (!synced)
        return fail(systemReason(failure), error);

    QCryptographicHash stored(QCryptographicHash::Md5);
    qint64 storedSize = 0;
    if (!checksumOf(m_created, &stored, &storedSize, &failure))
        return fail(systemReason(failure), error);
    if (storedSize != m_written)
        return fail(QStringLiteral("the file read back holds %1 of the %2 bytes written")
                        .arg(storedSize)
                        .arg(m_written),
                    error);
    if (stored.result() != m_checksum.result())
        return fail(QStringLiteral("the file read back differs from the bytes written"), error);

    if (!moveIntoPlace(&m_created, m_target, &failure))
        return fail(systemReason(failure), error);
    m_created.clear();
    return true;
}
