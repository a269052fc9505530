// SPDX-License-Identifier: GPL-3.0-or-later
/* A full disk on demand, for tests. Preloaded into a process (LD_PRELOAD), this library
 * makes the writes meant for one file fail the way they fail when the disk fills. It
 * stays inactive until ORVANTE_FAULT_PATH is set, and reads its settings at every call,
 * so a test can arm and disarm it while the process runs.
 *
 *   ORVANTE_FAULT_PATH         absolute path of the file. Writes count for it when they go
 *                              to that path, to a temporary file beside it whose name
 *                              begins with the file's name ("shot.png.Ab12Cd"), or to any
 *                              unnamed temporary file (O_TMPFILE) in its folder, which has
 *                              no name to tell it by.
 *   ORVANTE_FAULT_AT           write (default): once ORVANTE_FAULT_AFTER_BYTES bytes are
 *                              written, writes fail with ENOSPC; the write that reaches
 *                              the limit is cut short there, as a real one is.
 *                              lose: writes beyond the limit report success but store
 *                              nothing, like a disk that loses data without a word.
 *                              fsync: fsync and fdatasync fail with ENOSPC.
 *                              close: close fails with ENOSPC (the descriptor is closed).
 *                              read: reads of the file itself, opened for reading only,
 *                              fail with EIO once ORVANTE_FAULT_AFTER_BYTES bytes are read,
 *                              as on a failing disk; its writes go through.
 *   ORVANTE_FAULT_AFTER_BYTES  the bytes that still fit, for write and lose, or that are
 *                              read well, for read (default 0).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum
{
    MAX_FDS = 4096
};

/* Descriptors open on the faulty file, with the bytes written to (or read from) each so
 * far. */
static struct
{
    int watched;
    long long written;
} s_fds[MAX_FDS];

enum FaultAt
{
    FAULT_NONE,
    FAULT_AT_WRITE,
    FAULT_AT_LOSE,
    FAULT_AT_FSYNC,
    FAULT_AT_CLOSE,
    FAULT_AT_READ
};

static void *nextSymbol(const char *name)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        static const char MESSAGE[] = "fault_injection: a C library function is missing\n";
        ssize_t (*realWrite)(int, const void *, size_t) = dlsym(RTLD_NEXT, "write");
        if (realWrite)
            realWrite(2, MESSAGE, sizeof MESSAGE - 1);
        abort();
    }
    return symbol;
}

#define REAL(name, type) ((type)nextSymbol(#name))

static enum FaultAt faultAt(void)
{
    const char *path = getenv("ORVANTE_FAULT_PATH");
    if (!path || !*path)
        return FAULT_NONE;
    const char *at = getenv("ORVANTE_FAULT_AT");
    if (!at || !*at || strcmp(at, "write") == 0)
        return FAULT_AT_WRITE;
    if (strcmp(at, "lose") == 0)
        return FAULT_AT_LOSE;
    if (strcmp(at, "fsync") == 0)
        return FAULT_AT_FSYNC;
    if (strcmp(at, "close") == 0)
        return FAULT_AT_CLOSE;
    if (strcmp(at, "read") == 0)
        return FAULT_AT_READ;
    return FAULT_NONE;
}

static long long faultLimit(void)
{
    const char *text = getenv("ORVANTE_FAULT_AFTER_BYTES");
    return text ? atoll(text) : 0;
}

/* The absolute form of a path given to openat(), without a trailing slash. */
static int absolutePath(int dirfd, const char *path, char *out, size_t size)
{
    char base[PATH_MAX];
    if (path[0] == '/') {
        base[0] = '\0';
    } else if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t length = readlink(link, base, sizeof base - 1);
        if (length < 0)
            return 0;
        base[length] = '\0';
    }
    const int written =
        path[0] == '/' ? snprintf(out, size, "%s", path) : snprintf(out, size, "%s/%s", base, path);
    if (written < 0 || (size_t)written >= size)
        return 0;
    size_t length = strlen(out);
    while (length > 1 && out[length - 1] == '/')
        out[--length] = '\0';
    return 1;
}

static int meantForFaultyFile(int dirfd, const char *path, int flags)
{
    const char *target = getenv("ORVANTE_FAULT_PATH");
    const int reading = faultAt() == FAULT_AT_READ;
    if (!target || !*target || !path || reading != ((flags & O_ACCMODE) == O_RDONLY))
        return 0;
    char opened[PATH_MAX];
    if (!absolutePath(dirfd, path, opened, sizeof opened))
        return 0;
    if (reading)
        return strcmp(opened, target) == 0;
    const size_t targetLength = strlen(target);
    if (strncmp(opened, target, targetLength) == 0)
        return 1; /* the file itself, or a temporary file named after it */
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        const char *slash = strrchr(target, '/');
        const size_t folderLength = slash == target ? 1 : (size_t)(slash - target);
        return slash && strlen(opened) == folderLength &&
               strncmp(opened, target, folderLength) == 0;
    }
    return 0;
}

static int track(int fd, int dirfd, const char *path, int flags)
{
    if (fd >= 0 && fd < MAX_FDS) {
        s_fds[fd].watched = faultAt() != FAULT_NONE && meantForFaultyFile(dirfd, path, flags);
        s_fds[fd].written = 0;
    }
    return fd;
}

