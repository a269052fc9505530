#pragma once

#include <QString>

struct Configuration
{
    // Put in front of every screenshot file name, unchanged.
    QString imagePath;
    bool screenshotButtonVisible = true;
};

// Reads conf.ini in programFolder (that folder only). A missing file or a malformed
// line is passed over in silence: the defaults are the folder followed by the
// platform's separator, and a visible screenshot button.
Configuration loadConfiguration(const QString &programFolder);
