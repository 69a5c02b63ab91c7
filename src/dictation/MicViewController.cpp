#include "dictation/MicViewController.h"

#include <QPointer>

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>
#include <cmath>

#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/AppStateManager.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/SupportedMobileMicrophones.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowFactory.h"
#include "core/WindowPositions.h"
#include "dictation/AudioStreamer.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/Dictation.h"
#include "dictation/DictationState.h"
#include "dictation/GearMenu.h"
#include "dictation/LevelMeterView.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/PreviewWindowController.h"
#include "dictation/RDPPasteScripts.h"
#include "dictation/SavedShortcutRunner.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "dictation/WindowDragView.h"
#include "platform/Platform.h"
#include "preferences/PreferencesHelper.h"
#include "ui_MicViewController.h"

const QString MicViewController::pushAndHoldNotice =
    QStringLiteral("Recording is set to Push and Hold. You need to use a keyboard key or HID device");
const QString MicViewController::microphoneAccessMessage =
    QStringLiteral("You must grant the application microphone access to continue");

namespace {

QPointer<MicViewController> g_mainWindow;

// Paints the window's rounded white panel and its coloured border. Drawn here rather than through a style sheet,
// which would put every widget of the window under Qt's style-sheet style for as long as the window lives.
class PanelBorder final : public QObject
{
public:
    explicit PanelBorder(QWidget* panel) : QObject(panel)
    {
        setObjectName(QStringLiteral("panelBorder"));
        panel->installEventFilter(this);
    }

    static PanelBorder* of(QWidget* panel)
    {
        for (QObject* child : panel->children()) {
            if (auto* border = dynamic_cast<PanelBorder*>(child)) {
                return border;
            }
        }
        return new PanelBorder(panel);
    }

    void setColor(const QColor& color)
    {
        if (color != m_color) {
            m_color = color;
            static_cast<QWidget*>(parent())->update();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() || event->type() != QEvent::Paint) {
            return false;
        }
        auto* panel = static_cast<QWidget*>(watched);
        constexpr qreal width = MainWindowFrame::panelBorderWidth;
        constexpr qreal radius = MainWindowFrame::panelCornerRadius;
        QPainter painter(panel);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outline = QRectF(panel->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.setPen(m_color.isValid() && m_color.alpha() > 0 ? QPen(m_color, width) : QPen(Qt::NoPen));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(outline, radius, radius);
        return true;
    }

private:
    QColor m_color;
};

const QString kRecord = QStringLiteral("RECORD");
const QString kRelease = QStringLiteral("RELEASE");
const QString kStop = QStringLiteral("STOP");
const QString& kRecordHotKeyDown = KeyHandler::recordHotKeyDown;
const QString& kRecordHotKeyUp = KeyHandler::recordHotKeyUp;

qint64 nowMs()
{
    return static_cast<qint64>(std::llround(Platform::current().scheduler().now() * 1000.0));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString behaviourName(RecordingBehaviour behaviour)
{
    return behaviour == RecordingBehaviour::toggle ? QStringLiteral("toggle") : QStringLiteral("pushandhold");
}

QString actionName(PreviewWindowActions action)
{
    return rawValue(action);
}

QString actionName(ScratchpadWindowActions action)
{
    return rawValue(action);
}

// How an optional text is written into the log lines (the service's log readers expect this form).
QString optionalText(const std::optional<QString>& text)
{
    return text ? QStringLiteral("Optional(\"%1\")").arg(*text) : QStringLiteral("nil");
}

DictationModes currentMode()
{
    return Defaults::get(SettingsKeys::dictationMode);
}

bool isPhone(DictationModes mode)
{
    return mode == DictationModes::wirelessWebsocket || mode == DictationModes::wirelessHttp;
}

} // namespace

MicViewController::MicViewController(QWidget* parent) : MicViewController(MainWindowHooks::shared(), parent) {}

MicViewController::MicViewController(const MainWindowHooks& hooks, QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::MicViewController>()), m_hooks(hooks)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("HomeView"));
    m_streamer = std::make_unique<AudioStreamer>(this);
    m_keyHandler = std::make_unique<KeyHandler>(*this);

    SavedShortcutRunner::Actions actions;
    actions.openScratchPadWithText = [this](const QString& text) { openScratchPadWithText(text); };
    actions.showIdle = [this](DictationModes mode) { setMicButtonState(mode, MicButtonState::idle); };
    m_shortcutRunner = std::make_unique<SavedShortcutRunner>(std::move(actions), this);

    const QIcon shortcutIcon = MicButtonLooks::buttonIcon(MicButtonLooks::micShortcutImage);
    if (!shortcutIcon.isNull()) {
        m_ui->vcShortcutOutlet->setIcon(shortcutIcon);
        m_ui->vcShortcutOutlet->setText(QString());
    }

    connect(m_ui->micButton, &QPushButton::clicked, this, [this] { micClick(); });
    connect(m_ui->vcShortcutOutlet, &QPushButton::clicked, this, [this] { vcShortcutBtn(); });
    connect(m_ui->qmButton, &QToolButton::clicked, this, [this] { iconButtonAction(); });
}

