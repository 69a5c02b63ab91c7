/*
 * Exercises the shared DataManager against fake platform services (keychain, dialogs and system
 * info), which are installed fresh with reset settings before each test. The loaders fill the
 * environment values, cipher keys and system info. The pairing link encrypts the user name and
 * password with those keys. Saving and loading the password go through the fake keychain, whose
 * answers can be deferred or made to fail. The tests also check that cipher keys, passwords and
 * encrypted credentials never reach the log, and what the user is told when the keychain refuses.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "FakeDialogs.h"
#include "FakeKeychain.h"
#include "FakePlatform.h"
#include "FakeSystemInfo.h"
#include "LogCapture.h"
#include "core/CipherSettings.h"
#include "core/CredentialCipher.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/ServiceEnvironments.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

// The service under which the manager stores passwords; the fake keychain is queried with it.
const QString kKeychainService = DataManager::applicationIdentifier();

class DataManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fresh fake platform, then reset settings, then a reset manager: the manager is one
        // shared instance, so state from an earlier test would otherwise carry over.
        m_platform = &FakePlatform::installFresh();
        UserDefaults::resetForTests();
        manager().resetForTesting();
    }
    // Resets again afterwards, so no credentials or loaded data stay in the shared instance for
    // later tests.
    void TearDown() override { manager().resetForTesting(); }

    static DataManager& manager() { return DataManager::shared(); }
    FakeKeychain& keychain() { return m_platform->fakeKeychain(); }
    FakeDialogs& dialogs() { return m_platform->fakeDialogs(); }

    // Puts credentials straight into the manager without the keychain, for the pairing-link tests.
    void signIn(const QString& user, const QString& password)
    {
        manager().userCredentials = UserData{user, password, QStringLiteral("strong")};
    }

    FakePlatform* m_platform = nullptr;
};

// Everything in the query of a pairing link, by name.
QMap<QString, QString> linkParameters(const QString& link)
{
    QMap<QString, QString> out;
    // Takes everything after the first '?', splits it on '&' and each pair at its first '=', so
    // "ecreds=ab&country=CANADA" gives ecreds → ab and country → CANADA; a value keeps any '=' it
    // contains.
    const QString query = link.section(QLatin1Char('?'), 1);
    for (const QString& pair : query.split(QLatin1Char('&'))) {
        out.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    }
    return out;
}

} // namespace

TEST_F(DataManagerTest, LoadersFillTheFixedParts)
{
    EXPECT_EQ(appAbbreviation, QStringLiteral("QMX"));
    // Before any loader runs, every optional part is empty.
    EXPECT_FALSE(manager().appData);
    EXPECT_FALSE(manager().aesKeys);
    EXPECT_FALSE(manager().systemInfo);
    EXPECT_TRUE(manager().substitutionList.isEmpty());
    EXPECT_FALSE(manager().localShortcutList);
    EXPECT_FALSE(manager().vocabularyList);

    // Only the scheme and the shape of the URLs are checked, not their hosts.
    manager().loadAppEnvironmentVars();
    ASSERT_TRUE(manager().appData);
    const AppEnvironmentVars& vars = *manager().appData;
    EXPECT_EQ(vars.urlScheme, QStringLiteral("qmmm://"));
    EXPECT_EQ(vars.productName, QStringLiteral("Quillmarsh"));
    EXPECT_EQ(vars.helpMenuLabel, QStringLiteral("Quillmarsh Help"));
    EXPECT_EQ(vars.aboutMenuLabel, QStringLiteral("About Quillmarsh"));
    EXPECT_EQ(vars.hideAppMenuLabel, QStringLiteral("Hide Quillmarsh"));
    EXPECT_EQ(vars.quitAppMenuLabel, QStringLiteral("Quit Quillmarsh"));
    EXPECT_EQ(vars.supportURL.scheme(), QStringLiteral("https"));
    EXPECT_EQ(vars.supportURL.path(), QStringLiteral("/support"));
    EXPECT_TRUE(vars.dictationPortalURL.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(vars.dictationPortalURL.endsWith(QStringLiteral("/login/")));
}

TEST_F(DataManagerTest, CipherKeysComeFromTheSettingsAndAreNotLogged)
{
    LogCapture capture;
    // The first load reads the key and vector from the default settings, which must already have
    // AES-256 lengths of 32 and 16 UTF-8 bytes.
    manager().loadAESKeys();
    ASSERT_TRUE(manager().aesKeys);
    EXPECT_EQ(manager().aesKeys->key.toUtf8().size(), 32);
    EXPECT_EQ(manager().aesKeys->iv.toUtf8().size(), 16);
    EXPECT_EQ(manager().aesKeys->key, Defaults::get(SettingsKeys::credentialCipherKey));

    const QString key = QStringLiteral("Deployment0Key0Of0Thirty0Two0Chr");
    const QString iv = QStringLiteral("Deployment0Iv016");
    // Settings changed later are picked up by the next load.
    Defaults::set(SettingsKeys::credentialCipherKey, key);
    Defaults::set(SettingsKeys::credentialCipherIV, iv);
    manager().loadAESKeys();
    EXPECT_EQ(*manager().aesKeys, (AESCredentialKeys{key, iv}));

    const QStringList messages = capture.messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("AES Keys loaded")));
    // The fixed "AES Keys loaded" line is expected, and neither secret may appear in any message.
    for (const QString& message : messages) {
        EXPECT_FALSE(message.contains(key) || message.contains(iv)) << message.toStdString();
    }
}

TEST_F(DataManagerTest, SystemVersionAlwaysHasThreeNumbers)
{
    const struct
    {
        const char* reported;
        const char* written;
    } cases[] = {
        {"13.0", "13.0.0"}, {"14.2", "14.2.0"}, {"12.6.1", "12.6.1"}, {"6", "6.0.0"}, {"6.1.2.3", "6.1.2"},
    };
    for (const auto& c : cases) {
        m_platform->fakeSystemInfo().os = QString::fromLatin1(c.reported);
        manager().loadSystemInfo();
        ASSERT_TRUE(manager().systemInfo);
        EXPECT_EQ(manager().systemInfo->os, QString::fromLatin1(c.written)) << c.reported;
    }
}

TEST_F(DataManagerTest, ClientNameDefaultsToTheLoadedComputerName)
{
    m_platform->fakeSystemInfo().name = QStringLiteral("Exam Room 4");
    manager().loadSystemInfo();
    EXPECT_EQ(manager().systemInfo->computerName, QStringLiteral("Exam Room 4"));

    // The default follows what start-up loaded, not what the system says later.
    m_platform->fakeSystemInfo().name = QStringLiteral("renamed");
    // Resetting the settings rebuilds the defaults; the client name default comes from the loaded
    // system info, so the rename is not seen.
    UserDefaults::resetForTests();
    EXPECT_EQ(Defaults::get(SettingsKeys::clientName), QStringLiteral("Exam Room 4"));
}

TEST_F(DataManagerTest, RecordsWriteAndReadJson)
{
    const UserData full{QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("weak")};
    // A full record survives a JSON round trip.
    EXPECT_EQ(UserData::fromJson(full.toJson()), full);
    const UserData bare{QStringLiteral("ann"), std::nullopt, std::nullopt};
    // Unset optionals are left out, so only userName is written, and reading that back gives the
    // same record.
    const QJsonObject bareJson = bare.toJson();
    EXPECT_EQ(bareJson.keys(), QStringList{QStringLiteral("userName")});
    EXPECT_EQ(UserData::fromJson(bareJson), bare);
    // A user name of the wrong type, or a password that is not a string, rejects the whole record.
    EXPECT_FALSE(UserData::fromJson(QJsonObject{{QStringLiteral("userName"), 5}}));
    EXPECT_FALSE(UserData::fromJson(
        QJsonObject{{QStringLiteral("userName"), QStringLiteral("a")}, {QStringLiteral("password"), true}}));

    const AppEnvironmentVars vars = AppEnvironmentVars::standard();
    const QJsonObject varsJson = vars.toJson();
    EXPECT_EQ(varsJson.value(QStringLiteral("urlScheme")).toString(), QStringLiteral("qmmm://"));
    // The environment values write eight keys, and reading them back gives an equal record.
    EXPECT_EQ(varsJson.size(), 8);
    EXPECT_EQ(AppEnvironmentVars::fromJson(varsJson), vars);

    const SystemInfo info{QStringLiteral("12.0.0"), QStringLiteral("Desk")};
    EXPECT_EQ(SystemInfo::fromJson(info.toJson()), info);
    EXPECT_EQ(info.toJson().value(QStringLiteral("computerName")).toString(), QStringLiteral("Desk"));
}

TEST_F(DataManagerTest, RegionIgnoresSchemeAndHostCaseAndATrailingSlash)
{
    const QString canada = ServiceEnvironments::baseUrl(QStringLiteral("CANADA"));
    const QString test = ServiceEnvironments::baseUrl(QStringLiteral("TEST"));
    const QString usa = ServiceEnvironments::baseUrl(QStringLiteral("USA"));
    ASSERT_FALSE(canada.isEmpty());
    const QUrl canadaUrl(canada);
    // Scheme and host in capitals, built from the CANADA base URL, to show that the comparison
    // ignores their case.
    const QString shouted = canadaUrl.scheme().toUpper() + QStringLiteral("://") + canadaUrl.host().toUpper();

    const struct
    {
        QString loginServer;
        const char* region;
    } cases[] = {
        {canada, "CANADA"},
        {test, "TEST"},
        {usa, "USA"},
        {canada + QStringLiteral("/"), "CANADA"},
        {shouted, "CANADA"},
        {shouted + QStringLiteral("/"), "CANADA"},
        {QString(), "USA"},
        {QStringLiteral("https://elsewhere.example"), "USA"},
        {canada + QStringLiteral("/other"), "USA"},
        {QStringLiteral("http://") + canadaUrl.host(), "USA"},
        {QStringLiteral("not a url"), "USA"},
    };
    // Anything other than a known base URL, up to case and one trailing slash, falls back to USA:
    // an empty server, another host, an extra path, plain http, or text that is not a URL.
    for (const auto& c : cases) {
        Defaults::set(SettingsKeys::loginServer, c.loginServer);
        EXPECT_EQ(manager().getRegion(), QString::fromLatin1(c.region)) << c.loginServer.toStdString();
    }
}

TEST_F(DataManagerTest, PairingLinkWithoutCredentialsIsTheBareScheme)
{
    manager().loadAppEnvironmentVars();
    manager().loadAESKeys();
    // With no credentials there is nothing to encrypt, so the link is only the scheme.
    EXPECT_EQ(manager().generateMobileConfigURL(), QStringLiteral("qmmm://"));

    manager().userCredentials = UserData{QStringLiteral("ann"), std::nullopt, std::nullopt};
    // A user name without a password also gives the bare scheme.
    EXPECT_EQ(manager().generateMobileConfigURL(), QStringLiteral("qmmm://"));
}

TEST_F(DataManagerTest, PairingLinkCarriesEncryptedCredentialsAndIsNeverLogged)
{
    manager().loadAppEnvironmentVars();
    manager().loadAESKeys();
    Defaults::set(SettingsKeys::loginServer, ServiceEnvironments::baseUrl(QStringLiteral("CANADA")));
    // The password contains '&', '=' and '?'; once sent as hex cipher text, these cannot disturb
    // the query that linkParameters splits.
    signIn(QStringLiteral("dr.ann"), QStringLiteral("s3cret&=?"));

    LogCapture capture;
    const QString link = manager().generateMobileConfigURL();

    // The scheme comes first, then ?ecreds= with the hex, then country taken from the login
    // server's region.
    ASSERT_TRUE(link.startsWith(QStringLiteral("qmmm://?ecreds="))) << link.toStdString();
    const QMap<QString, QString> parameters = linkParameters(link);
    EXPECT_EQ(parameters.value(QStringLiteral("country")), QStringLiteral("CANADA"));
    const QString ecreds = parameters.value(QStringLiteral("ecreds"));
    EXPECT_EQ(ecreds, ecreds.toLower());
    // Decrypting with the loaded keys gives the user name and password joined by a colon.
    const auto decrypted = CredentialCipher::aesDecrypt(ecreds, manager().aesKeys->key, manager().aesKeys->iv);
    ASSERT_TRUE(decrypted.ok);
    EXPECT_EQ(decrypted.text, QStringLiteral("dr.ann:s3cret&=?"));

    const QStringList messages = capture.messages();
    bool noted = false;
    // One log line announcing the link is expected, yet neither the cipher text nor the password
    // may appear in any message.
    for (const QString& message : messages) {
        EXPECT_FALSE(message.contains(ecreds)) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("s3cret"))) << message.toStdString();
        noted = noted || message.startsWith(QStringLiteral("Generated Mobile Config URL is: "));
    }
    EXPECT_TRUE(noted);
}

TEST_F(DataManagerTest, PairingLinkFallsBackWhenEncryptionFails)
{
    manager().loadAppEnvironmentVars();
    // A 9-character key cannot be used, so encryption fails.
    manager().aesKeys = AESCredentialKeys{QStringLiteral("too-short"), QStringLiteral("Deployment0Iv016")};
    signIn(QStringLiteral("ann"), QStringLiteral("pw"));

    LogCapture capture;
    // The link falls back to the bare scheme, and the log says why.
    EXPECT_EQ(manager().generateMobileConfigURL(), QStringLiteral("qmmm://"));
    EXPECT_TRUE(capture.messages().contains(
        QStringLiteral("Unable to encrypt credentials for QR Code, only App launch will present")));
}

TEST_F(DataManagerTest, SavingStoresSettingsKeychainAndCredentials)
{
    int doneCount = 0;
    manager().saveCredentials(QStringLiteral("ann"), QStringLiteral("first-pw"), QStringLiteral("medium"),
                              [&] { ++doneCount; });
    // The fake keychain answers at once, so the completion has run exactly once by the time
    // saveCredentials returns.
    EXPECT_EQ(doneCount, 1);
    EXPECT_TRUE(dialogs().alerts.isEmpty());
    EXPECT_EQ(Defaults::get(SettingsKeys::username), QStringLiteral("ann"));
    EXPECT_EQ(Defaults::get(SettingsKeys::passwordStrength), QStringLiteral("medium"));
    // The password goes to the keychain under the app's service with the user name as account; the
    // user name and strength go to the settings.
    EXPECT_EQ(keychain().secret(kKeychainService, QStringLiteral("ann")), QStringLiteral("first-pw"));
    EXPECT_EQ(manager().userCredentials,
              (UserData{QStringLiteral("ann"), QStringLiteral("first-pw"), QStringLiteral("medium")}));

    // A second save for the same user replaces the stored password.
    manager().saveCredentials(QStringLiteral("ann"), QStringLiteral("second-pw"), QStringLiteral("strong"));
    EXPECT_EQ(keychain().secret(kKeychainService, QStringLiteral("ann")), QStringLiteral("second-pw"));
    EXPECT_EQ(manager().userCredentials->password, QStringLiteral("second-pw"));
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(DataManagerTest, TheAccountIsStoredWholeOnceTheKeychainHasAnswered)
{
    const QString earlierServer = QStringLiteral("https://earlier.example.test");
    const QString newServer = QStringLiteral("https://new.example.test:8443");
    // A first save, answered at once, stores an earlier account with server index 0 and remember
    // set.
    manager().saveCredentials(QStringLiteral("previous"), QStringLiteral("old"), QStringLiteral("strong"), {},
                              DataManager::AccountService{earlierServer, 0}, true);
    // From here on, the fake keychain holds its answers until runPending.
    keychain().deferred = true;
    bool done = false;
    manager().saveCredentials(
        QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("weak"), [&] { done = true; },
        DataManager::AccountService{newServer, 2}, true);

    // The keychain has been asked; until it answers, the stored account is the earlier one, whole: a program
    // that ends now pairs no user name with another's service.
    ASSERT_EQ(keychain().calls.size(), 2);
    EXPECT_EQ(keychain().calls.at(1).operation, QStringLiteral("write"));
    EXPECT_EQ(keychain().calls.at(1).account, QStringLiteral("ann"));
    {
        // A second UserDefaults on the same file reads the stored settings as a program starting
        // now would see them.
        UserDefaults nextStart(UserDefaults::standard().fileName());
        EXPECT_EQ(nextStart.string(QStringLiteral("username")), QStringLiteral("previous"));
        EXPECT_EQ(nextStart.string(QStringLiteral("loginServer")), earlierServer);
        EXPECT_EQ(nextStart.string(QStringLiteral("passwordStrength")), QStringLiteral("strong"));
    }
    EXPECT_EQ(manager().userCredentials->userName, QStringLiteral("previous"));
    EXPECT_FALSE(done);

    // Once the keychain answers, the completion runs and every field of the new account is written
    // together.
    keychain().runPending();
    EXPECT_TRUE(done);
    EXPECT_EQ(manager().userCredentials,
              (UserData{QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("weak")}));
    UserDefaults nextStart(UserDefaults::standard().fileName());
    EXPECT_EQ(nextStart.string(QStringLiteral("username")), QStringLiteral("ann"));
    EXPECT_EQ(nextStart.string(QStringLiteral("loginServer")), newServer);
    // wssServer holds the new server's host and port, without the scheme.
    EXPECT_EQ(nextStart.string(QStringLiteral("wssServer")), QStringLiteral("new.example.test:8443"));
    // lastLoggedInServer takes the index passed in the AccountService, 2 here.
    EXPECT_EQ(nextStart.integer(QStringLiteral("lastLoggedInServer")), 2);
    EXPECT_EQ(nextStart.string(QStringLiteral("passwordStrength")), QStringLiteral("weak"));
    EXPECT_TRUE(nextStart.boolean(QStringLiteral("remember")));
}

TEST_F(DataManagerTest, KeychainRefusalKeepsTypedPasswordAndAlertsOnce)
{
    // Every keychain write fails from here on.
    keychain().failWrites = true;
    int doneCount = 0;
    manager().saveCredentials(QStringLiteral("ann"), QStringLiteral("typed-pw"), QStringLiteral("strong"),
                              [&] { ++doneCount; });

    // Even on refusal the completion runs once, and exactly one alert is shown.
    EXPECT_EQ(doneCount, 1);
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Keychain Error"));
    // Said for this desktop: the keyring, why it failed, and what it means for the user.
    EXPECT_EQ(dialogs().alerts.at(0).message,
              QStringLiteral("Your password could not be stored in the desktop's keyring (") + keychain().failureText +
                  QStringLiteral("). You are signed in until Quillmarsh quits, but it will not remember the "
                                 "password."));
    // passwordStored records the failed write; the typed password stays in memory for the session
    // and the user name is still saved.
    EXPECT_FALSE(manager().passwordStored);
    EXPECT_EQ(Defaults::get(SettingsKeys::username), QStringLiteral("ann"));
    EXPECT_EQ(manager().userCredentials,
              (UserData{QStringLiteral("ann"), QStringLiteral("typed-pw"), QStringLiteral("strong")}));
}

TEST_F(DataManagerTest, CredentialsAreSetBeforeTheAlertIsUp)
{
    keychain().failWrites = true;
    std::optional<UserData> seenDuringAlert;
    // The alert hook snapshots the credentials at the moment the alert appears, which proves they
    // were set first.
    dialogs().onAlert = [&](const FakeDialogs::Alert&) { seenDuringAlert = manager().userCredentials; };
    manager().saveCredentials(QStringLiteral("ann"), QStringLiteral("typed-pw"), QStringLiteral("strong"));
    ASSERT_TRUE(seenDuringAlert);
    EXPECT_EQ(seenDuringAlert->password, QStringLiteral("typed-pw"));
}

TEST_F(DataManagerTest, LoadingThePassword)
{
    const QString noUser = QStringLiteral("Unable to retrieve username for keychain access");
    const QString noPassword = QStringLiteral("Unable to retrieve password for keychain access");
    const struct
    {
        const char* name;
        QString userName;
        bool stored;
        bool failReads;
        std::optional<QString> expected;
        QString alert; // empty: none
        int keychainCalls;
    } cases[] = {
        {"stored", QStringLiteral("ann"), true, false, QStringLiteral("kept-pw"), QString(), 1},
        {"no user name", QString(), true, false, std::nullopt, noUser, 0},
        {"no item", QStringLiteral("bob"), false, false, std::nullopt, noPassword, 1},
        {"read fails", QStringLiteral("ann"), true, true, std::nullopt, noPassword, 1},
    };
    // Each case starts from an empty keychain and no alerts; ann's password is stored only when
    // the case asks for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keychain().reset();
        dialogs().reset();
        if (c.stored) {
            keychain().store(kKeychainService, QStringLiteral("ann"), QStringLiteral("kept-pw"));
        }
        keychain().failReads = c.failReads;
        // The user name comes from the settings; an empty one means no keychain lookup, hence zero
        // calls.
        Defaults::set(SettingsKeys::username, c.userName);
        const std::optional<UserData> before = manager().userCredentials;

        int calls = 0;
        // Starts from a non-empty marker, so a missing or wrong callback value shows up.
        std::optional<QString> got = QStringLiteral("unset");
        manager().loadPassword([&](std::optional<QString> password) {
            ++calls;
            got = password;
        });

        // The callback runs exactly once in every case, with nullopt for each failure.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(keychain().calls.size(), c.keychainCalls);
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(dialogs().alerts.isEmpty());
        } else {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Keychain Error"));
            EXPECT_EQ(dialogs().alerts.at(0).message, c.alert);
        }
        // Loading never changes the credentials the manager holds.
        EXPECT_EQ(manager().userCredentials, before);
    }
}
