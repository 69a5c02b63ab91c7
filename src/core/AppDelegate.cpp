#include "core/AppDelegate.h"

#include <QUrl>

#include "core/KeyBoardManager.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

// Old hot-key names become the values of today's settings. A name the table does not know leaves the setting as
// it is (its default on an installation that still has the old key): the value 0 would make the plain "A" key,
// whose virtual key code is 0, a hot key.
void migrateHotKey(UserDefaults& store, const QString& oldKey, const DefaultsKey<quint64>& newKey)
{
    const std::optional<QString> name = store.string(oldKey);
    if (!name) {
        return;
    }
    const quint64 value = KeyBoardManager::getHotKeyCodes(*name);
    if (value != 0) {
        Defaults::set(newKey, value, store);
    } else {
        LOG_INFO(
            QStringLiteral("Old hot key setting %1 names no known hot key; keeping %2").arg(oldKey, newKey.name()));
    }
    store.remove(oldKey);
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setWMTestModeStateHandler(std::function<void(bool on)> handler)
{
    m_wmTestModeState = std::move(handler);
}

void AppDelegate::setUserDefaults()
{
    cleanupOldSettings();
    LOG_INFO(QStringLiteral("Checking and setting user defaults"));

    const bool testMode = UserDefaults::standard().boolean(SettingsKeys::wmTestMode.name());
    if (m_wmTestModeState) {
        m_wmTestModeState(testMode);
    }

    const QString library = Paths::libraryFolder();
    if (library.isEmpty()) {
        // Without a Library folder there is no log folder either, so no audio-debug folder can be set.
        LOG_WARNING(QStringLiteral("User library location could not be found; audio debugging has no folder"));
        return;
    }
    LOG_INFO(QStringLiteral("User library location: ") + library);
    QUrl folder = QUrl::fromLocalFile(Paths::logFolder() + QLatin1Char('/'));
    Defaults::set(SettingsKeys::audioDebugDirectory, folder);
}

void AppDelegate::cleanupOldSettings()
{
    UserDefaults& store = UserDefaults::standard();
    LOG_INFO(QStringLiteral("Cleaning up depreciated settings"));

    migrateHotKey(store, QStringLiteral("micHotKey"), SettingsKeys::micHotKeyBW);
    migrateHotKey(store, QStringLiteral("voiceHotKey"), SettingsKeys::voiceHotKeyBW);

    const QString scratchpadHotKey = QStringLiteral("scratchpadHotKey");
    if (store.string(scratchpadHotKey)) {
        store.remove(scratchpadHotKey);
    }

    const QString microphoneMode = QStringLiteral("microphoneMode");
    if (store.object(microphoneMode).isValid()) {
        const long long mode = store.integer(microphoneMode);
        LOG_INFO(QStringLiteral("Found existing microphoneMode UserDefault setting and is set to %1. Updating to "
                                "Defaults[] and deleting key")
                     .arg(mode));
        Defaults::set(SettingsKeys::dictationMode,
                      mode == 1 ? DictationModes::localWebsockets : DictationModes::wirelessWebsocket, store);
        store.remove(microphoneMode);
    }

    const QString allTextScratchpad = QStringLiteral("allTextScratchpad");
    if (store.object(allTextScratchpad).isValid()) {
        LOG_INFO(QStringLiteral("Found existing allTextScratchpad UserDefault setting. Updating to Defaults[] and "
                                "deleting key"));
        const bool on = store.string(allTextScratchpad) == QStringLiteral("1");
        Defaults::set(SettingsKeys::allTextToScratchpad, on, store);
        store.remove(allTextScratchpad);
    }

    const QString server = QStringLiteral("server");
    if (const std::optional<QString> oldServer = store.string(server)) {
        LOG_INFO(QStringLiteral("Found existing loginServer UserDefault setting. ") + *oldServer +
                 QStringLiteral(". Updating to Defaults[] and deleting key"));
        QString value = *oldServer;
        if (value.endsWith(QLatin1Char('/'))) {
            LOG_INFO(QStringLiteral("Stripped trailing slash from saved login server URL"));
            value.chop(1);
        }
        Defaults::set(SettingsKeys::loginServer, value, store);
        LOG_INFO(QStringLiteral("Updated loginServer: ") + Defaults::get(SettingsKeys::loginServer, store));
        store.remove(server);
    }

    // Removed once converted, like the other old keys: left in place it would override the user's later choice at
    // every start. A text that is neither old value converts to nothing and stays, as it changes nothing.
    const QString behaviour = QStringLiteral("behaviour");
    if (const std::optional<QString> oldBehaviour = store.string(behaviour)) {
        LOG_INFO(QStringLiteral("A previous recording behaviour is set to ") + *oldBehaviour +
                 QStringLiteral(". Converting to new format"));
        if (*oldBehaviour == QLatin1String("Toggle")) {
            Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle, store);
            store.remove(behaviour);
        } else if (*oldBehaviour == QLatin1String("Push and Hold")) {
            Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold, store);
            store.remove(behaviour);
        }
    }
}
