#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccountRoutes.h"
#include "FakeKeychain.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "LogCapture.h"
#include "SpinUntil.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/LoggingNetworkService.h"
#include "core/NetworkService.h"
#include "core/Paths.h"
#include "core/RotatingLogSink.h"
#include "core/SettingsKeys.h"

namespace {

const QString kUser = QStringLiteral("dr.smith");
const QString kPassword = QStringLiteral("Secret-123!A");
// Base64 of "dr.smith:Secret-123!A"
const std::string kStoredAuthorization = "Authorization: Basic ZHIuc21pdGg6U2VjcmV0LTEyMyFB";

void drainEvents()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QString closedPortBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
}

// The request's headers whose names are among `expected`, as "Name: value" in the order they arrived. The HTTP
// stack adds its own (Host, Content-Length, ...) around ours; ours must keep their order and spelling.
std::vector<std::string> ourHeaders(const StandInRequest& request, const std::vector<std::string>& expected)
{
    QList<QByteArray> names;
    for (const std::string& line : expected) {
        names.append(QByteArray::fromStdString(line.substr(0, line.find(':'))).toLower());
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : request.headers) {
        if (names.contains(name.toLower())) {
            out.push_back((name + ": " + value).toStdString());
        }
    }
    return out;
}

// How a failure row makes the call fail.
enum class Failure { Status404, Status500, NoAnswer, Dropped, Refused };

const char* failureName(Failure f)
{
    switch (f) {
    case Failure::Status404:
        return "404";
    case Failure::Status500:
        return "500";
    case Failure::NoAnswer:
        return "no answer";
    case Failure::Dropped:
        return "dropped";
    case Failure::Refused:
        return "refused";
    }
    return "?";
}

class AccountRestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(standIn.start()) << standIn.errorString().toStdString();
        standIn.addAccount(kUser, kPassword, QStringLiteral("medium"));
        standIn.exportEnvironment();
        Defaults::set(SettingsKeys::loginServer, standIn.baseUrlText());
        FakePlatform::current().fakeKeychain().reset();
    }
    void TearDown() override
    {
        DataManager::shared().resetForTesting();
        QFile::remove(LoggingNetworkService::currentLogFile());
        standIn.service().clear();
    }

    ZeduStandIn& stand() { return standIn.service(); }
    void signIn(const QString& password = kPassword)
    {
        DataManager::shared().userCredentials = UserData{kUser, password, QStringLiteral("medium")};
    }
    StandInRequest onlyRequest(const QString& route)
    {
        const auto list = stand().requests(route);
        EXPECT_EQ(list.size(), 1) << route.toStdString();
        return list.value(0);
    }
    // Makes the next request of `route` fail the given way.
    void inject(Failure failure, const QString& route)
    {
        switch (failure) {
        case Failure::Status404:
            stand().setFault(route, StandInFault::reply(404, "Not Found"));
            break;
        case Failure::Status500:
            stand().setFault(route, StandInFault::reply(500, "Service down"));
            break;
        case Failure::NoAnswer:
            stand().setFault(route, StandInFault::noAnswer());
            break;
        case Failure::Dropped:
            stand().setFault(route, StandInFault::drop());
            break;
        case Failure::Refused:
            Defaults::set(SettingsKeys::loginServer, closedPortBase());
            break;
        }
    }
    // Lets a withheld request run into the client's time-out.
    void expireIfHeld(Failure failure)
    {
        if (failure == Failure::NoAnswer) {
            ASSERT_TRUE(spinUntil([this] { return stand().heldCount() > 0; }));
            FakePlatform::current().fakeScheduler().advance(60);
        }
    }
    void resetFailure()
    {
        stand().clear();
        Defaults::set(SettingsKeys::loginServer, standIn.baseUrlText());
    }
    bool idle() { return client.pendingCount() == 0; }

    StandInHarness standIn;
    HttpClient client;
    NetworkService service{client};
    LoggingNetworkService logs{client};
};

struct LoginResult
{
    int calls = 0;
    std::optional<LoginCodable> record;
    int status = -1;
    std::optional<QString> message;
};

