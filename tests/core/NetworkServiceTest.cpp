#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "FakeKeychain.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "LoopbackHttpServer.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/NetworkService.h"
#include "core/RotatingLogSink.h"
#include "core/SettingsKeys.h"

namespace {

const QByteArray kLoginBody =
    R"({"error_text":"PasswordChangeRequiredException","user_roles":{},"user_id":"u-1","compatible_version":"5",)"
    R"("server_current_millis":"1700000000000","credential":{"password_strength":"medium",)"
    R"("expiration_millis":"0","expiration_notification_days":"7"}})";

struct LoginOutcome
{
    int calls = 0;
    std::optional<LoginCodable> record;
    int status = -1;
    std::optional<QString> message;
};

struct PasswordOutcome
{
    int calls = 0;
    bool success = false;
    int code = -1;
    QString message;
};

class NetworkServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Defaults::set(SettingsKeys::loginServer, server.url(QString()));
        FakePlatform::current().fakeKeychain().reset();
    }
    void TearDown() override { DataManager::shared().resetForTesting(); }

    void checkLogin(const QString& base, const QString& user = QStringLiteral("jane"),
                    const QString& password = QStringLiteral("s3cret+pw"))
    {
        service.checkLoginCredentials(
            user, password, base, [this](const std::optional<LoginCodable>& r, int s, const std::optional<QString>& m) {
                ++login.calls;
                login.record = r;
                login.status = s;
                login.message = m;
            });
    }
    void changePassword(const QString& newPassword, const std::optional<QString>& old, bool required)
    {
        service.updateUserPassword(newPassword, old, required, [this](bool ok, int code, const QString& message) {
            ++password.calls;
            password.success = ok;
            password.code = code;
            password.message = message;
        });
    }
    void signIn(const QString& user = QStringLiteral("jane"), const QString& pw = QStringLiteral("stored-pw"))
    {
        DataManager::shared().userCredentials = UserData{user, pw, QStringLiteral("medium")};
    }
    std::vector<std::string> headersOf(const LoopbackHttpServer::Received& r, const std::vector<std::string>& names)
    {
        return linesNamed(r.headerLines, names);
    }

    LoopbackHttpServer server;
    HttpClient client;
    NetworkService service{client};
    LoginOutcome login;
    PasswordOutcome password;
};

