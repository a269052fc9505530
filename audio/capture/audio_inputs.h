// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioDevice>
#include <QList>
#include <QString>

// The word that names the system's default input wherever an input is named.
inline constexpr QLatin1String DEFAULT_INPUT("default");

// The sound inputs as the system lists them now.
QList<QAudioDevice> audioInputs();

// The input that name names: its id, its description, or DEFAULT_INPUT. A null device, with
// *error naming the inputs there are, when none matches.
QAudioDevice findAudioInput(const QString &name, QString *error);
