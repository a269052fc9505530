// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/sharing_section.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// Section names are compared upper-cased, so [sharing] and [Sharing] both match this.
const QString SECTION = QStringLiteral("SHARING");

// The keys the Sharing dialog writes: their old lines make way for the new ones.
constexpr std::array<QLatin1StringView, 6> SHARING_KEYS = {
    QLatin1StringView("SHARE"),    QLatin1StringView("CALLSIGN"), QLatin1StringView("LOCATOR"),
    QLatin1StringView("POSITION"), QLatin1StringView("NORAD_ID"), QLatin1StringView("SERVER")};

// True when the key before the first '=' is one the dialog writes, compared trimmed and
// upper-cased; a line starting with '#' and a line without '=' are kept.
bool isSharingKeyLine(QStringView line)
{
    if (line.startsWith(QLatin1Char('#')))
        return false;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    const QString key = line.left(equals).trimmed().toString().toUpper();
    return std::find(SHARING_KEYS.begin(), SHARING_KEYS.end(), key) != SHARING_KEYS.end();
}

// SHARE always comes first. The other values are written trimmed and are left out when blank, so
// an empty server in the list gives no SERVER= line.
QStringList sharingLines(const SharingConfiguration &sharing)
{
    QStringList lines{sharing.enabled ? QStringLiteral("SHARE=YES") : QStringLiteral("SHARE=NO")};
    const auto addSet = [&lines](const char *key, const QString &value) {
        if (!value.trimmed().isEmpty())
            lines << QLatin1String(key) + QLatin1Char('=') + value.trimmed();
    };
    addSet("CALLSIGN", sharing.callsign);
    addSet("LOCATOR", sharing.locator);
    addSet("POSITION", sharing.position);
    addSet("NORAD_ID", sharing.noradId);
    for (const QString &server : sharing.servers)
        addSet("SERVER", server);
    return lines;
}

} // namespace

QString withSharingSection(QStringView text, const SharingConfiguration &sharing)
{
    // One line end serves the whole text: CR LF when it occurs anywhere, else LF. A text that
    // mixes both is split at CR LF only.
    const QString lineEnd =
        text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QList<QStringView> lines = text.split(lineEnd);
    // A final line end leaves an empty last piece. It is removed here and the join adds the line
    // end back, so "a\nb\n" keeps its two lines and its final line end.
    const bool endedLast = !lines.isEmpty() && lines.last().isEmpty();
    if (endedLast)
        lines.removeLast();

    QStringList written;
    QString section;
    bool placed = false;
    for (const QStringView line : std::as_const(lines)) {
        if (const QStringView trimmed = line.trimmed();
            trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.sliced(1, trimmed.size() - 2).trimmed().toString().toUpper();
            written << line.toString();
            // Only the first [Sharing] line gets the new values. Key lines in any later [Sharing]
            // section are still dropped, so the keys end up under the first one only.
            if (section == SECTION && !placed) {
                written << sharingLines(sharing);
                placed = true;
            }
            continue;
        }
        if (section == SECTION && isSharingKeyLine(line))
            continue;
        written << line.toString();
    }
    if (!placed) {
        // A blank line separates the new section from a last line that is not blank.
        if (!written.isEmpty() && !written.last().trimmed().isEmpty())
            written << QString();
        written << QStringLiteral("[Sharing]") << sharingLines(sharing);
    }
    return written.join(lineEnd) + lineEnd;
}
