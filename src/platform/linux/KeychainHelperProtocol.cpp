/*
 * Turns keychain requests and results into compact single-object JSON texts and back, and rejects
 * any text that does not fit. A request carries operation, service and account, and a secret only
 * for writes. decodeRequest reads the operation back through operationName, so encoding and
 * decoding share one spelling of each name. A result always carries all four fields, and
 * decodeResult requires each one with its exact JSON type instead of filling in defaults. Both
 * decoders go through object(), which refuses invalid JSON and any top level that is not an
 * object.
 */
#include "platform/linux/KeychainHelperProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kOperation = QStringLiteral("operation");
const QString kService = QStringLiteral("service");
const QString kAccount = QStringLiteral("account");
const QString kSecret = QStringLiteral("secret");
const QString kOk = QStringLiteral("ok");
const QString kNotFound = QStringLiteral("notFound");
const QString kError = QStringLiteral("error");

QString operationName(KeychainHelperProtocol::Operation operation)
{
    switch (operation) {
    case KeychainHelperProtocol::Operation::read:
        return QStringLiteral("read");
    case KeychainHelperProtocol::Operation::write:
        return QStringLiteral("write");
    case KeychainHelperProtocol::Operation::remove:
        return QStringLiteral("remove");
    }
    // Reached only for a value outside the three enumerators; the empty name matches nothing that
    // decodeRequest accepts.
    return QString();
}

std::optional<QJsonObject> object(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Valid JSON whose top level is an array, a string or a number is refused here too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}
} // namespace

QByteArray KeychainHelperProtocol::encodeRequest(const Request& request)
{
    QJsonObject json{
        {kOperation, operationName(request.operation)}, {kService, request.service}, {kAccount, request.account}};
    // Only a write sends the secret; for a read or remove the key is left out of the text
    // entirely.
    if (request.operation == Operation::write) {
        json.insert(kSecret, request.secret);
    }
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<KeychainHelperProtocol::Request> KeychainHelperProtocol::decodeRequest(const QByteArray& text)
{
    const std::optional<QJsonObject> json = object(text);
    if (!json) {
        return std::nullopt;
    }
    Request request;
    // A missing or non-string operation reads as an empty string, which matches none of the three
    // names, so the request is refused.
    const QString operation = json->value(kOperation).toString();
    if (operation == operationName(Operation::read)) {
        request.operation = Operation::read;
    } else if (operation == operationName(Operation::write)) {
        request.operation = Operation::write;
    } else if (operation == operationName(Operation::remove)) {
        request.operation = Operation::remove;
    } else {
        return std::nullopt;
    }
    request.service = json->value(kService).toString();
    request.account = json->value(kAccount).toString();
    // A service or account given as a number also reads as empty through toString() and is
    // refused.
    if (request.service.isEmpty() || request.account.isEmpty()) {
        return std::nullopt;
    }
    if (request.operation == Operation::write) {
        // The type is checked rather than read through toString(): an empty secret string is
        // accepted, but an absent or non-string secret is refused.
        if (!json->value(kSecret).isString()) {
            return std::nullopt;
        }
        request.secret = json->value(kSecret).toString();
    }
    return request;
}

QByteArray KeychainHelperProtocol::encodeResult(const Keychain::Result& result)
{
    // All four keys are always written, even when empty, because decodeResult refuses a result
    // that lacks any of them.
    return QJsonDocument(
               QJsonObject{
                   {kOk, result.ok}, {kNotFound, result.notFound}, {kSecret, result.secret}, {kError, result.error}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Keychain::Result> KeychainHelperProtocol::decodeResult(const QByteArray& text)
{
    const std::optional<QJsonObject> json = object(text);
    // A field of the wrong JSON type counts as missing: ok given as 1 rather than true makes the
    // whole result nullopt.
    if (!json || !json->value(kOk).isBool() || !json->value(kNotFound).isBool() || !json->value(kSecret).isString() ||
        !json->value(kError).isString()) {
        return std::nullopt;
    }
    return Keychain::Result{json->value(kOk).toBool(), json->value(kNotFound).toBool(), json->value(kSecret).toString(),
                            json->value(kError).toString()};
}
