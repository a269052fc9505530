// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/beacon_texts.h"

QString hexByte(int value)
{
    // The value is taken modulo 256 and padded to two upper-case digits, so 10 gives "0A".
    return QStringLiteral("%1").arg(value % 256, 2, 16, QLatin1Char('0')).toUpper();
}

QString payloadWith(std::initializer_list<std::pair<int, QString>> bytes)
{
    // Positions count from 1: {3, "FF"} puts FF at characters 3 and 4, replacing as many as it
    // has.
    QString payload(32, QLatin1Char('0'));
    for (const auto &[position, hex] : bytes)
        payload.replace(position - 1, hex.size(), hex);
    return payload;
}

QString frameLine(const QString &payload)
{
    return MARKER + payload;
}

QString framesText(const QStringList &payloads, const QString &lineEnd)
{
    QStringList lines;
    for (const QString &payload : payloads)
        lines << frameLine(payload);
    return lines.join(lineEnd);
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        // No byte-order mark is written; a character outside the BMP is already two QChars and
        // comes out as two units.
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes += littleEndian ? QByteArray{&low, 1} + high : QByteArray{&high, 1} + low;
    }
    return bytes;
}
