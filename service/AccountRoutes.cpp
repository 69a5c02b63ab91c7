#include "AccountRoutes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <optional>
#include <variant>

#include "ZeduStandIn.h"

// Each name is passed to addSimpleRoute in install, together with its method and path.
const QString AccountRoutes::Login = QStringLiteral("login");
const QString AccountRoutes::AccountPropertiesGet = QStringLiteral("accountProperties.get");
const QString AccountRoutes::AccountPropertiesPost = QStringLiteral("accountProperties.post");
const QString AccountRoutes::TransactionProperties = QStringLiteral("transactionProperties");
const QString AccountRoutes::PasswordChange = QStringLiteral("passwordChange");
const QString AccountRoutes::RecoveryGet = QStringLiteral("recovery.get");
const QString AccountRoutes::RecoveryPost = QStringLiteral("recovery.post");
const QString AccountRoutes::LogUpload = QStringLiteral("logUpload");
const QByteArray AccountRoutes::InvalidCredentials =
    QByteArrayLiteral("FailedLoginException\nInvalid user or password");

namespace {

// Milliseconds in a day, 86,400,000; signInRecord moves the expiry by this amount.
constexpr qint64 dayMs = 24LL * 3600 * 1000;
// Organisation timestamps of the stand-in's one organisation (1 January 2020).
constexpr int organisationCreated = 1577836800;

// Compact JSON with no whitespace, the form every JSON reply here uses.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The 401 each credential-checking route returns when the Authorization header does not name a
// stored account with its password.
StandInReply unauthorized()
{
    return StandInReply::text(401, AccountRoutes::InvalidCredentials);
}

// The body as a JSON object, or nullopt when it fails to parse or parses to an array or a scalar;
// the routes answer 400 for both.
std::optional<QJsonObject> jsonObjectBody(const StandInRequest& request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Counts user-perceived characters (grapheme clusters), not UTF-16 units. Each step to the next
// boundary is one character, and the finder answers -1 past the end, which stops the loop. An "e"
// followed by a combining accent is two QChars but counts as 1; the empty text counts 0.
qsizetype perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

} // namespace

// The checks run in a fixed order, so an explicit loginError wins over the flags and a required
// change wins over expiry: an account both expired and marked for change answers
// PasswordChangeRequiredException.
QString AccountRoutes::signInError(const StandInAccount& account)
{
    if (!account.loginError.isEmpty()) {
        return account.loginError;
    }
    if (account.changeRequired) {
        return QStringLiteral("PasswordChangeRequiredException");
    }
    if (account.expired) {
        return QStringLiteral("PasswordExpiredException");
    }
    return {};
}

QJsonObject AccountRoutes::signInRecord(const StandInAccount& account, const QString& errorText, qint64 nowMs)
{
    // Without a stored id, one is derived from the user name: the first 16 hex digits of its
    // SHA-256, prefixed with "u-". The same name therefore always gets the same 18-character id.
    const QString userId =
        account.userId.isEmpty()
            ? QStringLiteral("u-") +
                  QString::fromLatin1(
                      QCryptographicHash::hash(account.user.toUtf8(), QCryptographicHash::Sha256).toHex().left(16))
            : account.userId;
    // An expired account gets an expiry one day before nowMs, and any other account 90 days after;
    // with nowMs at 100,000,000, an expired account gets 13,600,000.
    const qint64 expiry = account.expired ? nowMs - dayMs : nowMs + 90 * dayMs;
    // The single child organisation, nested under the organisation object below.
    const QJsonObject child{
        {QStringLiteral("name"), QStringLiteral("Stand-in Clinic East")},
        {QStringLiteral("id"), QStringLiteral("org-2")},
        {QStringLiteral("identifier"), QStringLiteral("standin-east")},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("level"), QStringLiteral("SITE")},
        {QStringLiteral("creationDateTimestamp"), organisationCreated},
    };
    // password_change_required is true for an expired account as well as for one marked for
    // change. Several numbers go out as JSON strings (server_current_millis, expiration_millis,
    // expiration_notification_days), and the role values are the strings "true" and "false".
    // creationTimestamp and the login flags, by contrast, are JSON numbers and booleans.
    return QJsonObject{
        {QStringLiteral("error_text"), errorText},
        {QStringLiteral("user_roles"), QJsonObject{{QStringLiteral("dictation"), QStringLiteral("true")},
                                                   {QStringLiteral("customeradmin"), QStringLiteral("false")},
                                                   {QStringLiteral("matching"), QStringLiteral("true")}}},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("compatible_version"), QStringLiteral("4.2.0")},
        {QStringLiteral("server_current_millis"), QString::number(nowMs)},
        {QStringLiteral("credential"),
         QJsonObject{{QStringLiteral("password_strength"), account.passwordStrength},
                     {QStringLiteral("expiration_millis"), QString::number(expiry)},
                     {QStringLiteral("expiration_notification_days"), QStringLiteral("14")}}},
        {QStringLiteral("login-flags"),
         QJsonObject{{QStringLiteral("accepted_eula"), true},
                     {QStringLiteral("accepted_voice_eula"), true},
                     {QStringLiteral("eulas"), QJsonArray()},
                     {QStringLiteral("password_change_required"), account.changeRequired || account.expired},
                     {QStringLiteral("settings_initialized"), true}}},
        {QStringLiteral("organizations"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Stand-in Clinic")},
                                                      {QStringLiteral("id"), QStringLiteral("org-1")},
                                                      {QStringLiteral("identifier"), QStringLiteral("standin")},
                                                      {QStringLiteral("enabled"), true},
                                                      {QStringLiteral("level"), QStringLiteral("ORGANIZATION")},
                                                      {QStringLiteral("creationTimestamp"), organisationCreated},
                                                      {QStringLiteral("children"), QJsonArray{child}},
                                                      {QStringLiteral("parent"), QJsonArray()}}},
    };
}

