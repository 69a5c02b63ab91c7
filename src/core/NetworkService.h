#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/HttpClient.h"
#include "core/SignInRecords.h"

// The REST client of the account itself: the sign-in check, account properties, a dictation's client
// identification and the password change. Main thread only; every completion runs on the main thread.
class NetworkService : public QObject
{
    Q_OBJECT
public:
    // (the decoded sign-in reply or none, the HTTP status or 0 when no reply came, a message or none)
    using LoginCompletion = std::function<void(const std::optional<LoginCodable>&, int, const std::optional<QString>&)>;
    // (success, the HTTP status or a code of our own, a message)
    using PasswordCompletion = std::function<void(bool, int, const QString&)>;
    using ResponseCompletion = std::function<void(const HttpResponse&)>;

    // An account a launch link signed in to that is not stored yet: its forced password change goes to its own
    // service with its own credentials, and only a change that succeeds stores it (keychain and settings).
    struct UnstoredAccount
    {
        QString userName;
        QString password;
        QString passwordStrength;
        // Base URL of its service, and the index of its environment in the sign-in window's choice.
        QString server;
        int environmentIndex = 0;
    };

    // The account property a dictation start stamps.
    static QString lastActivityProperty();

    explicit NetworkService(HttpClient& client, QObject* parent = nullptr);
    static NetworkService& shared();

    // GET loginServer + "/SCVmcServices/login" with the typed credentials. The completion runs exactly once for
    // every outcome: the record for a 200 or 403 whose body decodes; (none, status, none) when such a body does
    // not decode; (none, status, body text) for other statuses; (none, status, "") for an empty or non-text body;
    // (none, 0, the error's text) when no reply came.
    void checkLoginCredentials(const QString& username, const QString& password, const QString& loginServer,
                               LoginCompletion completion);

    // GET loginServer + "/SCVmcServices/rest/accounts/<user>/properties" with the typed credentials, not validated.
    // The caller decodes the account properties from the reply.
    void getAccountProperties(const QString& username, const QString& password, const QString& loginServer,
                              ResponseCompletion completion);

    // POST {property: propertyValue} to the account's properties; the outcome is only logged.
    void updateAccountProperty(const QString& user, const QString& property, const QString& propertyValue);
    // Stamps lastActivityProperty() with the current time in whole milliseconds since 1970.
    void updateLastActivity(const QString& user);

    // POST the client identification to a dictation's additional properties; the outcome is only logged.
    void updateDictationProductDetails(const QString& dictID, const QMap<QString, QString>& productInfo);

    // PUT the new password. A forced change authorises with the stored credentials, a voluntary one with the stored
    // user name and the old password. On success the new password is saved before the completion runs. With an
    // unstored account, a forced change goes to that account's service with its credentials instead, and success
    // saves that account.
    void updateUserPassword(const QString& newpassword, const std::optional<QString>& oldpassword, bool changeRequired,
                            PasswordCompletion completion = {},
                            const std::optional<UnstoredAccount>& unstored = std::nullopt);

    // The base URL of every call but the sign-in check: the setting "loginServer".
    static QString baseURL();
    // "/SCVmcServices/rest/accounts/" + the user name as one path segment.
    static QString accountPath(const QString& user);

private:
    HttpClient& m_client;
};
