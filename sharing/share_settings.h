// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/configuration.h"
#include "sharing/share_form.h"

#include <QStringList>

// The sharing settings that conf.ini's [Sharing] section (or the options that stand in for
// it) writes. A value that cannot be read is left out, and problems says why: "the locator
// 'JO3' is not a Maidenhead locator". A position written as latitude and longitude comes
// before a locator.
ShareSettings shareSettingsFrom(const SharingConfiguration &written, QStringList *problems);
