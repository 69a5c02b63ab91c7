#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/Keychain.h"

// What the program and its keychain helper say to each other: one request on the helper's standard input, one
// result on its standard output, each a JSON object. The secret travels only through these pipes, never in the
// arguments, where other users could read it.
namespace KeychainHelperProtocol {
enum class Operation { read, write, remove };

struct Request
{
    Operation operation = Operation::read;
    QString service;
    QString account;
    QString secret;
};

QByteArray encodeRequest(const Request& request);
// Nullopt when the text is no request: not JSON, an unknown operation, or a missing service or account.
std::optional<Request> decodeRequest(const QByteArray& text);

QByteArray encodeResult(const Keychain::Result& result);
std::optional<Keychain::Result> decodeResult(const QByteArray& text);
} // namespace KeychainHelperProtocol