MicViewController::~MicViewController()
{
    NotificationCenter::shared().removeObservers(this);
    if (Platform::isInstalled()) {
        Scheduler& scheduler = Platform::current().scheduler();
        scheduler.cancel(m_previewShowTimer);
        scheduler.cancel(m_previewCloseTimer);
        scheduler.cancel(m_shortcutLookTimer);
    }
    stopTargetTracking();
    releaseScreenSleep();
}

MicViewController* MicViewController::openMainWindow()
{
    // Never activated: the focus stays with the application the text goes to.
    if (g_mainWindow) {
        g_mainWindow->show();
        g_mainWindow->raise();
        return g_mainWindow;
    }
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
    WindowFactory::shared().mainWindow = [] { openMainWindow(); };
}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle

void MicViewController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    MainMenuHelper::enableMenuItems();
    m_ui->activeIndicator->setVisible(true);
    setMicButtonState(currentMode(), MicButtonState::idle);
    m_ui->levelIndicator->setLevelProvider(AudioLevels{});
    m_streamer->setLevelIndicator(m_ui->levelIndicator);
    m_streamer->reloadBufferSize();
    registerObserversAndKeyMonitors();
    activateDictationMode();
    if (Defaults::get(SettingsKeys::transferMode) == 2) {
        LOG_INFO(QStringLiteral("Loading RDP Transfer Script"));
        RDPPasteScripts::loadRDPPasteScript();
    }
    if (Defaults::get(SettingsKeys::voiceShortcutMode) == 1 && m_hooks.makeVoiceShortcutRecorder) {
        m_msDelegate = m_hooks.makeVoiceShortcutRecorder(*this);
    }
}

void MicViewController::viewWillAppear()
{
    BaseVC::viewWillAppear();
    m_ui->mainView->setAutoFillBackground(false);
    setBorderColor(m_appliedLook ? m_appliedLook->border : MicButtonLooks::borderColorIndex);
    if (m_hooks.getShortcutsAndGrammar) {
        m_hooks.getShortcutsAndGrammar();
    }
}

void MicViewController::viewDidAppear()
{
    BaseVC::viewDidAppear();
    QWidget* frame = window();
    if (!frame) {
        LOG_ERROR(QStringLiteral("Error restoring window position"));
        return;
    }
    const QString name = WindowPositions::kMainView;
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
        frame->move(30, 30);
        break;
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
    WindowPositions::saveFrameOf(frame, WindowPositions::kMainView);
}

// ---------------------------------------------------------------------------------------------------------------
// Buttons

void MicViewController::micClick()
{
    if (Defaults::get(SettingsKeys::recordingBehaviour) == RecordingBehaviour::pushandhold) {
        DialogHelpers::showAlert(QStringLiteral("Notice"), pushAndHoldNotice);
        return;
    }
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

    if (currentMode() == DictationModes::localWebsockets) {
        m_keyHandler->installMonitors();
    }
}

void MicViewController::activateDictationMode()
{
    if (isPhone(currentMode())) {
        if (m_hooks.reRegisterDestination) {
            m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::windowLoad);
        } else {
            reportMissingPart(QStringLiteral("phone microphone"));
        }
        return;
    }
    if (!checkForMicrophonePermission()) {
        DialogHelpers::showAlert(QStringLiteral("Microphone Access Required"), microphoneUnavailableMessage());
        return;
    }
    m_isHIDMonitorRunning = true;
    if (m_hooks.startHidMonitoring) {
        m_hooks.startHidMonitoring([this](const QString& command) { runCommand(command); },
                                   [this](RFDevice* device) { setConnectedDevice(device); });
    }
}

void MicViewController::openClipboardHistoryWindow()
{
    LOG_INFO(QStringLiteral("Opening clipboard History Window"));
    ClipboardHistory::openWindow();
    raiseAllWindowsToFloating();
}

void MicViewController::openShortcutPopupWindow()
{
    LOG_INFO(QStringLiteral("Opening Shortcut Popup Window"));
    // After the key event that asked for it has been handled.
    Platform::current().scheduler().after(
        0.0,
        [this] {
            if (!m_hooks.openShortcutPopupWindow) {
                reportMissingPart(QStringLiteral("shortcut picker"));
                return;
            }
            m_hooks.openShortcutPopupWindow();
            raiseAllWindowsToFloating();
        },
        this);
}

void MicViewController::raiseAllWindowsToFloating()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)) {
            continue;
        }
        if (!widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Changing the flags hides the window; it comes back where it was.
            const QPoint position = widget->pos();
            widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            widget->move(position);
            widget->show();
        }
    }
}

void MicViewController::reportMissingPart(const QString& what) const
{
    LOG_INFO(QStringLiteral("The ") + what + QStringLiteral(" is not available in this build"));
}

// ---------------------------------------------------------------------------------------------------------------
// Recording control

bool MicViewController::CheckKeyAndProcess(const KeyEvent& event)
{
    return m_keyHandler->CheckKeyAndProcess(event);
}

void MicViewController::transferScratchpadContents()
{
    if (m_scratchpadController) {
        m_scratchpadController->sendScratchpadContentsToMicController(false);
    }
}

void MicViewController::nextField()
{
    if (m_scratchpadController) {
        m_scratchpadController->nextField();
    }
}

void MicViewController::previousField()
{
    if (m_scratchpadController) {
        m_scratchpadController->previousField();
    }
}

