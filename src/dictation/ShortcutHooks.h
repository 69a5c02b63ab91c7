#pragma once

#include <functional>
#include <memory>

#include "dictation/MainWindowHooks.h"
#include "lists/MatchingServiceHelper.h"
#include "lists/ShortcutsPopupController.h"

class MicViewControllerDelegateHelper;
class RFDevice;

// The main window's voice-shortcut recorder: a MatchingServiceHelper that reaches the window through its back
// link, the text delivery and the scratch-pad flag. The window owns it.
class VoiceShortcutBridge : public MainWindowHooks::VoiceShortcutRecorder, public MatchingServiceHelper::Delegate
{
public:
    using LightWriter = std::function<void(RFDevice& device, const QString& command, const QString& model)>;

    VoiceShortcutBridge(MicViewControllerDelegateHelper& window, LightWriter writeLight,
                        std::unique_ptr<MatchingServiceHelper> helper);
    ~VoiceShortcutBridge() override;

    void setupMicAndStartRecording() override;
    void matchRecording(const QString& audioUrl) override;
    MatchingServiceHelper& helper() { return *m_helper; }

    // MatchingServiceHelper::Delegate
    bool isScratchpadOpen() const override;
    void setLastFocusedWindow() override;
    void writeMicrophoneLight(const QString& command) override;
    void showShortcutLook() override;
    void showIdleLook() override;
    void setMeterLevels(float level, float peakLevel) override;
    QWidget* activeIndicator() const override;
    void processShortcut(const QString& name) override;

private:
    MicViewControllerDelegateHelper& m_window;
    LightWriter m_writeLight;
    std::unique_ptr<MatchingServiceHelper> m_helper;
};

namespace ShortcutHooks {

// Fills the hooks of voice shortcuts, the shortcut list fetch and the picker, and the window factory's slot of the
// shortcut list window.
void install(MainWindowHooks& hooks);
// Where the picker's chosen shortcut goes: the shared text delivery and the main window's scratch pad.
ShortcutsPopupController::Target pickerTarget();

} // namespace ShortcutHooks