// "enabled" is inserted first and the stored properties after it, so a stored property named
// enabled replaces the account flag in the reply.
QJsonObject AccountRoutes::accountProperties(const StandInAccount& account)
{
    QJsonObject properties{
        {QStringLiteral("enabled"), account.enabled ? QStringLiteral("true") : QStringLiteral("false")}};
    for (auto it = account.properties.begin(); it != account.properties.end(); ++it) {
        properties.insert(it.key(), it.value());
    }
    return properties;
}

// The rules build on each other by strength. More than 20 graphemes fails for every strength, and
// weak needs only 4. Medium adds a lowercase letter, a digit and at least 7. Anything else adds a
// special character, at least 8 and an uppercase letter, checked in that order, so the first rule
// that fails is the one reported. "abc1234" passes medium but fails strong for the special
// character.
QString AccountRoutes::passwordProblem(const QString& password, const QString& strength)
{
    static const QRegularExpression lower(QStringLiteral("[a-z]"));
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QString specials = QStringLiteral("!@#$%^&*()[]{}-_+=~`|:;\"'<>,./?");
    const auto hasSpecial = [&] {
        for (const QChar c : password) {
            if (specials.contains(c)) {
                return true;
            }
        }
        return false;
    };
    // Length is counted in graphemes, while the letter, digit and special checks look at single
    // UTF-16 units.
    const qsizetype length = perceivedLength(password);
    if (length > 20) {
        return QStringLiteral("Password must not be longer than 20 characters");
    }
    // Gives the empty text when the password is long enough, which the caller takes as success.
    const auto tooShort = [&](int minimum) {
        return length < minimum ? QStringLiteral("Password must have at least %1 characters").arg(minimum) : QString();
    };
    if (strength == QLatin1String("weak")) {
        return tooShort(4);
    }
    if (!password.contains(lower)) {
        return QStringLiteral("Password must contain a lowercase letter");
    }
    if (!password.contains(digit)) {
        return QStringLiteral("Password must contain a digit");
    }
    if (strength == QLatin1String("medium")) {
        return tooShort(7);
    }
    // Any other requirement, the empty one included, is held to the strong rules.
    if (!hasSpecial()) {
        return QStringLiteral("Password must contain a special character");
    }
    if (const QString problem = tooShort(8); !problem.isEmpty()) {
        return problem;
    }
    if (!password.contains(upper)) {
        return QStringLiteral("Password must contain an uppercase letter");
    }
    return {};
}

