/*
 * Implements the main window as a thin front. The constructor builds the helper objects that do
 * the work, and most methods forward to one of them. One window at a time is tracked through a
 * guarded pointer, so openMainWindow reuses it and shared() returns null once it is destroyed. The
 * view life-cycle methods do the following: set the idle look, attach the level meter, register
 * the notification observers, activate the dictation mode, and restore or save the frame's
 * position. The constructor also tells the program's end how to stop a recording and how to wait
 * for words still on their way.
 */
#include "dictation/MicViewController.h"

#include <QPointer>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>

#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/AppStateManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/WindowFactory.h"
#include "core/WindowPositions.h"
#include "dictation/AudioStreamer.h"
#include "dictation/Dictation.h"
#include "dictation/DictationDestinations.h"
#include "dictation/DictationState.h"
#include "dictation/GearMenu.h"
#include "dictation/LevelMeterView.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/RDPPasteScripts.h"
#include "dictation/SavedShortcutRunner.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "dictation/WindowDragView.h"
#include "ui_MicViewController.h"

// The notice micClick shows when recording is set to push and hold.
const QString MicViewController::pushAndHoldNotice =
    QStringLiteral("Recording is set to Push and Hold. You need to use a keyboard key or HID device");
const QString MicViewController::microphoneAccessMessage =
    QStringLiteral("You must grant the application microphone access to continue");

namespace {

// QPointer clears itself when the window is destroyed, so shared() and openMainWindow never return
// a window that is gone.
QPointer<MicViewController> g_mainWindow;

} // namespace

MicViewController::MicViewController(QWidget* parent) : MicViewController(MainWindowHooks::shared(), parent) {}

// The hooks are optional features; each one is checked for being set before it is called.
MicViewController::MicViewController(const MainWindowHooks& hooks, QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::MicViewController>()), m_hooks(hooks)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("HomeView"));
    // The destinations reach the window only through these callbacks. The scratch pad is given
    // only while DictationState says it is open and once m_looks exists; m_looks is built further
    // down, so a call before then gets null.
    m_destinations = std::make_unique<DictationDestinations>(DictationDestinations::Window{
        [this]() -> ScratchPadController* {
            return DictationState::scratchPadOpen && m_looks ? m_looks->scratchpadController() : nullptr;
        },
        [this]() -> QWidget* { return window(); }, [] { return directTextInEffect(); }});
    m_streamer = std::make_unique<AudioStreamer>(this);
    m_streamer->setDestinations(m_destinations.get());
    m_keyHandler = std::make_unique<KeyHandler>(*this);
    m_looks = std::make_unique<MainWindowLooks>(*this, *m_ui);
    m_localDictation = std::make_unique<LocalDictation>(*this);
    m_notificationHandlers = std::make_unique<MainWindowNotificationHandlers>(*this);
    m_menuActions = std::make_unique<MainWindowMenuActions>(*this);

    // The saved-shortcut runner gets two callbacks instead of the window: one opens the scratch
    // pad with text, the other returns the button to the idle look for a mode.
    SavedShortcutRunner::Actions actions;
    actions.openScratchPadWithText = [this](const QString& text) { openScratchPadWithText(text); };
    actions.showIdle = [this](DictationModes mode) { setMicButtonState(mode, MicButtonState::idle); };
    m_shortcutRunner = std::make_unique<SavedShortcutRunner>(std::move(actions), this);

    // When the image is found, the shortcut button shows only the icon; otherwise it keeps the
    // text set in the form.
    const QIcon shortcutIcon = MicButtonLooks::buttonIcon(MicButtonLooks::micShortcutImage);
    if (!shortcutIcon.isNull()) {
        m_ui->vcShortcutOutlet->setIcon(shortcutIcon);
        m_ui->vcShortcutOutlet->setText(QString());
    }

    // Every way out of the program lets the words of the dictations arrive first, and keeps what did not.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        // The callbacks hold a guarded pointer, since the program's end may call them after the
        // window is gone. Each then does nothing or answers false.
        const QPointer<MicViewController> self(this);
        ProgramEnd::Words words;
        words.endRecordings = [self] {
            if (self) {
                self->endRecordingForQuit();
            }
        };
        words.onTheirWay = [self] { return self && self->wordsPending(); };
        words.finalTextArrived = [self] { return self && self->destinations().finalTextOnItsWay(); };
        words.keepUndelivered = [self] {
            if (self) {
                self->destinations().keepPendingWords();
            }
        };
        delegate->programEnd().setWords(std::move(words));
    }

    // The three buttons are wired to their handlers here, once, and the window is their context.
    connect(m_ui->micButton, &QPushButton::clicked, this, [this] { micClick(); });
    connect(m_ui->vcShortcutOutlet, &QPushButton::clicked, this, [this] { vcShortcutBtn(); });
    connect(m_ui->qmButton, &QToolButton::clicked, this, [this] { iconButtonAction(); });
}

