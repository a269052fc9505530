// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/form_poster.h"

#include "version.h"

#include <QSocketNotifier>

#include <curl/curl.h>

#include <mutex>

namespace {

// curl_global_init runs once per process, whichever poster is made first, even when posters are
// made on several threads.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The transport errors by which a server that had the form hung up or answered in part.
bool isDroppedAnswer(CURLcode result)
{
    return result == CURLE_GOT_NOTHING || result == CURLE_RECV_ERROR ||
           result == CURLE_SEND_ERROR || result == CURLE_PARTIAL_FILE;
}

} // namespace

// Each poster has its own multi handle, driven by the Qt event loop. libcurl names the sockets to
// watch through onSocket and the time of its next call through onTimer, and both lead to act.
FormPoster::FormPoster(const QUrl &server, QObject *parent) : QObject(parent), m_server(server)
{
    initCurlOnce();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &FormPoster::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &FormPoster::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_curlTimer.setSingleShot(true);
    connect(&m_curlTimer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

FormPoster::~FormPoster()
{
    release();
    curl_multi_cleanup(m_multi);
}

void FormPoster::post(const QByteArray &formBody)
{
    // One form at a time: the state below is reset for each post, and m_busy stays set until
    // finish.
    Q_ASSERT(!m_busy);
    m_busy = true;
    m_body = formBody;
    m_headBytes = 0;
    m_content.clear();
    m_cutAtBound = false;
    m_errorText[0] = '\0';
    // A refused server is answered through the event queue as well, so finished is never emitted
    // from inside post itself.
    if (const QString refusal = serverRefusal(m_server); !refusal.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, refusal] { finish(replyWithoutAnswer(refusal, false)); },
            Qt::QueuedConnection);
        return;
    }
    static const QByteArray userAgent = QByteArray("orvante-cw/") + PROJECT_VERSION;
    const QByteArray url = m_server.toEncoded();
    m_easy = curl_easy_init();
    m_headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    m_headers = curl_slist_append(m_headers, "Accept: */*");
    m_headers = curl_slist_append(m_headers, "Expect:"); // no wait for a go-ahead
    curl_easy_setopt(m_easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy the body, so m_body holds it until the handle is released.
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_body.constData());
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // A connection of its own, closed after the answer: never a form sent again by libcurl.
    curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
    // Redirects are not followed; replyFor passes their target on as redirect.
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, long(m_timeout.count()));
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &FormPoster::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &FormPoster::onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    // libcurl writes its error text into m_errorText. post empties it first, so that replyFor can
    // tell whether it was filled.
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    // An empty proxy turns off the one the environment names.
    if (loopbackOnly())
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    // libcurl asks for its timer at once; the transfer starts when it fires.
    curl_multi_add_handle(m_multi, m_easy);
}

// The poster pointer is the this that the constructor registered as CURLMOPT_SOCKETDATA.
int FormPoster::onSocket(void *, int socket, int what, void *poster, void *)
{
    static_cast<FormPoster *>(poster)->watchSocket(socket, what);
    return 0;
}

int FormPoster::onTimer(void *, long milliseconds, void *poster)
{
    QTimer &timer = static_cast<FormPoster *>(poster)->m_curlTimer;
    // A negative delay means libcurl wants no timeout. Otherwise the single-shot timer calls act
    // with CURL_SOCKET_TIMEOUT when it fires, also at 0 ms.
    if (milliseconds < 0)
        timer.stop();
    else
        timer.start(int(milliseconds));
    return 0;
}

size_t FormPoster::onHeader(char *, size_t size, size_t count, void *poster)
{
    // Interim answers count too: endless ones are no answer.
    auto *self = static_cast<FormPoster *>(poster);
    self->m_headBytes += qsizetype(size * count);
    // Returning fewer bytes than it was given makes libcurl abort the transfer; m_cutAtBound lets
    // replyFor tell this abort from a real failure.
    if (self->m_headBytes > MAX_ANSWER_PART) {
        self->m_cutAtBound = true;
        return 0;
    }
    return size * count;
}

size_t FormPoster::onBody(char *data, size_t size, size_t count, void *poster)
{
    auto *self = static_cast<FormPoster *>(poster);
    // At most MAX_ANSWER_PART body bytes are kept. With 10 bytes of room left and a chunk of 25,
    // the first 10 are appended and the transfer is aborted.
    const qsizetype room = MAX_ANSWER_PART - self->m_content.size();
    const qsizetype bytes = qsizetype(size * count);
    self->m_content.append(data, std::min(room, bytes));
    if (bytes > room) {
        self->m_cutAtBound = true;
        return 0;
    }
    return size * count;
}

