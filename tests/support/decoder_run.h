// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// One run of the batch decoder built beside the tests: its exit status (-1 when it crashed
// or did not end in time) and what it wrote.
struct Run
{
    int exitCode;
    QByteArray out;
    QByteArray err;
};

inline Run runDecoder(const QStringList &arguments, const QByteArray &input = {},
                      int timeoutMs = 30000)
{
    QProcess process;
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-decode"), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs))
        return {-1, {}, "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}
