#pragma once

// Every setting of the application, declared once with its stored name, type and default (see Defaults.h for
// reading and writing). A new key also goes into SettingsKeys::all(), which registers every default with the
// store as soon as the store is created: a plain read of a setting's name therefore sees its default from the
// first moment of the run.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "core/Defaults.h"
#include "core/DictationEnums.h"
#include "core/LoggingLevel.h"

template <> struct RawRepresentable<DictationModes>
{
    using Raw = int;
    static Raw raw(DictationModes mode) { return rawValue(mode); }
    static std::optional<DictationModes> fromRaw(Raw raw) { return dictationModesFromRaw(raw); }
};

template <> struct RawRepresentable<RecordingBehaviour>
{
    using Raw = int;
    static Raw raw(RecordingBehaviour behaviour) { return rawValue(behaviour); }
    static std::optional<RecordingBehaviour> fromRaw(Raw raw) { return recordingBehaviourFromRaw(raw); }
};

template <> struct RawRepresentable<LoggingLevel>
{
    using Raw = QString;
    static Raw raw(LoggingLevel level) { return rawValue(level); }
    static std::optional<LoggingLevel> fromRaw(const Raw& raw) { return loggingLevelFromRaw(raw); }
};

namespace SettingsKeys {

// Computed defaults, worked out when the setting is first read in a run.
QString clientNameDefault();
double debugEnabledDateDefault();
QString wssServerDefault();

// Where the default client name comes from: the computer name the platform reports, unless a provider is set
// (start-up may point it at the system information it loaded).
void setClientNameProvider(std::function<QString()> provider);
std::function<QString()> clientNameProvider();

inline const DefaultsKey<QString> username{QStringLiteral("username"), QString()};
inline const DefaultsKey<std::optional<int>> lastLoggedInServer{QStringLiteral("lastLoggedInServer"), std::nullopt};
inline const DefaultsKey<QString> passwordStrength{QStringLiteral("passwordStrength"), QStringLiteral("strong")};
inline const DefaultsKey<QString> loginServer{QStringLiteral("loginServer"), QString()};
inline const DefaultsKey<QString> activeMicName{QStringLiteral("activeMicName"), QStringLiteral("Built-in Microphone")};
inline const DefaultsKey<bool> isLoggedIn{QStringLiteral("isLoggedIn"), false};
inline const DefaultsKey<bool> remember{QStringLiteral("remember"), true};
inline const DefaultsKey<bool> wmTestMode{QStringLiteral("wmTestMode"), false};
inline const DefaultsKey<bool> audioDebugging{QStringLiteral("audioDebugging"), false};
inline const DefaultsKey<bool> useWebsockets{QStringLiteral("useWebsockets"), true};
inline const DefaultsKey<QString> wssServer{QStringLiteral("wssServer"), &wssServerDefault};
inline const DefaultsKey<DictationModes> dictationMode{QStringLiteral("dictationMode"),
                                                       DictationModes::localWebsockets};
inline const DefaultsKey<bool> useNewUI{QStringLiteral("useNewUI"), false};
inline const DefaultsKey<int> bufferSize{QStringLiteral("bufferSize"), 16000};
inline const DefaultsKey<int> scTimeoutValue{QStringLiteral("scTimeoutValue"), 2};
// 1 normal paste, 2 remote-desktop compatible paste.
inline const DefaultsKey<int> transferMode{QStringLiteral("transferMode"), 1};
inline const DefaultsKey<bool> enableClipboardHistory{QStringLiteral("enableClipboardHistory"), true};
inline const DefaultsKey<bool> quillmarshkeys{QStringLiteral("quillmarshkeys"), false};
// Seconds between activating the target application and the paste keystroke.
inline const DefaultsKey<double> transferTextDelay{QStringLiteral("transferTextDelay"), 0.25};
// Hot keys: modifier flags OR virtual key code (see KeyBoardManager).
inline const DefaultsKey<quint64> micHotKeyBW{QStringLiteral("micHotKeyBW"), 0x800078};
inline const DefaultsKey<quint64> voiceHotKeyBW{QStringLiteral("voiceHotKeyBW"), 0x800063};
inline const DefaultsKey<quint64> scratchpadHotKeyBW{QStringLiteral("scratchpadHotKeyBW"), 0x800060};
inline const DefaultsKey<quint64> clipboardHistoryHotKeyBW{QStringLiteral("clipboardHistoryHotKeyBW"), 0x800061};
inline const DefaultsKey<quint64> shortcutPopupHotKeyBW{QStringLiteral("shortcutPopupHotKeyBW"), 0x800076};
inline const DefaultsKey<QString> microphone{QStringLiteral("microphone"), QStringLiteral("Built-in Microphone")};
inline const DefaultsKey<QString> clientName{QStringLiteral("clientName"), &clientNameDefault};
inline const DefaultsKey<RecordingBehaviour> recordingBehaviour{QStringLiteral("recordingBehaviour"),
                                                                RecordingBehaviour::pushandhold};
inline const DefaultsKey<double> scratchPadFontSize{QStringLiteral("scratchPadFontSize"), 16.0};
inline const DefaultsKey<bool> allTextToScratchpad{QStringLiteral("allTextToScratchpad"), false};
inline const DefaultsKey<QString> scratchpadOnTop{QStringLiteral("scratchpadOnTop"), QStringLiteral("0")};
inline const DefaultsKey<bool> pollForLastTarget{QStringLiteral("pollForLastTarget"), false};
inline const DefaultsKey<QString> hidDevice{QStringLiteral("hidDevice"), QString()};
inline const DefaultsKey<bool> hidActive{QStringLiteral("hidActive"), false};
inline const DefaultsKey<QString> userTopic{QStringLiteral("userTopic"), QStringLiteral("general_medicine")};
inline const DefaultsKey<std::optional<QUrl>> audioDebugDirectory{QStringLiteral("audioDebugDirectory"), std::nullopt};
// Newest first.
inline const DefaultsKey<QStringList> clipboardHistory{QStringLiteral("clipboardHistory"), QStringList{QString()}};
inline const DefaultsKey<int> voiceShortcutMode{QStringLiteral("voiceShortcutMode"), 1};
inline const DefaultsKey<bool> useDirectText{QStringLiteral("useDirectText"), false};
inline const DefaultsKey<LoggingLevel> loggingLevel{QStringLiteral("loggingLevel"), LoggingLevel::info};
// Seconds since 1970.
inline const DefaultsKey<double> debugEnabledDate{QStringLiteral("debugEnabledDate"), &debugEnabledDateDefault};
inline const DefaultsKey<QString> shortcutURL{QStringLiteral("shortcutURL"), QString()};

// Every key above, in declaration order, then the credential cipher's two keys (CipherSettings.h).
const std::vector<const DefaultsKeyBase*>& all();

// Registers the default of every key with the store (UserDefaults::standard() does this when it is created).
void registerDefaults(UserDefaults& store);
// The account's keys: the user name, its service and environment, "Stay signed in" and the password strength. The
// store writes them as one unit, always all of them from the copy of the program that writes any of them.
QStringList accountKeys();

} // namespace SettingsKeys
