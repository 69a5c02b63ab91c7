/*
 * Wires the main window to voice shortcuts, the shortcut list and the shortcut picker.
 * VoiceShortcutBridge registers itself as delegate of the MatchingServiceHelper it owns and passes
 * recording requests down to it. The helper's callbacks become calls on the main window's back
 * link, the shared text delivery controller and the global scratch-pad flag. install() fills
 * MainWindowHooks with factories that build such a bridge for a window and open the picker.
 * pickerTarget() gives the picker lambdas that look up the shared delivery controller and main
 * window when they run.
 */
#include "dictation/ShortcutHooks.h"

#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/WindowFactory.h"
#include "dictation/DictationState.h"
#include "dictation/LevelMeterView.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/MicViewControllerDelegateHelper.h"
#include "dictation/TransferTextController.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutsController.h"

namespace {

// Read from the settings at each call, so looks follow a mode change at once.
DictationModes currentMode()
{
    return Defaults::get(SettingsKeys::dictationMode);
}

bool isPhone(DictationModes mode)
{
    return isPhoneMode(mode);
}

} // namespace

VoiceShortcutBridge::VoiceShortcutBridge(MicViewControllerDelegateHelper& window, LightWriter writeLight,
                                         std::unique_ptr<MatchingServiceHelper> helper)
    : m_window(window), m_writeLight(std::move(writeLight)), m_helper(std::move(helper))
{
    // The helper must be non-null; from here on its callbacks reach this bridge.
    m_helper->setDelegate(this);
}

VoiceShortcutBridge::~VoiceShortcutBridge()
{
    // Cleared in the body, before members are destroyed, so the helper, which is destroyed
    // afterwards, no longer calls back into this bridge.
    m_helper->setDelegate(nullptr);
}

void VoiceShortcutBridge::setupMicAndStartRecording()
{
    m_helper->setupMicAndStartRecording();
}

void VoiceShortcutBridge::matchRecording(const QString& audioUrl)
{
    m_helper->matchRecording(audioUrl);
}

bool VoiceShortcutBridge::isScratchpadOpen() const
{
    return DictationState::scratchPadOpen;
}

void VoiceShortcutBridge::setLastFocusedWindow()
{
    TransferTextController::shared().setLastFocusedWindow();
}

void VoiceShortcutBridge::writeMicrophoneLight(const QString& command)
{
    // Does nothing without a connected device or a writer. The HID model setting is read fresh at
    // each write.
    if (RFDevice* device = m_window.connectedDevice(); device && m_writeLight) {
        m_writeLight(*device, command, Defaults::get(SettingsKeys::hidDevice));
    }
}

void VoiceShortcutBridge::showShortcutLook()
{
    const DictationModes mode = currentMode();
    // The shortcut-recording look for the current mode, applied part by part together with the
    // phone flag.
    const MicButtonLook look = MicButtonLooks::look(mode, MicButtonState::shortcutRecording);
    m_window.applyMicButtonLook(look.image, look.border, look.busy, look.tint, look.hideShortcut, isPhone(mode));
}

void VoiceShortcutBridge::showIdleLook()
{
    m_window.setMicButtonState(currentMode(), MicButtonState::idle);
}

void VoiceShortcutBridge::setMeterLevels(float level, float peakLevel)
{
    // Meter updates are dropped while the window has no level indicator.
    if (LevelMeterView* meter = m_window.levelIndicator()) {
        meter->setLevelProvider(AudioLevels{level, peakLevel});
    }
}

QWidget* VoiceShortcutBridge::activeIndicator() const
{
    return m_window.activeIndicator();
}

void VoiceShortcutBridge::processShortcut(const QString& name)
{
    m_window.processShortcut(name);
}

namespace ShortcutHooks {

ShortcutsPopupController::Target pickerTarget()
{
    ShortcutsPopupController::Target target;
    // Each lambda looks up the shared delivery controller when it runs, so the target keeps no
    // pointer of its own.
    target.setLastFocusedWindow = [] { TransferTextController::shared().setLastFocusedWindow(); };
    // None when no application was recorded as last focused.
    target.targetName = []() -> std::optional<QString> {
        const auto application = TransferTextController::shared().lastFocusedApplication();
        return application ? std::optional<QString>(application->name) : std::nullopt;
    };
    target.pasteToPreviousWindow = [](const QString& text) {
        TransferTextController::shared().pasteToPreviousWindow(text);
    };
    target.openTemplate = [](const QString& text) {
        // A template chosen while there is no main window is dropped.
        if (MicViewController* window = MicViewController::shared()) {
            window->openScratchPadWithText(text);
        }
    };
    return target;
}

void install(MainWindowHooks& hooks)
{
    hooks.makeVoiceShortcutRecorder = [](MicViewControllerDelegateHelper& window) {
        // The light goes through the HID side's hook as it stands when the light changes.
        auto writeLight = [](RFDevice& device, const QString& command, const QString& model) {
            if (const auto& write = MainWindowHooks::shared().writeMicrophoneLight) {
                write(device, command, model);
            }
        };
        // Each call builds a new bridge with a fresh helper for the given window, and the caller
        // takes ownership.
        return std::make_unique<VoiceShortcutBridge>(window, writeLight, std::make_unique<MatchingServiceHelper>());
    };
    hooks.getShortcutsAndGrammar = [] { ShortcutNetworkService::shared().getShortcutsAndGrammar(); };
    // The picker gets a freshly built target each time it opens.
    hooks.openShortcutPopupWindow = [] { ShortcutsPopupController::openWindow(pickerTarget()); };
    WindowFactory::shared().shortcutsWindow = [] { ShortcutsController::openWindow(); };
}

} // namespace ShortcutHooks
