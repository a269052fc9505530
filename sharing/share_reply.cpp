// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/share_reply.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace {

// What the operator sees of a server's text: one line, not a page of HTML.
constexpr qsizetype MAX_REPLY_TEXT = 300;

QString lineOf(const QByteArray &body)
{
    // Control characters would act on the terminal that --outbox lists to.
    QString text = QString::fromUtf8(body);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control && !c.isSpace())
            c = QChar::ReplacementCharacter;
    }
    text = text.simplified();
    if (text.size() > MAX_REPLY_TEXT)
        text = text.left(MAX_REPLY_TEXT - 1) + QChar(0x2026);
    return text;
}

} // namespace

ShareReply replyFromAnswer(int httpStatus, const QByteArray &body, const QUrl &redirect)
{
    ShareReply reply;
    reply.httpStatus = httpStatus;
    reply.text = lineOf(body);
    if (httpStatus >= 200 && httpStatus < 300) {
        reply.outcome = ShareOutcome::Sent;
    } else if (httpStatus >= 300 && httpStatus < 400) {
        // A form is not posted on to another address unasked: the settings need the
        // right one, and trying again would not change the answer.
        reply.outcome = ShareOutcome::Refused;
        reply.text =
            QStringLiteral("HTTP %1: the server sends frames on to %2; give that "
                           "address instead")
                .arg(httpStatus)
                .arg(redirect.isEmpty() ? QStringLiteral("another address") : redirect.toString());
    } else if (httpStatus >= 400 && httpStatus < 500) {
        reply.outcome = ShareOutcome::Refused;
        if (reply.text.isEmpty())
            reply.text = QStringLiteral("HTTP %1").arg(httpStatus);
    } else {
        reply.outcome = ShareOutcome::RetryLater;
        reply.text = QStringLiteral("HTTP %1%2")
                         .arg(httpStatus)
                         .arg(reply.text.isEmpty() ? QString() : QStringLiteral(": ") + reply.text);
    }
    return reply;
}

ShareReply replyWithoutAnswer(const QString &error, bool requestSent)
{
    ShareReply reply;
    reply.outcome = ShareOutcome::RetryLater;
    reply.text = error;
    reply.possiblyTaken = requestSent;
    return reply;
}

std::chrono::milliseconds retryDelay(int attempt, std::chrono::milliseconds first,
                                     std::chrono::milliseconds longest)
{
    const int doublings = std::clamp(attempt - 1, 0, 20);
    return std::min(std::chrono::milliseconds(first.count() << doublings), longest);
}

bool loopbackOnly()
{
    return qEnvironmentVariable(LOOPBACK_ONLY_VARIABLE) == QLatin1String("1");
}

namespace {

// An address with a port that is none (0, above 65535, not a number): QUrl keeps its text
// only in its error, "…; source was "http://127.0.0.1:99999/"; …". Empty for any other.
QString badPortRefusal(const QUrl &server)
{
    if (server.isValid() && server.port() != 0)
        return QString();
    static const QRegularExpression source(QStringLiteral("source was \"(.*)\"; scheme ="));
    const QString text =
        server.isValid() ? server.toString() : source.match(server.errorString()).captured(1);
    static const QRegularExpression port(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://(?:[^/?#@]*@)?(?:\\[[^\\]/]*\\]|[^/?#:\\[]*):"
                       "([^/?#]*)"));
    const QRegularExpressionMatch match = port.match(text);
    bool number = false;
    const int value = match.captured(1).toInt(&number);
    if (!match.hasMatch() || (number && value >= 1 && value <= 65535))
        return QString();
    // A user name and password in the address are not repeated.
    static const QRegularExpression userInfo(QStringLiteral("://[^/?#@]*@"));
    return QStringLiteral("'%1' names the port '%2', which is none: a port is 1 to 65535")
        .arg(QString(text).replace(userInfo, QStringLiteral("://")), match.captured(1));
}

} // namespace

QString serverRefusal(const QUrl &server)
{
    if (const QString refusal = badPortRefusal(server); !refusal.isEmpty())
        return refusal;
    const QString scheme = server.scheme();
    if (!server.isValid() || server.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("'%1' is not an http or https address")
            .arg(server.toString(QUrl::RemoveUserInfo));
    // It would go to the server in the clear as Basic authentication, and be kept in the
    // outbox and shown wherever the address is.
    if (!server.userInfo().isEmpty())
        return QStringLiteral("'%1' has a user name or password in it: give the address "
                              "without them")
            .arg(server.toString(QUrl::RemoveUserInfo));
    if (!loopbackOnly())
        return QString();
    const QString host = server.host();
    const QHostAddress address(host);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!address.isNull() && address.isLoopback()))
        return QString();
    return QStringLiteral("%1=1 is set: '%2' is not this machine's loopback address, so "
                          "nothing is sent to it")
        .arg(QLatin1String(LOOPBACK_ONLY_VARIABLE), server.toString());
}