TEST_F(AccountRestTest, SignInCheckUsesTheTypedCredentialsOverVerifiedTls)
{
    signIn(QStringLiteral("a-stored-password"));
    LoginResult result;
    service.checkLoginCredentials(
        kUser, kPassword, standIn.baseUrlText(),
        [&result](const std::optional<LoginCodable>& r, int s, const std::optional<QString>& m) {
            result = {result.calls + 1, r, s, m};
        });
    ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
    drainEvents();

    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.message, std::nullopt);
    ASSERT_TRUE(result.record);
    EXPECT_EQ(result.record->credential.password_strength, QStringLiteral("medium"));

    const StandInRequest r = onlyRequest(AccountRoutes::Login);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/SCVmcServices/login");
    const std::vector<std::string> headers{kStoredAuthorization, "Accept: application/json",
                                           "Content-Type: application/x-www-form-urlencoded"};
    EXPECT_EQ(ourHeaders(r, headers), headers);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(AccountRestTest, SignInCheckReportsEveryFailureOnce)
{
    StandInAccount changeRequired;
    changeRequired.user = QStringLiteral("must.change");
    changeRequired.password = kPassword;
    changeRequired.changeRequired = true;
    stand().accounts().add(changeRequired);

    enum class Message { None, Empty, Exact, Some };
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString user;
        QString password;
        int status;
        bool record;
        Message message;
        QString text;
    };
    const Case cases[] = {
        {"wrong password", [] {}, kUser, QStringLiteral("nope"), 401, false, Message::Exact,
         QString::fromUtf8(AccountRoutes::InvalidCredentials)},
        {"password change required", [] {}, changeRequired.user, kPassword, 403, true, Message::None, {}},
        {"500 with text", [this] { inject(Failure::Status500, AccountRoutes::Login); }, kUser, kPassword, 500, false,
         Message::Exact, QStringLiteral("Service down")},
        {"503 without body",
         [this] { stand().setFault(AccountRoutes::Login, StandInFault::reply(503)); },
         kUser,
         kPassword,
         503,
         false,
         Message::Empty,
         {}},
        {"200 that is not the record",
         [this] { stand().setFault(AccountRoutes::Login, StandInFault::reply(200, "<html/>", "text/html")); },
         kUser,
         kPassword,
         200,
         false,
         Message::None,
         {}},
        {"dropped",
         [this] { inject(Failure::Dropped, AccountRoutes::Login); },
         kUser,
         kPassword,
         0,
         false,
         Message::Some,
         {}},
        {"no answer", [this] { inject(Failure::NoAnswer, AccountRoutes::Login); }, kUser, kPassword, 0, false,
         Message::Exact, QStringLiteral("The request timed out")},
        {"refused",
         [this] { inject(Failure::Refused, AccountRoutes::Login); },
         kUser,
         kPassword,
         0,
         false,
         Message::Some,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        LoginResult result;
        const QString base = Defaults::get(SettingsKeys::loginServer);
        service.checkLoginCredentials(
            c.user, c.password, base,
            [&result](const std::optional<LoginCodable>& r, int s, const std::optional<QString>& m) {
                result = {result.calls + 1, r, s, m};
            });
        if (QByteArray(c.name) == "no answer") {
            expireIfHeld(Failure::NoAnswer);
        }
        ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
        drainEvents();
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.record.has_value(), c.record);
        switch (c.message) {
        case Message::None:
            EXPECT_EQ(result.message, std::nullopt);
            break;
        case Message::Empty:
            EXPECT_EQ(result.message, QString());
            break;
        case Message::Exact:
            EXPECT_EQ(result.message, c.text);
            break;
        case Message::Some:
            ASSERT_TRUE(result.message);
            EXPECT_FALSE(result.message->isEmpty());
            break;
        }
        resetFailure();
    }
}

TEST_F(AccountRestTest, ServiceWithoutATrustedCertificateIsNeverTalkedTo)
{
    qunsetenv("QUILLMARSH_EXTRA_CA");
    LoginResult result;
    service.checkLoginCredentials(
        kUser, kPassword, standIn.baseUrlText(),
        [&result](const std::optional<LoginCodable>& r, int s, const std::optional<QString>& m) {
            result = {result.calls + 1, r, s, m};
        });
    ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
    standIn.exportEnvironment();
    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(result.message);
    EXPECT_FALSE(result.message->isEmpty());
    EXPECT_TRUE(stand().requests().isEmpty());
}

