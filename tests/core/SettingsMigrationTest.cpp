#include <QUrl>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "core/AppDelegate.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

class SettingsMigrationTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetForTests(); }
    void TearDown() override { UserDefaults::resetForTests(); }

    UserDefaults& store() { return UserDefaults::standard(); }
    void storeAll(const QVariantMap& values)
    {
        for (auto it = values.begin(); it != values.end(); ++it) {
            store().set(it.key(), it.value());
        }
    }
    QVariantMap storedOnly(const QStringList& keys)
    {
        QVariantMap out;
        for (const QString& key : keys) {
            if (store().hasStoredValue(key)) {
                out.insert(key, store().storedValue(key));
            }
        }
        return out;
    }

    AppDelegate m_delegate;
};

const QStringList kWatchedKeys = {
    QStringLiteral("micHotKey"),          QStringLiteral("voiceHotKey"),        QStringLiteral("scratchpadHotKey"),
    QStringLiteral("microphoneMode"),     QStringLiteral("allTextScratchpad"),  QStringLiteral("server"),
    QStringLiteral("behaviour"),          QStringLiteral("micHotKeyBW"),        QStringLiteral("voiceHotKeyBW"),
    QStringLiteral("scratchpadHotKeyBW"), QStringLiteral("dictationMode"),      QStringLiteral("allTextToScratchpad"),
    QStringLiteral("loginServer"),        QStringLiteral("recordingBehaviour"),
};

// Old keys in, the stored keys afterwards (everything else of kWatchedKeys is not stored).
struct MigrationCase
{
    const char* what;
    QVariantMap before;
    QVariantMap after;
};

QVariantMap m(std::initializer_list<std::pair<const char*, QVariant>> items)
{
    QVariantMap out;
    for (const auto& [key, value] : items) {
        out.insert(QString::fromLatin1(key), value);
    }
    return out;
}

TEST_F(SettingsMigrationTest, OldKeysBecomeTodaysSettings)
{
    const MigrationCase cases[] = {
        {"nothing old", {}, {}},
        {"mic hot key name", m({{"micHotKey", QStringLiteral("F7")}}), m({{"micHotKeyBW", 0x800062LL}})},
        {"mic hot key with modifiers", m({{"micHotKey", QStringLiteral("SHIFT+F10")}}),
         m({{"micHotKeyBW", 0x82006DLL}})},
        {"voice hot key name", m({{"voiceHotKey", QStringLiteral("CTRL+END")}}), m({{"voiceHotKeyBW", 0x840077LL}})},
        // An unknown name keeps the hot key the user has: never 0, which is the plain "A" key.
        {"unknown mic hot key keeps the default", m({{"micHotKey", QStringLiteral("f7")}}), {}},
        {"empty voice hot key keeps the default", m({{"voiceHotKey", QStringLiteral("")}}), {}},
        {"unknown hot key keeps a stored one", m({{"micHotKey", QStringLiteral("Pause")}, {"micHotKeyBW", 0x800065LL}}),
         m({{"micHotKeyBW", 0x800065LL}})},
        {"number as hot key name", m({{"micHotKey", 7}}), {}},
        {"scratch pad hot key only removed", m({{"scratchpadHotKey", QStringLiteral("F9")}}), {}},
        {"microphone mode 1", m({{"microphoneMode", 1}}), m({{"dictationMode", 1LL}})},
        {"microphone mode 2", m({{"microphoneMode", 2}}), m({{"dictationMode", 2LL}})},
        {"microphone mode 3", m({{"microphoneMode", 3}}), m({{"dictationMode", 2LL}})},
        {"microphone mode 0", m({{"microphoneMode", 0}}), m({{"dictationMode", 2LL}})},
        {"microphone mode as text 1", m({{"microphoneMode", QStringLiteral("1")}}), m({{"dictationMode", 1LL}})},
        {"all text true", m({{"allTextScratchpad", true}}), m({{"allTextToScratchpad", true}})},
        {"all text 1", m({{"allTextScratchpad", 1}}), m({{"allTextToScratchpad", true}})},
        {"all text text 1", m({{"allTextScratchpad", QStringLiteral("1")}}), m({{"allTextToScratchpad", true}})},
        {"all text false", m({{"allTextScratchpad", false}}), m({{"allTextToScratchpad", false}})},
        {"all text 'true' is not 1", m({{"allTextScratchpad", QStringLiteral("true")}}),
         m({{"allTextToScratchpad", false}})},
        {"all text 2", m({{"allTextScratchpad", 2}}), m({{"allTextToScratchpad", false}})},
        {"server with slash", m({{"server", QStringLiteral("https://a.example/")}}),
         m({{"loginServer", QStringLiteral("https://a.example")}})},
        {"server with two slashes", m({{"server", QStringLiteral("https://a.example//")}}),
         m({{"loginServer", QStringLiteral("https://a.example/")}})},
        {"server without slash", m({{"server", QStringLiteral("https://a.example")}}),
         m({{"loginServer", QStringLiteral("https://a.example")}})},
        {"server only slash", m({{"server", QStringLiteral("/")}}), m({{"loginServer", QStringLiteral("")}})},
        {"behaviour Toggle", m({{"behaviour", QStringLiteral("Toggle")}}), m({{"recordingBehaviour", 1LL}})},
        {"behaviour Push and Hold", m({{"behaviour", QStringLiteral("Push and Hold")}, {"recordingBehaviour", 1LL}}),
         m({{"recordingBehaviour", 2LL}})},
        {"behaviour lower case stays", m({{"behaviour", QStringLiteral("toggle")}}),
         m({{"behaviour", QStringLiteral("toggle")}})},
        {"everything at once",
         m({{"micHotKey", QStringLiteral("F4")},
            {"voiceHotKey", QStringLiteral("F5")},
            {"scratchpadHotKey", QStringLiteral("F6")},
            {"microphoneMode", 3},
            {"allTextScratchpad", true},
            {"server", QStringLiteral("https://b.example/")},
            {"behaviour", QStringLiteral("Toggle")}}),
         m({{"micHotKeyBW", 0x800076LL},
            {"voiceHotKeyBW", 0x800060LL},
            {"dictationMode", 2LL},
            {"allTextToScratchpad", true},
            {"loginServer", QStringLiteral("https://b.example")},
            {"recordingBehaviour", 1LL}})},
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::resetForTests();
        storeAll(c.before);
        m_delegate.cleanupOldSettings();
        EXPECT_EQ(storedOnly(kWatchedKeys), c.after);
        // Typed reads see the migrated values (or their defaults).
        EXPECT_NE(Defaults::get(SettingsKeys::micHotKeyBW), 0u);
        EXPECT_NE(Defaults::get(SettingsKeys::voiceHotKeyBW), 0u);
    }
}