void MicViewController::runCommand(const QString& command)
{
    LOG_DEBUG(QStringLiteral("In runCommand function"));
    LOG_DEBUG(QStringLiteral("Dictating State is: ") + boolText(dictating()) + QStringLiteral(" and command is: ") +
              command);
    // The recording state is read when the command runs, not when it was queued: a press and a release that
    // arrive together must see each other's effect, or the release would leave the recording running.
    QMetaObject::invokeMethod(
        this,
        [this, command] {
            const bool d = dictating();
            if (command == kRecord) {
                LOG_DEBUG(QStringLiteral("Record Key Pressed Command Received"));
                recordHandler(d, kRecord, nowMs());
            } else if (command == kRelease) {
                LOG_DEBUG(QStringLiteral("Record Key Release Command Received"));
                recordHandler(d, kRelease, nowMs());
            } else if (command == kStop) {
                LOG_DEBUG(QStringLiteral("Stop Key Command Received"));
                recordHandler(d, kStop, nowMs());
            } else if (command == QStringLiteral("VOICESHORTCUT")) {
                LOG_DEBUG(QStringLiteral("Voice Shortcut Command Received"));
                vcShortcutBtn();
            } else if (command == QStringLiteral("PREVFIELD")) {
                LOG_DEBUG(QStringLiteral("Previous Field Command Received"));
                previousField();
            } else if (command == QStringLiteral("NEXTFIELD")) {
                LOG_DEBUG(QStringLiteral("Next Field Command Received"));
                nextField();
            } else if (command == QStringLiteral("TRANSFERTEXT")) {
                LOG_DEBUG(QStringLiteral("Transfer Text Command Received"));
                transferScratchpadContents();
            } else if (command == QStringLiteral("CLIPHISTORY")) {
                LOG_DEBUG(QStringLiteral("CLIPHISTORY KEY PRESSED"));
                openClipboardHistoryWindow();
            } else if (command == QStringLiteral("SCPOPUP")) {
                LOG_DEBUG(QStringLiteral("SHORTCUT POPUP KEY PRESSED"));
                openShortcutPopupWindow();
            } else {
                LOG_INFO(QStringLiteral("No command mapped to that key"));
            }
        },
        Qt::QueuedConnection);
}

void MicViewController::recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime)
{
    Q_UNUSED(pressTime);
    const RecordingBehaviour behaviour = Defaults::get(SettingsKeys::recordingBehaviour);
    LOG_DEBUG(QStringLiteral("In Record handler"));
    LOG_DEBUG(QStringLiteral("Key pressed is: ") + keyPressed);
    LOG_DEBUG(QStringLiteral("Recording Behaviour: ") + behaviourName(behaviour));

    const auto flip = [this] { setDictating(!dictating()); };
    if (behaviour == RecordingBehaviour::pushandhold) {
        LOG_DEBUG(QStringLiteral("We are in Push and Hold Mode"));
        if (!dictatingState && keyPressed == kRecord) {
            startDictating();
        } else if (!dictatingState && keyPressed == kRecordHotKeyDown) {
            LOG_DEBUG(QStringLiteral("Recording Hotkey keyDown received"));
            flip();
            startDictating();
        } else if (dictatingState && keyPressed == kRelease) {
            LOG_DEBUG(
                QStringLiteral("***RECORDING DEBUGGING*** || %1: HID Record key released. Calling stopDictating()")
                    .arg(nowMs()));
            stopDictation();
        } else if (dictatingState && keyPressed == kRecordHotKeyUp) {
            LOG_DEBUG(QStringLiteral("Recording Hotkey keyUp received"));
            flip();
            stopDictation();
        } else {
            LOG_DEBUG(QStringLiteral("No valid record request received"));
        }
        return;
    }

    if (!dictatingState && keyPressed == kRecord) {
        startDictating();
    } else if (!dictatingState && keyPressed == kRecordHotKeyDown) {
        LOG_DEBUG(QStringLiteral("Recording Hotkey received"));
        flip();
        startDictating();
    } else if (dictatingState && keyPressed == kRecord) {
        stopDictation();
    } else if (dictatingState && keyPressed == kRecordHotKeyDown) {
        flip();
        stopDictation();
    } else {
        LOG_DEBUG(QStringLiteral("No valid recording request received or in shortcut mode"));
    }
}

void MicViewController::startDictating()
{
    LOG_INFO(QStringLiteral("Disabling screen sleep"));
    disableScreenSleep(QStringLiteral("Disabling Screen Sleep"));
    LOG_DEBUG(QStringLiteral("***RECORDING DEBUGGING*** || %1: User initialized recording").arg(nowMs()));
    const std::optional<Workspace::Application> frontmost = Platform::current().workspace().frontmostApplication();
    LOG_INFO(QStringLiteral("Currently selected window is: ") +
             optionalText(frontmost ? std::optional<QString>(frontmost->name) : std::nullopt));

    if (NetworkMonitor::shared().status() != NetworkMonitor::Status::Satisfied) {
        refuseStart();
        DialogHelpers::showAlert(
            QStringLiteral("Network Error"),
            QStringLiteral("No network connection available. Please check your internet connection and try again."));
        return;
    }
    if (currentMode() != DictationModes::localWebsockets) {
        // Phone dictations are started by the phone's events.
        refuseStart();
        return;
    }
    if (!checkForMicrophonePermission()) {
        LOG_ERROR(QStringLiteral("App does NOT have microphone access."));
        refuseStart();
        DialogHelpers::showAlert(QStringLiteral("Error"), microphoneUnavailableMessage());
        return;
    }
    LOG_INFO(QStringLiteral("In StartDictating function. App has microphone access. We can continue"));
    setDictating(true);
    startDictation();
}

