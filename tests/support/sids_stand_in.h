// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QTcpServer;
class QTcpSocket;

// A form as the server read it: its fields in order, decoded.
using ShareForm = QList<QPair<QString, QString>>;

// What is wrong with a shared frame's form by the servers' rules, as a 400 answer's text
// would say it; empty when nothing is. Every field is checked: noradID a positive integer,
// source 1 to 50 characters, timestamp "YYYY-MM-DDTHH:MM:SS.mmmZ", frame upper-case hex of
// whole bytes, locator "longLat", longitude and latitude with a '.' and their hemisphere,
// version present.
QString shareFormProblem(const ShareForm &form);

// The fields of an application/x-www-form-urlencoded body.
ShareForm parseShareForm(const QByteArray &body);

// A telemetry server for the tests, written here: it listens on 127.0.0.1 only and takes
// frames posted as forms, checking each field, and answers as it is told to.
class SidsStandIn : public QObject
{
    Q_OBJECT

public:
    enum class Answer
    {
        Ok,             // 200 "OK", as the convention's own server answers
        Created,        // 201 with nothing, as the big public database answers
        Refuse,         // 400 "Error: …" even for a good form
        ServerError,    // 500
        DropBeforeRead, // closes the connection without reading the request
        DropAfterRead   // takes the frame, then closes the connection without answering
    };

    explicit SidsStandIn(QObject *parent = nullptr);

    // Listens on 127.0.0.1, on the given port or any free one. A port given again after
    // close() brings the same server back.
    bool listen(quint16 port = 0);
    // Stops listening and drops every connection: the server is down.
    void close();
    QUrl url(const QString &path = QStringLiteral("/api/telemetry/")) const;
    quint16 port() const { return m_port; }

    void setAnswer(Answer answer) { m_answer = answer; }
    // Answers every request with these bytes as they are, then closes the connection when
    // told to: the forms of HTTP answers that servers write (chunked, until the connection
    // closes, interim answers first) and what no server should. Empty: answers as set above.
    void setRawAnswer(const QByteArray &bytes, bool thenClose)
    {
        m_rawAnswer = bytes;
        m_closeAfterRaw = thenClose;
    }
    // Answers only after this long: a slow server.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Drops the connection of this share of requests, at random from the seed: half of them
    // before reading the request, half after taking the frame.
    void setDropRate(double share, quint32 seed);
    // Whether to keep each form taken (the tests look at them) or only count them (the
    // benchmark, which sends many).
    void setKeepForms(bool keep) { m_keepForms = keep; }

    // The forms taken, in order, and how many times each frame (frame and timestamp) was.
    const QList<ShareForm> &forms() const { return m_forms; }
    const QHash<QString, int> &takenCounts() const { return m_takenCounts; }
    qint64 taken() const { return m_taken; }
    // The problems of the forms refused as bad, in order.
    const QStringList &problems() const { return m_problems; }
    qint64 requests() const { return m_requests; }
    qint64 connections() const { return m_connections; }

signals:
    void requestHandled();

private:
    void accept();
    void read(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &body);
    void answer(QTcpSocket *socket, int status, const QByteArray &reason,
                const QByteArray &content);

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    Answer m_answer = Answer::Ok;
    std::chrono::milliseconds m_delay{0};
    double m_dropRate = 0;
    QRandomGenerator m_random;
    bool m_keepForms = true;
    QByteArray m_rawAnswer;
    bool m_closeAfterRaw = false;
    QList<ShareForm> m_forms;
    QHash<QString, int> m_takenCounts;
    qint64 m_taken = 0;
    QStringList m_problems;
    qint64 m_requests = 0;
    qint64 m_connections = 0;
};
