#pragma once

#include <QString>
#include <functional>
#include <memory>

class MicViewControllerDelegateHelper;
class RFDevice;

// What the main window needs of the parts that plug into it from outside the dictation road: the HID dictation
// microphones, the phone used as a microphone, voice shortcuts, the shortcut list and the shortcut picker. Each hook
// may be left empty; the window then does without that part (and says so in the log where a user asked for it).
// Everything runs on the main thread.
struct MainWindowHooks
{
    // Why the phone destination is registered again; the phone side picks its log texts by it.
    enum class ReRegistration {
        windowLoad,
        wakeFromSleep,
        connectionTypeChange,
        clientNameChange,
        recordingModeChange
    };

    // The window's voice-shortcut recorder: records a spoken shortcut name and has it matched.
    class VoiceShortcutRecorder
    {
    public:
        virtual ~VoiceShortcutRecorder() = default;
        virtual void setupMicAndStartRecording() = 0;
        // Has a phone's recording of a spoken shortcut name, uploaded by the phone to `audioUrl`, matched and run.
        virtual void matchRecording(const QString& audioUrl) = 0;
    };

    // --- HID dictation microphones (local mode) ---
    // Starts watching for dictation microphones; their buttons reach the window as command words through
    // `runCommand`, and a microphone that connects is announced through `deviceConnected`.
    std::function<void(std::function<void(const QString& command)> runCommand,
                       std::function<void(RFDevice* device)> deviceConnected)>
        startHidMonitoring;
    std::function<void()> stopHidMonitoring;
    // Sets the light of a connected microphone: command "Red", "Green" or "Off", device the model name of the
    // setting "hidDevice".
    std::function<void(RFDevice& device, const QString& command, const QString& model)> writeMicrophoneLight;

    // --- the phone microphone (phone modes) ---
    // Deletes pending events, deregisters and registers this computer again, then polls for phone events.
    std::function<void(ReRegistration trigger)> reRegisterDestination;
    // Removes this computer as an event destination; `completion` runs only when the service answered.
    std::function<void(std::function<void()> completion)> deregisterDestination;
    // A phone dictation has ended on the phone and its final text is still awaited.
    std::function<bool()> phoneWordsPending;
    // The program is ending: a phone dictation whose key is still down ends as a release would.
    std::function<void()> releasePhoneDictation;

    // --- voice shortcuts and the shortcut list ---
    // Made once when the window loads, when the setting "voiceShortcutMode" is 1; it reports back to `window`,
    // which owns it.
    std::function<std::unique_ptr<VoiceShortcutRecorder>(MicViewControllerDelegateHelper& window)>
        makeVoiceShortcutRecorder;
    // Fetches the shortcut list and uploads the grammar of spoken names; returns at once.
    std::function<void()> getShortcutsAndGrammar;
    // Opens the shortcut picker as a floating window.
    std::function<void()> openShortcutPopupWindow;

    // The hooks a main window made without explicit hooks takes; the program fills them at start.
    static MainWindowHooks& shared();
};
