// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/form_poster.h"
#include "sharing/share_form.h"
#include "tests/support/beacon_texts.h"
#include "tests/support/sids_stand_in.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SidsStandIn::Answer)
Q_DECLARE_METATYPE(ShareOutcome)

namespace {

QByteArray goodForm(const QString &timestamp = QStringLiteral("2026-12-13T14:02:11.000Z"))
{
    ShareSettings settings;
    settings.callsign = QStringLiteral("QM2PX");
    settings.position = Position{49.73145, 8.95564};
    settings.noradId = 99999;
    return shareFormBody({SAMPLE_PAYLOAD, timestamp}, settings);
}

// Posts the form and waits for its reply.
ShareReply postAndWait(FormPoster &poster, const QByteArray &form)
{
    QSignalSpy finished(&poster, &FormPoster::finished);
    poster.post(form);
    if (!finished.wait(10000))
        return replyWithoutAnswer(QStringLiteral("the test waited in vain"), false);
    return finished.first().first().value<ShareReply>();
}

} // namespace

class TestFormPoster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void badFormIsRefusedWithTheServersText();
    void eachFormGoesOnAConnectionOfItsOwn();
    void hostileAnswersEndInTime_data();
    void hostileAnswersEndInTime();
    void addressWithAPasswordIsRefused();
    void proxyVariablesAreHonoured_data();
    void proxyVariablesAreHonoured();
    void slowServerTimesOut();
    void serverDownAndBack();
    void failedTlsHandshakeIsTriedAgain();
    void answerForms_data();
    void answerForms();
    void repliesByStatus_data();
    void repliesByStatus();
    void retryDelays_data();
    void retryDelays();
    void loopbackOnly_data();
    void loopbackOnly();
    void loopbackOnlyRefusesBeforeConnecting();
};

void TestFormPoster::initTestCase()
{
    qRegisterMetaType<ShareReply>();
    qputenv(LOOPBACK_ONLY_VARIABLE, "1");
}

void TestFormPoster::answers_data()
{
    QTest::addColumn<SidsStandIn::Answer>("answer");
    QTest::addColumn<ShareOutcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("possiblyTaken");
    QTest::addColumn<int>("taken"); // frames the server kept

    using A = SidsStandIn::Answer;
    QTest::newRow("200 OK") << A::Ok << ShareOutcome::Sent << 200 << "OK" << false << 1;
    QTest::newRow("201 empty") << A::Created << ShareOutcome::Sent << 201 << "" << false << 1;
    QTest::newRow("400 refusal") << A::Refuse << ShareOutcome::Refused << 400
                                 << "Error: frames of this satellite are not taken" << false << 0;
    QTest::newRow("500") << A::ServerError << ShareOutcome::RetryLater << 500
                         << "HTTP 500: Internal Server Error" << false << 0;
    // The request is written before the server drops it unread: the sender cannot tell
    // that from a drop after reading, so both count as possibly taken.
    QTest::newRow("dropped before reading")
        << A::DropBeforeRead << ShareOutcome::RetryLater << 0
        << "the server closed the connection without an answer" << true << 0;
    QTest::newRow("dropped after reading")
        << A::DropAfterRead << ShareOutcome::RetryLater << 0
        << "the server closed the connection without an answer" << true << 1;
}

void TestFormPoster::answers()
{
    QFETCH(SidsStandIn::Answer, answer);
    QFETCH(ShareOutcome, outcome);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, possiblyTaken);
    QFETCH(int, taken);
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setAnswer(answer);
    FormPoster poster(server.url());
    const ShareReply reply = postAndWait(poster, goodForm());
    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.httpStatus, status);
    QCOMPARE(reply.text, text);
    QCOMPARE(reply.possiblyTaken, possiblyTaken);
    QCOMPARE(server.taken(), taken);
    QCOMPARE(server.problems(), QStringList());
}

void TestFormPoster::badFormIsRefusedWithTheServersText()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    FormPoster poster(server.url());
    const ShareReply reply = postAndWait(poster, goodForm(QStringLiteral("2026-12-13T14:02:11Z")));
    QCOMPARE(reply.outcome, ShareOutcome::Refused);
    QCOMPARE(reply.httpStatus, 400);
    QCOMPARE(
        reply.text,
        QStringLiteral("Error: timestamp '2026-12-13T14:02:11Z' is not YYYY-MM-DDTHH:MM:SS.mmmZ"));
}

