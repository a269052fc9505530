// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/share_settings.h"

// Turns the written [Sharing] values into ShareSettings, trimming the callsign and each server
// text before it becomes a QUrl. A non-empty position is the only place read, so when it cannot be
// read the locator is not tried in its stead. A value that cannot be read stays at its default (no
// position, NORAD ID 0), and a line saying why goes into problems when problems is not null.
ShareSettings shareSettingsFrom(const SharingConfiguration &written, QStringList *problems)
{
    ShareSettings settings;
    settings.enabled = written.enabled;
    settings.callsign = written.callsign.trimmed();
    if (!written.position.isEmpty()) {
        settings.position = positionFromText(written.position);
        if (!settings.position && problems)
            *problems << QStringLiteral("the position '%1' is not a latitude and longitude such "
                                        "as 49.73145N,8.95564E")
                             .arg(written.position);
    } else if (!written.locator.isEmpty()) {
        settings.position = positionFromLocator(written.locator);
        if (!settings.position && problems)
            *problems << QStringLiteral("the locator '%1' is not a Maidenhead locator such as "
                                        "JO31LK")
                             .arg(written.locator);
    }
    if (!written.noradId.isEmpty()) {
        bool ok = false;
        settings.noradId = written.noradId.trimmed().toInt(&ok);
        // A trimmed text that is empty or not a number fails toInt, and zero or a negative number
        // is no catalogue number either; both fall back to 0.
        if (!ok || settings.noradId <= 0) {
            settings.noradId = 0;
            if (problems)
                *problems << QStringLiteral("the NORAD ID '%1' is not a catalogue number")
                                 .arg(written.noradId);
        }
    }
    for (const QString &server : written.servers)
        settings.servers.append(QUrl(server.trimmed()));
    return settings;
}