TEST_F(NetworkServiceTest, SignInCheckSendsTheTypedCredentials)
{
    signIn(QStringLiteral("stored"), QStringLiteral("other"));
    server.answer(200, "OK", {}, kLoginBody);
    checkLogin(server.url(QString()));
    ASSERT_TRUE(spinUntil([this] { return login.calls > 0; }));

    ASSERT_EQ(server.requests.size(), 1);
    const auto& r = server.requests.first();
    EXPECT_EQ(r.requestLine, "GET /SCVmcServices/login HTTP/1.1");
    // "jane:s3cret+pw"
    const std::vector<std::string> expected{"Authorization: Basic amFuZTpzM2NyZXQrcHc=", "Accept: application/json",
                                            "Content-Type: application/x-www-form-urlencoded"};
    EXPECT_EQ(headersOf(r, expected), expected);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(NetworkServiceTest, SignInCheckCompletesOnceForEveryReply)
{
    struct Case
    {
        int status;
        QByteArray body;
        bool record;
        std::optional<QString> message;
    };
    const QByteArray notUtf8("\xff\xfe\xfd", 3);
    const Case cases[] = {
        {200, kLoginBody, true, std::nullopt},
        {403, kLoginBody, true, std::nullopt},
        {403, R"({"error_text":"PasswordExpiredException"})", false, std::nullopt},
        {200, "<html>oops</html>", false, std::nullopt},
        {200, {}, false, QString()},
        {403, {}, false, QString()},
        {500, "Internal failure", false, QStringLiteral("Internal failure")},
        {401, kLoginBody, false, QString::fromUtf8(kLoginBody)},
        {500, {}, false, QString()},
        {502, notUtf8, false, QString()},
    };
    for (const Case& c : cases) {
        login = {};
        server.answer(c.status, "Status", {}, c.body);
        checkLogin(server.url(QString()));
        ASSERT_TRUE(spinUntil([this] { return login.calls > 0; })) << c.status;
        drainEvents();
        EXPECT_EQ(login.calls, 1) << c.status << " " << c.body.constData();
        EXPECT_EQ(login.status, c.status);
        EXPECT_EQ(login.record.has_value(), c.record) << c.status << " " << c.body.constData();
        EXPECT_EQ(login.message, c.message) << c.status << " " << c.body.constData();
    }
    // The record is handed over whole.
    server.answer(200, "OK", {}, kLoginBody);
    login = {};
    checkLogin(server.url(QString()));
    ASSERT_TRUE(spinUntil([this] { return login.calls > 0; }));
    ASSERT_TRUE(login.record);
    EXPECT_EQ(login.record->credential.password_strength, QStringLiteral("medium"));
    EXPECT_EQ(login.record->error_text, QStringLiteral("PasswordChangeRequiredException"));
}

TEST_F(NetworkServiceTest, SignInCheckWithoutAnyReplyStillCompletes)
{
    checkLogin(refusedUrl(QString()));
    ASSERT_TRUE(spinUntil([this] { return login.calls > 0; }));
    drainEvents();
    EXPECT_EQ(login.calls, 1);
    EXPECT_EQ(login.status, 0);
    EXPECT_FALSE(login.record);
    ASSERT_TRUE(login.message);
    EXPECT_FALSE(login.message->isEmpty());

    login = {};
    server.neverAnswer();
    checkLogin(server.url(QString()));
    ASSERT_TRUE(spinUntil([this] { return server.requests.size() == 1; }));
    FakePlatform::current().fakeScheduler().advance(60);
    ASSERT_TRUE(spinUntil([this] { return login.calls > 0; }));
    drainEvents();
    EXPECT_EQ(login.calls, 1);
    EXPECT_EQ(login.status, 0);
    EXPECT_EQ(login.message, QStringLiteral("The request timed out"));
}

TEST_F(NetworkServiceTest, AccountPropertyIsPostedUnderTheEncodedUserName)
{
    signIn(QStringLiteral("jane doe/../x"));
    server.answer(200, "OK", {}, {});
    FakePlatform::current().fakeScheduler().setNow(1'700'000'000.4567);
    service.updateLastActivity(QStringLiteral("jane doe/../x"));
    ASSERT_TRUE(spinUntil([this] { return server.requests.size() == 1; }));
    const auto& r = server.requests.first();
    EXPECT_EQ(r.requestLine, "POST /SCVmcServices/rest/accounts/jane%20doe%2F..%2Fx/properties HTTP/1.1");
    EXPECT_EQ(r.body, R"({"QMX_Last_Activity":"1700000000457"})");
    const std::vector<std::string> expected{"Authorization: Basic amFuZSBkb2UvLi4veDpzdG9yZWQtcHc=", "Accept: *",
                                            "Content-Type: application/json"};
    EXPECT_EQ(headersOf(r, expected), expected);
}

TEST_F(NetworkServiceTest, ProductDetailsGoToTheDictationAndNeedAnId)
{
    signIn();
    server.answer(200, "OK", {}, {});
    const QMap<QString, QString> info{{QStringLiteral("clientVendor"), QStringLiteral("Dravik")},
                                      {QStringLiteral("clientProduct"), QStringLiteral("Quillmarsh for macOS")}};
    service.updateDictationProductDetails(QString(), info);
    drainEvents();
    EXPECT_TRUE(server.requests.isEmpty());

    service.updateDictationProductDetails(QStringLiteral("d-42?x"), info);
    ASSERT_TRUE(spinUntil([this] { return server.requests.size() == 1; }));
    const auto& r = server.requests.first();
    EXPECT_EQ(r.requestLine, "POST /SCVmcServices/rest/transactions/d-42%3Fx/additionalProperties HTTP/1.1");
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object(),
              (QJsonObject{{QStringLiteral("clientVendor"), QStringLiteral("Dravik")},
                           {QStringLiteral("clientProduct"), QStringLiteral("Quillmarsh for macOS")}}));
}

TEST_F(NetworkServiceTest, PasswordChangePreconditionsSendNothing)
{
    struct Case
    {
        bool signedIn;
        QString newPassword;
        std::optional<QString> old;
        bool required;
        int code;
        QString message;
    };
    const Case cases[] = {
        {true, QString(), QStringLiteral("old"), false, 0,
         QStringLiteral("New password empty. Please contact support")},
        {false, QStringLiteral("N3w!pass"), QStringLiteral("old"), false, 0, QStringLiteral("Internal Error")},
        {true, QStringLiteral("N3w!pass"), std::nullopt, false, 999,
         QStringLiteral("Unable to unwrap old password. Please contact support")},
    };
    for (const Case& c : cases) {
        password = {};
        DataManager::shared().resetForTesting();
        if (c.signedIn) {
            signIn();
        }
        changePassword(c.newPassword, c.old, c.required);
        drainEvents();
        EXPECT_EQ(password.calls, 1);
        EXPECT_FALSE(password.success);
        EXPECT_EQ(password.code, c.code);
        EXPECT_EQ(password.message, c.message);
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(NetworkServiceTest, PasswordChangeAuthorisesAsTheCaseRequires)
{
    struct Case
    {
        bool required;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        // "jane:stored-pw", the stored credentials
        {true, {"Authorization: Basic amFuZTpzdG9yZWQtcHc=", "Accept: *", "Content-Type: application/json"}},
        // "jane:typed-old"
        {false, {"Authorization: Basic amFuZTp0eXBlZC1vbGQ=", "Accept: *", "Content-Type: application/json"}},
    };
    server.answer(204, "No Content", {}, {});
    for (const Case& c : cases) {
        server.requests.clear();
        password = {};
        signIn();
        changePassword(QStringLiteral("N3w!pass"), QStringLiteral("typed-old"), c.required);
        ASSERT_TRUE(spinUntil([this] { return password.calls > 0; }));
        ASSERT_EQ(server.requests.size(), 1);
        const auto& r = server.requests.first();
        EXPECT_EQ(r.requestLine, "PUT /SCVmcServices/rest/user/password HTTP/1.1");
        EXPECT_EQ(r.body, R"({"password":"N3w!pass"})");
        EXPECT_EQ(headersOf(r, c.headers), c.headers);
    }
}

TEST_F(NetworkServiceTest, SuccessfulPasswordChangeStoresTheNewPasswordFirst)
{
    signIn();
    auto& keychain = FakePlatform::current().fakeKeychain();
    keychain.deferred = true;
    server.answer(204, "No Content", {}, {});
    changePassword(QStringLiteral("N3w!pass"), QStringLiteral("stored-pw"), false);
    ASSERT_TRUE(spinUntil([&keychain] { return keychain.pendingCount() > 0; }));
    // The completion waits for the keychain.
    EXPECT_EQ(password.calls, 0);
    keychain.runPending();
    keychain.deferred = false;
    drainEvents();
    EXPECT_EQ(password.calls, 1);
    EXPECT_TRUE(password.success);
    EXPECT_EQ(password.code, 204);
    EXPECT_EQ(password.message, QString());
    ASSERT_TRUE(DataManager::shared().userCredentials);
    EXPECT_EQ(DataManager::shared().userCredentials->password, QStringLiteral("N3w!pass"));
    EXPECT_EQ(DataManager::shared().userCredentials->passwordStrength, QStringLiteral("medium"));
    EXPECT_EQ(keychain.secret(DataManager::applicationIdentifier(), QStringLiteral("jane")),
              QStringLiteral("N3w!pass"));
}

TEST_F(NetworkServiceTest, FailedPasswordChangeReportsTheServiceText)
{
    struct Case
    {
        QString url;
        int status;
        QByteArray body;
        int code;
        QString message;
    };
    const QString unknown = QStringLiteral("Unknown Error - If error persists, please contact support");
    const Case cases[] = {
        {server.url(QString()), 400, "PasswordReuseException", 400, QStringLiteral("PasswordReuseException")},
        {server.url(QString()), 500, {}, 500, unknown},
        {refusedUrl(QString()), 0, {}, 0, unknown},
    };
    for (const Case& c : cases) {
        password = {};
        signIn();
        Defaults::set(SettingsKeys::loginServer, c.url);
        server.answer(c.status, "Status", {}, c.body);
        changePassword(QStringLiteral("N3w!pass"), QStringLiteral("stored-pw"), false);
        ASSERT_TRUE(spinUntil([this] { return password.calls > 0; }));
        drainEvents();
        EXPECT_EQ(password.calls, 1);
        EXPECT_FALSE(password.success);
        EXPECT_EQ(password.code, c.code);
        EXPECT_EQ(password.message, c.message);
        EXPECT_EQ(DataManager::shared().userCredentials->password, QStringLiteral("stored-pw"));
    }
}

TEST_F(NetworkServiceTest, LogLinesCarryNeitherHeadersNorPasswords)
{
    QTemporaryDir folder;
    RotatingLogSink::Options options;
    options.folder = folder.path();
    auto sink = std::make_shared<RotatingLogSink>(options);
    ASSERT_TRUE(sink->open());
    const LogLevel level = log().outputLevel();
    log().setOutputLevel(LogLevel::Debug);
    log().setDestination(sink);

    signIn();
    server.answer(500, "Error", {}, "Internal failure");
    checkLogin(server.url(QString()), QStringLiteral("jane"), QStringLiteral("Typed-Secret-1"));
    ASSERT_TRUE(spinUntil([this] { return login.calls > 0; }));
    changePassword(QStringLiteral("Brand-New-2"), QStringLiteral("Old-Secret-3"), false);
    ASSERT_TRUE(spinUntil([this] { return password.calls > 0; }));
    service.updateAccountProperty(QStringLiteral("jane"), QStringLiteral("QMX_Last_Activity"), QStringLiteral("1"));
    ASSERT_TRUE(spinUntil([this] { return server.requests.size() == 3 && client.pendingCount() == 0; }));
    drainEvents();

    ASSERT_TRUE(log().flush());
    log().setDestination(nullptr);
    log().setOutputLevel(level);
    QFile file(sink->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Login request URL: "));
    EXPECT_TRUE(text.contains("Login ResponseCode: 500"));
    EXPECT_TRUE(text.contains("Data: Internal failure"));
    EXPECT_TRUE(
        text.contains("Failed to update user account property QMX_Last_Activity. Server response Optional(500)"));
    for (const char* secret :
         {"Typed-Secret-1", "Brand-New-2", "Old-Secret-3", "stored-pw", "Authorization", "Basic ", "[redacted]"}) {
        EXPECT_FALSE(text.contains(secret)) << secret;
    }
}

} // namespace
