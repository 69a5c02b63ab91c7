/*
 * Lookup and decoding helpers for recorded requests, plus factories that fill in replies and
 * faults. Header lookups scan the list in arrival order. Form decoding splits on "&" and then on
 * the first "=".
 */
#include "StandInMessages.h"

QByteArray StandInRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool StandInRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool StandInRequest::isWebSocketUpgrade() const
{
    bool connectionUpgrade = false;
    // Connection may list several tokens, such as "keep-alive, Upgrade", so each trimmed token is
    // checked; only the first Connection and Upgrade headers are read.
    for (const QByteArray& token : header("Connection").split(',')) {
        connectionUpgrade = connectionUpgrade || token.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0;
    }
    return connectionUpgrade && header("Upgrade").trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
}

QList<QPair<QString, QString>> StandInRequest::queryItems() const
{
    return decodeForm(query);
}

QList<QPair<QString, QString>> StandInRequest::formItems() const
{
    return decodeForm(body);
}

QString StandInRequest::formValue(const QList<QPair<QString, QString>>& items, const QString& name)
{
    for (const auto& [key, value] : items) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

QList<QPair<QString, QString>> StandInRequest::decodeForm(const QByteArray& encoded)
{
    const auto decode = [](QByteArray part) {
        // "+" becomes a space before percent-decoding, so an encoded "%2B" still yields a literal
        // "+".
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    QList<QPair<QString, QString>> items;
    // Empty pieces, as in "a=1&&b=2", are skipped; a piece without "=" yields its name with an
    // empty value.
    for (const QByteArray& piece : encoded.split('&')) {
        if (piece.isEmpty()) {
            continue;
        }
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0) {
            items.append({decode(piece), QString()});
        } else {
            // Splits at the first "=" only, so "a=b=c" gives name "a" and value "b=c"; "b=x+y%21"
            // gives "b" and "x y!".
            items.append({decode(piece.left(equals)), decode(piece.mid(equals + 1))});
        }
    }
    return items;
}

StandInReply StandInReply::json(int status, const QByteArray& json)
{
    return {status, {{"Content-Type", "application/json"}}, json};
}

StandInReply StandInReply::text(int status, const QByteArray& text)
{
    return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, text};
}

StandInReply StandInReply::empty(int status)
{
    return {status, {}, {}};
}

StandInFault StandInFault::reply(int status, const QByteArray& body, const QByteArray& contentType)
{
    StandInFault fault;
    fault.kind = Kind::Reply;
    fault.status = status;
    fault.body = body;
    fault.contentType = contentType;
    return fault;
}

StandInFault StandInFault::delay(int ms)
{
    StandInFault fault;
    // A delay alone answers normally once the wait is over; after() adds the same wait to any
    // other kind.
    fault.kind = Kind::Pass;
    fault.delayMs = ms;
    return fault;
}

StandInFault StandInFault::noAnswer()
{
    StandInFault fault;
    fault.kind = Kind::NoAnswer;
    return fault;
}

StandInFault StandInFault::drop()
{
    StandInFault fault;
    fault.kind = Kind::Drop;
    return fault;
}

StandInFault StandInFault::after(int ms) const
{
    StandInFault fault = *this;
    fault.delayMs = ms;
    return fault;
}

StandInFault StandInFault::only(int count) const
{
    StandInFault fault = *this;
    // For example, reply(503).only(2) answers 503 to the next two requests of the route, after
    // which arrive() removes the fault.
    fault.times = count;
    return fault;
}
