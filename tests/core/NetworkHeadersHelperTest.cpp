#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkHeadersHelper.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

using Lines = std::vector<std::string>;

Lines lines(const HttpHeaders& headers)
{
    Lines out;
    for (const auto& [name, value] : headers) {
        out.push_back((name + QStringLiteral(": ") + value).toStdString());
    }
    return out;
}

class NetworkHeadersHelperTest : public ::testing::Test
{
protected:
    void TearDown() override { DataManager::shared().resetForTesting(); }
};

TEST_F(NetworkHeadersHelperTest, EverySetHasItsHeadersInOrder)
{
    DataManager::shared().userCredentials = UserData{QStringLiteral("Aladdin"), QStringLiteral("open sesame"), {}};
    const std::string auth = "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==";
    const std::pair<HttpHeaders, Lines> cases[] = {
        {NetworkHeadersHelper::getJSONHeaders(), {auth, "Accept: application/json"}},
        {NetworkHeadersHelper::getHeaders(QStringLiteral("image/png")), {auth, "Accept: *", "Content-Type: image/png"}},
        {NetworkHeadersHelper::getFormHeaders(),
         {auth, "Accept: *", "Content-Type: application/x-www-form-urlencoded"}},
        {NetworkHeadersHelper::getGzipHeaders(), {auth, "Accept: *", "Content-Type: application/x-gzip"}},
        {NetworkHeadersHelper::getJSONContentHeaders(), {auth, "Accept: *", "Content-Type: application/json"}},
        {NetworkHeadersHelper::getTextHeaders(), {auth, "Accept: *", "Content-Type: text/plain"}},
    };
    for (const auto& [headers, expected] : cases) {
        EXPECT_EQ(lines(headers), expected);
    }
}

TEST_F(NetworkHeadersHelperTest, AuthorizationFollowsTheStoredCredentials)
{
    struct Case
    {
        std::optional<UserData> credentials;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "Basic Og=="}, // nobody signed in: Base64 of the lone ":"
        {UserData{QStringLiteral("jane"), std::nullopt, {}}, "Basic amFuZTo="},
        {UserData{QStringLiteral("jane"), QStringLiteral("p:w"), {}}, "Basic amFuZTpwOnc="},
        // UTF-8 bytes, not Latin-1.
        {UserData{QStringLiteral("zoë"), QStringLiteral("€"), {}}, "Basic em/Dqzrigqw="},
    };
    for (const Case& c : cases) {
        DataManager::shared().userCredentials = c.credentials;
        const HttpHeaders headers = NetworkHeadersHelper::getJSONHeaders();
        ASSERT_FALSE(headers.isEmpty());
        EXPECT_EQ(headers.first().first, QStringLiteral("Authorization"));
        EXPECT_EQ(headers.first().second.toStdString(), c.expected);
    }
}

TEST_F(NetworkHeadersHelperTest, HeadersAreBuiltAtEachCall)
{
    DataManager::shared().userCredentials = UserData{QStringLiteral("a"), QStringLiteral("1"), {}};
    const QString before = NetworkHeadersHelper::getTextHeaders().first().second;
    DataManager::shared().userCredentials = UserData{QStringLiteral("a"), QStringLiteral("2"), {}};
    EXPECT_NE(NetworkHeadersHelper::getTextHeaders().first().second, before);
}

TEST_F(NetworkHeadersHelperTest, StoredCredentialsGoOnlyToTheServiceTheyWereStoredFor)
{
    UserDefaults::resetForTests();
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://us.quillmarsh.test"));
    struct Case
    {
        const char* destination;
        bool signedIn;
        Lines expected;
    };
    const std::string auth = "Authorization: Basic amFuZTpwdw==";
    const Case cases[] = {
        {"https://us.quillmarsh.test", true, {auth, "Accept: application/json"}},
        // The same service written another way.
        {"https://US.quillmarsh.test:443", true, {auth, "Accept: application/json"}},
        {"https://ca.quillmarsh.test", true, {"Accept: application/json"}},
        {"https://us.quillmarsh.test:8443", true, {"Accept: application/json"}},
        {"http://us.quillmarsh.test", true, {"Accept: application/json"}},
        {"", true, {"Accept: application/json"}},
        // Nobody signed in: the empty credentials tell no service anything.
        {"https://ca.quillmarsh.test", false, {"Authorization: Basic Og==", "Accept: application/json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        DataManager::shared().userCredentials.reset();
        if (c.signedIn) {
            DataManager::shared().userCredentials = UserData{QStringLiteral("jane"), QStringLiteral("pw"), {}};
        }
        EXPECT_EQ(lines(NetworkHeadersHelper::getJSONHeaders(QString::fromLatin1(c.destination))), c.expected);
    }
    UserDefaults::resetForTests();
}

} // namespace
