// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/share_form.h"

#include "decoding/line_rule.h"
#include "decoding/verdict_notes.h"
#include "sharing/share_reply.h"
#include "version.h"

// Collects every problem rather than stopping at the first, so the operator sees them all at once;
// an empty server list gives only "no server", since the loop below then checks nothing.
QStringList shareSettingsProblems(const ShareSettings &settings)
{
    QStringList problems;
    // The callsign is judged after trimming, as shareFormBody sends it, so one of only spaces
    // counts as none.
    const QString callsign = settings.callsign.trimmed();
    if (callsign.isEmpty())
        problems << QStringLiteral("no callsign");
    else if (callsign.size() > MAX_SOURCE_LENGTH)
        problems
            << QStringLiteral("the callsign is longer than %1 characters").arg(MAX_SOURCE_LENGTH);
    if (!settings.position)
        problems << QStringLiteral("no station position (locator or latitude/longitude)");
    if (settings.noradId <= 0)
        problems << QStringLiteral("no NORAD ID");
    if (settings.servers.isEmpty())
        problems << QStringLiteral("no server");
    // Each server is checked on its own, so several bad addresses give several problems.
    for (const QUrl &server : settings.servers) {
        if (const QString refusal = serverRefusal(server); !refusal.isEmpty())
            problems << refusal;
    }
    return problems;
}

namespace {

void appendField(QByteArray &body, const char *name, const QString &value)
{
    // The body starts empty, so only fields after the first are preceded by '&'.
    if (!body.isEmpty())
        body += '&';
    body += name;
    body += '=';
    // Percent-encoding keeps an '&' or '=' in a value from splitting or ending its field.
    body += QUrl::toPercentEncoding(value);
}

} // namespace

QByteArray shareFormBody(const SharedFrame &frame, const ShareSettings &settings)
{
    // A missing position falls back to a default-constructed Position here; its absence is
    // reported by shareSettingsProblems, not refused.
    const Position position = settings.position.value_or(Position());
    QByteArray body;
    body.reserve(200);
    appendField(body, "noradID", QString::number(settings.noradId));
    // An overlong callsign is cut to MAX_SOURCE_LENGTH characters rather than refused.
    appendField(body, "source", settings.callsign.trimmed().left(MAX_SOURCE_LENGTH));
    appendField(body, "timestamp", frame.timestamp);
    appendField(body, "frame", frame.frameHex);
    appendField(body, "locator", QStringLiteral("longLat"));
    appendField(body, "longitude", longitudeText(position.longitude));
    appendField(body, "latitude", latitudeText(position.latitude));
    appendField(body, "version", QString::fromLatin1(PROJECT_VERSION));
    return body;
}

QString payloadHex(QStringView payload)
{
    // A payload of any other length gives an empty result at once.
    if (payload.size() != PAYLOAD_LENGTH)
        return QString();
    QString hex;
    hex.reserve(PAYLOAD_LENGTH);
    for (const QChar c : payload) {
        // Upper-casing first makes lower-case hex digits come out upper-case, "a" as "A".
        const char16_t upper = c.toUpper().unicode();
        if (isHexDigit(upper)) {
            hex += QChar(upper);
            continue;
        }
        const char digit = cwDigit(upper);
        // A character with no digit (0 from cwDigit) empties the whole result, so no partly read
        // frame is returned.
        if (!digit)
            return QString();
        hex += QLatin1Char(digit);
    }
    return hex;
}
