// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// The beacon texts an operator pastes: frames in the forms the decoder takes, near misses,
// noise, characters outside ASCII and every kind of line break.
class BeaconTexts
{
public:
    // Holds the caller's generator by reference, so it must outlive this object; every text below
    // draws from that one sequence, and the same seed gives the same texts.
    explicit BeaconTexts(QRandomGenerator &random)
        : m_random(random), m_marker(QStringView(BEACON_MARKER).toString())
    {
    }

    QString block()
    {
        QStringList lines;
        // From 1 to 12 lines. Breaks go only between them, so a block never ends in a break, and
        // since count is at least one, takeFirst always has a line.
        const int count = 1 + int(m_random.bounded(12));
        for (int i = 0; i < count; ++i)
            lines << line();
        QString text = lines.takeFirst();
        for (const QString &next : lines)
            text += lineBreak() + next;
        return text;
    }

    // Enough frames to pass the store's capacity, or nearly so.
    QString manyFrames()
    {
        QStringList lines;
        // From 290 to 329 frames, joined by plain LF.
        const int count = 290 + int(m_random.bounded(40));
        for (int i = 0; i < count; ++i)
            lines << frame();
        return lines.join(QLatin1Char('\n'));
    }

    QString line()
    {
        // Of 20 draws: 3 near misses, 3 garbage, 2 non-ASCII, 2 empty lines and the other 10
        // well-formed frames.
        switch (m_random.bounded(20)) {
        case 0:
        case 1:
        case 2:
            return nearMiss();
        case 3:
        case 4:
        case 5:
            return garbage();
        case 6:
        case 7:
            return nonAscii();
        case 8:
        case 9:
            return QString();
        default:
            return frame();
        }
    }

    QString frame()
    {
        // Of 10 draws: 1 without the marker, 2 lower-cased with blanks, 1 behind a "599 QSL "
        // prefix and 6 plain.
        switch (m_random.bounded(10)) {
        case 0: // no marker: the first 18 characters are dropped
            return randomText(18, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/") + payload(32);
        case 1:
        case 2:
            return lowerWithBlanks(m_marker + payload(32));
        case 3:
            return QStringLiteral("599 QSL ") + m_marker + payload(32);
        default:
            return m_marker + payload(32);
        }
    }

    // The payload is one digit short or one digit long, each half the time.
    QString nearMiss() { return m_marker + payload(m_random.bounded(2) ? 31 : 33); }

    QString garbage()
    {
        // From 0 to 69 characters; in one case of four the marker is inserted at any position,
        // either end included.
        QString text = randomText(int(m_random.bounded(70)), u" !#&*+-./0123456789:=?@ACDEFHIQRSTVX"
                                                             u"Zabcdefhiqrstvxz");
        if (m_random.bounded(4) == 0)
            text.insert(int(m_random.bounded(text.size() + 1)), m_marker);
        return text;
    }

    // Upper-casing of some of these changes a line's length or makes letters of the marker.
    QString nonAscii()
    {
        static const QStringList FOREIGN = {QStringLiteral("ß"), QStringLiteral("ı"),
                                            QStringLiteral("é"), QStringLiteral("Ω"),
                                            QStringLiteral("Ä"), QStringLiteral("ﬀ"),
                                            QStringLiteral("😀"), QStringLiteral("\u00a0")};
        // Each of the 1 to 3 passes replaces 0 or 1 characters at a random place, so a foreign
        // character is inserted or substituted.
        QString text = m_random.bounded(2) ? m_marker + payload(32) : garbage();
        const int count = 1 + int(m_random.bounded(3));
        for (int i = 0; i < count; ++i) {
            const QString &c = FOREIGN[int(m_random.bounded(FOREIGN.size()))];
            text.replace(int(m_random.bounded(text.size() + 1)), int(m_random.bounded(2)), c);
        }
        return text;
    }

    QString lineBreak()
    {
        static const QStringList BREAKS = {QStringLiteral("\n"),     QStringLiteral("\r\n"),
                                           QStringLiteral("\r"),     QStringLiteral("\n\r"),
                                           QStringLiteral("\u2028"), QStringLiteral("\u2029"),
                                           QStringLiteral("\r\n\n"), QStringLiteral("\n")};
        // LF is listed twice, so it is drawn one time in four.
        return BREAKS[int(m_random.bounded(BREAKS.size()))];
    }

private:
    QString payload(int length)
    {
        // Now and then a character that is no hex digit, or a prefix inside a field.
        const char16_t *digits =
            m_random.bounded(8) ? u"0123456789ABCDEF" : u"0123456789ABCDEFabcdefGXZ&H";
        return randomText(length, digits);
    }

    QString randomText(int length, const char16_t *alphabet)
    {
        const QString letters = QString::fromUtf16(alphabet);
        // Every character of the uninitialized string is assigned in the loop below.
        QString text(length, Qt::Uninitialized);
        for (QChar &c : text)
            c = letters[int(m_random.bounded(letters.size()))];
        return text;
    }

    QString lowerWithBlanks(QString text)
    {
        // The whole line, marker included, is lower-cased first; then 1 to 6 blanks go anywhere,
        // either end included.
        text = text.toLower();
        const int blanks = 1 + int(m_random.bounded(6));
        for (int i = 0; i < blanks; ++i)
            text.insert(int(m_random.bounded(text.size() + 1)), QLatin1Char(' '));
        return text;
    }

    QRandomGenerator &m_random;
    const QString m_marker;
};