// A connection that dies under a reused one would make an HTTP library send the form
// again by itself: each form gets a connection of its own, so each goes exactly once.
void TestFormPoster::eachFormGoesOnAConnectionOfItsOwn()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    FormPoster poster(server.url());
    for (int i = 0; i < 3; ++i) {
        const QString time = QStringLiteral("2026-12-13T14:02:1%1.000Z").arg(i);
        QCOMPARE(postAndWait(poster, goodForm(time)).outcome, ShareOutcome::Sent);
    }
    QCOMPARE(server.taken(), 3);
    server.setAnswer(SidsStandIn::Answer::Refuse);
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::Refused);
    server.setAnswer(SidsStandIn::Answer::DropAfterRead);
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::RetryLater);
    server.setAnswer(SidsStandIn::Answer::Created);
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::Sent);
    QCOMPARE(server.requests(), 6);
    QCOMPARE(server.connections(), 6);
}

// Answers no server should give: each ends within the form's timeout, in bounded memory,
// and the poster serves the next form.
void TestFormPoster::hostileAnswersEndInTime_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<ShareOutcome>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("possiblyTaken");

    const QByteArray chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    QTest::newRow("a chunk that never ends")
        << chunked + "7fffffffffffffff\r\nOK" << ShareOutcome::RetryLater
        << "no answer within 1.5 s" << true;
    // Its first 64 KiB are read, then the answer counts by its status.
    QTest::newRow("a chunk of 1 GiB")
        << chunked + "40000000\r\n" + QByteArray(1 << 20, 'x') << ShareOutcome::Sent
        << QString(299, 'x') + QChar(0x2026) << false;
    QTest::newRow("a refusal's page of 1 MiB")
        << "HTTP/1.1 400 Bad Request\r\nContent-Length: 1048576\r\n\r\nError: " +
               QByteArray(1 << 20, 'y')
        << ShareOutcome::Refused << "Error: " + QString(292, 'y') + QChar(0x2026) << false;
    QByteArray interim;
    for (int i = 0; i < 60000; ++i)
        interim += "HTTP/1.1 100 Continue\r\n\r\n";
    QTest::newRow("60,000 interim answers")
        << interim + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK" << ShareOutcome::RetryLater
        << "the server's answer has no end within 64 KiB" << true;
    QTest::newRow("a head of 1 MiB")
        << "HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(1 << 20, 'z') + "\r\n\r\n"
        << ShareOutcome::RetryLater << "the server's answer has no end within 64 KiB" << true;
}

void TestFormPoster::hostileAnswersEndInTime()
{
    QFETCH(QByteArray, answer);
    QFETCH(ShareOutcome, outcome);
    QFETCH(QString, text);
    QFETCH(bool, possiblyTaken);
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setRawAnswer(answer, false);
    FormPoster poster(server.url());
    poster.setTimeout(1500ms);
    QElapsedTimer timer;
    timer.start();
    const ShareReply reply = postAndWait(poster, goodForm());
    QVERIFY2(timer.elapsed() < 5000, "the answer ends with the form's timeout");
    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.text, text);
    QCOMPARE(reply.possiblyTaken, possiblyTaken);
    server.setRawAnswer({}, false);
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::Sent);
}

// HTTP libraries send a user and password in the address as Basic authentication: such an
// address is refused before anything is sent, and the refusal does not repeat the password.
void TestFormPoster::addressWithAPasswordIsRefused()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    QUrl url = server.url();
    url.setUserInfo(QStringLiteral("qm2px:s3cret"));
    const QString refusal = serverRefusal(url);
    QVERIFY2(refusal.contains("user name or password"), qPrintable(refusal));
    QVERIFY2(!refusal.contains("s3cret"), qPrintable(refusal));
    FormPoster poster(url);
    const ShareReply reply = postAndWait(poster, goodForm());
    QCOMPARE(reply.outcome, ShareOutcome::RetryLater);
    QCOMPARE(reply.text, refusal);
    QCOMPARE(server.requests(), 0);
}

void TestFormPoster::proxyVariablesAreHonoured_data()
{
    QTest::addColumn<bool>("loopbackOnly");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("http_proxy") << false << QByteArray() << true;
    QTest::newRow("no_proxy names the server") << false << QByteArray("127.0.0.2") << false;
    QTest::newRow("the tests' loopback-only switch") << true << QByteArray() << false;
}

