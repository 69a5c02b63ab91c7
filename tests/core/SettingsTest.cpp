#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "FakeSystemInfo.h"
#include "core/CipherSettings.h"
#include "core/Paths.h"
#include "core/ServiceEnvironments.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedProvider = SettingsKeys::clientNameProvider();
        SettingsKeys::setClientNameProvider(nullptr);
        UserDefaults::resetForTests();
    }
    void TearDown() override
    {
        SettingsKeys::setClientNameProvider(m_savedProvider);
        UserDefaults::resetForTests();
    }
    std::function<QString()> m_savedProvider;
    UserDefaults& store() { return UserDefaults::standard(); }
};

struct DefaultRow
{
    const DefaultsKeyBase* key;
    QVariant expected; // in stored form; invalid for "none"
    std::function<QVariant()> typedRead;
};

template <typename T> DefaultRow row(const DefaultsKey<T>& key, QVariant expected)
{
    return {&key, std::move(expected), [&key] { return DefaultsKey<T>::toStored(Defaults::get(key)); }};
}

std::vector<DefaultRow> defaultTable()
{
    using namespace SettingsKeys;
    return {
        row(username, QString()),
        row(lastLoggedInServer, QVariant()),
        row(passwordStrength, QStringLiteral("strong")),
        row(loginServer, QString()),
        row(activeMicName, QStringLiteral("Built-in Microphone")),
        row(isLoggedIn, false),
        row(remember, true),
        row(wmTestMode, false),
        row(audioDebugging, false),
        row(useWebsockets, true),
        row(wssServer, ServiceEnvironments::testHost()),
        row(dictationMode, 1LL),
        row(useNewUI, false),
        row(bufferSize, 16000LL),
        row(scTimeoutValue, 2LL),
        row(transferMode, 1LL),
        row(enableClipboardHistory, true),
        row(quillmarshkeys, false),
        row(transferTextDelay, 0.25),
        row(micHotKeyBW, 0x800078LL),
        row(voiceHotKeyBW, 0x800063LL),
        row(scratchpadHotKeyBW, 0x800060LL),
        row(clipboardHistoryHotKeyBW, 0x800061LL),
        row(shortcutPopupHotKeyBW, 0x800076LL),
        row(microphone, QStringLiteral("Built-in Microphone")),
        row(clientName, QStringLiteral("Test Computer")),
        row(recordingBehaviour, 2LL),
        row(scratchPadFontSize, 16.0),
        row(allTextToScratchpad, false),
        row(scratchpadOnTop, QStringLiteral("0")),
        row(pollForLastTarget, false),
        row(hidDevice, QString()),
        row(hidActive, false),
        row(userTopic, QStringLiteral("general_medicine")),
        row(audioDebugDirectory, QVariant()),
        row(clipboardHistory, QVariantList{QString()}),
        row(voiceShortcutMode, 1LL),
        row(useDirectText, false),
        row(loggingLevel, QStringLiteral("info")),
        row(debugEnabledDate, FakePlatform::current().fakeScheduler().now()),
        row(shortcutURL, QString()),
        // Their defaults come from the build configuration.
        row(credentialCipherKey, DefaultsKey<QString>::toStored(Defaults::get(credentialCipherKey))),
        row(credentialCipherIV, DefaultsKey<QString>::toStored(Defaults::get(credentialCipherIV))),
    };
}

int modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return static_cast<int>(st.st_mode & 07777);
}

// Compares values the way the store keeps them: integers as 64-bit integers, texts, lists.
void expectSameStored(QVariant actual, const QVariant& expected, const QString& name)
{
    SCOPED_TRACE(name.toStdString());
    if (actual.typeId() == QMetaType::QStringList) {
        const QStringList list = actual.toStringList();
        actual = QVariantList(list.cbegin(), list.cend());
    }
    if (!expected.isValid()) {
        EXPECT_FALSE(actual.isValid());
        return;
    }
    EXPECT_EQ(actual.typeId(), expected.typeId()) << actual.typeName() << " vs " << expected.typeName();
    EXPECT_EQ(actual, expected);
}

TEST_F(SettingsTest, FreshStoreReadsEveryDefaultTypedAndPlain)
{
    const std::vector<DefaultRow> table = defaultTable();
    const auto& all = SettingsKeys::all();
    ASSERT_EQ(table.size(), all.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DefaultRow& r = table[i];
        EXPECT_EQ(r.key, all[i]) << "declaration order differs at " << i;
        expectSameStored(r.typedRead(), r.expected, r.key->name());
        // The plain read agrees with the typed one from the first moment of the run.
        expectSameStored(store().object(r.key->name()), r.expected, r.key->name());
        EXPECT_FALSE(store().hasStoredValue(r.key->name())) << r.key->name().toStdString();
    }
    EXPECT_FALSE(Defaults::get(SettingsKeys::credentialCipherKey).isEmpty());
}