void MicViewController::refuseStart()
{
    setDictating(false);
    releaseScreenSleep();
}

void MicViewController::startDictation()
{
    TransferTextController& transfer = TransferTextController::shared();
    transfer.setLastFocusedWindow();
    const std::optional<Workspace::Application> target = transfer.lastFocusedApplication();
    LOG_INFO(QStringLiteral("In StartDictation function. Target window should be: ") +
             optionalText(target ? std::optional<QString>(target->name) : std::nullopt));
    LOG_INFO(QStringLiteral("**RECORDING STARTED**"));
    if (m_isHIDMonitorRunning) {
        LOG_INFO(QStringLiteral("Active HD Mic is: ") + Defaults::get(SettingsKeys::hidDevice));
        writeMicrophoneLight(QStringLiteral("Red"));
    }
    setMicButtonState(currentMode(), MicButtonState::recording);
    textOutputWindowControl(PreviewWindowActions::open, PreferencesHelper::getAllTextToScratchpadAction());
    setBorderColor(MicButtonLooks::recordingBorderColorIndex);
    startIndicator();
    if (!m_streamer->startAudioListening()) {
        // The capture could not start; the window has been reset (quick stop) and the user told.
        refuseStart();
    }
}

void MicViewController::stopDictation()
{
    LOG_INFO(QStringLiteral("Re-enabling screen sleep"));
    releaseScreenSleep();
    const MicButtonLook waiting = MicButtonLooks::look(currentMode(), MicButtonState::waitingForText);
    if (isPhoneMode()) {
        applyMicButtonLook(waiting.image, waiting.border, true, waiting.tint, true, true);
    } else {
        // The local waiting look keeps the button usable, so a new dictation can start at once.
        applyMicButtonLook(waiting.image, waiting.border, true, waiting.tint, true, false);
    }
    // The meter goes to zero and stops; the next audio buffer ends the recording.
    m_streamer->stopDictation();
    if (m_isHIDMonitorRunning) {
        writeMicrophoneLight(QStringLiteral("Off"));
    }
}

bool MicViewController::checkForMicrophonePermission()
{
    AudioInput& input = Platform::current().audioInput();
    const bool granted = input.isAvailable();
    LOG_DEBUG(QStringLiteral("Microphone permission is set to : ") +
              (granted ? QStringLiteral("authorized")
                       : QStringLiteral("denied (") + input.unavailableReason() + QLatin1Char(')')));
    return granted;
}

QString MicViewController::microphoneUnavailableMessage()
{
    // There is no permission to grant here: what stands in the way is named (no input, an unreadable audio file).
    const QString reason = Platform::current().audioInput().unavailableReason();
    return reason.isEmpty() ? microphoneAccessMessage : reason;
}

void MicViewController::disableScreenSleep(const QString& reason)
{
    if (m_sleepDisabled) {
        return;
    }
    m_sleepDisabled = Platform::current().sleepInhibitor().hold(reason);
}