MicViewController::~MicViewController()
{
    // Takes off the observers that registerObserversAndKeyMonitors added, so no lambda holding
    // this runs after destruction.
    NotificationCenter::shared().removeObservers(this);
}

MicViewController* MicViewController::openMainWindow()
{
    // Never activated: the focus stays with the application the text goes to.
    if (g_mainWindow) {
        g_mainWindow->show();
        g_mainWindow->raise();
        return g_mainWindow;
    }
    // The first call creates the top-level window. Storing it in the guarded pointer makes later
    // calls raise this same window until it is destroyed.
    auto* window = new MicViewController(nullptr);
    new MainWindowFrame(window);
    g_mainWindow = window;
    window->show();
    window->raise();
    return window;
}

MicViewController* MicViewController::shared()
{
    return g_mainWindow;
}

void MicViewController::registerMainWindow()
{
    // The factory's main-window entry opens the one window or raises it; the pointer returned is
    // dropped.
    WindowFactory::shared().mainWindow = [] { openMainWindow(); };
}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle

void MicViewController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    MainMenuHelper::enableMenuItems();
    m_ui->activeIndicator->setVisible(true);
    // Starts from the idle look for the mode in the settings, before anything records.
    setMicButtonState(currentMode(), MicButtonState::idle);
    m_ui->levelIndicator->setLevelProvider(AudioLevels{});
    // The streamer is given the level meter after the meter has its level provider.
    m_streamer->setLevelIndicator(m_ui->levelIndicator);
    m_streamer->reloadBufferSize();
    // Observers are registered before the mode is activated. Key monitors are installed there only
    // for the local websocket mode.
    registerObserversAndKeyMonitors();
    activateDictationMode();
    // Transfer mode 2 is one that transferScratchpadText sends through pasteRemotely, the branch
    // for any mode other than 1. Its script is loaded once, at load.
    if (Defaults::get(SettingsKeys::transferMode) == 2) {
        LOG_INFO(QStringLiteral("Loading RDP Transfer Script"));
        RDPPasteScripts::loadRDPPasteScript();
    }
    // The voice-shortcut recorder exists only when that setting is 1 and the hook is set; without
    // it vcShortcutBtn does nothing.
    if (Defaults::get(SettingsKeys::voiceShortcutMode) == 1 && m_hooks.makeVoiceShortcutRecorder) {
        m_msDelegate = m_hooks.makeVoiceShortcutRecorder(*this);
    }
}

void MicViewController::viewWillAppear()
{
    BaseVC::viewWillAppear();
    m_ui->mainView->setAutoFillBackground(false);
    // Keeps the border of the look last applied, or the plain border when no look has been applied
    // yet.
    const std::optional<AppliedLook> look = m_looks->appliedLook();
    m_looks->setBorderColor(look ? look->border : MicButtonLooks::borderColorIndex);
    if (m_hooks.getShortcutsAndGrammar) {
        m_hooks.getShortcutsAndGrammar();
    }
}

