/*
 * Sends the account service's REST requests through the HttpClient given at construction. URLs are
 * built from baseURL() or a given server plus accountPath, and headers come from
 * NetworkHeadersHelper or from Basic credentials made in place. Each method fills an HttpRequest
 * and hands it to send with a callback, which turns the HttpResponse into a completion call or
 * just a log line. The helpers in the anonymous namespace make bodies and statuses loggable and
 * keep parameters with secret names out of the log unless masked.
 */
#include "core/NetworkService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <cmath>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/MaskPassword.h"
#include "core/NetworkHeadersHelper.h"
#include "core/SettingsKeys.h"
#include "platform/Platform.h"

namespace {

// The body as text when it is non-empty, well-formed UTF-8.
std::optional<QString> utf8Text(const QByteArray& body)
{
    // An empty body counts as no text, so callers fall back to their own empty or generic message.
    if (body.isEmpty()) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    // Any invalid UTF-8 in the body sets hasError, and then the whole body is refused rather than
    // passed on with replacement characters.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// A status as the service log has always shown it: Optional(NNN), or nil when no HTTP reply arrived.
QString optionalStatus(const HttpResponse& response)
{
    // A reply with status 500 gives "Optional(500)".
    return response.hasReply() ? QStringLiteral("Optional(%1)").arg(response.status) : QStringLiteral("nil");
}

// The parameters as they may be logged. A map with a member that can hold a secret only goes out through
// MaskPassword; the client identification holds none and is logged as it is.
QString loggableParameters(const QMap<QString, QString>& parameters)
{
    QVariantMap map;
    bool sensitive = false;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        map.insert(it.key(), it.value());
        const QString key = it.key().toLower();
        // The same substrings as MaskPassword::isSecretName, checked on the lowered key; unlike
        // there, a password-strength key also counts as sensitive here.
        sensitive = sensitive || key.contains(QLatin1String("authorization")) ||
                    key.contains(QLatin1String("password")) || key.contains(QLatin1String("ecreds"));
    }
    if (sensitive) {
        // MaskPassword needs "params"."authorization". {"authorization":"a","b":"c"} logs
        // {"params":{"authorization":mask,"b":"c"}}, wrapper included, while {"password":"x"}
        // alone logs only the unableToMaskKey() member.
        map = MaskPassword::maskPassword(QVariantMap{{QStringLiteral("params"), map}});
    }
    // A map without a sensitive key is logged as compact JSON exactly as given.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

} // namespace

QString NetworkService::lastActivityProperty()
{
    return appAbbreviation + QStringLiteral("_Last_Activity");
}

NetworkService::NetworkService(HttpClient& client, QObject* parent) : QObject(parent), m_client(client) {}

NetworkService& NetworkService::shared()
{
    // The QPointer turns null once the application object, as parent, has deleted the service; the
    // next call then makes a new one.
    static QPointer<NetworkService> instance;
    if (!instance) {
        instance = new NetworkService(HttpClient::shared(), QCoreApplication::instance());
    }
    return *instance;
}

QString NetworkService::baseURL()
{
    return Defaults::get(SettingsKeys::loginServer);
}

QString NetworkService::accountPath(const QString& user)
{
    return QStringLiteral("/SCVmcServices/rest/accounts/") + HttpClient::pathSegment(user);
}

void NetworkService::checkLoginCredentials(const QString& username, const QString& password, const QString& loginServer,
                                           LoginCompletion completion)
{
    HttpRequest request;
    request.url = loginServer + QStringLiteral("/SCVmcServices/login");
    request.method = HttpMethod::Get;
    request.headers = {{QStringLiteral("Authorization"), NetworkHeadersHelper::basicAuthorization(username, password)},
                       {QStringLiteral("Accept"), QStringLiteral("application/json")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}};
    request.validate = false;
    LOG_INFO(QStringLiteral("Login request URL: ") + request.url);

    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        const int status = response.status;
        LOG_INFO(QStringLiteral("Login ResponseCode: ") + QString::number(status));
        LOG_INFO(QStringLiteral("Login Response Data ") + response.description());
        // The outcome is logged even when there is no completion to tell.
        if (!completion) {
            return;
        }
        // A body that does not decode answers `undecodable` as the error text.
        const auto answerDecoded = [&](const std::optional<QString>& undecodable) {
            // Captures response and status by reference, which holds because it is only called
            // within this callback.
            QString decodeError;
            if (auto record = LoginCodable::fromJson(response.body, &decodeError)) {
                completion(record, status, std::nullopt);
            } else {
                LOG_INFO(QStringLiteral("JSON decode failed: ") + decodeError);
                // undecodable is "" for a failed request and none for a 200 or 403, so the caller
                // can tell the two cases apart.
                completion(std::nullopt, status, undecodable);
            }
        };

        if (!response.success) {
            LOG_INFO(QStringLiteral("Error calling login endpoint: ") + response.errorText);
            // A failed request that still has a body tries to decode it, and may deliver a record
            // together with a non-success status.
            if (response.body.isEmpty()) {
                // Nothing came back: the caller still hears of it, with the reason.
                completion(std::nullopt, status, response.errorText);
                return;
            }
            answerDecoded(QString());
            return;
        }

        // Reached only when the client counted the request a success; a 200 or 403 body is decoded
        // as a sign-in record.
        if (status == 200 || status == 403) {
            if (response.body.isEmpty()) {
                completion(std::nullopt, status, QString());
                return;
            }
            answerDecoded(std::nullopt);
            return;
        }

        // Any other status, for example 302 with an HTML body, passes the body text on as the
        // message; a binary or empty body gives "".
        if (const auto text = utf8Text(response.body)) {
            LOG_INFO(QStringLiteral("Data: ") + *text);
            completion(std::nullopt, status, *text);
        } else {
            completion(std::nullopt, status, QString());
        }
    });
}

