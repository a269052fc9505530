// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fault_scope.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray faultAtName(FaultAt at)
{
    switch (at) {
    case FaultAt::Write:
        return "write";
    case FaultAt::Lose:
        return "lose";
    case FaultAt::Fsync:
        return "fsync";
    case FaultAt::Close:
        return "close";
    case FaultAt::Read:
        return "read";
    }
    Q_UNREACHABLE();
}

} // namespace

FaultScope::FaultScope(const QString &path, FaultAt at, qint64 bytes)
{
    // The library compares absolute paths.
    qputenv("ORVANTE_FAULT_PATH", QFile::encodeName(QFileInfo(path).absoluteFilePath()));
    qputenv("ORVANTE_FAULT_AT", faultAtName(at));
    qputenv("ORVANTE_FAULT_AFTER_BYTES", QByteArray::number(bytes));
}

// Unsetting ORVANTE_FAULT_PATH alone disarms the library, which returns no fault while it is unset
// or empty; the other two are cleared too so that none of this scope's settings reach a later
// test.
FaultScope::~FaultScope()
{
    qunsetenv("ORVANTE_FAULT_PATH");
    qunsetenv("ORVANTE_FAULT_AT");
    qunsetenv("ORVANTE_FAULT_AFTER_BYTES");
}

// The match is by substring, so any LD_PRELOAD entry whose path contains the library's name counts
// as loaded.
bool FaultScope::loaded()
{
    return qgetenv("LD_PRELOAD").contains("orvante_fault_injection");
}

QProcessEnvironment FaultScope::processEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This replaces any LD_PRELOAD the system environment already had, so the started program
    // preloads only this library.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANTE_FAULT_INJECTION));
    // AddressSanitizer builds refuse a library preloaded ahead of their runtime.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));
    return environment;
}
