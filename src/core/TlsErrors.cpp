/*
 * Classifies and describes TLS handshake errors so that callers can single out an untrusted server
 * certificate.
 */
#include "core/TlsErrors.h"

#include <QStringList>

namespace TlsErrors {

const QString untrustedCertificateText = QStringLiteral("The server's certificate is not trusted");

bool isUntrustedCertificate(const QList<QSslError>& errors)
{
    // Returns true at the first error of a listed certificate kind. An empty list, or one with
    // only other kinds, gives false.
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
        case QSslError::CertificateRevoked:
        case QSslError::CertificateSignatureFailed:
        case QSslError::InvalidCaCertificate:
        case QSslError::HostNameMismatch:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Joins each error's text with "; ", so two errors read "A; B" and an empty list gives an empty
// string.
QString describe(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& error : errors) {
        texts.append(error.errorString());
    }
    return texts.join(QStringLiteral("; "));
}

} // namespace TlsErrors