void MicViewController::viewDidAppear()
{
    BaseVC::viewDidAppear();
    // Positions apply to the top-level frame, not to this view.
    QWidget* frame = window();
    if (!frame) {
        LOG_ERROR(QStringLiteral("Error restoring window position"));
        return;
    }
    const QString name = WindowPositions::kMainView;
    // When nothing was saved, the default placement stays. When the saved screen is gone, the
    // frame moves to 30,30 on screen.
    switch (WindowPositions::placeWindow(frame, name)) {
    case WindowPositions::Outcome::NothingSaved:
        break;
    case WindowPositions::Outcome::Restored:
        LOG_INFO(QStringLiteral("Found last screen. Inserting at coordinates"));
        break;
    case WindowPositions::Outcome::OtherScreen:
        LOG_INFO(QStringLiteral("Couldn't find previous screen ") +
                 WindowPositions::restoreWindowPosition(name).screen.value_or(QString()) +
                 QStringLiteral(", inserting at default"));
        WindowPositions::moveFrameTo(frame, QPoint(30, 30));
        break;
    }
    // The scratch pad's text that a quit nobody could answer kept aside (the clipboard history being off) comes
    // back where it was, once.
    if (const std::optional<QString> kept = ScratchPadController::takeKeptText()) {
        LOG_INFO(QStringLiteral("Giving back the scratchpad text kept at the last quit"));
        openScratchPadWithText(*kept);
    }
}

void MicViewController::viewWillDisappear()
{
    BaseVC::viewWillDisappear();
    QWidget* frame = window();
    if (!frame) {
        LOG_ERROR(QStringLiteral("Error saving window position"));
        return;
    }
    // Saved each time the window hides, so the next viewDidAppear can restore it.
    WindowPositions::saveFrameOf(frame, WindowPositions::kMainView);
}

// ---------------------------------------------------------------------------------------------------------------
// Buttons

void MicViewController::micClick()
{
    // In push-and-hold, recording follows a held key or device, so the button cannot toggle it;
    // only a notice is shown.
    if (m_localDictation->recordingBehaviour() == RecordingBehaviour::pushandhold) {
        DialogHelpers::showAlert(QStringLiteral("Notice"), pushAndHoldNotice);
        return;
    }
    // The streamer's flag changes before the start or stop call runs. A click while recording
    // stops; any other click starts.
    if (!dictating()) {
        setDictating(true);
        startDictating();
    } else {
        setDictating(false);
        stopDictation();
    }
}

void MicViewController::vcShortcutBtn()
{
    if (dictating()) {
        // The dictation owns the microphone, the light and the button's look until it ends.
        LOG_INFO(QStringLiteral("Voice shortcut ignored: a dictation is running"));
        return;
    }
    // Without a voice-shortcut recorder, the button does nothing.
    if (m_msDelegate) {
        m_msDelegate->setupMicAndStartRecording();
    }
}