void MicViewController::releaseScreenSleep()
{
    if (!m_sleepDisabled || !Platform::isInstalled()) {
        return;
    }
    Platform::current().sleepInhibitor().release();
    m_sleepDisabled = false;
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

bool MicViewController::isPhoneMode() const
{
    return isPhone(currentMode());
}

bool MicViewController::directTextInEffect() const
{
    return Defaults::get(SettingsKeys::useDirectText) && AppStateManager::isDirectTextSupported();
}

void MicViewController::writeMicrophoneLight(const QString& command)
{
    if (m_connectedDevice && m_hooks.writeMicrophoneLight) {
        m_hooks.writeMicrophoneLight(*m_connectedDevice, command, Defaults::get(SettingsKeys::hidDevice));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Results

void MicViewController::onTextReceived(const Dictation& dictationObject)
{
    LOG_DEBUG(QStringLiteral("In the MicViewController onTextReceived"));
    if (!dictationObject.data) {
        LOG_DEBUG(QStringLiteral("No data received"));
        return;
    }
    const QString text = dictationObject.data->text.value_or(QString());
    LOG_DEBUG(QStringLiteral("onTextReceived Text String is: ") + text);
    if (text.isEmpty()) {
        return;
    }
    m_currentDictationText = text;

    if (DictationState::scratchPadOpen) {
        if (m_scratchpadController) {
            m_scratchpadController->processText(dictationObject);
        }
        return;
    }
    if (directTextInEffect()) {
        LOG_DEBUG(QStringLiteral("DirectText is supported in this combination"));
        TransferTextController::shared().pasteToFocusDirect(text);
        return;
    }
    LOG_DEBUG(QStringLiteral("DirectText not supported in this combination"));
    NotificationCenter::shared().post(PreviewNotifications::updatePreviewDictation,
                                      {{PreviewNotifications::textKey, text + QStringLiteral(" ...")}});
}

void MicViewController::onFinalTextReceived(const Dictation& dictationObject)
{
    LOG_DEBUG(QStringLiteral("In the MicViewController onFinalTextReceived"));
    m_currentDictationText.clear();
    // A final message without data still ends the dictation: as an empty result, with nothing delivered.
    const std::optional<Dictation> message =
        dictationObject.data ? std::optional<Dictation>(dictationObject) : std::nullopt;
    const QString text = dictationObject.data ? dictationObject.data->substitutedText.value_or(QString()) : QString();
    Platform::current().scheduler().after(
        finalTextDelay, [this, message, text] { finishFinalText(message, text); }, this);
}

void MicViewController::onEarlierFinalTextReceived(const Dictation& dictationObject,
                                                   const std::optional<Workspace::Application>& target)
{
    LOG_DEBUG(QStringLiteral("Final text of an earlier dictation received"));
    if (!dictationObject.data) {
        return;
    }
    // The partial text, the looks and the preview belong to the dictation that runs now: only the words go.
    const QString text = dictationObject.data->substitutedText.value_or(QString());
    Platform::current().scheduler().after(
        finalTextDelay,
        [this, dictationObject, text, target] {
            if (DictationState::scratchPadOpen) {
                if (m_scratchpadController) {
                    m_scratchpadController->processText(dictationObject);
                }
            } else {
                TransferTextController::shared().pasteToFocus(text, 0, target);
            }
            LOG_INFO(QStringLiteral("Dictation Complete"));
        },
        this);
}

void MicViewController::finishFinalText(const std::optional<Dictation>& message, const QString& text)
{
    const DictationModes mode = currentMode();
    if (dictating()) {
        // The final text of an earlier dictation, arriving while the user records the next one: the words are
        // delivered, but the looks and the preview belong to the recording now running.
        if (message && !DictationState::scratchPadOpen) {
            TransferTextController::shared().pasteToFocus(text);
        } else if (message && m_scratchpadController) {
            m_scratchpadController->processText(*message);
        }
        LOG_INFO(QStringLiteral("Dictation Complete"));
        return;
    }
    if (DictationState::scratchPadOpen) {
        setMicButtonState(mode, MicButtonState::idle);
        textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
        if (message && m_scratchpadController) {
            m_scratchpadController->processText(*message);
        }
        LOG_INFO(QStringLiteral("Dictation Complete"));
        return;
    }
    if (message) {
        NotificationCenter::shared().post(PreviewNotifications::updatePreviewDictation,
                                          {{PreviewNotifications::textKey, text}});
    }
    setMicButtonState(mode, MicButtonState::idle);
    textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
    if (message) {
        TransferTextController& transfer = TransferTextController::shared();
        if (directTextInEffect()) {
            transfer.pasteToFocusDirect(text);
            // One clipboard-history entry per dictation: everything typed during it, the final piece included.
            // The accumulator starts empty for the next dictation whether or not the history is kept.
            if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
                UserFunctionHelper::addToClipboardHistory(AppStateManager::directTextSent);
            }
            AppStateManager::directTextSent.clear();
        } else {
            transfer.pasteToFocus(text);
        }
    }
    LOG_INFO(QStringLiteral("Dictation Complete"));
}

void MicViewController::onWSError(bool alertUser, const QString& displayMessage, bool forceLogout)
{
    LOG_INFO(QStringLiteral("Websocket Error Has Occurred"));
    const QString text = std::exchange(m_currentDictationText, QString());
    if (directTextInEffect()) {
        // Everything recognised so far has been typed already; it is kept in the history, not typed again.
        if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
            UserFunctionHelper::addToClipboardHistory(AppStateManager::directTextSent);
        }
        AppStateManager::directTextSent.clear();
    } else if (!text.isEmpty()) {
        TransferTextController::shared().pasteToFocus(text);
    }
    stopIndicator();
    setMicButtonState(currentMode(), MicButtonState::idle);
    textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
    m_streamer->stopMeter();
    setDictating(false);
    // The recording is over: the display may sleep again.
    releaseScreenSleep();
    if (m_isHIDMonitorRunning) {
        writeMicrophoneLight(QStringLiteral("Off"));
    }
    if (!alertUser && !forceLogout) {
        return;
    }
    // The alert waits for the user; it is shown from the event loop, not from inside the session's report, and only
    // once the text so far has been pasted: shown before, it would take the paste keystroke meant for the target.
    QPointer<MicViewController> self(this);
    Platform::current().scheduler().after(
        0.0,
        [self, alertUser, displayMessage, forceLogout] {
            TransferTextController::shared().whenIdle([self, alertUser, displayMessage, forceLogout] {
                if (!self) {
                    return;
                }
                if (alertUser) {
                    DialogHelpers::showAlert(QStringLiteral("Websocket Error"), displayMessage);
                }
                if (self && forceLogout) {
                    self->appLogout(true);
                }
            });
        },
        this);
}

void MicViewController::onQuickStartStop()
{
    LOG_INFO(QStringLiteral("Quick dictation start stop triggered"));
    m_streamer->clearHeldAudio();
    m_currentDictationText.clear();
    stopIndicator();
    setMicButtonState(currentMode(), MicButtonState::idle);
    textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
    m_streamer->stopMeter();
    setDictating(false);
    releaseScreenSleep();
}

// ---------------------------------------------------------------------------------------------------------------
// Output windows and looks

void MicViewController::textOutputWindowControl(PreviewWindowActions previewAction,
                                                ScratchpadWindowActions scratchpadAction)
{
    const bool scratchpadWasOpen = DictationState::scratchPadOpen;
    LOG_DEBUG(QStringLiteral("In textoutput function. ") + actionName(previewAction) + QStringLiteral(", ") +
              actionName(scratchpadAction));
    LOG_DEBUG(QStringLiteral("Scratchpad open status is: ") + boolText(scratchpadWasOpen));

    if (scratchpadAction == ScratchpadWindowActions::open) {
        if (!scratchpadWasOpen) {
            openScratchPadWithText(QString());
            Platform::current().scheduler().after(
                scratchpadSettleDelay,
                [this] {
                    if (m_scratchpadController) {
                        m_scratchpadController->setIsDictationStarted(true);
                        m_scratchpadController->setDictationUI(true);
                    }
                },
                this);
        }
        return;
    }
    if (scratchpadAction == ScratchpadWindowActions::close || scratchpadWasOpen) {
        return;
    }

    if (directTextInEffect()) {
        return;
    }
    if (Defaults::get(SettingsKeys::useDirectText)) {
        const SupportedMobileMicrophones app = AppStateManager::currentMobileMic;
        QString text;
        if (app == SupportedMobileMicrophones::zEduWirelessMicrophoneiOS ||
            app == SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid) {
            text = QStringLiteral("Direct text mode for zEdu Wireless Mic Apps is NOT supported. Direct Text will be "
                                  "disabled");
            LOG_INFO(QStringLiteral("Direct Text attempted with zEdu Wireless App. Notified user"));
        } else {
            text = QStringLiteral("Please update your Mobile Microphone app to use Direct Text. Direct Text will be "
                                  "disabled");
            LOG_INFO(QStringLiteral("Direct Text attempted with zEdu Wireless App or Mobile Microphone app that "
                                    "doesn't support Direct Text. Prompted user to update to latest version"));
        }
        DialogHelpers::showPopupMessage(m_ui->activeIndicator, text, 7, 175, 80, 13);
        Defaults::set(SettingsKeys::useDirectText, false);
    }

    Scheduler& scheduler = Platform::current().scheduler();
    if (previewAction == PreviewWindowActions::open) {
        if (Defaults::get(SettingsKeys::pollForLastTarget)) {
            startTargetTracking();
        }
        showPreviewPopover();
        return;
    }
    scheduler.cancel(m_previewCloseTimer);
    m_previewCloseTimer = scheduler.after(
        previewCloseDelay,
        [this] {
            m_previewCloseTimer = 0;
            if (m_focusedAppCheckTime) {
                LOG_DEBUG(QStringLiteral("Invalidating window check for Preview Window"));
                stopTargetTracking();
            }
            m_isPreviewWindowOpen = false;
            NotificationCenter::shared().post(PreviewNotifications::closePreviewWindow);
        },
        this);
}

void MicViewController::startTargetTracking()
{
    // A timer still running from an earlier preview is replaced, not left running beside the new one.
    stopTargetTracking();
    m_focusedAppCheckTime = Platform::current().scheduler().every(
        targetCheckInterval, [this] { updateTargetWindow(); }, this);
    updateTargetWindow();
}

void MicViewController::stopTargetTracking()
{
    if (m_focusedAppCheckTime && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(*m_focusedAppCheckTime);
    }
    m_focusedAppCheckTime.reset();
}

bool MicViewController::isTargetTrackingRunning() const
{
    return m_focusedAppCheckTime && Platform::current().scheduler().isActive(*m_focusedAppCheckTime);
}

void MicViewController::openScratchPadWithText(const QString& text)
{
    LOG_INFO(QStringLiteral("Opening scratchpad with text ") + text);
    DictationState::scratchPadOpen = true;
    m_scratchpadController = ScratchPadController::openWindow(text, this);
    raiseAllWindowsToFloating();
}

void MicViewController::showPreviewPopover()
{
    Scheduler& scheduler = Platform::current().scheduler();
    // A preview that was asked to close belongs to the dictation before; its pending close must not close the one
    // that opens now, so it is closed at once instead.
    if (m_previewCloseTimer) {
        scheduler.cancel(m_previewCloseTimer);
        m_previewCloseTimer = 0;
        NotificationCenter::shared().post(PreviewNotifications::closePreviewWindow);
    }
    scheduler.cancel(m_previewShowTimer);
    m_previewShowTimer = scheduler.after(
        previewShowDelay,
        [this] {
            m_previewShowTimer = 0;
            PreviewWindowController* preview = PreviewWindowController::instantiateFromStoryboard();
            preview->showRelativeTo(m_ui->mainWindow, Qt::TopEdge);
            m_isPreviewWindowOpen = true;
        },
        this);
}

void MicViewController::setMicButtonState(DictationModes mode, MicButtonState state)
{
    const MicButtonLook look = MicButtonLooks::look(mode, state);
    if ((state == MicButtonState::recording || state == MicButtonState::idle) && DictationState::scratchPadOpen &&
        m_scratchpadController) {
        const bool started = state == MicButtonState::recording;
        m_scratchpadController->setIsDictationStarted(started);
        m_scratchpadController->setDictationUI(started);
    }
    applyMicButtonLook(look.image, look.border, look.busy, look.tint, look.hideShortcut, isPhone(mode));
}

void MicViewController::applyMicButtonLook(int image, int border, bool busy, const QColor& tint, bool hideShortcut,
                                           bool disable)
{
    QPushButton* button = m_ui->micButton;
    button->setIcon(MicButtonLooks::buttonIcon(image));
    button->setEnabled(!disable);
    MicButtonLooks::applyTint(m_ui->activeIndicator, tint);
    m_ui->spinnerImage->setVisible(!busy);
    m_ui->activeIndicator->setVisible(true);
    // The tint tells the looks apart; only a busy one animates, so that a window that waits repaints nothing.
    if (busy) {
        startIndicator();
    } else {
        stopIndicator();
    }
    m_ui->shortcutButtonOutlet->setVisible(!hideShortcut);
    setBorderColor(border);
    m_appliedLook = AppliedLook{image, border, busy, tint, hideShortcut, disable};
}

void MicViewController::setBorderColor(int border)
{
    const std::optional<QColor> color = MicButtonLooks::borderColor(border);
    PanelBorder::of(m_ui->mainView)->setColor(color.value_or(QColor()));
}

void MicViewController::startIndicator()
{
    // Under its tint the indicator is drawn in one colour, so the moving chunk of a busy bar cannot be seen, while
    // the style would still repaint it thirty times a second (and, once started, for good). The busy look is the
    // full bar, drawn once: the colour tells the looks apart.
    m_ui->activeIndicator->setRange(0, 1);
    m_ui->activeIndicator->setValue(1);
    m_indicatorAnimating = true;
}

void MicViewController::stopIndicator()
{
    m_ui->activeIndicator->setRange(0, 1);
    m_ui->activeIndicator->setValue(0);
    m_indicatorAnimating = false;
}

void MicViewController::showShortcutLook(double milliseconds)
{
    const bool phone = isPhoneMode();
    const MicButtonLook look = MicButtonLooks::look(currentMode(), MicButtonState::shortcutRecording);
    applyMicButtonLook(look.image, look.border, look.busy, look.tint, look.hideShortcut, phone);
    const double seconds = milliseconds / 1000.0;
    const double shown = seconds > 1.5 && seconds < 5.0 ? seconds : 3.0;
    cancelShortcutLook();
    m_shortcutLookTimer = Platform::current().scheduler().after(
        shown,
        [this] {
            m_shortcutLookTimer = 0;
            setMicButtonState(currentMode(), MicButtonState::idle);
        },
        this);
}

void MicViewController::cancelShortcutLook()
{
    Platform::current().scheduler().cancel(m_shortcutLookTimer);
    m_shortcutLookTimer = 0;
}

ScratchPadController* MicViewController::scratchpadController() const
{
    return m_scratchpadController.data();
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
    Pasteboard& pasteboard = Platform::current().pasteboard();
    pasteboard.clear();
    pasteboard.setText(scratchpadText);
    transfer.lazyPasteToRDP();
}

void MicViewController::scratchpadClosed()
{
    LOG_DEBUG(QStringLiteral("In MicViewController scratchpadClosed method"));
    DictationState::scratchPadOpen = false;
}

void MicViewController::processShortcut(const QString& name)
{
    m_shortcutRunner->processShortcut(name);
}

// ---------------------------------------------------------------------------------------------------------------
// Notification handlers

void MicViewController::macWakingFromSleep(const Notification&)
{
    LOG_INFO(QStringLiteral("Received wake up notification from macOS"));
    if (isPhoneMode() && m_hooks.reRegisterDestination) {
        m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::wakeFromSleep);
    }
}