void NetworkService::getAccountProperties(const QString& username, const QString& password, const QString& loginServer,
                                          ResponseCompletion completion)
{
    HttpRequest request;
    // Uses the given server and the typed credentials rather than stored ones, so it works before
    // any credentials are saved.
    request.url = loginServer + accountPath(username) + QStringLiteral("/properties");
    request.method = HttpMethod::Get;
    request.headers = {{QStringLiteral("Authorization"), NetworkHeadersHelper::basicAuthorization(username, password)},
                       {QStringLiteral("Accept"), QStringLiteral("application/json")}};
    request.validate = false;
    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        if (completion) {
            completion(response);
        }
    });
}

void NetworkService::updateAccountProperty(const QString& user, const QString& property, const QString& propertyValue)
{
    HttpRequest request;
    // Stored credentials, through getJSONContentHeaders, sent to the "loginServer" setting.
    request.url = baseURL() + accountPath(user) + QStringLiteral("/properties");
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Json;
    request.parameters = {{property, propertyValue}};
    request.headers = NetworkHeadersHelper::getJSONContentHeaders();
    request.validate = true;
    // Only the property name is captured for the log; the value is never logged.
    m_client.send(std::move(request), [property](const HttpResponse& response) {
        if (response.success) {
            LOG_INFO(QStringLiteral("Successfully updated user account property ") + property);
        } else {
            LOG_INFO(QStringLiteral("Failed to update user account property ") + property +
                     QStringLiteral(". Server response ") + optionalStatus(response));
        }
    });
}

void NetworkService::updateLastActivity(const QString& user)
{
    // now() is taken as seconds and rounded to whole milliseconds: 1.2346 gives 1235.
    const double millis = std::round(Platform::current().scheduler().now() * 1000.0);
    // Cast to qint64 first, so that QString::number prints every digit instead of the
    // six-significant-digit exponent form it uses for doubles.
    updateAccountProperty(user, lastActivityProperty(), QString::number(static_cast<qint64>(millis)));
}

void NetworkService::updateDictationProductDetails(const QString& dictID, const QMap<QString, QString>& productInfo)
{
    // Without an ID there is no transaction URL, so nothing is sent.
    if (dictID.isEmpty()) {
        LOG_ERROR(QStringLiteral("No dictation URL found. Skipping updating dictation properties"));
        return;
    }
    HttpRequest request;
    request.url = baseURL() + QStringLiteral("/SCVmcServices/rest/transactions/") + HttpClient::pathSegment(dictID) +
                  QStringLiteral("/additionalProperties");
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Json;
    for (auto it = productInfo.constBegin(); it != productInfo.constEnd(); ++it) {
        request.parameters.insert(it.key(), it.value());
    }
    request.headers = NetworkHeadersHelper::getJSONContentHeaders();
    request.validate = true;
    // Logged before sending, and through loggableParameters, so a secret-named key never appears
    // unmasked.
    LOG_INFO(QStringLiteral("Sending parameters ") + loggableParameters(productInfo));
    m_client.send(std::move(request), [dictID](const HttpResponse& response) {
        if (response.success) {
            LOG_INFO(QStringLiteral("Successfully updated dictation ID ") + dictID);
        } else {
            LOG_INFO(QStringLiteral("Failed to update dictation ID ") + dictID + QStringLiteral(". Server response ") +
                     optionalStatus(response) + QStringLiteral(" Is user a Read-Only admin?"));
        }
    });
}

