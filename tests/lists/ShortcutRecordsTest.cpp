#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/HttpClient.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "lists/ShortcutNetworkService.h"

namespace {

Shortcuts shortcut(const std::optional<QString>& kind, const std::optional<QString>& name,
                   const QString& owner = QStringLiteral("user"))
{
    Shortcuts record;
    record.quickTypeName = kind;
    record.spokenForm = name;
    record.writtenForm = QStringLiteral("text of ") + name.value_or(QString());
    record.ownerType = owner;
    return record;
}

TEST(ShortcutRecordsTest, DecodingFailsOrSucceedsAsAWholeList)
{
    struct Case
    {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"([{"spokenForm":"a"}])", true},
        {R"([{"id":null,"spokenForm":"a"}])", true},
        {R"([{"id":1},{"id":"2"}])", false},
        {R"([{"id":1,"active":1}])", false},
        {R"([{"alternatives":[{"name":"x"}]}])", false},
        {R"([{"alternatives":[]}])", true},
        {R"([{"unknown":{"deep":true},"spokenForm":"a"}])", true},
        {R"({"spokenForm":"a"})", false},
        {R"(<html>401</html>)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shortcuts::listFromJson(c.json).has_value(), c.decodes) << c.json;
    }
}

TEST(ShortcutRecordsTest, ALargeIdRoundTripsExactly)
{
    const QByteArray json = R"([{"id":9007199254740993,"spokenForm":"a"}])";
    const auto list = Shortcuts::listFromJson(json);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->first().id, 9007199254740993LL);
    EXPECT_TRUE(Shortcuts::listToJson(*list).contains("9007199254740993"));
    EXPECT_EQ(Shortcuts::listFromJson(Shortcuts::listToJson(*list)), list);
}

TEST(ShortcutRecordsTest, EncodingWritesOnlyPresentFieldsAndDropsUnknownKeys)
{
    Shortcuts added;
    added.id = 0;
    added.quickTypeName = QStringLiteral("Insert");
    added.spokenForm = QStringLiteral("sig");
    added.writtenForm = QStringLiteral("Regards");
    added.ownerType = QStringLiteral("user");
    added.active = added.visible = added.voiceEnabled = true;
    const QJsonObject json = added.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"active", "id", "ownerType", "quickTypeName", "spokenForm", "visible",
                                        "voiceEnabled", "writtenForm"}));
    EXPECT_EQ(json.value("id").toInteger(), 0);

    const auto decoded = Shortcuts::listFromJson(R"([{"extra":1,"alternatives":[{"name":"n","visible":false}]}])");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first().toJson(),
              QJsonObject({{"alternatives", QJsonArray{QJsonObject{{"name", "n"}, {"visible", false}}}}}));
}

TEST(ShortcutRecordsTest, OnlyInsertAndTemplateAreKeptInOrder)
{
    const QList<Shortcuts> service = {shortcut(QStringLiteral("Template"), QStringLiteral("t")),
                                      shortcut(QStringLiteral("insert"), QStringLiteral("lower")),
                                      shortcut(std::nullopt, QStringLiteral("none")),
                                      shortcut(QStringLiteral("Macro"), QStringLiteral("m")),
                                      shortcut(QStringLiteral("Insert"), QStringLiteral("i"))};
    const QList<Shortcuts> kept = ShortcutNetworkService::keptShortcuts(service);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].spokenForm, QStringLiteral("t"));
    EXPECT_EQ(kept[1].spokenForm, QStringLiteral("i"));
}