TEST_F(AccountRestTest, AccountPropertiesAreReadWithTheTypedCredentials)
{
    std::optional<HttpResponse> response;
    service.getAccountProperties(kUser, kPassword, standIn.baseUrlText(),
                                 [&response](const HttpResponse& r) { response = r; });
    ASSERT_TRUE(spinUntil([&response] { return response.has_value(); }));
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(response->body).object().value(QStringLiteral("enabled")).toString(),
              QStringLiteral("true"));

    const StandInRequest r = onlyRequest(AccountRoutes::AccountPropertiesGet);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/SCVmcServices/rest/accounts/dr.smith/properties");
    const std::vector<std::string> headers{kStoredAuthorization, "Accept: application/json"};
    EXPECT_EQ(ourHeaders(r, headers), headers);
    EXPECT_FALSE(r.hasHeader("Content-Type"));
}

TEST_F(AccountRestTest, LastActivityIsPostedAsAnAccountProperty)
{
    LogCapture captured(LogLevel::Info);
    signIn();
    FakePlatform::current().fakeScheduler().setNow(1'700'000'000.4567);
    service.updateLastActivity(kUser);
    ASSERT_TRUE(spinUntil([this] { return stand().requests().size() == 1 && idle(); }));

    const StandInRequest r = onlyRequest(AccountRoutes::AccountPropertiesPost);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/SCVmcServices/rest/accounts/dr.smith/properties");
    const std::vector<std::string> headers{kStoredAuthorization, "Accept: *", "Content-Type: application/json"};
    EXPECT_EQ(ourHeaders(r, headers), headers);
    EXPECT_EQ(r.body, R"({"QMX_Last_Activity":"1700000000457"})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(stand().accounts().find(kUser)->properties.value(QStringLiteral("QMX_Last_Activity")).toString(),
              QStringLiteral("1700000000457"));
    EXPECT_TRUE(captured.fileContents().contains("Successfully updated user account property QMX_Last_Activity"));
}

TEST_F(AccountRestTest, UserNameTravelsAsOnePathSegment)
{
    const QString odd = QStringLiteral("dr smith/ü?x");
    standIn.addAccount(odd, kPassword);
    DataManager::shared().userCredentials = UserData{odd, kPassword, {}};
    service.updateAccountProperty(odd, QStringLiteral("QMX_Last_Activity"), QStringLiteral("1"));
    ASSERT_TRUE(spinUntil([this] { return stand().requests().size() == 1 && idle(); }));

    const StandInRequest r = onlyRequest(AccountRoutes::AccountPropertiesPost);
    EXPECT_EQ(r.path, "/SCVmcServices/rest/accounts/dr%20smith%2F%C3%BC%3Fx/properties");
    EXPECT_EQ(r.params.value(QStringLiteral("user")), odd);
    EXPECT_EQ(r.status, 200);
}

TEST_F(AccountRestTest, ProductDetailsAreAttachedToTheDictation)
{
    signIn();
    const QMap<QString, QString> info{{QStringLiteral("clientVendor"), QStringLiteral("Dravik")},
                                      {QStringLiteral("clientProduct"), QStringLiteral("Quillmarsh for macOS")},
                                      {QStringLiteral("clientVersion"), QStringLiteral("QMX Version: 1.0.0")}};
    service.updateDictationProductDetails(QString(), info);
    service.updateDictationProductDetails(QStringLiteral("d-77"), info);
    ASSERT_TRUE(spinUntil([this] { return stand().requests().size() == 1 && idle(); }));
    drainEvents();

    const StandInRequest r = onlyRequest(AccountRoutes::TransactionProperties);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/SCVmcServices/rest/transactions/d-77/additionalProperties");
    const std::vector<std::string> headers{kStoredAuthorization, "Accept: *", "Content-Type: application/json"};
    EXPECT_EQ(ourHeaders(r, headers), headers);
    EXPECT_EQ(r.body, R"({"clientProduct":"Quillmarsh for macOS","clientVendor":"Dravik",)"
                      R"("clientVersion":"QMX Version: 1.0.0"})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(stand().requests().size(), 1);
}

TEST_F(AccountRestTest, FireAndForgetCallsLogTheirFailures)
{
    signIn();
    const Failure failures[] = {Failure::Status404, Failure::Status500, Failure::NoAnswer, Failure::Dropped,
                                Failure::Refused};
    for (const Failure failure : failures) {
        SCOPED_TRACE(failureName(failure));
        LogCapture captured(LogLevel::Info);
        inject(failure, AccountRoutes::AccountPropertiesPost);
        inject(failure, AccountRoutes::TransactionProperties);
        service.updateAccountProperty(kUser, QStringLiteral("QMX_Last_Activity"), QStringLiteral("5"));
        expireIfHeld(failure);
        ASSERT_TRUE(spinUntil([this] { return idle(); }));
        service.updateDictationProductDetails(QStringLiteral("d-9"),
                                              {{QStringLiteral("clientVendor"), QStringLiteral("Dravik")}});
        expireIfHeld(failure);
        ASSERT_TRUE(spinUntil([this] { return idle(); }));

        const QByteArray status = failure == Failure::Status404   ? "Optional(404)"
                                  : failure == Failure::Status500 ? "Optional(500)"
                                                                  : "nil";
        const QByteArray text = captured.fileContents();
        EXPECT_TRUE(
            text.contains("Failed to update user account property QMX_Last_Activity. Server response " + status))
            << text.constData();
        EXPECT_TRUE(text.contains("Failed to update dictation ID d-9. Server response " + status +
                                  " Is user a Read-Only admin?"))
            << text.constData();
        resetFailure();
    }
}

struct PasswordResult
{
    int calls = 0;
    bool success = false;
    int code = -1;
    QString message;
};

TEST_F(AccountRestTest, PasswordChangeSendsTheRightCredentialsAndStoresTheNewPassword)
{
    // Either way the service must see "dr.smith:Secret-123!A": a voluntary change takes the old password the user
    // typed (the stored one is stale here), a forced change the stored credentials (the typed text is ignored).
    struct Case
    {
        bool changeRequired;
        QString stored;
        QString typedOld;
    };
    const Case cases[] = {
        {false, QStringLiteral("stale-stored"), kPassword},
        {true, kPassword, QStringLiteral("ignored")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changeRequired);
        stand().accounts().update(kUser, [](StandInAccount& a) { a.password = kPassword; });
        signIn(c.stored);
        PasswordResult result;
        service.updateUserPassword(QStringLiteral("Better-Pass-456!"), c.typedOld, c.changeRequired,
                                   [&result](bool ok, int code, const QString& message) {
                                       result = {result.calls + 1, ok, code, message};
                                   });
        ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
        drainEvents();

        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.success) << result.message.toStdString();
        EXPECT_EQ(result.code, 200);
        EXPECT_EQ(result.message, QString());
        const StandInRequest r = onlyRequest(AccountRoutes::PasswordChange);
        EXPECT_EQ(r.method, "PUT");
        EXPECT_EQ(r.target, "/SCVmcServices/rest/user/password");
        const std::vector<std::string> headers{kStoredAuthorization, "Accept: *", "Content-Type: application/json"};
        EXPECT_EQ(ourHeaders(r, headers), headers);
        EXPECT_EQ(r.body, R"({"password":"Better-Pass-456!"})");
        EXPECT_EQ(DataManager::shared().userCredentials->password, QStringLiteral("Better-Pass-456!"));
        EXPECT_EQ(stand().accounts().find(kUser)->password, QStringLiteral("Better-Pass-456!"));
        stand().clear();
    }
}

TEST_F(AccountRestTest, PasswordChangeFailuresCarryTheServiceText)
{
    const QString unknown = QStringLiteral("Unknown Error - If error persists, please contact support");
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString oldPassword;
        QString newPassword;
        int code;
        std::optional<QString> message; // none: any non-empty text
    };
    const Case cases[] = {
        {"wrong old password", [] {}, QStringLiteral("wrong"), QStringLiteral("Better-Pass-456!"), 401,
         QString::fromUtf8(AccountRoutes::InvalidCredentials)},
        {"too weak", [] {}, kPassword, QStringLiteral("abc"), 400, std::nullopt},
        {"500 without body", [this] { stand().setFault(AccountRoutes::PasswordChange, StandInFault::reply(500)); },
         kPassword, QStringLiteral("Better-Pass-456!"), 500, unknown},
        {"no answer", [this] { inject(Failure::NoAnswer, AccountRoutes::PasswordChange); }, kPassword,
         QStringLiteral("Better-Pass-456!"), 0, unknown},
        {"dropped", [this] { inject(Failure::Dropped, AccountRoutes::PasswordChange); }, kPassword,
         QStringLiteral("Better-Pass-456!"), 0, unknown},
        {"refused", [this] { inject(Failure::Refused, AccountRoutes::PasswordChange); }, kPassword,
         QStringLiteral("Better-Pass-456!"), 0, unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        c.arrange();
        PasswordResult result;
        service.updateUserPassword(c.newPassword, c.oldPassword, false,
                                   [&result](bool ok, int code, const QString& message) {
                                       result = {result.calls + 1, ok, code, message};
                                   });
        if (QByteArray(c.name) == "no answer") {
            expireIfHeld(Failure::NoAnswer);
        }
        ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
        drainEvents();
        EXPECT_EQ(result.calls, 1);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.code, c.code);
        if (c.message) {
            EXPECT_EQ(result.message, *c.message);
        } else {
            EXPECT_FALSE(result.message.isEmpty());
            EXPECT_NE(result.message, unknown);
        }
        EXPECT_EQ(DataManager::shared().userCredentials->password, kPassword);
        EXPECT_EQ(stand().accounts().find(kUser)->password, kPassword);
        resetFailure();
    }
}

