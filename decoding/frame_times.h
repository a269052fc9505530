#pragma once

#include <QStringList>
#include <QStringView>

// The time written on each of the first limit frame lines of a text, split at CR LF as the
// decoder splits it: frame n's time at index n - 1, empty where its line carries none.
QStringList frameTimes(QStringView text, int limit);