void MicViewController::iconButtonAction()
{
    // To the front, but not the focus: that stays with the delivery target.
    m_ui->mainWindow->window()->raise();
    showGearMenu();
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up

void MicViewController::registerObserversAndKeyMonitors()
{
    NotificationCenter& center = NotificationCenter::shared();
    // Each observer wraps a member-function pointer in a lambda owned by this window, and the
    // destructor's removeObservers takes them all off again.
    const auto observe = [&](const QString& name, void (MicViewController::*handler)(const Notification&)) {
        center.addObserver(name, this,
                           [this, handler](const Notification& notification) { (this->*handler)(notification); });
    };
    observe(NotificationNames::wmConnectionTypeChange, &MicViewController::wmConnectionTypeChange);
    observe(NotificationNames::micModeChanged, &MicViewController::micModeChanged);
    observe(NotificationNames::clientNameChanged, &MicViewController::clientNameChanged);
    observe(NotificationNames::bufferSizeChanged, &MicViewController::bufferSizeChanged);
    observe(NotificationNames::RDPModeChanged, &MicViewController::RDPModeChanged);
    observe(NotificationNames::externalSCCall, &MicViewController::externalSCCall);
    observe(NotificationNames::externalPasteToRDP, &MicViewController::externalPasteToRDP);
    observe(NotificationNames::macGoingToSleep, &MicViewController::macGoingToSleep);
    observe(NotificationNames::macWakingFromSleep, &MicViewController::macWakingFromSleep);

    // Key monitors serve only the local websocket mode. A mode change after this is left to the
    // notification handlers.
    if (currentMode() == DictationModes::localWebsockets) {
        m_keyHandler->installMonitors();
    }
}

void MicViewController::activateDictationMode()
{
    m_notificationHandlers->activateDictationMode();
}

void MicViewController::openClipboardHistoryWindow()
{
    m_menuActions->openClipboardHistoryWindow();
}

void MicViewController::openShortcutPopupWindow()
{
    m_menuActions->openShortcutPopupWindow();
}

// ---------------------------------------------------------------------------------------------------------------
// Recording control

bool MicViewController::CheckKeyAndProcess(const KeyEvent& event)
{
    return m_keyHandler->CheckKeyAndProcess(event);
}

void MicViewController::transferScratchpadContents()
{
    // With no scratch pad shown, this call, like nextField and previousField, does nothing.
    if (ScratchPadController* scratchpad = scratchpadController()) {
        scratchpad->sendScratchpadContentsToMicController(false);
    }
}

void MicViewController::nextField()
{
    if (ScratchPadController* scratchpad = scratchpadController()) {
        scratchpad->nextField();
    }
}

void MicViewController::previousField()
{
    if (ScratchPadController* scratchpad = scratchpadController()) {
        scratchpad->previousField();
    }
}

void MicViewController::runCommand(const QString& command)
{
    m_localDictation->runCommand(command);
}

void MicViewController::recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime)
{
    m_localDictation->recordHandler(dictatingState, keyPressed, pressTime);
}

void MicViewController::startDictating()
{
    m_localDictation->startDictating();
}

void MicViewController::startDictation()
{
    m_localDictation->startDictation();
}

void MicViewController::stopDictation()
{
    m_localDictation->stopDictation();
}

bool MicViewController::checkForMicrophonePermission()
{
    return LocalDictation::checkForMicrophonePermission();
}

QString MicViewController::microphoneUnavailableMessage()
{
    return LocalDictation::microphoneUnavailableMessage();
}

void MicViewController::disableScreenSleep(const QString& reason)
{
    m_localDictation->disableScreenSleep(reason);
}

bool MicViewController::dictating() const
{
    return m_streamer->dictating();
}

void MicViewController::setDictating(bool dictating)
{
    m_streamer->setDictating(dictating);
}

int MicViewController::bufferSize() const
{
    return m_streamer->bufferSize();
}

bool MicViewController::socketReady() const
{
    return m_streamer->socketReady();
}

DictationDelegate* MicViewController::delegate() const
{
    return m_streamer->delegate();
}

DictationModes MicViewController::currentMode()
{
    // Read from the settings on every call, so a mode change is seen at once.
    return Defaults::get(SettingsKeys::dictationMode);
}

bool MicViewController::isPhone(DictationModes mode)
{
    return ::isPhoneMode(mode);
}

bool MicViewController::isPhoneMode()
{
    return isPhone(currentMode());
}

bool MicViewController::directTextInEffect()
{
    // Direct text needs both the setting and platform support.
    return Defaults::get(SettingsKeys::useDirectText) && AppStateManager::isDirectTextSupported();
}

// ---------------------------------------------------------------------------------------------------------------
// Results

bool MicViewController::wordsPending() const
{
    const TransferTextController& transfer = TransferTextController::shared();
    // True while any stage still holds words: the destinations, the streamer waiting for final
    // text, local delivery, the transfer controller delivering or with a queue, or a phone
    // dictation when that hook is set. The program's end asks this through onTheirWay.
    return m_destinations->wordsPending() || m_streamer->awaitingFinalText() || m_localDictation->deliveryPending() ||
           transfer.isDelivering() || transfer.queuedDeliveries() > 0 ||
           (m_hooks.phoneWordsPending && m_hooks.phoneWordsPending());
}