// The stand-in plays the proxy; the server named is a loopback address where nothing
// listens, so a form that does not go through the proxy finds no one.
void TestFormPoster::proxyVariablesAreHonoured()
{
    QFETCH(bool, loopbackOnly);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, throughProxy);
    SidsStandIn proxy;
    QVERIFY(proxy.listen());
    qputenv("http_proxy", proxy.url(QStringLiteral("/")).toEncoded());
    qputenv("no_proxy", noProxy);
    if (!loopbackOnly)
        qunsetenv(LOOPBACK_ONLY_VARIABLE);
    FormPoster poster(QUrl(QStringLiteral("http://127.0.0.2:9/api/telemetry/")));
    poster.setTimeout(5s);
    const ShareReply reply = postAndWait(poster, goodForm());
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
    qputenv(LOOPBACK_ONLY_VARIABLE, "1");
    QCOMPARE(reply.outcome, throughProxy ? ShareOutcome::Sent : ShareOutcome::RetryLater);
    QCOMPARE(proxy.requests(), throughProxy ? 1 : 0);
}

void TestFormPoster::slowServerTimesOut()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setDelay(3s);
    FormPoster poster(server.url());
    poster.setTimeout(300ms);
    const ShareReply reply = postAndWait(poster, goodForm());
    QCOMPARE(reply.outcome, ShareOutcome::RetryLater);
    QCOMPARE(reply.text, QStringLiteral("no answer within 0.3 s"));
    QVERIFY(reply.possiblyTaken);
    // A slow answer in time is an answer.
    server.setDelay(200ms);
    poster.setTimeout(5s);
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::Sent);
}

void TestFormPoster::serverDownAndBack()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    const quint16 port = server.port();
    FormPoster poster(server.url());
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::Sent);
    server.close();
    const ShareReply down = postAndWait(poster, goodForm());
    QCOMPARE(down.outcome, ShareOutcome::RetryLater);
    QVERIFY2(!down.text.isEmpty(), "the reason is told");
    QVERIFY(server.listen(port));
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::Sent);
    QCOMPARE(server.taken(), 2);
}

void TestFormPoster::answerForms_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("thenClose");
    QTest::addColumn<ShareOutcome>("outcome");
    QTest::addColumn<QString>("text");

    QTest::newRow("chunked, empty")
        << QByteArray("HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
        << false << ShareOutcome::Sent << "";
    QTest::newRow("chunked refusal, in parts")
        << QByteArray("HTTP/1.1 400 Bad Request\r\ntransfer-encoding: Chunked\r\n\r\n"
                      "6\r\nError:\r\n9;x=y\r\n bad form\r\n0\r\n\r\n")
        << false << ShareOutcome::Refused << "Error: bad form";
    QTest::newRow("until the connection closes")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nOK") << true
        << ShareOutcome::Sent << "OK";
    QTest::newRow("an interim answer first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                      "\r\nOK")
        << false << ShareOutcome::Sent << "OK";
    QTest::newRow("a redirect is not followed")
        << QByteArray("HTTP/1.1 301 Moved\r\nLocation: https://127.0.0.1/new/\r\n"
                      "Content-Length: 0\r\n\r\n")
        << false << ShareOutcome::Refused
        << "HTTP 301: the server sends frames on to https://127.0.0.1/new/; give that address "
           "instead";
    QTest::newRow("control characters in the text")
        << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 13\r\n\r\nError: \x1b[2Jno")
        << false << ShareOutcome::Refused << QString("Error: \uFFFD[2Jno");
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false
                              << ShareOutcome::RetryLater << "the server's answer is not HTTP";
    QTest::newRow("the answer cut short")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nOK") << true
        << ShareOutcome::RetryLater << "the server closed the connection without an answer";
}

void TestFormPoster::answerForms()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, thenClose);
    QFETCH(ShareOutcome, outcome);
    QFETCH(QString, text);
    SidsStandIn server;
    QVERIFY(server.listen());
    server.setRawAnswer(answer, thenClose);
    FormPoster poster(server.url());
    const ShareReply reply = postAndWait(poster, goodForm());
    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.text, text);
    // After an answer whose end was clear, the connection serves the next form.
    server.setRawAnswer({}, false);
    QCOMPARE(postAndWait(poster, goodForm()).outcome, ShareOutcome::Sent);
}

