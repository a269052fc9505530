// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/capture/audio_inputs.h"

#include <QMediaDevices>
#include <QStringList>

QList<QAudioDevice> audioInputs()
{
    return QMediaDevices::audioInputs();
}

// error must point at a string, because every path that returns a null device writes to it. A
// device whose id is the word DEFAULT_INPUT can never be chosen by id, since that word is checked
// first.
QAudioDevice findAudioInput(const QString &name, QString *error)
{
    const QList<QAudioDevice> inputs = audioInputs();
    if (name == DEFAULT_INPUT) {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (!device.isNull())
            return device;
        *error = QStringLiteral("There is no sound input to listen to.");
        return {};
    }
    // An id names one input for sure; a description only when no id matches.
    for (const QAudioDevice &device : inputs) {
        if (QString::fromUtf8(device.id()) == name)
            return device;
    }
    // When two inputs share a description, the first one listed wins.
    for (const QAudioDevice &device : inputs) {
        if (device.description() == name)
            return device;
    }
    // Each input is listed as its id followed by its description in brackets, one per line, so
    // either form can be given back as the name.
    QStringList names;
    for (const QAudioDevice &device : inputs)
        names << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(device.id()),
                                               device.description());
    *error = names.isEmpty()
                 ? QStringLiteral("There is no sound input named \"%1\": the system lists none.")
                       .arg(name)
                 : QStringLiteral("There is no sound input named \"%1\". The inputs are:\n%2")
                       .arg(name, names.join(QLatin1Char('\n')));
    return {};
}