void MicViewController::endRecordingForQuit()
{
    // The phone dictation is released even when nothing records locally. A running local recording
    // then stops the same way a click stops it.
    if (m_hooks.releasePhoneDictation) {
        m_hooks.releasePhoneDictation();
    }
    if (!dictating()) {
        return;
    }
    LOG_INFO(QStringLiteral("Quitting while recording: the recording ends as a release would"));
    setDictating(false);
    stopDictation();
}

void MicViewController::onDictationText(DictationId dictation, const Dictation& dictationObject)
{
    m_localDictation->onDictationText(dictation, dictationObject);
}

void MicViewController::onDictationFinalText(DictationId dictation, const Dictation& dictationObject)
{
    m_localDictation->onDictationFinalText(dictation, dictationObject);
}

void MicViewController::onEarlierDictationText(DictationId dictation, const Dictation& dictationObject)
{
    m_localDictation->onEarlierDictationText(dictation, dictationObject);
}

void MicViewController::onEarlierDictationFinalText(DictationId dictation, const Dictation& dictationObject)
{
    m_localDictation->onEarlierDictationFinalText(dictation, dictationObject);
}

void MicViewController::onEarlierDictationFailed(DictationId dictation, const QString& textSoFar,
                                                 const QString& displayMessage)
{
    m_localDictation->onEarlierDictationFailed(dictation, textSoFar, displayMessage);
}

void MicViewController::onWSError(bool alertUser, const QString& displayMessage, bool forceLogout)
{
    // Without an explicit dictation, the error goes to the local dictation's current one.
    m_localDictation->onWSError(m_localDictation->currentDictation(), alertUser, displayMessage, forceLogout);
}

void MicViewController::onQuickStartStop()
{
    m_localDictation->onQuickStartStop();
}

void MicViewController::onCaptureEnded()
{
    LOG_INFO(QStringLiteral("The audio input ended the recording: it stops as a release would"));
    // The window button's own stop.
    setDictating(false);
    stopDictation();
}

void MicViewController::onWSError(DictationId dictation, bool alertUser, const QString& displayMessage,
                                  bool forceLogout)
{
    m_localDictation->onWSError(dictation, alertUser, displayMessage, forceLogout);
}

// ---------------------------------------------------------------------------------------------------------------
// Output windows and looks

void MicViewController::textOutputWindowControl(PreviewWindowActions previewAction,
                                                ScratchpadWindowActions scratchpadAction)
{
    m_looks->textOutputWindowControl(previewAction, scratchpadAction);
}

void MicViewController::openScratchPadWithText(const QString& text)
{
    m_looks->openScratchPadWithText(text);
}

void MicViewController::showPreviewPopover()
{
    m_looks->showPreviewPopover();
}

void MicViewController::setMicButtonState(DictationModes mode, MicButtonState state)
{
    m_looks->setMicButtonState(mode, state);
}

void MicViewController::applyMicButtonLook(int image, int border, bool busy, const QColor& tint, bool hideShortcut,
                                           bool disable)
{
    m_looks->applyMicButtonLook(image, border, busy, tint, hideShortcut, disable);
}

void MicViewController::showShortcutLook(double milliseconds)
{
    m_looks->showShortcutLook(milliseconds);
}

bool MicViewController::isTargetTrackingRunning() const
{
    return m_looks->isTargetTrackingRunning();
}

ScratchPadController* MicViewController::scratchpadController() const
{
    return m_looks->scratchpadController();
}

QWidget* MicViewController::activeIndicator() const
{
    return m_ui->activeIndicator;
}

LevelMeterView* MicViewController::levelIndicator() const
{
    return m_ui->levelIndicator;
}

// ---------------------------------------------------------------------------------------------------------------
// The scratch pad's back link

