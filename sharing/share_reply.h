// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <chrono>

// What became of one POST of a frame.
enum class ShareOutcome
{
    Sent,      // any 2xx: the server took the frame
    Refused,   // a 4xx (or a redirect): the server will not take it; not tried again
    RetryLater // a 5xx, a timeout, a dropped connection, no network: tried again later
};

struct ShareReply
{
    ShareOutcome outcome = ShareOutcome::RetryLater;
    int httpStatus = 0; // 0 when no answer came
    QString text;       // the server's text for a refusal, else what went wrong
    // Whether the request may have reached the server although no answer came back (the
    // connection dropped or timed out once it was sent): sent again, the frame may arrive
    // twice.
    bool possiblyTaken = false;
};

Q_DECLARE_METATYPE(ShareReply)

// The outcome of an answer with this HTTP status and body. A refusal keeps the server's
// text ("Error: …"), shortened to a line for the operator.
ShareReply replyFromAnswer(int httpStatus, const QByteArray &body, const QUrl &redirect = {});

// No answer: the connection failed before (no network, refused) or after the request went.
ShareReply replyWithoutAnswer(const QString &error, bool requestSent);

// The wait before trying a server again after its attempt-th failure in a row (from 1):
// first at first, doubling, up to longest: by default from seconds to about ten minutes.
std::chrono::milliseconds retryDelay(int attempt,
                                     std::chrono::milliseconds first = std::chrono::seconds(5),
                                     std::chrono::milliseconds longest = std::chrono::minutes(10));

// Set to 1 by every test: the sender then reaches nothing but this machine.
inline constexpr char LOOPBACK_ONLY_VARIABLE[] = "ORVANTE_SHARE_LOOPBACK_ONLY";

bool loopbackOnly();

// Why the server may not be sent to, for the operator; empty when it may. With
// ORVANTE_SHARE_LOOPBACK_ONLY=1, any host but a literal loopback address or "localhost"
// is refused.
QString serverRefusal(const QUrl &server);