void MicViewController::macGoingToSleep(const Notification&)
{
    LOG_INFO(QStringLiteral("Received going to sleep notification from macOS"));
    if (isPhoneMode() && m_hooks.deregisterDestination) {
        LOG_INFO(QStringLiteral("De-registering Wireless mic due to mac going to sleep"));
        m_hooks.deregisterDestination([] { LOG_INFO(QStringLiteral("De-registration action complete")); });
    }
}

void MicViewController::wmConnectionTypeChange(const Notification&)
{
    LOG_INFO(QStringLiteral("wmConnectionType Changed. Need to deregister and register again"));
    if (m_hooks.reRegisterDestination) {
        m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::connectionTypeChange);
    }
}

void MicViewController::clientNameChanged(const Notification&)
{
    LOG_INFO(QStringLiteral("Wireless Client Name changed"));
    if (m_hooks.reRegisterDestination) {
        m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::clientNameChange);
    }
}

void MicViewController::micModeChanged(const Notification& notification)
{
    LOG_INFO(QStringLiteral("In Recording Mode Change Notification"));
    const QVariant modeValue = notification.userInfo.value(NotificationUserInfoKeys::micMode);
    const QVariant featureValue = notification.userInfo.value(NotificationUserInfoKeys::featureUpdate);
    bool isInteger = false;
    const int rawMode = modeValue.toInt(&isInteger);
    const std::optional<DictationModes> micMode =
        modeValue.typeId() == QMetaType::Int || modeValue.typeId() == QMetaType::LongLong ||
                modeValue.typeId() == QMetaType::UInt || modeValue.typeId() == QMetaType::ULongLong
            ? dictationModesFromRaw(rawMode)
            : std::nullopt;
    if (!isInteger || !micMode || featureValue.typeId() != QMetaType::Bool) {
        const QVariant recMode = notification.userInfo.value(QStringLiteral("recMode"));
        LOG_INFO(QStringLiteral("Guard Error setting Mic Mode: ") +
                 (recMode.canConvert<int>() && recMode.isValid() ? QStringLiteral("Optional(%1)").arg(recMode.toInt())
                                                                 : QStringLiteral("nil")));
        return;
    }
    const bool featureUpdate = featureValue.toBool();
    LOG_INFO(QStringLiteral("Received recording mode %1 in Notification").arg(rawValue(*micMode)));

    // A local recording does not outlive its mode: it ends as if the user had stopped it.
    if (dictating()) {
        LOG_INFO(QStringLiteral("Recording mode changed during a recording; stopping it first"));
        stopDictation();
    }
    // Timers of the mode being left would otherwise keep working for it.
    stopTargetTracking();
    cancelShortcutLook();
    setMicButtonState(currentMode(), MicButtonState::idle);

    if (isPhone(*micMode) || featureUpdate) {
        LOG_INFO(QStringLiteral("micModeChanged to wireless and/or websocketModeChanged while in wireless mode"));
        if (m_hooks.reRegisterDestination) {
            m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::recordingModeChange);
        }
        if (m_isHIDMonitorRunning) {
            m_isHIDMonitorRunning = false;
            LOG_INFO(QStringLiteral("In Micmode change. Stopping HID Monitoring"));
            m_connectedDevice = nullptr;
            if (m_hooks.stopHidMonitoring) {
                m_hooks.stopHidMonitoring();
            }
            m_keyHandler->removeMonitors();
        }
        if (isPhone(*micMode)) {
            // No hot key works in the phone modes, however the local mode was set up.
            m_keyHandler->removeMonitors();
        }
        return;
    }

    LOG_INFO(QStringLiteral("De-registering Wireless mic due to mic type change"));
    if (m_hooks.deregisterDestination) {
        m_hooks.deregisterDestination(
            [] { LOG_INFO(QStringLiteral("Deregistration action complete with response code")); });
    }
    if (!m_isHIDMonitorRunning) {
        LOG_INFO(QStringLiteral("In Micmode change. Starting HID Monitoring"));
        m_connectedDevice = nullptr;
        m_isHIDMonitorRunning = true;
        if (m_hooks.startHidMonitoring) {
            m_hooks.startHidMonitoring([this](const QString& command) { runCommand(command); },
                                       [this](RFDevice* device) { setConnectedDevice(device); });
        }
    }
    m_keyHandler->installMonitors();
}