void MicViewController::transferScratchpadText(const QString& scratchpadText, bool sentViaClick)
{
    const int transferMode = Defaults::get(SettingsKeys::transferMode);
    TransferTextController& transfer = TransferTextController::shared();
    // A hotkey or HID transfer, in a phone mode or with the HID monitor running, pastes to the
    // focused window. A click, or any other case, goes by the transfer mode: 1 pastes to the
    // window that was before, and any other value pastes remotely.
    if ((isPhoneMode() || m_isHIDMonitorRunning) && !sentViaClick) {
        LOG_INFO(QStringLiteral("Transfer was initiated from hotkey or HID Press"));
        LOG_INFO(QStringLiteral("Transferring text using pasteToFocus"));
        transfer.pasteToFocus(scratchpadText);
        return;
    }
    LOG_INFO(QStringLiteral("Transfer was initiated from the button click"));
    if (transferMode == 1) {
        LOG_INFO(QStringLiteral("Transferring text using TransferTextController"));
        transfer.pasteToPreviousWindow(scratchpadText);
        return;
    }
    LOG_INFO(QStringLiteral("Transferring text using lazyPasteToRDP"));
    // In its turn: a paste under way or queued would otherwise take this text, or this paste take theirs.
    transfer.pasteRemotely(scratchpadText);
}

void MicViewController::scratchpadClosed()
{
    LOG_DEBUG(QStringLiteral("In MicViewController scratchpadClosed method"));
    // Once cleared, the destinations' scratch-pad callback returns null, so dictated text no
    // longer goes to the closed pad.
    DictationState::scratchPadOpen = false;
}

void MicViewController::processShortcut(const QString& name)
{
    m_shortcutRunner->processShortcut(name);
}

// ---------------------------------------------------------------------------------------------------------------
// Notification handlers

// ---------------------------------------------------------------------------------------------------------------
// Notification handlers

void MicViewController::macWakingFromSleep(const Notification& notification)
{
    // Each handler here was registered in registerObserversAndKeyMonitors and passes its
    // notification on unchanged to the handlers object.
    m_notificationHandlers->macWakingFromSleep(notification);
}

void MicViewController::macGoingToSleep(const Notification& notification)
{
    m_notificationHandlers->macGoingToSleep(notification);
}

void MicViewController::wmConnectionTypeChange(const Notification& notification)
{
    m_notificationHandlers->wmConnectionTypeChange(notification);
}

void MicViewController::clientNameChanged(const Notification& notification)
{
    m_notificationHandlers->clientNameChanged(notification);
}

void MicViewController::micModeChanged(const Notification& notification)
{
    m_notificationHandlers->micModeChanged(notification);
}

void MicViewController::bufferSizeChanged(const Notification& notification)
{
    m_notificationHandlers->bufferSizeChanged(notification);
}

void MicViewController::RDPModeChanged(const Notification& notification)
{
    m_notificationHandlers->RDPModeChanged(notification);
}

void MicViewController::externalSCCall(const Notification& notification)
{
    m_notificationHandlers->externalSCCall(notification);
}

void MicViewController::externalPasteToRDP(const Notification& notification)
{
    m_notificationHandlers->externalPasteToRDP(notification);
}

void MicViewController::updateTargetWindow()
{
    // The last focused window is recorded before the destinations follow the frontmost one.
    TransferTextController::shared().setLastFocusedWindow();
    // A user who asked for it has the dictation on screen follow the frontmost window.
    m_destinations->followFrontmost();
}

// ---------------------------------------------------------------------------------------------------------------
// Gear menu

void MicViewController::showGearMenu()
{
    // The gear menu and its entries all forward to the menu actions object, which holds their
    // behaviour.
    m_menuActions->showGearMenu();
}

void MicViewController::onSettingsTouched()
{
    m_menuActions->onSettingsTouched();
}

void MicViewController::onClipboardTouched()
{
    m_menuActions->onClipboardTouched();
}

void MicViewController::onShortcutsTouched()
{
    m_menuActions->onShortcutsTouched();
}

void MicViewController::onSignOutTouched()
{
    m_menuActions->onSignOutTouched();
}

void MicViewController::onQuitTouched()
{
    m_menuActions->onQuitTouched();
}

void MicViewController::appLogout(bool forced, const std::optional<ProgramEnd::Notice>& notice)
{
    // The notice is optional and is passed on as it is, together with whether the logout is
    // forced.
    m_menuActions->appLogout(forced, notice);
}