TEST(ShortcutRecordsTest, GrammarHasOneLinePerSpokenForm)
{
    struct Case
    {
        QList<Shortcuts> list;
        QByteArray grammar;
    };
    const Case cases[] = {
        {{}, ""},
        {{shortcut(QStringLiteral("Insert"), QStringLiteral("first")),
          shortcut(QStringLiteral("Template"), QStringLiteral("second"))},
         "first\nsecond\n"},
        {{shortcut(QStringLiteral("Insert"), QStringLiteral("two\nlines"))}, "two\nlines\n"},
        {{shortcut(QStringLiteral("Insert"), std::nullopt), shortcut(QStringLiteral("Insert"), QStringLiteral("é"))},
         "\xc3\xa9\n"},
        {{shortcut(QStringLiteral("Insert"), QStringLiteral(" same ")),
          shortcut(QStringLiteral("Insert"), QStringLiteral(" same "))},
         " same \n same \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutNetworkService::grammar(c.list), c.grammar);
    }
}

TEST(ShortcutRecordsTest, CredentialsGoOnlyToTheSignInServerOrOverHttps)
{
    const QString server = QStringLiteral("https://speech.example:8443");
    struct Case
    {
        const char* location;
        std::optional<QString> trusted;
    };
    const Case cases[] = {
        {"https://speech.example:8443/scgrammar/g/7", QStringLiteral("https://speech.example:8443/scgrammar/g/7")},
        {"HTTPS://SPEECH.example:8443/g", QStringLiteral("https://speech.example:8443/g")},
        {"/scgrammar/g/8", QStringLiteral("https://speech.example:8443/scgrammar/g/8")},
        {"g/9", QStringLiteral("https://speech.example:8443/g/9")},
        {"https://speech.example/g", QStringLiteral("https://speech.example/g")},
        {"https://grammar.example/g/10", QStringLiteral("https://grammar.example/g/10")},
        {"//grammar.example/g", QStringLiteral("https://grammar.example/g")},
        {"http://speech.example:8443/g", std::nullopt},
        {"http://grammar.example/g", std::nullopt},
        {"ftp://speech.example:8443/g", std::nullopt},
        {"https:///g", std::nullopt},
        {"https://speech.example:8443@grammar.example/g", std::nullopt},
        {"https://user@speech.example:8443/g", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutNetworkService::trustedLocation(QString::fromUtf8(c.location), server), c.trusted)
            << c.location;
    }
    EXPECT_EQ(ShortcutNetworkService::trustedLocation(QStringLiteral("https://h/g"), QStringLiteral("https://h:443")),
              QStringLiteral("https://h/g"));
}

class ShortcutOwnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
    }
    void TearDown() override
    {
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
    }
    static void signIn(const QString& user, const QString& server)
    {
        Defaults::set(SettingsKeys::username, user);
        Defaults::set(SettingsKeys::loginServer, server);
        ShortcutNetworkService::forgetOtherAccount();
    }
    static void storeList()
    {
        DataManager::shared().localShortcutList =
            QList<Shortcuts>{shortcut(QStringLiteral("Insert"), QStringLiteral("x"))};
        UserDefaults::standard().set(ShortcutNetworkService::storedListKey, QByteArray("[{\"spokenForm\":\"x\"}]"));
        Defaults::set(SettingsKeys::shortcutURL, QStringLiteral("https://a.example/scgrammar/grammars/g1"));
    }
    static bool listKept()
    {
        return UserDefaults::standard().data(ShortcutNetworkService::storedListKey).has_value() &&
               DataManager::shared().localShortcutList.has_value() &&
               !Defaults::get(SettingsKeys::shortcutURL).isEmpty();
    }
};

TEST_F(ShortcutOwnerTest, AnotherUserOrEnvironmentForgetsTheListAndGrammar)
{
    struct Case
    {
        const char* user;
        const char* server;
        bool kept;
    };
    const Case cases[] = {
        {"ann", "https://a.example", true},
        {"bob", "https://a.example", false},
        {"ann", "https://b.example", false},
    };
    for (const Case& c : cases) {
        SetUp();
        signIn(QStringLiteral("ann"), QStringLiteral("https://a.example"));
        storeList();
        signIn(QString::fromUtf8(c.user), QString::fromUtf8(c.server));
        EXPECT_EQ(listKept(), c.kept) << c.user << " " << c.server;
    }
}

TEST_F(ShortcutOwnerTest, AListOfUnknownOwnerIsForgotten)
{
    storeList();
    signIn(QStringLiteral("ann"), QStringLiteral("https://a.example"));
    EXPECT_FALSE(listKept());
}

} // namespace

namespace {

TEST(ShortcutChangeTest, AChangeWithoutAnIdIsRefusedBeforeAnythingIsSent)
{
    HttpClient client;
    ShortcutNetworkService service(client);
    Shortcuts shortcut;
    shortcut.spokenForm = QStringLiteral("no id");
    std::optional<std::pair<bool, int>> outcome;
    service.sendShortcut(shortcut, HttpMethod::Put, [&](bool saved, int status) { outcome = {saved, status}; });
    EXPECT_EQ(outcome, std::make_pair(false, 0));
    EXPECT_EQ(client.pendingCount(), 0);
}

} // namespace