TEST_F(SettingsTest, PlainReadOfRememberIsOneBeforeTheTypedKeyIsUsed)
{
    EXPECT_EQ(store().integer(QStringLiteral("remember")), 1);
    EXPECT_TRUE(store().boolean(QStringLiteral("remember")));
    EXPECT_EQ(store().string(QStringLiteral("remember")), QStringLiteral("1"));
}

TEST_F(SettingsTest, DefaultsAreNeverWrittenToTheFile)
{
    for (const DefaultRow& r : defaultTable()) {
        r.typedRead();
    }
    Defaults::set(SettingsKeys::bufferSize, 8000);
    QFile file(store().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.keys(), QStringList{QStringLiteral("bufferSize")});
}

TEST_F(SettingsTest, ComputedDefaultsAreTakenAtFirstUseAndKeptForTheRun)
{
    FakeScheduler& clock = FakePlatform::current().fakeScheduler();
    const double before = clock.now();
    clock.setNow(1'800'000'000.5);
    UserDefaults::resetForTests();
    FakePlatform::current().fakeSystemInfo().name = QStringLiteral("First Name");

    EXPECT_EQ(store().doubleValue(QStringLiteral("debugEnabledDate")), 1'800'000'000.5);
    clock.setNow(1'800'000'100.0);
    EXPECT_EQ(Defaults::get(SettingsKeys::debugEnabledDate), 1'800'000'000.5);

    EXPECT_EQ(Defaults::get(SettingsKeys::clientName), QStringLiteral("First Name"));
    FakePlatform::current().fakeSystemInfo().name = QStringLiteral("Renamed");
    EXPECT_EQ(store().string(QStringLiteral("clientName")), QStringLiteral("First Name"));

    // A new run takes them afresh.
    UserDefaults::reloadForTests();
    EXPECT_EQ(Defaults::get(SettingsKeys::debugEnabledDate), 1'800'000'100.0);
    EXPECT_EQ(Defaults::get(SettingsKeys::clientName), QStringLiteral("Renamed"));

    FakePlatform::current().fakeSystemInfo().name = QStringLiteral("Test Computer");
    clock.setNow(before);
}

TEST_F(SettingsTest, ClientNameProviderReplacesThePlatformName)
{
    SettingsKeys::setClientNameProvider([] { return QStringLiteral("Loaded Name"); });
    UserDefaults::resetForTests();
    EXPECT_EQ(Defaults::get(SettingsKeys::clientName), QStringLiteral("Loaded Name"));
    Defaults::set(SettingsKeys::clientName, QStringLiteral("Front Desk"));
    EXPECT_EQ(Defaults::get(SettingsKeys::clientName), QStringLiteral("Front Desk"));
}

TEST_F(SettingsTest, TypedWritesAreSeenByPlainReads)
{
    Defaults::set(SettingsKeys::remember, false);
    Defaults::set(SettingsKeys::audioDebugging, true);
    Defaults::set(SettingsKeys::bufferSize, 8000);
    Defaults::set(SettingsKeys::transferTextDelay, 0.5);
    Defaults::set(SettingsKeys::micHotKeyBW, quint64{0x820065});
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::debug);
    Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("b"), QStringLiteral("a")});

    EXPECT_EQ(store().integer(QStringLiteral("remember")), 0);
    EXPECT_EQ(store().string(QStringLiteral("audioDebugging")), QStringLiteral("1"));
    EXPECT_EQ(store().string(QStringLiteral("bufferSize")), QStringLiteral("8000"));
    EXPECT_EQ(store().string(QStringLiteral("transferTextDelay")), QStringLiteral("0.5"));
    EXPECT_EQ(store().integer(QStringLiteral("micHotKeyBW")), 0x820065);
    EXPECT_EQ(store().integer(QStringLiteral("dictationMode")), 3);
    EXPECT_EQ(store().string(QStringLiteral("loggingLevel")), QStringLiteral("debug"));
    EXPECT_EQ(store().stringList(QStringLiteral("clipboardHistory")),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(SettingsTest, PlainWritesAreSeenByTypedReads)
{
    store().set(QStringLiteral("wmTestMode"), true);
    store().set(QStringLiteral("clipboardHistory"), QStringList{});
    store().set(QStringLiteral("username"), QStringLiteral("drsmith"));
    store().set(QStringLiteral("isLoggedIn"), 1);
    store().set(QStringLiteral("scratchPadFontSize"), 20);

    EXPECT_TRUE(Defaults::get(SettingsKeys::wmTestMode));
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory), QStringList{});
    EXPECT_EQ(Defaults::get(SettingsKeys::username), QStringLiteral("drsmith"));
    EXPECT_TRUE(Defaults::get(SettingsKeys::isLoggedIn));
    EXPECT_EQ(Defaults::get(SettingsKeys::scratchPadFontSize), 20.0);
}

TEST_F(SettingsTest, RemovingAStoredValueReturnsToTheDefault)
{
    Defaults::set(SettingsKeys::remember, false);
    Defaults::remove(SettingsKeys::remember);
    EXPECT_TRUE(Defaults::get(SettingsKeys::remember));
    EXPECT_FALSE(Defaults::hasStoredValue(SettingsKeys::remember));
    EXPECT_EQ(store().integer(QStringLiteral("remember")), 1);
}

// A stored value of another kind reads as the key's default; values of the key's own kind read as themselves.
// Numbers are one kind, as in the macOS user defaults: a whole double reads as an integer, 0 and 1 as bools.
TEST_F(SettingsTest, StoredValuesOfTheWrongTypeReadAsTheDefault)
{
    struct Case
    {
        const char* what;
        DefaultRow key;
        QVariant stored;
        QVariant expected;
    };
    using namespace SettingsKeys;
    const Case cases[] = {
        {"int from text", row(bufferSize, {}), QStringLiteral("8000"), 16000LL},
        {"int from fraction", row(bufferSize, {}), 2.5, 16000LL},
        {"int from whole double", row(bufferSize, {}), 8000.0, 8000LL},
        {"bool from text", row(isLoggedIn, {}), QStringLiteral("true"), false},
        {"bool from 2", row(isLoggedIn, {}), 2, false},
        {"bool from 1", row(isLoggedIn, {}), 1, true},
        {"double from text", row(transferTextDelay, {}), QStringLiteral("0.5"), 0.25},
        {"double from int", row(transferTextDelay, {}), 1, 1.0},
        {"text from number", row(username, {}), 5, QString()},
        {"hot key negative", row(micHotKeyBW, {}), -1, 0x800078LL},
        {"hot key from text", row(micHotKeyBW, {}), QStringLiteral("F7"), 0x800078LL},
        {"mode 0", row(dictationMode, {}), 0, 1LL},
        {"mode 4", row(dictationMode, {}), 4, 1LL},
        {"mode 2", row(dictationMode, {}), 2, 2LL},
        {"mode as text", row(dictationMode, {}), QStringLiteral("2"), 1LL},
        {"behaviour 0", row(recordingBehaviour, {}), 0, 2LL},
        {"behaviour 3", row(recordingBehaviour, {}), 3, 2LL},
        {"behaviour 1", row(recordingBehaviour, {}), 1, 1LL},
        {"level other text", row(loggingLevel, {}), QStringLiteral("verbose"), QStringLiteral("info")},
        {"level capitalised", row(loggingLevel, {}), QStringLiteral("Debug"), QStringLiteral("info")},
        {"level debug", row(loggingLevel, {}), QStringLiteral("debug"), QStringLiteral("debug")},
        {"list with a number", row(clipboardHistory, {}), QVariantList{QStringLiteral("a"), 1},
         QVariantList{QString()}},
        {"list from text", row(clipboardHistory, {}), QStringLiteral("a"), QVariantList{QString()}},
        {"optional int from text", row(lastLoggedInServer, {}), QStringLiteral("1"), QVariant()},
        {"optional int", row(lastLoggedInServer, {}), 2, 2LL},
        {"url from number", row(audioDebugDirectory, {}), 5, QVariant()},
        {"computed default under a wrong type", row(clientName, {}), 7, QStringLiteral("Test Computer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::resetForTests();
        store().set(c.key.key->name(), c.stored);
        expectSameStored(c.key.typedRead(), c.expected, c.key.key->name());
        // Reading does not replace what is stored.
        EXPECT_TRUE(store().hasStoredValue(c.key.key->name()));
    }
}

TEST_F(SettingsTest, OptionalKeysRegisterNothingAndRoundTrip)
{
    EXPECT_FALSE(store().object(QStringLiteral("lastLoggedInServer")).isValid());
    EXPECT_FALSE(store().object(QStringLiteral("audioDebugDirectory")).isValid());

    Defaults::set(SettingsKeys::lastLoggedInServer, 2);
    EXPECT_EQ(Defaults::get(SettingsKeys::lastLoggedInServer), 2);
    Defaults::set(SettingsKeys::lastLoggedInServer, std::nullopt);
    EXPECT_FALSE(Defaults::get(SettingsKeys::lastLoggedInServer).has_value());
    EXPECT_FALSE(store().hasStoredValue(QStringLiteral("lastLoggedInServer")));

    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/a b/Logs/Quillmarsh/"));
    Defaults::set(SettingsKeys::audioDebugDirectory, folder);
    UserDefaults::reloadForTests();
    EXPECT_EQ(Defaults::get(SettingsKeys::audioDebugDirectory), folder);
}

// Plain reads convert the way the macOS user defaults do.
TEST_F(SettingsTest, PlainReadsConvertBetweenKinds)
{
    struct Case
    {
        const char* what;
        QVariant stored;
        std::optional<QString> text;
        long long integer;
        bool boolean;
        double number;
    };
    const Case cases[] = {
        {"true", true, QStringLiteral("1"), 1, true, 1.0},
        {"false", false, QStringLiteral("0"), 0, false, 0.0},
        {"integer", 16000, QStringLiteral("16000"), 16000, true, 16000.0},
        {"unsigned", quint64{0x800078}, QStringLiteral("8388728"), 0x800078, true, 8388728.0},
        {"fraction", 0.25, QStringLiteral("0.25"), 0, true, 0.25},
        {"negative fraction", -2.7, QStringLiteral("-2.7"), -2, true, -2.7},
        {"whole double", 16.0, QStringLiteral("16"), 16, true, 16.0},
        {"YES", QStringLiteral("YES"), QStringLiteral("YES"), 0, true, 0.0},
        {"true text", QStringLiteral("True"), QStringLiteral("True"), 0, true, 0.0},
        {"no text", QStringLiteral("no"), QStringLiteral("no"), 0, false, 0.0},
        {"leading digits", QStringLiteral("12abc"), QStringLiteral("12abc"), 12, true, 12.0},
        {"spaced fraction", QStringLiteral(" 3.5"), QStringLiteral(" 3.5"), 3, true, 3.5},
        {"zero text", QStringLiteral("0"), QStringLiteral("0"), 0, false, 0.0},
        {"plain word", QStringLiteral("abc"), QStringLiteral("abc"), 0, false, 0.0},
        {"empty text", QStringLiteral(""), QStringLiteral(""), 0, false, 0.0},
        {"list", QStringList{QStringLiteral("1")}, std::nullopt, 0, false, 0.0},
        {"bytes", QByteArray("1"), std::nullopt, 0, false, 0.0},
        {"nothing", QVariant(), std::nullopt, 0, false, 0.0},
    };
    const QString key = QStringLiteral("plainReadProbe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().set(key, c.stored);
        EXPECT_EQ(store().string(key), c.text);
        EXPECT_EQ(store().integer(key), c.integer);
        EXPECT_EQ(store().boolean(key), c.boolean);
        EXPECT_DOUBLE_EQ(store().doubleValue(key), c.number);
    }
}

TEST_F(SettingsTest, PlainListAndDataReadsAreStrict)
{
    const QString key = QStringLiteral("listProbe");
    store().set(key, QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(store().stringList(key), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    store().set(key, QVariantList{QStringLiteral("a"), 2});
    EXPECT_FALSE(store().stringList(key).has_value());
    store().set(key, QStringLiteral("a"));
    EXPECT_FALSE(store().stringList(key).has_value());
    EXPECT_FALSE(store().data(key).has_value());
    store().set(key, QByteArray("\x00\xff[]", 4));
    EXPECT_EQ(store().data(key), QByteArray("\x00\xff[]", 4));
}

TEST_F(SettingsTest, ValuesSurviveAReloadWithTheirKinds)
{
    store().set(QStringLiteral("flag"), true);
    store().set(QStringLiteral("count"), 42);
    store().set(QStringLiteral("big"), quint64{0xFFFFFFFFFFFF});
    store().set(QStringLiteral("delay"), 0.1);
    store().set(QStringLiteral("name"), QStringLiteral("ä\"\n/"));
    store().set(QStringLiteral("empty"), QString());
    store().set(QStringLiteral("history"), QStringList{QString(), QStringLiteral("x")});
    store().set(QStringLiteral("Shortcuts"), QByteArray("[{\"id\":1}]"));
    store().set(QStringLiteral("nested"), QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), false}});
    const QVariantMap before = [this] {
        QVariantMap m;
        for (const char* k : {"flag", "count", "big", "delay", "name", "empty", "history", "Shortcuts", "nested"}) {
            m.insert(QString::fromLatin1(k), store().object(QString::fromLatin1(k)));
        }
        return m;
    }();

    UserDefaults::reloadForTests();
    for (auto it = before.begin(); it != before.end(); ++it) {
        expectSameStored(store().object(it.key()), it.value(), it.key());
    }
    EXPECT_EQ(store().string(QStringLiteral("flag")), QStringLiteral("1"));
    EXPECT_EQ(store().string(QStringLiteral("empty")), QString());
}

TEST_F(SettingsTest, FileIsPrivateInAPrivateFolderAndLeavesNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/deep/Quillmarsh/settings.json");
    {
        UserDefaults own(file);
        own.set(QStringLiteral("username"), QStringLiteral("a"));
        own.set(QStringLiteral("username"), QStringLiteral("b"));
    }
    const QFileInfo info(file);
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(info.absolutePath()), 0700);
    EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});

    UserDefaults reopened(file);
    EXPECT_EQ(reopened.string(QStringLiteral("username")), QStringLiteral("b"));
}