void AccountRoutes::install(ZeduStandIn& standIn)
{
    // The handlers capture this pointer, not a copy of the store, so the store must outlive every
    // installed route.
    AccountStore* store = &standIn.accounts();
    const auto signedIn = [store](const StandInRequest& request) {
        return store->authenticate(request.header("Authorization"));
    };
    // The account named in the path must be the one whose credentials came.
    const auto ownAccount = [signedIn](const StandInRequest& request) -> std::variant<StandInAccount, StandInReply> {
        // Gives either the signed-in account or the reply to send: 401 for missing or wrong
        // credentials, and 403 when the credentials are right but for another user.
        const auto account = signedIn(request);
        if (!account) {
            return unauthorized();
        }
        if (account->user != request.params.value(QStringLiteral("user"))) {
            return StandInReply::text(403, "AccessDeniedException");
        }
        return *account;
    };

    // Wrong credentials give 401 with a text body. Right credentials always get the full sign-in
    // record, with status 403 and error_text filled in when signInError names an exception.
    standIn.addSimpleRoute(
        "GET", QStringLiteral("/SCVmcServices/login"), Login, [signedIn](const StandInRequest& request) {
            const auto account = signedIn(request);
            if (!account) {
                return unauthorized();
            }
            const QString error = signInError(*account);
            return StandInReply::json(error.isEmpty() ? 200 : 403,
                                      compact(signInRecord(*account, error, QDateTime::currentMSecsSinceEpoch())));
        });

    standIn.addSimpleRoute("GET", QStringLiteral("/SCVmcServices/rest/accounts/{user}/properties"),
                           AccountPropertiesGet, [ownAccount](const StandInRequest& request) {
                               const auto owner = ownAccount(request);
                               if (const auto* reply = std::get_if<StandInReply>(&owner)) {
                                   return *reply;
                               }
                               return StandInReply::json(200,
                                                         compact(accountProperties(std::get<StandInAccount>(owner))));
                           });

    standIn.addSimpleRoute("POST", QStringLiteral("/SCVmcServices/rest/accounts/{user}/properties"),
                           AccountPropertiesPost, [store, ownAccount](const StandInRequest& request) {
                               const auto owner = ownAccount(request);
                               if (const auto* reply = std::get_if<StandInReply>(&owner)) {
                                   return *reply;
                               }
                               // Properties are merged: keys in the body replace stored ones of
                               // the same name, and all others stay. The reply is the merged set
                               // read back from the store.
                               const auto changes = jsonObjectBody(request);
                               if (!changes) {
                                   return StandInReply::text(400, "Body must be a JSON object");
                               }
                               const QString user = std::get<StandInAccount>(owner).user;
                               store->update(user, [&](StandInAccount& account) {
                                   for (auto it = changes->begin(); it != changes->end(); ++it) {
                                       account.properties.insert(it.key(), it.value());
                                   }
                               });
                               // value_or covers an account removed between the update and this
                               // read; the reply is then built from a default account.
                               return StandInReply::json(
                                   200, compact(accountProperties(store->find(user).value_or(StandInAccount()))));
                           });

    standIn.addSimpleRoute("POST", QStringLiteral("/SCVmcServices/rest/transactions/{id}/additionalProperties"),
                           TransactionProperties, [store, signedIn](const StandInRequest& request) {
                               // Only a valid sign-in is required; the transaction id is taken
                               // from the path as given.
                               if (!signedIn(request)) {
                                   return unauthorized();
                               }
                               const auto properties = jsonObjectBody(request);
                               if (!properties) {
                                   return StandInReply::text(400, "Body must be a JSON object");
                               }
                               const QString id = request.params.value(QStringLiteral("id"));
                               store->setTransactionProperties(id, *properties);
                               // The entry exists once setTransactionProperties has run, so
                               // value() has something to return. The reply is the merged object,
                               // earlier keys included.
                               return StandInReply::json(200, compact(store->transactionProperties(id).value()));
                           });

    standIn.addSimpleRoute("PUT", QStringLiteral("/SCVmcServices/rest/user/password"), PasswordChange,
                           [store, signedIn](const StandInRequest& request) {
                               const auto account = signedIn(request);
                               if (!account) {
                                   return unauthorized();
                               }
                               const auto body = jsonObjectBody(request);
                               // A missing password field and a non-string one are refused the
                               // same way.
                               if (!body || !body->value(QStringLiteral("password")).isString()) {
                                   return StandInReply::text(400, "Missing new password");
                               }
                               const QString password = body->value(QStringLiteral("password")).toString();
                               // The new password is held to the caller's own passwordStrength.
                               if (const QString problem = passwordProblem(password, account->passwordStrength);
                                   !problem.isEmpty()) {
                                   return StandInReply::text(400, problem.toUtf8());
                               }
                               // Success clears both flags, so the next sign-in no longer reports
                               // a required change or an expiry unless loginError is set.
                               store->update(account->user, [&](StandInAccount& stored) {
                                   stored.password = password;
                                   stored.changeRequired = false;
                                   stored.expired = false;
                               });
                               return StandInReply::empty(200);
                           });

    // Recovery takes no credentials. The address comes from the query string and is only recorded,
    // in arrival order, to be read back through recoveryRequests.
    standIn.addSimpleRoute(
        "GET", QStringLiteral("/SCVmcServices/rest/recovery"), RecoveryGet, [store](const StandInRequest& request) {
            const QString email = StandInRequest::formValue(request.queryItems(), QStringLiteral("email"));
            if (email.isEmpty()) {
                return StandInReply::text(400, "Missing email");
            }
            store->addRecoveryRequest(QStringLiteral("email"), email);
            return StandInReply::empty(200);
        });

    // The username comes from the form-encoded body, not from the query.
    standIn.addSimpleRoute(
        "POST", QStringLiteral("/SCVmcServices/rest/recovery"), RecoveryPost, [store](const StandInRequest& request) {
            const QString user = StandInRequest::formValue(request.formItems(), QStringLiteral("username"));
            if (user.isEmpty()) {
                return StandInReply::text(400, "Missing username");
            }
            store->addRecoveryRequest(QStringLiteral("username"), user);
            return StandInReply::empty(200);
        });

    standIn.addSimpleRoute("POST", QStringLiteral("/SCVmcServices/rest/accounts/{user}/logs"), LogUpload,
                           [store, ownAccount](const StandInRequest& request) {
                               const auto owner = ownAccount(request);
                               if (const auto* reply = std::get_if<StandInReply>(&owner)) {
                                   return *reply;
                               }
                               // Only the first four bytes are checked; the rest is stored as
                               // sent.
                               if (!request.body.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
                                   return StandInReply::text(400, "Body is not a zip archive");
                               }
                               store->addUploadedLog(std::get<StandInAccount>(owner).user, request.body);
                               // An accepted archive is appended to the user's list and answered
                               // with 201 and no body.
                               return StandInReply::empty(201);
                           });
}