TEST_F(SettingsMigrationTest, OldBehaviourNoLongerOverridesALaterChoice)
{
    store().set(QStringLiteral("behaviour"), QStringLiteral("Toggle"));
    m_delegate.cleanupOldSettings();
    EXPECT_EQ(Defaults::get(SettingsKeys::recordingBehaviour), RecordingBehaviour::toggle);

    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold);
    m_delegate.cleanupOldSettings();
    EXPECT_EQ(Defaults::get(SettingsKeys::recordingBehaviour), RecordingBehaviour::pushandhold);
}

TEST_F(SettingsMigrationTest, MigrationSurvivesARestart)
{
    store().set(QStringLiteral("server"), QStringLiteral("https://c.example/"));
    store().set(QStringLiteral("microphoneMode"), 2);
    m_delegate.cleanupOldSettings();
    UserDefaults::reloadForTests();
    EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), QStringLiteral("https://c.example"));
    EXPECT_EQ(Defaults::get(SettingsKeys::dictationMode), DictationModes::wirelessWebsocket);
    EXPECT_FALSE(store().hasStoredValue(QStringLiteral("server")));
    EXPECT_FALSE(store().hasStoredValue(QStringLiteral("microphoneMode")));
}

TEST_F(SettingsMigrationTest, MigrationLogsWhatItConverts)
{
    LogCapture capture;
    storeAll(m({{"microphoneMode", 3},
                {"allTextScratchpad", true},
                {"server", QStringLiteral("https://d.example/")},
                {"behaviour", QStringLiteral("Push and Hold")},
                {"micHotKey", QStringLiteral("nope")}}));
    m_delegate.cleanupOldSettings();
    const QStringList expected = {
        QStringLiteral("Cleaning up depreciated settings"),
        QStringLiteral("No hotkey match"),
        QStringLiteral("Old hot key setting micHotKey names no known hot key; keeping micHotKeyBW"),
        QStringLiteral("Found existing microphoneMode UserDefault setting and is set to 3. Updating to Defaults[] and "
                       "deleting key"),
        QStringLiteral("Found existing allTextScratchpad UserDefault setting. Updating to Defaults[] and deleting key"),
        QStringLiteral("Found existing loginServer UserDefault setting. https://d.example/. Updating to Defaults[] and "
                       "deleting key"),
        QStringLiteral("Stripped trailing slash from saved login server URL"),
        QStringLiteral("Updated loginServer: https://d.example"),
        QStringLiteral("A previous recording behaviour is set to Push and Hold. Converting to new format"),
    };
    EXPECT_EQ(capture.messages(), expected);
}

TEST_F(SettingsMigrationTest, SetUserDefaultsSetsTheTestModeMarkAndTheAudioDebugFolder)
{
    for (const bool testMode : {true, false}) {
        SCOPED_TRACE(testMode);
        UserDefaults::resetForTests();
        store().set(QStringLiteral("wmTestMode"), testMode);
        Defaults::set(SettingsKeys::audioDebugDirectory, QUrl::fromLocalFile(QStringLiteral("/elsewhere/")));
        store().set(QStringLiteral("server"), QStringLiteral("https://e.example"));
        std::optional<bool> mark;
        m_delegate.setWMTestModeStateHandler([&mark](bool on) { mark = on; });
        LogCapture capture(LogLevel::Info);

        m_delegate.setUserDefaults();

        EXPECT_EQ(mark, testMode);
        // Rewritten at every start, whatever was there.
        EXPECT_EQ(Defaults::get(SettingsKeys::audioDebugDirectory),
                  QUrl::fromLocalFile(Paths::logFolder() + QStringLiteral("/")));
        EXPECT_TRUE(Paths::logFolder().endsWith(QStringLiteral("/Logs/Quillmarsh")));
        // The migration ran first.
        EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), QStringLiteral("https://e.example"));
        const QStringList lines = capture.messages();
        const qsizetype checking = lines.indexOf(QStringLiteral("Checking and setting user defaults"));
        EXPECT_GT(checking, lines.indexOf(QStringLiteral("Cleaning up depreciated settings")));
        EXPECT_EQ(lines.value(checking + 1), QStringLiteral("User library location: ") + Paths::libraryFolder());
    }
}

TEST_F(SettingsMigrationTest, SetUserDefaultsWithoutAMenuHandlerStillSetsTheFolder)
{
    AppDelegate bare;
    bare.setUserDefaults();
    EXPECT_TRUE(Defaults::get(SettingsKeys::audioDebugDirectory).has_value());
}

} // namespace
