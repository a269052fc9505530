// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/sids_stand_in.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Returns the last value given for name and, through count, how many times the name occurs;
// shareFormProblem uses the count to refuse absent or repeated fields before it reads any value.
QString field(const ShareForm &form, const QString &name, int *count = nullptr)
{
    QString value;
    int found = 0;
    for (const auto &[key, text] : form) {
        if (key == name) {
            value = text;
            ++found;
        }
    }
    if (count)
        *count = found;
    return value;
}

// A coordinate as the convention writes it: digits, a '.', digits, the hemisphere.
QString coordinateProblem(const QString &name, const QString &value, const QString &hemispheres,
                          double limit)
{
    // "8.95564E" matches with 8.95564 and "E"; "8E" lacks the point, and "8.9N" has a letter
    // outside "EW" for longitude. "181.0E" fits the pattern's three digits but fails the limit
    // check below.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3}\\.\\d+)([A-Z])$"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch() || !hemispheres.contains(match.captured(2)))
        return QStringLiteral("%1 '%2' needs a decimal point and one of %3")
            .arg(name, value, hemispheres);
    if (match.captured(1).toDouble() > limit)
        return QStringLiteral("%1 '%2' is beyond %3 degrees").arg(name, value).arg(limit);
    return QString();
}

} // namespace

// Splits on '&', skips empty pairs as in "a=1&&b=2", and splits each pair at its first '='; a pair
// without '=' gets a null value. '+' turns into a space before percent-decoding, so "%2B" still
// yields a plus: "source=QM2PX+x&frame=5A%2F" gives ("source", "QM2PX x") and ("frame", "5A/").
ShareForm parseShareForm(const QByteArray &body)
{
    ShareForm form;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const auto decode = [](QByteArray part) {
            part.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        };
        form.append({decode(pair.left(equals < 0 ? pair.size() : equals)),
                     equals < 0 ? QString() : decode(pair.mid(equals + 1))});
    }
    return form;
}

QString shareFormProblem(const ShareForm &form)
{
    const QStringList names = {"noradID", "source",    "timestamp", "frame",
                               "locator", "longitude", "latitude",  "version"};
    // Every field is counted before any is checked, so a missing field is reported as "given 0
    // times" ahead of any format problem.
    for (const QString &name : names) {
        int count = 0;
        field(form, name, &count);
        if (count != 1)
            return QStringLiteral("%1 is given %2 times").arg(name).arg(count);
    }
    // Rejects 0 and numbers with leading zeros.
    static const QRegularExpression norad(QStringLiteral("^[1-9]\\d*$"));
    static const QRegularExpression timestamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));
    // Whole bytes only: an odd number of digits, lower case or an empty frame fails.
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9A-F]{2})+$"));
    if (!norad.match(field(form, "noradID")).hasMatch())
        return QStringLiteral("noradID '%1' is not a number").arg(field(form, "noradID"));
    const QString source = field(form, "source");
    if (source.isEmpty() || source.size() > 50)
        return QStringLiteral("source must have 1 to 50 characters, not %1").arg(source.size());
    if (!timestamp.match(field(form, "timestamp")).hasMatch())
        return QStringLiteral("timestamp '%1' is not YYYY-MM-DDTHH:MM:SS.mmmZ")
            .arg(field(form, "timestamp"));
    if (!hex.match(field(form, "frame")).hasMatch())
        return QStringLiteral("frame '%1' is not upper-case hex").arg(field(form, "frame"));
    if (field(form, "locator") != QLatin1String("longLat"))
        return QStringLiteral("locator must be longLat");
    if (const QString problem =
            coordinateProblem(QStringLiteral("longitude"), field(form, "longitude"), "EW", 180);
        !problem.isEmpty())
        return problem;
    if (const QString problem =
            coordinateProblem(QStringLiteral("latitude"), field(form, "latitude"), "NS", 90);
        !problem.isEmpty())
        return problem;
    if (field(form, "version").isEmpty())
        return QStringLiteral("version is empty");
    return QString();
}

SidsStandIn::SidsStandIn(QObject *parent) : QObject(parent) {}

bool SidsStandIn::listen(quint16 port)
{
    // A second listen first drops the earlier server and its connections.
    close();
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &SidsStandIn::accept);
    // The loopback address only: tests reach nothing beyond this machine.
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    // serverPort() gives the port chosen when 0 was asked for; m_port survives close(), so url()
    // stays valid and the same port can be listened on again.
    m_port = m_server->serverPort();
    return true;
}

