// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// Beacon text for the tests and benchmarks, written out here rather than taken from the
// decoder, so that what they check stands on its own.

// The beacon marker as operators copy it.
inline const QString MARKER = QStringLiteral("HIHIDEQQ2SATORVANTE");
// The frame the README shows: safe mode (attitude), pulse charging, switches mixed.
inline const QString SAMPLE_PAYLOAD = QStringLiteral("5A1E6B4C3D2A8F7CB5A3C96E9BD2E740");

// Two upper-case hexadecimal digits of value modulo 256.
QString hexByte(int value);
// An all-zero payload with the given bytes, by 1-based payload position.
QString payloadWith(std::initializer_list<std::pair<int, QString>> bytes);
// The marker followed by the payload: one frame line.
QString frameLine(const QString &payload);
// A frame line for each payload, joined by lineEnd.
QString framesText(const QStringList &payloads, const QString &lineEnd = QStringLiteral("\r\n"));
// The text in UTF-16 of either byte order, without a byte-order mark.
QByteArray utf16(const QString &text, bool littleEndian);