void FormPoster::watchSocket(int socket, int what)
{
    // Reading and writing have a notifier each per socket. A notifier is made the first time its
    // direction is wanted, disabled while it is not, and dropped on CURL_POLL_REMOVE.
    const auto watch = [this, socket, what](QHash<int, QSocketNotifier *> &notifiers,
                                            QSocketNotifier::Type type, int events, bool wanted) {
        QSocketNotifier *notifier = notifiers.value(socket);
        if (!notifier && wanted) {
            notifier = new QSocketNotifier(socket, type, this);
            // Each notifier reports its own direction to libcurl, as CURL_CSELECT_IN or
            // CURL_CSELECT_OUT.
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, events] { act(socket, events); });
            notifiers.insert(socket, notifier);
        }
        if (notifier)
            notifier->setEnabled(wanted);
        if (notifier && what == CURL_POLL_REMOVE) {
            notifiers.remove(socket);
            notifier->deleteLater(); // it may be the one whose signal is being handled
        }
    };
    watch(m_readers, QSocketNotifier::Read, CURL_CSELECT_IN,
          what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch(m_writers, QSocketNotifier::Write, CURL_CSELECT_OUT,
          what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void FormPoster::act(int socket, int events)
{
    // An event that comes after release, from a notifier not yet deleted, is ignored.
    if (!m_easy)
        return;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    collectDone();
}

void FormPoster::collectDone()
{
    int queued = 0;
    // Only the done message of the current handle ends the post. release runs before finish, so a
    // receiver of finished can start a new post.
    while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != m_easy)
            continue;
        // The reply is worked out before release, because release frees the handle that the
        // reply's information comes from.
        const ShareReply reply = replyFor(message->data.result);
        release();
        finish(reply);
        return;
    }
}

ShareReply FormPoster::replyFor(int code)
{
    const auto result = CURLcode(code);
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    long requestBytes = 0;
    curl_easy_getinfo(m_easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    // requestSent tells whether libcurl sent any bytes of the request, and it goes to
    // replyWithoutAnswer with the failures below.
    const bool requestSent = requestBytes > 0;
    char *location = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
    const QUrl redirect = location ? QUrl(QString::fromUtf8(location)) : QUrl();

    // A whole answer, or one cut at the bound once its final status was in.
    if (result == CURLE_OK || (m_cutAtBound && status >= 200))
        return replyFromAnswer(int(status), m_content, redirect);
    // libcurl refuses a header line over its own bound as if it had run out of memory.
    if (m_cutAtBound || (requestSent && result == CURLE_OUT_OF_MEMORY))
        return replyWithoutAnswer(QStringLiteral("the server's answer has no end within %1 KiB")
                                      .arg(MAX_ANSWER_PART / 1024),
                                  true);
    // The timeout covers the whole transfer and is shown in seconds: a timeout of 15000 ms reads
    // as "15 s".
    if (result == CURLE_OPERATION_TIMEDOUT)
        return replyWithoutAnswer(
            QStringLiteral("no answer within %1 s").arg(double(m_timeout.count()) / 1000.0),
            requestSent);
    if (requestSent && isDroppedAnswer(result))
        return replyWithoutAnswer(
            QStringLiteral("the server closed the connection without an answer"), true);
    if (requestSent && (result == CURLE_WEIRD_SERVER_REPLY || result == CURLE_UNSUPPORTED_PROTOCOL))
        return replyWithoutAnswer(QStringLiteral("the server's answer is not HTTP"), true);
    // Other failures use libcurl's own message when its error buffer was filled, else the generic
    // text for the code.
    const QString error = m_errorText[0] ? QString::fromUtf8(m_errorText)
                                         : QString::fromUtf8(curl_easy_strerror(result));
    return replyWithoutAnswer(error, requestSent);
}

// Runs both after a transfer and from the destructor; without a handle it still frees the headers
// and the notifiers.
void FormPoster::release()
{
    if (m_easy) {
        // The easy handle leaves the multi handle before it is freed.
        curl_multi_remove_handle(m_multi, m_easy);
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    m_curlTimer.stop();
    for (QSocketNotifier *notifier : std::as_const(m_readers)) {
        notifier->setEnabled(false);
        // deleteLater is used because release can run, through act, from inside a notifier's own
        // activated signal.
        notifier->deleteLater();
    }
    for (QSocketNotifier *notifier : std::as_const(m_writers)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_readers.clear();
    m_writers.clear();
}

void FormPoster::finish(const ShareReply &reply)
{
    // m_busy is cleared before the signal, so the signal's receivers can call post again.
    m_busy = false;
    emit finished(reply);
}