void SidsStandIn::close()
{
    if (!m_server)
        return;
    // Aborted first so each connection is dropped at once, with any unsent answer discarded.
    for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
        socket->abort();
    delete m_server; // its connections are its children
    m_server = nullptr;
}

QUrl SidsStandIn::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void SidsStandIn::setDropRate(double share, quint32 seed)
{
    // share is compared with a uniform draw in [0, 1), so 0 never drops and 1 always does.
    m_dropRate = share;
    m_random.seed(seed);
}

void SidsStandIn::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Parenting to the server lets close() find every connection and delete it along with the
        // server.
        socket->setParent(m_server);
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SidsStandIn::read(QTcpSocket *socket)
{
    // peek leaves the bytes buffered until a whole request has arrived, so a partial one waits for
    // the next readyRead; the loop then serves each complete request in turn.
    for (;;) {
        const QByteArray available = socket->peek(socket->bytesAvailable());
        const qsizetype headEnd = available.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qint64 length = 0;
        // The header name is matched case-insensitively, 15 being the length of "content-length:";
        // without one the body is empty. With the head ending at 120 and length 200, 324 bytes
        // must be buffered.
        for (const QByteArray &line : available.first(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (available.size() < headEnd + 4 + length)
            return;
        ++m_requests;
        bool drop = false, dropAfter = m_answer == Answer::DropAfterRead;
        // Fixed drop answers come before the random rate, and the generator is drawn from only in
        // the random case, so a seed gives the same drops for the same sequence of requests.
        if (m_answer == Answer::DropBeforeRead || m_answer == Answer::DropAfterRead) {
            drop = true;
        } else if (m_dropRate > 0 && m_random.generateDouble() < m_dropRate) {
            drop = true;
            dropAfter = m_random.bounded(2) == 1;
        }
        if (drop && !dropAfter) {
            // The request stays unread; requestHandled is still emitted so tests counting requests
            // see this one.
            socket->abort();
            emit requestHandled();
            return;
        }
        const QByteArray request = socket->read(headEnd + 4 + length);
        const QByteArray body = request.mid(headEnd + 4);
        // A raw answer is written without checking the form and counts nothing as taken.
        if (!m_rawAnswer.isEmpty()) {
            socket->write(m_rawAnswer);
            if (m_closeAfterRaw)
                socket->disconnectFromHost();
            emit requestHandled();
            return;
        }
        // A dropped-after-read frame counts as taken when its form is valid, like a server that
        // stored it and then lost the connection; an invalid one is not added to the problems.
        if (drop) {
            const ShareForm form = parseShareForm(body);
            if (shareFormProblem(form).isEmpty()) {
                ++m_taken;
                ++m_takenCounts[field(form, "frame") + ' ' + field(form, "timestamp")];
                if (m_keepForms)
                    m_forms.append(form);
            }
            socket->abort();
            emit requestHandled();
            return;
        }
        // No return here: the loop goes on to any further request already buffered.
        handle(socket, body);
    }
}

void SidsStandIn::handle(QTcpSocket *socket, const QByteArray &body)
{
    const ShareForm form = parseShareForm(body);
    const QString problem = shareFormProblem(form);
    // Status stays 400 for a bad form and for Refuse, but only bad forms are recorded in
    // m_problems.
    int status = 400;
    QByteArray reason = "Bad Request", content;
    if (!problem.isEmpty()) {
        m_problems.append(problem);
        content = "Error: " + problem.toUtf8();
    } else if (m_answer == Answer::Refuse) {
        content = "Error: frames of this satellite are not taken";
    } else if (m_answer == Answer::ServerError) {
        status = 500;
        reason = "Internal Server Error";
        content = "Internal Server Error";
    } else {
        ++m_taken;
        ++m_takenCounts[field(form, "frame") + ' ' + field(form, "timestamp")];
        if (m_keepForms)
            m_forms.append(form);
        status = m_answer == Answer::Created ? 201 : 200;
        reason = status == 201 ? "Created" : "OK";
        content = status == 201 ? QByteArray() : QByteArray("OK");
    }
    if (m_delay.count() > 0) {
        // The frame is counted at once and only the answer waits; with the socket as context, the
        // timer is dropped if the socket is deleted first.
        QTimer::singleShot(m_delay, socket, [this, socket, status, reason, content] {
            answer(socket, status, reason, content);
        });
    } else {
        answer(socket, status, reason, content);
    }
}

void SidsStandIn::answer(QTcpSocket *socket, int status, const QByteArray &reason,
                         const QByteArray &content)
{
    // The connection stays open after the answer, so the client may send its next request over it.
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " +
                  QByteArray::number(content.size()) + "\r\n\r\n" + content);
    emit requestHandled();
}
