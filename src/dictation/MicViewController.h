#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "core/DictationEnums.h"
#include "dictation/GearMenu.h"
#include "dictation/KeyHandler.h"
#include "dictation/LocalDictation.h"
#include "dictation/LocalDictationReports.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MainWindowLooks.h"
#include "dictation/MainWindowMenuActions.h"
#include "dictation/MainWindowNotificationHandlers.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewControllerDelegateHelper.h"
#include "platform/KeyMonitors.h"
#include "platform/Scheduler.h"

class AudioStreamer;
class DictationDelegate;
class DictationDestinations;
class LevelMeterView;
class QFrame;
class QProgressBar;
class QPushButton;
class QLabel;
class QToolButton;
class RFDevice;
class SavedShortcutRunner;
class ScratchPadController;
class WindowDragView;
struct Notification;

namespace Ui {
class MicViewController;
}

// The main microphone window: a small floating panel with the microphone button, the level meter, a busy indicator,
// the voice-shortcut button and the gear button. It holds the state of a dictation and runs it: it reacts to the
// window button, the hot keys and the command words of dictation microphones, starts and stops the recording, shows
// what it hears in the preview (or the scratch pad), delivers the final text into the application that had the
// focus, and follows the settings the preferences change. It lives from the end of sign-in until the process ends.
// The window keeps its outlets and the wiring; the work is done by the collaborators it owns, one per role: the
// local dictation road with its delivery (LocalDictation), the looks and the output windows (MainWindowLooks), the
// mode and system-event handlers (MainWindowNotificationHandlers) and the menu actions (MainWindowMenuActions).
// Main thread only.
class MicViewController : public BaseVC,
                          public LocalDictationReports,
                          public MicViewControllerDelegateHelper,
                          public GearMenuDelegate,
                          public KeyHandlerDelegate
{
    Q_OBJECT

public:
    // Key values: (modifier flags & 0xFFFF0000) | virtual key code.
    static constexpr quint32 tabKeyBW = KeyHandler::tabKeyBW;
    static constexpr quint32 shiftTabKeyBW = KeyHandler::shiftTabKeyBW;

    static constexpr double finalTextDelay = 1.0;
    static constexpr double previewShowDelay = 0.2;
    static constexpr double previewCloseDelay = 0.5;
    static constexpr double scratchpadSettleDelay = 0.3;
    static constexpr double targetCheckInterval = 1.0;

    static const QString pushAndHoldNotice;
    static const QString microphoneAccessMessage;

    // Takes the shared hooks unless given others (tests).
    explicit MicViewController(QWidget* parent = nullptr);
    MicViewController(const MainWindowHooks& hooks, QWidget* parent);
    ~MicViewController() override;

    // Opens the main window (one per run), or brings it to the front when it is open already.
    static MicViewController* openMainWindow();
    // The main window of this run, or null before sign-in has opened it.
    static MicViewController* shared();
    // Puts openMainWindow() into the window factory, so that the end of sign-in opens it.
    static void registerMainWindow();

    // --- actions of the window's buttons ---
    void micClick();
    void vcShortcutBtn();
    void iconButtonAction();

    // --- set-up ---
    void registerObserversAndKeyMonitors();
    // Sets up the recording mode once, when the window loads.
    void activateDictationMode();
    void openClipboardHistoryWindow() override;
    void openShortcutPopupWindow() override;

    // --- recording control ---
    // Every key event a monitor sees. Returns true for a navigation key (Tab, Shift-Tab).
    bool CheckKeyAndProcess(const KeyEvent& event);
    // KeyHandlerDelegate
    bool isDictating() const override { return dictating(); }
    void startVoiceShortcut() override { vcShortcutBtn(); }
    void transferScratchpadContents() override;
    void nextField() override;
    void previousField() override;
    // A command word of a dictation microphone ("RECORD", "RELEASE", "STOP", "VOICESHORTCUT", "PREVFIELD",
    // "NEXTFIELD", "TRANSFERTEXT", "CLIPHISTORY", "SCPOPUP"); handled in a later turn of the event loop.
    void runCommand(const QString& command);
    void recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime) override;
    void startDictating();
    void startDictation();
    void stopDictation();
    bool checkForMicrophonePermission();
    // Why recording cannot start, for the user: the audio input's own reason where it gives one.
    static QString microphoneUnavailableMessage();
    void disableScreenSleep(const QString& reason);

    // --- results (LocalDictationReports) ---
    void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) override;
    void onQuickStartStop() override;
    void onCaptureEnded() override;
    void onDictationText(DictationId dictation, const Dictation& dictationObject) override;
    void onDictationFinalText(DictationId dictation, const Dictation& dictationObject) override;
    void onEarlierDictationText(DictationId dictation, const Dictation& dictationObject) override;
    void onEarlierDictationFinalText(DictationId dictation, const Dictation& dictationObject) override;
    void onEarlierDictationFailed(DictationId dictation, const QString& textSoFar,
                                  const QString& displayMessage) override;
    // The same for a phone dictation that failed: its words have gone to its destination already; the window turns
    // idle and the user is told once they are out.
    void onWSError(DictationId dictation, bool alertUser, const QString& displayMessage, bool forceLogout);

    // --- output windows and looks ---
    void textOutputWindowControl(PreviewWindowActions previewAction, ScratchpadWindowActions scratchpadAction);
    void openScratchPadWithText(const QString& text);
    void showPreviewPopover();
    void setMicButtonState(DictationModes mode, MicButtonState state) override;
    void applyMicButtonLook(int image, int border, bool busy, const QColor& tint, bool hideShortcut,
                            bool disable) override;
    void showShortcutLook(double milliseconds);

    // --- MicViewControllerDelegateHelper ---
    void transferScratchpadText(const QString& scratchpadText, bool sentViaClick) override;
    void scratchpadClosed() override;
    void processShortcut(const QString& name) override;
    QWidget* activeIndicator() const override;
    LevelMeterView* levelIndicator() const override;
    RFDevice* connectedDevice() const override { return m_connectedDevice; }
    // Set by the HID side when a dictation microphone connects.
    void setConnectedDevice(RFDevice* device) { m_connectedDevice = device; }

    // --- notification handlers ---
    void wmConnectionTypeChange(const Notification& notification);
    void micModeChanged(const Notification& notification);
    void clientNameChanged(const Notification& notification);
    void bufferSizeChanged(const Notification& notification);
    void RDPModeChanged(const Notification& notification);
    void externalSCCall(const Notification& notification);
    void externalPasteToRDP(const Notification& notification);
    void macGoingToSleep(const Notification& notification);
    void macWakingFromSleep(const Notification& notification);
    // The target-tracking timer's action while a preview is open.
    void updateTargetWindow();

    // --- gear menu ---
    void showGearMenu();
    void onSettingsTouched() override;
    void onClipboardTouched() override;
    void onShortcutsTouched() override;
    void onSignOutTouched() override;
    void onQuitTouched() override;
    void appLogout(bool forced, const std::optional<ProgramEnd::Notice>& notice = std::nullopt);

    // --- state ---
    bool dictating() const;
    bool sleepDisabled() const { return m_localDictation->sleepDisabled(); }
    int bufferSize() const;
    bool socketReady() const;
    DictationDelegate* delegate() const;
    AudioStreamer& audioStreamer() const { return *m_streamer; }
    // Where each dictation's words go (both roads).
    DictationDestinations& destinations() const { return *m_destinations; }
    MainWindowHooks::VoiceShortcutRecorder* msDelegate() const { return m_msDelegate.get(); }
    ScratchPadController* scratchpadController() const;
    bool isHIDMonitorRunning() const { return m_isHIDMonitorRunning; }
    // Words of a dictation whose recording has ended are still on their way: its last audio, its final text, its
    // settle time or its paste (either road). Quitting waits for them.
    bool wordsPending() const;
    // The program is ending: a recording still running ends as a release would (on either road), so that its words
    // are waited for too.
    void endRecordingForQuit();
    QString currentDictationText() const { return m_localDictation->currentDictationText(); }
    bool isPreviewWindowOpen() const { return m_looks->isPreviewWindowOpen(); }
    bool isTargetTrackingRunning() const;
    bool navKeyPressed() const { return m_keyHandler->navKeyPressed(); }
    bool keyMonitorsInstalled() const { return m_keyHandler->monitorsInstalled(); }

    // --- what the phone road uses of the window ---
    void setBusyIndicator(bool busy) { busy ? m_looks->startIndicator() : m_looks->stopIndicator(); }
    void releaseDisplaySleep() { m_localDictation->releaseScreenSleep(); }

    // The look last applied, for the window's own checks and for tests.
    using AppliedLook = MainWindowLooks::AppliedLook;
    std::optional<AppliedLook> appliedLook() const { return m_looks->appliedLook(); }
    bool isIndicatorAnimating() const { return m_looks->isIndicatorAnimating(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    friend class LocalDictation;
    friend class MainWindowLooks;
    friend class MainWindowMenuActions;
    friend class MainWindowNotificationHandlers;

    void setDictating(bool dictating);
    static DictationModes currentMode();
    static bool isPhone(DictationModes mode);
    static bool isPhoneMode();
    static bool directTextInEffect();

    std::unique_ptr<Ui::MicViewController> m_ui;
    MainWindowHooks m_hooks;
    // Declared first of the collaborators: every other part may still deliver through it while it is torn down.
    std::unique_ptr<DictationDestinations> m_destinations;
    // The collaborators, one per role; they outlive the window's other parts, whose teardown may still report to
    // them.
    std::unique_ptr<MainWindowLooks> m_looks;
    std::unique_ptr<LocalDictation> m_localDictation;
    std::unique_ptr<MainWindowNotificationHandlers> m_notificationHandlers;
    std::unique_ptr<MainWindowMenuActions> m_menuActions;
    std::unique_ptr<AudioStreamer> m_streamer;
    // Owns the key monitors (one set at most).
    std::unique_ptr<KeyHandler> m_keyHandler;
    std::unique_ptr<SavedShortcutRunner> m_shortcutRunner;
    std::unique_ptr<MainWindowHooks::VoiceShortcutRecorder> m_msDelegate;

    RFDevice* m_connectedDevice = nullptr;
    bool m_isHIDMonitorRunning = false;
};
