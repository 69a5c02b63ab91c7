/*
 * Tests the static helpers of PreferencesHelper against the user-defaults store, which is wiped
 * before and after each test. Table-driven cases check how URL schemes are stripped and which
 * transfer-mode name stores 2 rather than 1. Other cases check that the scratchpad action follows
 * its setting and prints it to stdout, and that setting the HID device stores both the name and
 * the active flag.
 */
#include <gtest/gtest.h>

#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "preferences/PreferencesHelper.h"

namespace {

class PreferencesHelperTest : public ::testing::Test
{
protected:
    // Resetting in both SetUp and TearDown keeps values stored by one test, or by another suite in
    // the same process, out of the next.
    void SetUp() override { UserDefaults::resetForTests(); }
    void TearDown() override { UserDefaults::resetForTests(); }
};

TEST_F(PreferencesHelperTest, StripURLSchemeLeavesABareHost)
{
    struct Case
    {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"https://www.speech.example/", "speech.example"},
        {"http://www.a/", "a"},
        {"https://www.a/", "a"},
        {"http://speech.example:8080", "speech.example:8080"},
        {"https://127.0.0.1:8443/", "127.0.0.1:8443"},
        {"https://host//", "host/"},
        {"https://", ""},
        {"https:///", ""},
        {"http://www.", ""},
        {"HTTPS://host/", "HTTPS://host/"},
        {"host.example/", "host.example/"},
        {"", ""},
        {"ftp://host/", "ftp://host/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreferencesHelper::stripURLScheme(QString::fromLatin1(c.url)), QString::fromLatin1(c.expected))
            << c.url;
    }
}

TEST_F(PreferencesHelperTest, TransferModeByExactName)
{
    struct Case
    {
        const char* mode;
        int stored;
    };
    // Only the exact name with its case and single spaces stores 2. Every other name, including
    // lowercase, double-spaced and empty ones, stores 1.
    const Case cases[] = {
        {"Microsoft RDP Compatible", 2},  {"Normal", 1}, {"normal", 1}, {"microsoft rdp compatible", 1},
        {"Microsoft RDP  Compatible", 1}, {"", 1}};
    for (const Case& c : cases) {
        // Seeding 7 before each call shows that the helper wrote its own value rather than leaving
        // what was there or what the previous row stored.
        Defaults::set(SettingsKeys::transferMode, 7);
        PreferencesHelper::setTransferMode(QString::fromLatin1(c.mode));
        EXPECT_EQ(UserDefaults::standard().integer(QStringLiteral("transferMode")), c.stored) << c.mode;
    }
}

TEST_F(PreferencesHelperTest, AllTextToScratchpadActionFollowsTheSettingAndPrintsIt)
{
    struct Case
    {
        std::optional<bool> stored;
        ScratchpadWindowActions action;
        const char* printed;
    };
    // With nothing stored the action is nothing and "false" is printed, so the setting reads as
    // off by default.
    const Case cases[] = {{std::nullopt, ScratchpadWindowActions::nothing, "false"},
                          {true, ScratchpadWindowActions::open, "true"},
                          {false, ScratchpadWindowActions::nothing, "false"}};
    for (const Case& c : cases) {
        // Each row starts from an empty store, so a value set by the previous row cannot make the
        // nullopt row read as stored.
        UserDefaults::resetForTests();
        if (c.stored) {
            Defaults::set(SettingsKeys::allTextToScratchpad, *c.stored);
        }
        // The helper reports the setting on stdout, so capturing it lets the row compare the exact
        // line, trailing newline included.
        testing::internal::CaptureStdout();
        const ScratchpadWindowActions action = PreferencesHelper::getAllTextToScratchpadAction();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(out, std::string("Current allTextToScratchpad Setting: ") + c.printed + "\n");
    }
}

TEST_F(PreferencesHelperTest, SetHIDDeviceStoresNameAndState)
{
    PreferencesHelper::setHIDDevice(QStringLiteral("PowerMic 4"), true);
    EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), QStringLiteral("PowerMic 4"));
    EXPECT_TRUE(Defaults::get(SettingsKeys::hidActive));

    // An empty name is still written as a value rather than removed: hasStoredValue stays true
    // while the string reads empty.
    PreferencesHelper::setHIDDevice(QString(), false);
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("hidDevice")), QString());
    EXPECT_TRUE(UserDefaults::standard().hasStoredValue(QStringLiteral("hidDevice")));
    EXPECT_FALSE(Defaults::get(SettingsKeys::hidActive));
}

} // namespace
