/*
 * Supplies the settings keys' computed defaults and keeps the replaceable source of the default
 * client name behind a mutex. It also lists every key, so that registerDefaults can hand each
 * key's default to the store in the order of that list.
 */
#include "core/SettingsKeys.h"

#include <mutex>

#include "core/CipherSettings.h"
#include "core/ServiceEnvironments.h"
#include "platform/Platform.h"

namespace SettingsKeys {

namespace {

std::mutex g_providerMutex;

std::function<QString()>& providerSlot()
{
    // A function-local static is built on first use, so a provider set during another static
    // initialiser never meets an unconstructed function object.
    static std::function<QString()> provider;
    return provider;
}

} // namespace

QString clientNameDefault()
{
    // The provider is copied out under the lock and called after the lock is released. A provider
    // that itself calls setClientNameProvider or clientNameProvider therefore does not block on
    // the non-recursive mutex.
    std::function<QString()> provider;
    {
        std::lock_guard lock(g_providerMutex);
        provider = providerSlot();
    }
    if (provider) {
        return provider();
    }
    // Before a platform is installed, this default is empty text, and the debug date's default is
    // 0.0, rather than a call into the platform.
    return Platform::isInstalled() ? Platform::current().systemInfo().computerName() : QString();
}

double debugEnabledDateDefault()
{
    return Platform::isInstalled() ? Platform::current().scheduler().now() : 0.0;
}

QString wssServerDefault()
{
    return ServiceEnvironments::testHost();
}

void setClientNameProvider(std::function<QString()> provider)
{
    std::lock_guard lock(g_providerMutex);
    providerSlot() = std::move(provider);
}

std::function<QString()> clientNameProvider()
{
    std::lock_guard lock(g_providerMutex);
    return providerSlot();
}

const std::vector<const DefaultsKeyBase*>& all()
{
    // Built once, on the first call, by the language's thread-safe static initialisation. The
    // pointers refer to the inline key objects, which live for the whole run.
    static const std::vector<const DefaultsKeyBase*> keys{
        &username,
        &lastLoggedInServer,
        &passwordStrength,
        &loginServer,
        &activeMicName,
        &isLoggedIn,
        &remember,
        &wmTestMode,
        &audioDebugging,
        &useWebsockets,
        &wssServer,
        &dictationMode,
        &useNewUI,
        &bufferSize,
        &scTimeoutValue,
        &transferMode,
        &enableClipboardHistory,
        &quillmarshkeys,
        &transferTextDelay,
        &micHotKeyBW,
        &voiceHotKeyBW,
        &scratchpadHotKeyBW,
        &clipboardHistoryHotKeyBW,
        &shortcutPopupHotKeyBW,
        &microphone,
        &clientName,
        &recordingBehaviour,
        &scratchPadFontSize,
        &allTextToScratchpad,
        &scratchpadOnTop,
        &pollForLastTarget,
        &hidDevice,
        &hidActive,
        &userTopic,
        &audioDebugDirectory,
        &clipboardHistory,
        &voiceShortcutMode,
        &useDirectText,
        &loggingLevel,
        &debugEnabledDate,
        &shortcutURL,
        // Declared beside the credential cipher, which keeps them out of this header.
        &credentialCipherKey,
        &credentialCipherIV,
    };
    return keys;
}

void registerDefaults(UserDefaults& store)
{
    for (const DefaultsKeyBase* key : all()) {
        key->registerDefault(store);
    }
}

QStringList accountKeys()
{
    // The names are read from the key objects, so renaming a key's stored name changes this set
    // with it.
    return {username.name(),  passwordStrength.name(),   loginServer.name(),
            wssServer.name(), lastLoggedInServer.name(), remember.name()};
}

} // namespace SettingsKeys
