#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A throw-away certificate authority and a server certificate for "localhost" and the loopback addresses, made
// fresh at every start so that no key ever lives on disk or in the source tree. Clients trust the CA explicitly.
struct StandInCertificates
{
    QByteArray caCertificatePem;
    QByteArray serverCertificatePem;
    QByteArray serverKeyPem; // kept in memory only

    // Makes both certificates (EC P-256, SHA-256); on failure returns nothing and sets the error text.
    static std::optional<StandInCertificates> make(QString* error);
};
