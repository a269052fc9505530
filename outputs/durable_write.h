// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <functional>

// Checks the bytes read back from a file just written; false and a reason in *error
// when they will not do.
using ReadBackCheck = std::function<bool(const QByteArray &readBack, QString *error)>;

// Writes bytes to path so that a file under that name is always whole. They go to a new
// file beside path, which is written, synced to disk, closed, read back and compared
// (then handed to check, when there is one), and only then renamed to path. On any
// failure the new file is removed, wherever it got to, and *error says why, in the
// system's own words where there are some ("No space left on device").
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error,
                      const ReadBackCheck &check = {});

// writeFileDurably for bytes that come in pieces, in memory bounded whatever their total:
// the pieces go to a new file beside path, each write checked, with a checksum kept of
// them. commit() syncs and closes it, reads it back against their size and checksum, and
// only then renames it to path and syncs the folder. On any failure, and when it is
// destroyed uncommitted, the new file is removed; *error says why, in the system's own
// words where there are some.
class DurableFile
{
public:
    explicit DurableFile(const QString &path);
    ~DurableFile();
    DurableFile(const DurableFile &) = delete;
    DurableFile &operator=(const DurableFile &) = delete;

    bool open(QString *error);
    bool write(QByteArrayView bytes, QString *error);
    bool commit(QString *error);
    // Removes the new file, as a failure does.
    void discard();

private:
    bool fail(const QString &reason, QString *error);

    QByteArray m_target;
    QByteArray m_created; // the new file while there is one
    int m_fd = -1;
    qint64 m_written = 0;
    QCryptographicHash m_checksum;
};