void NetworkService::updateUserPassword(const QString& newpassword, const std::optional<QString>& oldpassword,
                                        bool changeRequired, PasswordCompletion completion,
                                        const std::optional<UnstoredAccount>& unstored)
{
    // Lets every path below report without checking for an empty completion.
    auto finish = [completion](bool success, int code, const QString& message) {
        if (completion) {
            completion(success, code, message);
        }
    };
    if (newpassword.isEmpty()) {
        finish(false, 0, QStringLiteral("New password empty. Please contact support"));
        return;
    }
    std::optional<UserData> credentials = DataManager::shared().userCredentials;
    QString server = baseURL();
    // The unstored account replaces both the credentials and the server only for a forced change;
    // a voluntary change ignores it and uses the stored account and baseURL().
    if (unstored && changeRequired) {
        credentials = UserData{unstored->userName, unstored->password, unstored->passwordStrength};
        server = unstored->server;
    }
    if (!credentials) {
        LOG_ERROR(QStringLiteral("Unable to get username from DataManager"));
        finish(false, 0, QStringLiteral("Internal Error"));
        return;
    }
    const QString userName = credentials->userName;
    // A missing strength is saved as "strong".
    const QString strength = credentials->passwordStrength.value_or(QStringLiteral("strong"));

    HttpRequest request;
    if (changeRequired && unstored) {
        request.headers = {{QStringLiteral("Authorization"), NetworkHeadersHelper::basicAuthorization(
                                                                 userName, credentials->password.value_or(QString()))},
                           {QStringLiteral("Accept"), QStringLiteral("*")},
                           {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    } else if (changeRequired) {
        // A forced change for the stored account is authorised with whatever credentials
        // DataManager holds when the headers are built.
        request.headers = NetworkHeadersHelper::getJSONContentHeaders();
    } else if (!oldpassword) {
        // 999 marks a voluntary change made without the old password; nothing is sent.
        finish(false, 999, QStringLiteral("Unable to unwrap old password. Please contact support"));
        return;
    } else {
        request.headers = {
            {QStringLiteral("Authorization"), NetworkHeadersHelper::basicAuthorization(userName, *oldpassword)},
            {QStringLiteral("Accept"), QStringLiteral("*")},
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    }
    request.url = server + QStringLiteral("/SCVmcServices/rest/user/password");
    request.method = HttpMethod::Put;
    request.encoding = ParameterEncoding::Json;
    request.parameters = {{QStringLiteral("password"), newpassword}};
    request.validate = true;

    // A launch link's account is stored only now, whole: its user name with its own service.
    std::optional<DataManager::AccountService> service;
    if (unstored && changeRequired) {
        // Only this case passes a service to saveCredentials, so the launch link's account is
        // stored with its server and environment index; otherwise service stays empty.
        service = DataManager::AccountService{unstored->server, unstored->environmentIndex};
    }
    m_client.send(std::move(request), [finish, userName, strength, newpassword, service](const HttpResponse& response) {
        if (response.success) {
            // A success without an HTTP reply is still reported as 200.
            const int code = response.hasReply() ? response.status : 200;
            // The completion waits for the keychain, so the caller sees the new password stored.
            DataManager::shared().saveCredentials(
                userName, newpassword, strength,
                [finish, code] {
                    finish(true, code, QString());
                    LOG_INFO(QStringLiteral("Successfully updated user password"));
                },
                service);
            return;
        }
        // 0 when no HTTP reply came; the body's text, when it decodes, becomes the message.
        const int code = response.hasReply() ? response.status : 0;
        if (const auto text = utf8Text(response.body)) {
            LOG_ERROR(QStringLiteral("Unable to change password: ") + *text);
            finish(false, code, *text);
        } else {
            finish(false, code, QStringLiteral("Unknown Error - If error persists, please contact support"));
        }
    });
}