static int watched(int fd)
{
    return fd >= 0 && fd < MAX_FDS && s_fds[fd].watched && faultAt() != FAULT_NONE;
}

static mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return track(REAL(open, int (*)(const char *, int, ...))(path, flags, mode), AT_FDCWD, path,
                 flags);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return track(REAL(open64, int (*)(const char *, int, ...))(path, flags, mode), AT_FDCWD, path,
                 flags);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return track(REAL(openat, int (*)(int, const char *, int, ...))(dirfd, path, flags, mode),
                 dirfd, path, flags);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return track(REAL(openat64, int (*)(int, const char *, int, ...))(dirfd, path, flags, mode),
                 dirfd, path, flags);
}

int creat(const char *path, mode_t mode)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int creat64(const char *path, mode_t mode)
{
    return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

/* How many of count bytes a read from fd may return; -1 with EIO when none. */
static ssize_t readAllowance(int fd, size_t count)
{
    if (!watched(fd) || faultAt() != FAULT_AT_READ)
        return (ssize_t)count;
    const long long left = faultLimit() - s_fds[fd].written;
    if (left <= 0 && count > 0) {
        errno = EIO;
        return -1;
    }
    return left < (long long)count ? (ssize_t)left : (ssize_t)count;
}

/* How many of count bytes a write to fd may store; -1 with ENOSPC when none. *lost is
 * set when the bytes are to be dropped while success is reported. */
static ssize_t allowance(int fd, size_t count, int *lost)
{
    *lost = 0;
    if (!watched(fd))
        return (ssize_t)count;
    const enum FaultAt at = faultAt();
    if (at != FAULT_AT_WRITE && at != FAULT_AT_LOSE)
        return (ssize_t)count;
    const long long room = faultLimit() - s_fds[fd].written;
    if (room >= (long long)count)
        return (ssize_t)count;
    if (at == FAULT_AT_LOSE) {
        *lost = 1;
        return room > 0 ? (ssize_t)room : 0;
    }
    if (room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return (ssize_t)room;
}

static ssize_t counted(int fd, ssize_t result)
{
    if (result > 0 && fd >= 0 && fd < MAX_FDS)
        s_fds[fd].written += result;
    return result;
}

ssize_t read(int fd, void *buffer, size_t count)
{
    const ssize_t allowed = readAllowance(fd, count);
    if (allowed < 0)
        return -1;
    return counted(fd, REAL(read, ssize_t(*)(int, void *, size_t))(fd, buffer, (size_t)allowed));
}

ssize_t pread64(int fd, void *buffer, size_t count, off64_t offset)
{
    const ssize_t allowed = readAllowance(fd, count);
    if (allowed < 0)
        return -1;
    return counted(fd, REAL(pread64, ssize_t(*)(int, void *, size_t, off64_t))(
                           fd, buffer, (size_t)allowed, offset));
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    return pread64(fd, buffer, count, offset);
}

static ssize_t faultyWrite(int fd, const void *buffer, size_t count)
{
    int lost;
    const ssize_t allowed = allowance(fd, count, &lost);
    if (allowed < 0)
        return -1;
    ssize_t result =
        allowed == 0
            ? 0
            : REAL(write, ssize_t(*)(int, const void *, size_t))(fd, buffer, (size_t)allowed);
    counted(fd, result);
    return lost && result == allowed ? (ssize_t)count : result;
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    return faultyWrite(fd, buffer, count);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    int lost;
    const ssize_t allowed = allowance(fd, count, &lost);
    if (allowed < 0)
        return -1;
    ssize_t result = allowed == 0 ? 0
                                  : REAL(pwrite64, ssize_t(*)(int, const void *, size_t, off64_t))(
                                        fd, buffer, (size_t)allowed, offset);
    counted(fd, result);
    return lost && result == allowed ? (ssize_t)count : result;
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    return pwrite64(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    if (!watched(fd))
        return REAL(writev, ssize_t(*)(int, const struct iovec *, int))(fd, vector, count);
    /* One part at a time, so the limit falls where it would on disk. */
    ssize_t total = 0;
    for (int i = 0; i < count; ++i) {
        const ssize_t result = faultyWrite(fd, vector[i].iov_base, vector[i].iov_len);
        if (result < 0)
            return total > 0 ? total : -1;
        total += result;
        if ((size_t)result < vector[i].iov_len)
            break;
    }
    return total;
}

int fsync(int fd)
{
    if (watched(fd) && faultAt() == FAULT_AT_FSYNC) {
        errno = ENOSPC;
        return -1;
    }
    return REAL(fsync, int (*)(int))(fd);
}

int fdatasync(int fd)
{
    if (watched(fd) && faultAt() == FAULT_AT_FSYNC) {
        errno = ENOSPC;
        return -1;
    }
    return REAL(fdatasync, int (*)(int))(fd);
}

int close(int fd)
{
    const int failing = watched(fd) && faultAt() == FAULT_AT_CLOSE;
    if (fd >= 0 && fd < MAX_FDS)
        s_fds[fd].watched = 0;
    const int result = REAL(close, int (*)(int))(fd);
    if (failing && result == 0) {
        errno = ENOSPC;
        return -1;
    }
    return result;
}