void MicViewController::bufferSizeChanged(const Notification&)
{
    m_streamer->reloadBufferSize();
    LOG_INFO(QStringLiteral("Received notice that buffer size changed. It's now %1").arg(m_streamer->bufferSize()));
}

void MicViewController::RDPModeChanged(const Notification&)
{
    const int mode = Defaults::get(SettingsKeys::transferMode);
    LOG_INFO(QStringLiteral("RDP Mode has changed to: %1").arg(mode));
    if (mode != 1) {
        RDPPasteScripts::loadRDPPasteScript();
    }
}

void MicViewController::externalSCCall(const Notification& notification)
{
    const QVariant name = notification.userInfo.value(NotificationUserInfoKeys::shortcutName);
    if (name.typeId() != QMetaType::QString) {
        LOG_ERROR(QStringLiteral("There was an error getting the shortcutName contents"));
        return;
    }
    processShortcut(name.toString());
}

void MicViewController::externalPasteToRDP(const Notification&)
{
    LOG_INFO(QStringLiteral("In externalPasteToRDP function"));
    RDPPasteScripts::lazyPasteRDP(RDPPasteScripts::externalPasteNote);
}

void MicViewController::updateTargetWindow()
{
    TransferTextController::shared().setLastFocusedWindow();
}

// ---------------------------------------------------------------------------------------------------------------
// Gear menu

