// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/share_reply.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QTcpSocket;

// Posts forms to one server over one HTTP/1.1 connection, kept open between forms when the
// server allows it, one form at a time. Written on a plain socket rather than Qt's network
// access manager because that one sends a request again by itself when a connection drops
// before the answer, and a frame the server took would arrive twice without anyone knowing.
// Here every form goes exactly once; the caller decides whether to try again. It follows
// no redirect and goes through no proxy.
class FormPoster : public QObject
{
    Q_OBJECT

public:
    explicit FormPoster(const QUrl &server, QObject *parent = nullptr);

    // How long one form may take, from the connection to the end of the answer.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    bool isBusy() const { return m_busy; }

    // Sends the form; finished() follows, also at once for a server that serverRefusal()
    // refuses. Only one form at a time.
    void post(const QByteArray &formBody);

signals:
    void finished(const ShareReply &reply);

private:
    void connectSocket();
    void sendRequest();
    void readAnswer();
    void onDisconnected();
    void onTimeout();
    void finish(const ShareReply &reply, bool keepConnection);
    // Parses what has come of the answer; true once it is whole.
    bool answerComplete();

    QUrl m_server;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timer;
    std::chrono::milliseconds m_timeout{30000};
    QByteArray m_body;
    QByteArray m_answer;
    bool m_busy = false;
    bool m_requestWritten = false;
    // The parsed answer, once its head is in.
    int m_status = 0;
    qsizetype m_headEnd = -1;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_closeAfter = false;
    QByteArray m_content;
    QUrl m_location;
};
