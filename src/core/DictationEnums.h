#pragma once

#include <QString>
#include <array>
#include <optional>

// Where the audio of a dictation comes from. Stored in the settings as the integer raw value, which starts at 1.
enum class DictationModes : int { localWebsockets = 1, wirelessWebsocket = 2, wirelessHttp = 3 };

// A phone records, and this computer follows its dictations through the service.
constexpr bool isPhoneMode(DictationModes mode)
{
    return mode == DictationModes::wirelessWebsocket || mode == DictationModes::wirelessHttp;
}

// How the record key, microphone button or window button behaves. Stored as the integer raw value.
enum class RecordingBehaviour : int { toggle = 1, pushandhold = 2 };

// What the main window does with the scratch pad or the preview when a dictation starts or ends.
enum class ScratchpadWindowActions { open, close, nothing };
enum class PreviewWindowActions { open, close, nothing };

namespace DictationEnums {
inline constexpr std::array<DictationModes, 3> allDictationModes{
    DictationModes::localWebsockets, DictationModes::wirelessWebsocket, DictationModes::wirelessHttp};
inline constexpr std::array<RecordingBehaviour, 2> allRecordingBehaviours{RecordingBehaviour::toggle,
                                                                          RecordingBehaviour::pushandhold};
inline constexpr std::array<ScratchpadWindowActions, 3> allScratchpadWindowActions{
    ScratchpadWindowActions::open, ScratchpadWindowActions::close, ScratchpadWindowActions::nothing};
inline constexpr std::array<PreviewWindowActions, 3> allPreviewWindowActions{
    PreviewWindowActions::open, PreviewWindowActions::close, PreviewWindowActions::nothing};
} // namespace DictationEnums

constexpr int rawValue(DictationModes mode)
{
    return static_cast<int>(mode);
}
constexpr int rawValue(RecordingBehaviour behaviour)
{
    return static_cast<int>(behaviour);
}
QString rawValue(ScratchpadWindowActions action);
QString rawValue(PreviewWindowActions action);

// The from-raw conversions accept exactly the listed raw values; anything else gives no value.
std::optional<DictationModes> dictationModesFromRaw(long long raw);
std::optional<RecordingBehaviour> recordingBehaviourFromRaw(long long raw);
std::optional<ScratchpadWindowActions> scratchpadWindowActionsFromRaw(const QString& raw);
std::optional<PreviewWindowActions> previewWindowActionsFromRaw(const QString& raw);
