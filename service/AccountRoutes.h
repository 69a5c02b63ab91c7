#pragma once

#include <QJsonObject>
#include <QString>

#include "StandInAccount.h"

class ZeduStandIn;

// The account routes of the stand-in: sign-in check, account properties, dictation properties, password change,
// recovery and log upload. Each checks HTTP Basic credentials as the service does (401 when they are wrong),
// except recovery, which serves users who cannot sign in.
class AccountRoutes
{
public:
    // Route names, for requests(), lastRequest() and setFault().
    static const QString Login;                 // GET  /SCVmcServices/login
    static const QString AccountPropertiesGet;  // GET  /SCVmcServices/rest/accounts/{user}/properties
    static const QString AccountPropertiesPost; // POST /SCVmcServices/rest/accounts/{user}/properties
    static const QString TransactionProperties; // POST /SCVmcServices/rest/transactions/{id}/additionalProperties
    static const QString PasswordChange;        // PUT  /SCVmcServices/rest/user/password
    static const QString RecoveryGet;           // GET  /SCVmcServices/rest/recovery?email=...
    static const QString RecoveryPost;          // POST /SCVmcServices/rest/recovery (form: username=...)
    static const QString LogUpload;             // POST /SCVmcServices/rest/accounts/{user}/logs

    // The text body of a 401, as the service words it.
    static const QByteArray InvalidCredentials;

    static void install(ZeduStandIn& standIn);

    // The sign-in reply record of an account; errorText is empty on success.
    static QJsonObject signInRecord(const StandInAccount& account, const QString& errorText, qint64 nowMs);
    // The exception name the sign-in answers with (403), or the empty text when it succeeds.
    static QString signInError(const StandInAccount& account);
    // The account's properties as the properties route returns them.
    static QJsonObject accountProperties(const StandInAccount& account);
    // Why a new password does not meet the rules of a strength requirement; the empty text when it does.
    static QString passwordProblem(const QString& password, const QString& strength);
};
