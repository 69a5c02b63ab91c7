#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// Value records that travel between the stand-in's connections, its routes and the tests that inspect it.

using StandInHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as it arrived, kept verbatim so tests can assert on exactly what a client sent.
struct StandInRequest
{
    QByteArray method;
    QByteArray target;      // the request target as sent, e.g. "/a%20b/c?x=1"
    QByteArray path;        // the target's path, still percent-encoded
    QByteArray query;       // the target's query without "?", still encoded; empty when there is none
    StandInHeaders headers; // in the order received, names as the client spelled them
    QByteArray body;
    QString route;                  // name of the matched route, empty when none matched
    QHash<QString, QString> params; // "{name}" segments of the route, percent-decoded
    int status = 0;                 // status answered; 0 while unanswered, or when the answer was withheld or dropped
    quint64 sequence = 0;           // order of arrival, from 1

    // First value of a header, names compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // "Connection: upgrade" together with "Upgrade: websocket".
    bool isWebSocketUpgrade() const;
    // Items of the query, decoded as a form ("+" is a space).
    QList<QPair<QString, QString>> queryItems() const;
    // Items of a form-encoded body.
    QList<QPair<QString, QString>> formItems() const;
    // Value of the first item with the given name in a list of form items; empty when absent.
    static QString formValue(const QList<QPair<QString, QString>>& items, const QString& name);
    // Decodes "a=1&b=x+y%21" style text.
    static QList<QPair<QString, QString>> decodeForm(const QByteArray& encoded);
};

struct StandInReply
{
    int status = 200;
    StandInHeaders headers; // Content-Length and Connection are added when it is written
    QByteArray body;

    static StandInReply json(int status, const QByteArray& json);
    static StandInReply text(int status, const QByteArray& text);
    static StandInReply empty(int status);
};

// What the stand-in does with the requests of one route instead of (or before) answering normally.
struct StandInFault
{
    enum class Kind {
        Pass,     // answer normally (useful with a delay)
        Reply,    // answer with status, body and content type below
        NoAnswer, // keep the connection open and never answer (until released or cleared)
        Drop,     // close the connection without an answer
    };
    Kind kind = Kind::Reply;
    int status = 500;
    QByteArray body;
    QByteArray contentType = "text/plain";
    int delayMs = 0; // waited before the fault acts
    int times = 0;   // requests it applies to; 0 means every request until cleared

    static StandInFault reply(int status, const QByteArray& body = {}, const QByteArray& contentType = "text/plain");
    static StandInFault delay(int ms);
    static StandInFault noAnswer();
    static StandInFault drop();
    StandInFault after(int ms) const;
    StandInFault only(int count) const;
};

// One web-socket frame seen by the stand-in.
struct StandInFrame
{
    QString route;
    QByteArray path;
    bool fromClient = true;
    bool binary = false;
    QByteArray data;
};