// The stand-in speaks plain HTTP and never answers a TLS greeting: the form, which goes
// only once the connection is encrypted, never left, so it is no possible duplicate.
void TestFormPoster::failedTlsHandshakeIsTriedAgain()
{
    SidsStandIn server;
    QVERIFY(server.listen());
    QUrl url = server.url();
    url.setScheme(QStringLiteral("https"));
    FormPoster poster(url);
    poster.setTimeout(500ms);
    const ShareReply reply = postAndWait(poster, goodForm());
    QCOMPARE(reply.outcome, ShareOutcome::RetryLater);
    QVERIFY(!reply.possiblyTaken);
    QCOMPARE(server.requests(), 0);
}

void TestFormPoster::repliesByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<ShareOutcome>("outcome");
    QTest::addColumn<QString>("text");

    QTest::newRow("204") << 204 << QByteArray() << ShareOutcome::Sent << "";
    QTest::newRow("404 without text") << 404 << QByteArray() << ShareOutcome::Refused << "HTTP 404";
    QTest::newRow("422 with text, on one line") << 422 << QByteArray("Error:\n frame\tinvalid\n")
                                                << ShareOutcome::Refused << "Error: frame invalid";
    QTest::newRow("a page shortened") << 403 << QByteArray(1000, 'x') << ShareOutcome::Refused
                                      << QString(299, 'x') + QChar(0x2026);
    QTest::newRow("redirect") << 301 << QByteArray() << ShareOutcome::Refused
                              << "HTTP 301: the server sends frames on to another address; give "
                                 "that address instead";
    QTest::newRow("503") << 503 << QByteArray("busy") << ShareOutcome::RetryLater
                         << "HTTP 503: busy";
}

void TestFormPoster::repliesByStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(ShareOutcome, outcome);
    QFETCH(QString, text);
    const ShareReply reply = replyFromAnswer(status, body);
    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.text, text);
}

void TestFormPoster::retryDelays_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("seconds");
    QTest::newRow("first") << 1 << 5;
    QTest::newRow("second") << 2 << 10;
    QTest::newRow("seventh") << 7 << 320;
    QTest::newRow("eighth: about ten minutes") << 8 << 600;
    QTest::newRow("hundredth") << 100 << 600;
}

void TestFormPoster::retryDelays()
{
    QFETCH(int, attempt);
    QFETCH(int, seconds);
    QCOMPARE(retryDelay(attempt), std::chrono::milliseconds(std::chrono::seconds(seconds)));
}

void TestFormPoster::loopbackOnly_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080/api/" << true;
    QTest::newRow("127.1.2.3") << "http://127.1.2.3/" << true;
    QTest::newRow("::1") << "http://[::1]:8080/" << true;
    QTest::newRow("localhost") << "https://LocalHost/" << true;
    QTest::newRow("a public name") << "https://db.example.org/api/telemetry/" << false;
    QTest::newRow("a name that starts like localhost") << "http://localhost.example.org/" << false;
    QTest::newRow("a name for 127.0.0.1") << "http://127.0.0.1.example.org/" << false;
    QTest::newRow("every address") << "http://0.0.0.0/" << false;
    QTest::newRow("a LAN address") << "http://192.168.1.2/" << false;
}

void TestFormPoster::loopbackOnly()
{
    QFETCH(QString, server);
    QFETCH(bool, allowed);
    const QString refusal = serverRefusal(QUrl(server));
    QCOMPARE(refusal.isEmpty(), allowed);
    if (!allowed)
        QVERIFY2(refusal.contains("ORVANTE_SHARE_LOOPBACK_ONLY=1"), qPrintable(refusal));
}

void TestFormPoster::loopbackOnlyRefusesBeforeConnecting()
{
    // 192.0.2.1 is kept for documentation: were it tried, the test would wait for the timeout.
    FormPoster poster(QUrl(QStringLiteral("http://192.0.2.1/api/telemetry/")));
    poster.setTimeout(5s);
    QElapsedTimer timer;
    timer.start();
    const ShareReply reply = postAndWait(poster, goodForm());
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(reply.outcome, ShareOutcome::RetryLater);
    QVERIFY(!reply.possiblyTaken);
    QVERIFY2(reply.text.contains("ORVANTE_SHARE_LOOPBACK_ONLY=1"), qPrintable(reply.text));
}

QTEST_GUILESS_MAIN(TestFormPoster)
#include "tst_form_poster.moc"
