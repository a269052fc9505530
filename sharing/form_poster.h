// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/share_reply.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QSocketNotifier;
struct curl_slist;

// Posts one form at a time to one server through libcurl, driven by the event loop of the
// thread it lives on: nothing waits on the network, so following a log, a signal or a
// thread's end is never held up. Every form goes on a connection of its own that is closed
// after the answer, so libcurl never sends a form again by itself on a reused connection
// that died: each form goes exactly once, and the caller decides whether to try again. No
// redirect is followed; TLS is verified against the system's certificates; the head and the
// body of the answer are each kept to MAX_ANSWER_PART bytes, read no further; the proxy
// variables (https_proxy, http_proxy, no_proxy) are honoured, except when only the loopback
// may be reached.
class FormPoster : public QObject
{
    Q_OBJECT

public:
    // The most of an answer's head, and of its body, that is read.
    static constexpr qsizetype MAX_ANSWER_PART = 64 * 1024;

    explicit FormPoster(const QUrl &server, QObject *parent = nullptr);
    ~FormPoster() override;

    // How long one form may take, from the connection to the end of the answer.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    bool isBusy() const { return m_busy; }

    // Sends the form; finished() follows, also at once for a server that serverRefusal()
    // refuses. Only one form at a time.
    void post(const QByteArray &formBody);

signals:
    void finished(const ShareReply &reply);

private:
    // libcurl's callbacks: the sockets to watch, its timer, and what the answer brings.
    static int onSocket(void *easy, int socket, int what, void *poster, void *socketData);
    static int onTimer(void *multi, long milliseconds, void *poster);
    static size_t onHeader(char *data, size_t size, size_t count, void *poster);
    static size_t onBody(char *data, size_t size, size_t count, void *poster);

    void watchSocket(int socket, int what);
    void act(int socket, int events);
    void collectDone();
    ShareReply replyFor(int result);
    void release();
    void finish(const ShareReply &reply);

    QUrl m_server;
    void *m_multi = nullptr; // a CURLM
    void *m_easy = nullptr;  // a CURL: the form in flight
    curl_slist *m_headers = nullptr;
    QTimer m_curlTimer;
    QHash<int, QSocketNotifier *> m_readers;
    QHash<int, QSocketNotifier *> m_writers;
    std::chrono::milliseconds m_timeout{30000};
    QByteArray m_body;
    bool m_busy = false;
    // What came of the answer, within the bounds.
    qsizetype m_headBytes = 0;
    QByteArray m_content;
    bool m_cutAtBound = false;
    char m_errorText[256] = {};
};