TEST_F(SettingsTest, AnUnreadableFileIsSetAsideAndTheStoreStartsEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/settings.json");
    {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{\"username\": \"a\",");
    }
    UserDefaults store(file);
    EXPECT_FALSE(store.object(QStringLiteral("username")).isValid());
    store.set(QStringLiteral("username"), QStringLiteral("b"));
    const QStringList asideNames = QDir(dir.path()).entryList({QStringLiteral("settings.json.unreadable-*")});
    ASSERT_EQ(asideNames.size(), 1);
    QFile aside(dir.filePath(asideNames.first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"username\": \"a\","));
}

TEST_F(SettingsTest, ReadersOnOtherThreadsSeeWholeValues)
{
    QTemporaryDir dir;
    UserDefaults own(dir.path() + QStringLiteral("/settings.json"));
    const QString first = QStringLiteral("first value");
    const QString second = QStringLiteral("second, longer value");
    own.set(QStringLiteral("k"), first);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::optional<QString> v = own.string(QStringLiteral("k"));
            if (v != first && v != second) {
                ++torn;
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        own.set(QStringLiteral("k"), i % 2 ? first : second);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(UserDefaults(own.fileName()).string(QStringLiteral("k")), first);
}

TEST_F(SettingsTest, StandardStoreLivesAtTheSettingsPath)
{
    EXPECT_EQ(store().fileName(), Paths::settingsFile());
    Defaults::set(SettingsKeys::userTopic, QStringLiteral("radiology"));
    EXPECT_TRUE(QFileInfo::exists(Paths::settingsFile()));
    UserDefaults::reloadForTests();
    EXPECT_EQ(Defaults::get(SettingsKeys::userTopic), QStringLiteral("radiology"));
}

TEST(ServiceEnvironmentsTest, NamesInOrderWithOverridableHttpsBaseUrls)
{
    EXPECT_EQ(ServiceEnvironments::names(),
              (QStringList{QStringLiteral("USA"), QStringLiteral("CANADA"), QStringLiteral("TEST")}));
    const QByteArray saved = qgetenv("QUILLMARSH_URL_TEST");
    struct Case
    {
        const char* value;
        const char* expectedHost; // nullptr: the build's own URL stays
    };
    const Case cases[] = {
        {"https://127.0.0.1:8443", "127.0.0.1:8443"},  {"https://stand.in.example/", "stand.in.example"},
        {"https://[::1]:9000", "[::1]:9000"},          {"http://127.0.0.1:8443", nullptr},
        {"https://user:secret@host.example", nullptr}, {"not a url", nullptr},
    };
    qunsetenv("QUILLMARSH_URL_TEST");
    const QString built = ServiceEnvironments::baseUrl(QStringLiteral("TEST"));
    const QString builtHost = ServiceEnvironments::testHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        qputenv("QUILLMARSH_URL_TEST", c.value);
        if (c.expectedHost) {
            EXPECT_EQ(ServiceEnvironments::baseUrl(QStringLiteral("TEST")), QString::fromUtf8(c.value));
            EXPECT_EQ(ServiceEnvironments::testHost(), QString::fromUtf8(c.expectedHost));
        } else {
            EXPECT_EQ(ServiceEnvironments::baseUrl(QStringLiteral("TEST")), built);
            EXPECT_EQ(ServiceEnvironments::testHost(), builtHost);
        }
    }
    EXPECT_TRUE(ServiceEnvironments::baseUrl(QStringLiteral("MARS")).isEmpty());
    if (saved.isNull()) {
        qunsetenv("QUILLMARSH_URL_TEST");
    } else {
        qputenv("QUILLMARSH_URL_TEST", saved);
    }
}

} // namespace
