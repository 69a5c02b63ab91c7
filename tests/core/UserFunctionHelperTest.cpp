/*
 * Tests the static helpers of UserFunctionHelper and a few string helpers: service error texts
 * mapped to messages, speech topics stored by identifier, a clipboard history capped at ten, and
 * debug audio names taken from the fake clock. It also covers the debug folder falling back with
 * an alert, the product info map, and Bundle::infoValue. The helpers keep their state in shared
 * settings and in DataManager, so the fixture resets both before and after every test and clears
 * the fake dialogs before each one.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "FakeSystemInfo.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"

namespace {

class UserFunctionHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are reset on both sides of each test, so that stored topics and history
        // never leak into the next test.
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        FakePlatform::current().fakeDialogs().reset();
    }
    void TearDown() override
    {
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
    }

    // The history as stored in the settings, newest entry first.
    static QStringList history() { return Defaults::get(SettingsKeys::clipboardHistory); }
};

// Matching is exact. Case, the "\n" separator instead of "\r\n", and the second line after
// FailedLoginException all matter, and anything unmatched, empty text included, gets the generic
// message.
TEST_F(UserFunctionHelperTest, HumanizesExactlyTheKnownServiceErrors)
{
    const struct
    {
        QString incoming;
        QString message;
    } cases[] = {
        {QStringLiteral("PasswordChangeRequiredException"), QStringLiteral("Password change required")},
        {QStringLiteral("AccountDisabledException"),
         QStringLiteral("Account Disabled. Please contact your administrator")},
        {QStringLiteral("AccountLockoutException"),
         QStringLiteral("Your account has been temprarily locked out. Please wait 15 minutes or reset your password")},
        {QStringLiteral("FailedLoginException\nInvalid user or password"),
         QStringLiteral("Invalid username or password")},
        {QStringLiteral("LoginException\nInvalid user or password"), QStringLiteral("Invalid username or password")},
        {QStringLiteral("PasswordExpiredException"), QStringLiteral("Password has expired")},
        {QStringLiteral("FailedLoginException"), QStringLiteral("Unspecified error message")},
        {QStringLiteral("FailedLoginException\r\nInvalid user or password"),
         QStringLiteral("Unspecified error message")},
        {QStringLiteral("passwordexpiredexception"), QStringLiteral("Unspecified error message")},
        {QString(), QStringLiteral("Unspecified error message")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserFunctionHelper::humanizeErrorText(c.incoming), c.message) << c.incoming.toStdString();
    }
}

TEST_F(UserFunctionHelperTest, UserTopicIsStoredByDisplayName)
{
    // With nothing stored, the topic reads back as general_medicine.
    EXPECT_EQ(UserFunctionHelper::getUserTopic(), QStringLiteral("general_medicine"));
    ASSERT_EQ(UserFunctionHelper::speechTopics().size(), 14);

    for (const auto& [name, identifier] : UserFunctionHelper::speechTopics()) {
        // setUserTopic takes the display name and stores the matching identifier.
        UserFunctionHelper::setUserTopic(name);
        EXPECT_EQ(UserFunctionHelper::getUserTopic(), identifier) << name.toStdString();
    }
    const QString unknown[] = {QStringLiteral("radiology"), QStringLiteral("Dentistry"), QString(),
                               QStringLiteral("Radiology ")};
    for (const QString& name : unknown) {
        // Setting a known topic first shows that an unknown name replaces the stored topic with
        // general_medicine instead of keeping the earlier one. Case and a trailing space make a
        // name unknown.
        UserFunctionHelper::setUserTopic(QStringLiteral("Radiology"));
        UserFunctionHelper::setUserTopic(name);
        EXPECT_EQ(Defaults::get(SettingsKeys::userTopic), QStringLiteral("general_medicine")) << name.toStdString();
    }
}

TEST_F(UserFunctionHelperTest, ClipboardHistoryKeepsTheTenNewestFirst)
{
    UserFunctionHelper::addToClipboardHistory(QStringLiteral("t0"));
    // Starting from no stored history, one addition gives two entries: the new text followed by an
    // empty string.
    EXPECT_EQ(history(), (QStringList{QStringLiteral("t0"), QString()}));

    // Empty text is not added.
    UserFunctionHelper::addToClipboardHistory(QString());
    EXPECT_EQ(history(), (QStringList{QStringLiteral("t0"), QString()}));

    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        UserFunctionHelper::addToClipboardHistory(QStringLiteral("t%1").arg(i));
    }
    for (int i = 10; i >= 1; --i) {
        expected.append(QStringLiteral("t%1").arg(i));
    }
    // After ten more additions only t10 down to t1 remain, so t0 and the empty entry have been
    // pushed out.
    EXPECT_EQ(history(), expected);

    // A repeat is not merged with its earlier copy: it goes on top again, and the size stays at
    // ten.
    UserFunctionHelper::addToClipboardHistory(QStringLiteral("t10"));
    EXPECT_EQ(history().mid(0, 2), (QStringList{QStringLiteral("t10"), QStringLiteral("t10")}));
    EXPECT_EQ(history().size(), 10);
}

TEST_F(UserFunctionHelperTest, OverlongStoredHistoryIsCutBackToTen)
{
    const struct
    {
        int stored;
        int after;
    } cases[] = {{0, 2}, {8, 9}, {9, 10}, {10, 10}, {15, 10}, {40, 10}};
    for (const auto& c : cases) {
        QStringList stored;
        for (int i = 0; i < c.stored; ++i) {
            stored.append(QStringLiteral("old%1").arg(i));
        }
        if (c.stored == 0) {
            Defaults::remove(SettingsKeys::clipboardHistory);
        } else {
            Defaults::set(SettingsKeys::clipboardHistory, stored);
        }
        UserFunctionHelper::addToClipboardHistory(QStringLiteral("new"));
        const QStringList now = history();
        EXPECT_EQ(now.size(), c.after) << c.stored;
        EXPECT_EQ(now.first(), QStringLiteral("new"));
        if (c.stored > 0) {
            // The new entry is followed by the newest stored entries in their order, dropping from
            // the end.
            EXPECT_EQ(now.mid(1), stored.mid(0, c.after - 1));
        }
    }
}

TEST_F(UserFunctionHelperTest, DebugAudioFileNameUsesRoundedMillisecondsOfTheClock)
{
    FakeScheduler& scheduler = FakePlatform::current().fakeScheduler();
    const struct
    {
        double now;
        const char* name;
    } cases[] = {
        {1'700'000'000.0, "xqmdebug_1700000000000.caf"},
        {1'700'000'000.1234, "xqmdebug_1700000000123.caf"},
        {1'700'000'000.1236, "xqmdebug_1700000000124.caf"},
    };
    for (const auto& c : cases) {
        scheduler.setNow(c.now);
        EXPECT_EQ(UserFunctionHelper::getDebugAudioFileName(), QString::fromLatin1(c.name));
        // A second call at the same clock gives the same name.
        EXPECT_EQ(UserFunctionHelper::getDebugAudioFileName(), QString::fromLatin1(c.name));
    }
    // Puts the fake clock back so that later tests see a plain whole-second time.
    scheduler.setNow(1'700'000'000.0);
}

TEST_F(UserFunctionHelperTest, AudioDebugDirectoryComesFromTheSetting)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/quillmarsh-debug"));
    Defaults::set(SettingsKeys::audioDebugDirectory, folder);
    EXPECT_EQ(UserFunctionHelper::getAudioDebugDirectory(), folder);
    EXPECT_TRUE(FakePlatform::current().fakeDialogs().alerts.isEmpty());

    Defaults::remove(SettingsKeys::audioDebugDirectory);
    // Without the setting, the log folder is used and exactly one critical alert is raised.
    EXPECT_EQ(UserFunctionHelper::getAudioDebugDirectory(), QUrl::fromLocalFile(Paths::logFolder()));
    const auto& alerts = FakePlatform::current().fakeDialogs().alerts;
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().title, QStringLiteral("CRITICAL ERROR"));
    EXPECT_EQ(alerts.first().message, QStringLiteral("Unable to get debug directory"));
}

TEST_F(UserFunctionHelperTest, ProductInfoIdentifiesTheClient)
{
    // The OS version comes from the system info that DataManager holds, and the client version
    // joins it to the bundle version.
    DataManager::shared().systemInfo = SystemInfo{QStringLiteral("13.0.0"), QStringLiteral("desk")};
    const QString version = Bundle::infoValue(QStringLiteral("CFBundleVersion"));
    EXPECT_EQ(UserFunctionHelper::productInfo(),
              (QMap<QString, QString>{
                  {QStringLiteral("clientVendor"), QStringLiteral("Dravik")},
                  {QStringLiteral("clientProduct"), QStringLiteral("Quillmarsh for macOS")},
                  {QStringLiteral("clientVersion"),
                   QStringLiteral("QMX Version: ") + version + QStringLiteral(", OS Version: 13.0.0")},
              }));

    // Before start-up has loaded the system information, the running system answers.
    DataManager::shared().systemInfo.reset();
    // With the system info reset, the fake platform's OS answers instead.
    FakePlatform::current().fakeSystemInfo().os = QStringLiteral("6.1.0");
    EXPECT_EQ(UserFunctionHelper::productInfo().value(QStringLiteral("clientVersion")),
              QStringLiteral("QMX Version: ") + version + QStringLiteral(", OS Version: 6.1.0"));
}

TEST(BundleTest, InfoValues)
{
    EXPECT_FALSE(Bundle::infoValue(QStringLiteral("CFBundleVersion")).isEmpty());
    EXPECT_NE(Bundle::infoValue(QStringLiteral("CFBundleVersion")), QStringLiteral("\u26A0\uFE0F"));
    // An unknown key yields a fixed marker string, which a real key never returns.
    EXPECT_EQ(Bundle::infoValue(QStringLiteral("NoSuchKey")), QStringLiteral("\u26A0\uFE0F"));
}

TEST(StringHelpersTest, RemovingDisallowedCharacters)
{
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("Total = 5?"), QStringLiteral("Total  5")},
        {QStringLiteral("!@#$%^&*()-_+|/\\<>[]:,.;' \nAz09"), QStringLiteral("!@#$%^&*()-_+|/\\<>[]:,.;' \nAz09")},
        {QStringLiteral("caf\u00e9\t\"quoted\"\r\n"), QStringLiteral("cafquoted\n")},
        {QStringLiteral("a\U0001F600b{c}~`d"), QStringLiteral("abcd")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(removingDisallowedCharacters(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(StringHelpersTest, TrimmingLeadingLineBreaks)
{
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("\n\r\nabc\n"), QStringLiteral("abc\n")},
        {QStringLiteral("\u2028\u2029\u0085\v\fx y"), QStringLiteral("x y")},
        {QStringLiteral(" \nx"), QStringLiteral(" \nx")},
        {QStringLiteral("\tx"), QStringLiteral("\tx")},
        {QStringLiteral("\n\n"), QStringLiteral("\n\n")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmingLeadingLineBreaks(c.input), c.expected) << c.input.toStdString();
    }
}

} // namespace
