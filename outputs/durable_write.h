#pragma once

#include <QByteArray>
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
