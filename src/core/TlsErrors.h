#pragma once

#include <QList>
#include <QSslError>
#include <QString>

// How a refused TLS connection is told apart and named, for sign-in and for the dictation socket alike.
namespace TlsErrors {

// The reason given when the server's certificate is not trusted here (self-signed, unknown issuer, expired,
// another host's). Fixed, so that callers can tell it from other failures.
extern const QString untrustedCertificateText;

// Whether the errors of a handshake say that the server's certificate is not trusted.
bool isUntrustedCertificate(const QList<QSslError>& errors);
// The errors in one line, for the log.
QString describe(const QList<QSslError>& errors);

} // namespace TlsErrors
