// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/form_poster.h"

#include "version.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

namespace {

// The most of an answer that is kept: a refusal's text is a line, not a page.
constexpr qsizetype MAX_ANSWER_CONTENT = 64 * 1024;
constexpr qsizetype MAX_ANSWER_HEAD = 16 * 1024;

bool isHttps(const QUrl &url)
{
    return url.scheme() == QLatin1String("https");
}

// The value of a header line "Name: value", lower-cased name given.
bool headerValue(QByteArrayView line, QByteArrayView name, QByteArray &value)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.first(colon).trimmed().toByteArray().toLower() != name)
        return false;
    value = line.sliced(colon + 1).trimmed().toByteArray();
    return true;
}

} // namespace

FormPoster::FormPoster(const QUrl &server, QObject *parent) : QObject(parent), m_server(server)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FormPoster::onTimeout);
}

void FormPoster::post(const QByteArray &formBody)
{
    Q_ASSERT(!m_busy);
    m_busy = true;
    m_body = formBody;
    m_requestWritten = false;
    if (const QString refusal = serverRefusal(m_server); !refusal.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, refusal] { finish(replyWithoutAnswer(refusal, false), false); },
            Qt::QueuedConnection);
        return;
    }
    m_timer.start(m_timeout);
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        sendRequest();
    else
        connectSocket();
}

void FormPoster::connectSocket()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    const bool https = isHttps(m_server);
    const quint16 port = quint16(m_server.port(https ? 443 : 80));
#if QT_CONFIG(ssl)
    QSslSocket *sslSocket = https ? new QSslSocket(this) : nullptr;
    m_socket = sslSocket ? sslSocket : new QTcpSocket(this);
    if (sslSocket)
        connect(sslSocket, &QSslSocket::encrypted, this, &FormPoster::sendRequest);
    else
        connect(m_socket, &QTcpSocket::connected, this, &FormPoster::sendRequest);
#else
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &FormPoster::sendRequest);
#endif
    // No proxy is looked for in the environment: forms go straight to their server.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // Connected before the connection is asked for, so that no failure goes unheard.
    connect(m_socket, &QTcpSocket::readyRead, this, &FormPoster::readAnswer);
    connect(m_socket, &QTcpSocket::disconnected, this, &FormPoster::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &FormPoster::onDisconnected);
#if QT_CONFIG(ssl)
    if (sslSocket) {
        sslSocket->connectToHostEncrypted(m_server.host(), port);
        return;
    }
#endif
    m_socket->connectToHost(m_server.host(), port);
}

void FormPoster::sendRequest()
{
    if (!m_busy || m_requestWritten)
        return;
    m_answer.clear();
    m_status = 0;
    m_headEnd = -1;
    m_contentLength = -1;
    m_chunked = false;
    m_closeAfter = false;
    m_content.clear();
    m_location.clear();
    QByteArray target = m_server.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_server.hasQuery())
        target += '?' + m_server.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_server.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_server.port() >= 0)
        host += ':' + QByteArray::number(m_server.port());
    QByteArray request;
    request.reserve(300 + m_body.size());
    request += "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: orvante-cw/" +
               PROJECT_VERSION +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(m_body.size()) + "\r\nAccept: */*\r\n\r\n";
    request += m_body;
    m_requestWritten = true;
    m_socket->write(request);
}

bool FormPoster::answerComplete()
{
    if (m_headEnd < 0) {
        const qsizetype end = m_answer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = m_answer.first(end).split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        bool ok = false;
        m_status = status.size() >= 2 ? status[1].toInt(&ok) : 0;
        if (!ok || !status[0].startsWith("HTTP/1.")) {
            m_status = -1; // not HTTP: the caller ends the answer
            return true;
        }
        m_closeAfter = status[0] == "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray value;
            if (headerValue(lines[i], "content-length", value))
                m_contentLength = value.toLongLong();
            else if (headerValue(lines[i], "transfer-encoding", value))
                m_chunked = value.toLower().contains("chunked");
            else if (headerValue(lines[i], "connection", value))
                m_closeAfter = value.toLower().contains("close");
            else if (headerValue(lines[i], "location", value))
                m_location = QUrl(QString::fromLatin1(value));
        }
        m_answer.remove(0, end + 4);
        if (m_status >= 100 && m_status < 200) { // an interim answer: the real one follows
            m_headEnd = -1;
            m_contentLength = -1;
            m_chunked = false;
            return answerComplete();
        }
        m_headEnd = end;
        if (m_status == 204 || m_status == 304)
            m_contentLength = 0;
    }
    if (m_chunked) {
        for (;;) {
            const qsizetype lineEnd = m_answer.indexOf("\r\n");
            if (lineEnd < 0)
                return false;
            bool ok = false;
            const qint64 size =
                m_answer.first(lineEnd).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                m_closeAfter = true;
                return true;
            }
            if (size == 0)
                return m_answer.indexOf("\r\n\r\n", lineEnd) >= 0;
            if (m_answer.size() < lineEnd + 2 + size + 2)
                return false;
            if (m_content.size() < MAX_ANSWER_CONTENT)
                m_content += m_answer.mid(lineEnd + 2, size);
            m_answer.remove(0, lineEnd + 2 + size + 2);
        }
    }
    if (m_contentLength >= 0) {
        if (m_answer.size() < m_contentLength && m_answer.size() < MAX_ANSWER_CONTENT)
            return false;
        if (m_contentLength > MAX_ANSWER_CONTENT)
            m_closeAfter = true;
        m_content = m_answer.left(std::min<qint64>(m_contentLength, MAX_ANSWER_CONTENT));
        return true;
    }
    // Without a length the answer lasts until the server closes the connection.
    m_closeAfter = true;
    m_content = m_answer.left(MAX_ANSWER_CONTENT);
    return m_answer.size() >= MAX_ANSWER_CONTENT;
}

void FormPoster::readAnswer()
{
    if (!m_busy) {
        m_socket->readAll(); // nothing was asked: the connection is not to be trusted
        m_socket->abort();
        return;
    }
    m_answer += m_socket->readAll();
    if (m_headEnd < 0 && m_answer.size() > MAX_ANSWER_HEAD && !m_answer.contains("\r\n\r\n")) {
        finish(replyWithoutAnswer(QStringLiteral("the server's answer is not HTTP"), true), false);
        return;
    }
    if (!answerComplete())
        return;
    if (m_status < 0) {
        finish(replyWithoutAnswer(QStringLiteral("the server's answer is not HTTP"), true), false);
        return;
    }
    finish(replyFromAnswer(m_status, m_content, m_location), !m_closeAfter);
}

void FormPoster::onDisconnected()
{
    if (!m_busy)
        return;
    // An answer that lasts until the connection closes is whole now.
    if (m_headEnd >= 0 && !m_chunked && m_contentLength < 0) {
        m_content = m_answer.left(MAX_ANSWER_CONTENT);
        finish(replyFromAnswer(m_status, m_content, m_location), false);
        return;
    }
    const QString error = m_socket->error() == QAbstractSocket::RemoteHostClosedError
                              ? QStringLiteral("the server closed the connection without an answer")
                              : m_socket->errorString();
    finish(replyWithoutAnswer(error, m_requestWritten), false);
}

void FormPoster::onTimeout()
{
    if (!m_busy)
        return;
    finish(replyWithoutAnswer(
               QStringLiteral("no answer within %1 s").arg(double(m_timeout.count()) / 1000.0),
               m_requestWritten),
           false);
}

void FormPoster::finish(const ShareReply &reply, bool keepConnection)
{
    m_timer.stop();
    m_busy = false;
    if (!keepConnection && m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit finished(reply);
}