void MicViewController::showGearMenu()
{
    GearMenu::popUp(*this, m_ui->qmButton);
}

void MicViewController::onSettingsTouched()
{
    LOG_INFO(QStringLiteral("Settings opened from Popup"));
    WindowFactory::shared().openPreferencesWindow();
}

void MicViewController::onClipboardTouched()
{
    LOG_INFO(QStringLiteral("Clipboard History Menu clicked"));
    ClipboardHistory::openWindow();
}

void MicViewController::onShortcutsTouched()
{
    LOG_INFO(QStringLiteral("Shortcut Popup Menu Clicked"));
    if (!m_hooks.openShortcutPopupWindow) {
        reportMissingPart(QStringLiteral("shortcut picker"));
        return;
    }
    m_hooks.openShortcutPopupWindow();
}

void MicViewController::onSignOutTouched()
{
    LOG_INFO(QStringLiteral("Sign Out Menu Clicked"));
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->signOut();
    }
}

void MicViewController::onQuitTouched()
{
    LOG_INFO(QStringLiteral("Quit menu clicked"));
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->terminate();
    } else {
        QApplication::quit();
    }
}

void MicViewController::appLogout(bool forced)
{
    if (!forced && isPhoneMode() && m_hooks.deregisterDestination) {
        m_hooks.deregisterDestination(
            [] { LOG_INFO(QStringLiteral("Deregistration action complete with response code due to app logout")); });
    }
    if (m_isHIDMonitorRunning && m_hooks.stopHidMonitoring) {
        m_hooks.stopHidMonitoring();
    }
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->forceLogout();
    }
}
