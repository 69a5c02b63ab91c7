#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "StandInAccount.h"

class QObject;
class QThread;
class ZeduStandIn;

// Starts a stand-in for a test and tears it down again. By default the stand-in runs on a thread of its own, so
// the code under test may block or spin nested event loops on the main thread while the service still answers.
//
//   StandInHarness standIn;
//   ASSERT_TRUE(standIn.start()) << standIn.errorString().toStdString();
//   standIn.addAccount("dr.smith", "Secret-123!A");
//   standIn.exportEnvironment(); // QUILLMARSH_URL_TEST and QUILLMARSH_EXTRA_CA for the client
//   ... standIn.service().requests(AccountRoutes::Login) ...
class StandInHarness
{
public:
    enum class Threading { OwnThread, CallerThread };

    explicit StandInHarness(Threading threading = Threading::OwnThread);
    ~StandInHarness();
    StandInHarness(const StandInHarness&) = delete;
    StandInHarness& operator=(const StandInHarness&) = delete;

    bool start(quint16 port = 0);
    void stop();
    QString errorString() const { return m_error; }

    // Valid between start() and stop(). With OwnThread, use only its thread-safe members from here (accounts,
    // records, faults, handlers, releaseHeld, clear).
    ZeduStandIn& service() const;
    QUrl baseUrl() const { return m_baseUrl; }
    // "https://127.0.0.1:<port>", the form the client's base-URL settings take.
    QString baseUrlText() const;
    QString caPath() const { return m_caPath; }
    QList<QSslCertificate> caCertificates() const;
    // The default TLS configuration plus the stand-in's CA; peers are still verified.
    QSslConfiguration sslConfiguration() const;

    StandInAccount addAccount(const QString& user, const QString& password,
                              const QString& passwordStrength = QStringLiteral("strong"));

    // Points the client's TEST environment at the stand-in and makes it trust the CA; stop() restores the old
    // values of QUILLMARSH_URL_TEST and QUILLMARSH_EXTRA_CA.
    void exportEnvironment();

private:
    void restoreEnvironment();

    Threading m_threading;
    std::unique_ptr<QThread> m_thread;
    QObject* m_anchor = nullptr; // lives on m_thread; runs work there
    ZeduStandIn* m_service = nullptr;
    QUrl m_baseUrl;
    QString m_caPath;
    QByteArray m_caPem;
    QString m_error;
    std::optional<std::optional<QByteArray>> m_savedUrl;
    std::optional<std::optional<QByteArray>> m_savedCa;
};
