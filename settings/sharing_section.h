// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/configuration.h"

#include <QString>
#include <QStringView>

// The text of conf.ini with its [Sharing] values replaced by sharing's, as the window's
// Sharing dialog saves them: every other line stays as it was, comments and unknown keys
// of [Sharing] included, and so do the file's line ends. The values go below the first
// [Sharing] line, or into a new section at the end when there is none. SHARE is written
// YES or NO; a locator or position, NORAD_ID and CALLSIGN only when they are set; each
// server on a SERVER line of its own.
QString withSharingSection(QStringView text, const SharingConfiguration &sharing);