struct UploadResult
{
    int calls = 0;
    bool ok = false;
    int code = -1;
};

void writeLog(const QByteArray& text)
{
    const QString path = LoggingNetworkService::currentLogFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST_F(AccountRestTest, LogIsUploadedAsAZipAndTheArchiveRemoved)
{
    signIn();
    writeLog("2024-01-01 10:00:00.000 [Info] [x] > hello\n");
    UploadResult result;
    logs.uploadCurrentLog([&result](bool ok, int code) { result = {result.calls + 1, ok, code}; });
    ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
    drainEvents();

    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.code, 201);
    const StandInRequest r = onlyRequest(AccountRoutes::LogUpload);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/SCVmcServices/rest/accounts/dr.smith/logs");
    const std::vector<std::string> headers{kStoredAuthorization, "Accept: *", "Content-Type: application/x-gzip"};
    EXPECT_EQ(ourHeaders(r, headers), headers);
    EXPECT_TRUE(r.body.startsWith("PK\x03\x04"));
    EXPECT_EQ(stand().accounts().uploadedLogs(kUser).size(), 1);
    EXPECT_TRUE(QDir(Paths::privateTempFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
}

TEST_F(AccountRestTest, LogUploadFailsUnlessTheServiceTookIt)
{
    writeLog("line\n");
    struct Case
    {
        Failure failure;
        int code;
    };
    const Case cases[] = {{Failure::Status404, 404},
                          {Failure::Status500, 500},
                          {Failure::NoAnswer, 999},
                          {Failure::Dropped, 999},
                          {Failure::Refused, 999}};
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(failureName(c.failure));
        inject(c.failure, AccountRoutes::LogUpload);
        UploadResult result;
        logs.uploadCurrentLog([&result](bool ok, int code) { result = {result.calls + 1, ok, code}; });
        expireIfHeld(c.failure);
        ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
        drainEvents();
        EXPECT_EQ(result.calls, 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.code, c.code);
        EXPECT_TRUE(QDir(Paths::privateTempFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
        resetFailure();
    }

    // Nobody signed in: nothing is sent, and the caller still hears of it.
    DataManager::shared().resetForTesting();
    UploadResult result;
    logs.uploadCurrentLog([&result](bool ok, int code) { result = {result.calls + 1, ok, code}; });
    ASSERT_TRUE(spinUntil([&result] { return result.calls > 0; }));
    drainEvents();
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(stand().requests().isEmpty());
}

} // namespace
