// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>

// How the file fails under the fault injection (tests/support/fault_injection.c).
enum class FaultAt
{
    Write, // writes fail with ENOSPC once the bytes are written, the last one cut short
    Lose,  // writes beyond the bytes report success but store nothing
    Fsync, // fsync and fdatasync fail with ENOSPC
    Close, // close fails with ENOSPC
    Read   // reads of the file fail with EIO once the bytes are read
};

// Arms the fault injection for one file while it lives. The library reads its settings
// from the environment at each call, so this takes effect at once in a test process that
// runs with it preloaded (orvante_add_test(... FAULT_INJECTION ...)) and in the programs
// that process starts.
class FaultScope
{
public:
    FaultScope(const QString &path, FaultAt at, qint64 bytes = 0);
    ~FaultScope();

    // Whether this process runs with the library preloaded, as ctest runs it.
    static bool loaded();

    // The environment for a program started under this fault: this process's, with the
    // library preloaded whether or not this process has it.
    QProcessEnvironment processEnvironment() const;

private:
    Q_DISABLE_COPY_MOVE(FaultScope)
};
