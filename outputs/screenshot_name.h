// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// The first free name of the day: <imagePath>orvante_cw_DDMMYYYY.bmp, then _2, _3...
// when that BMP or its PNG already exists.
QString screenshotPath(const QString &imagePath, const QDate &date);
