#include "dictation/LocalDictation.h"

#include <QPointer>
#include <cmath>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "dictation/AudioStreamer.h"
#include "dictation/Dictation.h"
#include "dictation/DictationDestinations.h"
#include "dictation/MainWindowLooks.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PreviewWindowController.h"
#include "dictation/TransferTextController.h"
#include "platform/Platform.h"
#include "preferences/PreferencesHelper.h"

namespace {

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

// How an optional text is written into the log lines (the service's log readers expect this form).
QString optionalText(const std::optional<QString>& text)
{
    return text ? QStringLiteral("Optional(\"%1\")").arg(*text) : QStringLiteral("nil");
}

} // namespace

LocalDictation::LocalDictation(MicViewController& window) : m_window(window) {}

LocalDictation::~LocalDictation()
{
    releaseScreenSleep();
}

// ---------------------------------------------------------------------------------------------------------------
// Recording control

void LocalDictation::runCommand(const QString& command)
{
    LOG_DEBUG(QStringLiteral("In runCommand function"));
    LOG_DEBUG(QStringLiteral("Dictating State is: ") + boolText(m_window.dictating()) +
              QStringLiteral(" and command is: ") + command);
    // The recording state is read when the command runs, not when it was queued: a press and a release that
    // arrive together must see each other's effect, or the release would leave the recording running.
    QMetaObject::invokeMethod(
        &m_window,
        [this, command] {
            const bool d = m_window.dictating();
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
                m_window.vcShortcutBtn();
            } else if (command == QStringLiteral("PREVFIELD")) {
                LOG_DEBUG(QStringLiteral("Previous Field Command Received"));
                m_window.previousField();
            } else if (command == QStringLiteral("NEXTFIELD")) {
                LOG_DEBUG(QStringLiteral("Next Field Command Received"));
                m_window.nextField();
            } else if (command == QStringLiteral("TRANSFERTEXT")) {
                LOG_DEBUG(QStringLiteral("Transfer Text Command Received"));
                m_window.transferScratchpadContents();
            } else if (command == QStringLiteral("CLIPHISTORY")) {
                LOG_DEBUG(QStringLiteral("CLIPHISTORY KEY PRESSED"));
                m_window.openClipboardHistoryWindow();
            } else if (command == QStringLiteral("SCPOPUP")) {
                LOG_DEBUG(QStringLiteral("SHORTCUT POPUP KEY PRESSED"));
                m_window.openShortcutPopupWindow();
            } else {
                LOG_INFO(QStringLiteral("No command mapped to that key"));
            }
        },
        Qt::QueuedConnection);
}

void LocalDictation::recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime)
{
    Q_UNUSED(pressTime);
    // A setting changed during a recording takes effect from the next one.
    const RecordingBehaviour behaviour =
        dictatingState ? m_recordingBehaviour : Defaults::get(SettingsKeys::recordingBehaviour);
    LOG_DEBUG(QStringLiteral("In Record handler"));
    LOG_DEBUG(QStringLiteral("Key pressed is: ") + keyPressed);
    LOG_DEBUG(QStringLiteral("Recording Behaviour: ") + behaviourName(behaviour));

    const auto flip = [this] { m_window.setDictating(!m_window.dictating()); };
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

RecordingBehaviour LocalDictation::recordingBehaviour() const
{
    return m_window.dictating() ? m_recordingBehaviour : Defaults::get(SettingsKeys::recordingBehaviour);
}

void LocalDictation::startDictating()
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
    if (MicViewController::currentMode() != DictationModes::localWebsockets) {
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
    m_window.setDictating(true);
    startDictation();
}

void LocalDictation::refuseStart()
{
    m_window.setDictating(false);
    releaseScreenSleep();
}

void LocalDictation::startDictation()
{
    // The text so far of the dictation before stays with that one (its session keeps it for its end); none of it
    // may be delivered again as this one's.
    m_currentDictationText.clear();
    ++m_starts;
    m_recordingBehaviour = Defaults::get(SettingsKeys::recordingBehaviour);
    TransferTextController& transfer = TransferTextController::shared();
    transfer.setLastFocusedWindow();
    const std::optional<Workspace::Application> target = transfer.lastFocusedApplication();
    LOG_INFO(QStringLiteral("In StartDictation function. Target window should be: ") +
             optionalText(target ? std::optional<QString>(target->name) : std::nullopt));
    LOG_INFO(QStringLiteral("**RECORDING STARTED**"));
    if (m_window.m_isHIDMonitorRunning) {
        LOG_INFO(QStringLiteral("Active HD Mic is: ") + Defaults::get(SettingsKeys::hidDevice));
        writeMicrophoneLight(QStringLiteral("Red"));
    }
    m_window.setMicButtonState(MicViewController::currentMode(), MicButtonState::recording);
    m_window.textOutputWindowControl(PreviewWindowActions::open, PreferencesHelper::getAllTextToScratchpadAction());
    // Decided once, now that the pad is open if it is to take this dictation: every word of it goes there.
    m_dictation = m_window.destinations().begin();
    m_window.m_looks->setBorderColor(MicButtonLooks::recordingBorderColorIndex);
    m_window.m_looks->startIndicator();
    // Should the capture not start, the recording has ended as a stop (the light off, the display-sleep hold
    // released), the window has been reset as after a quick stop, and the user told.
    m_window.m_streamer->startAudioListening(m_dictation);
}

void LocalDictation::stopDictation()
{
    LOG_INFO(QStringLiteral("Re-enabling screen sleep"));
    releaseScreenSleep();
    const MicButtonLook waiting =
        MicButtonLooks::look(MicViewController::currentMode(), MicButtonState::waitingForText);
    if (MicViewController::isPhoneMode()) {
        m_window.applyMicButtonLook(waiting.image, waiting.border, true, waiting.tint, true, true);
    } else {
        // The local waiting look keeps the button usable, so a new dictation can start at once.
        m_window.applyMicButtonLook(waiting.image, waiting.border, true, waiting.tint, true, false);
    }
    // From the release on, quitting waits for this dictation's words.
    m_window.destinations().released(m_dictation);
    // The meter goes to zero and stops; the next audio buffer ends the recording.
    m_window.m_streamer->stopDictation();
    if (m_window.m_isHIDMonitorRunning) {
        writeMicrophoneLight(QStringLiteral("Off"));
    }
}

bool LocalDictation::checkForMicrophonePermission()
{
    AudioInput& input = Platform::current().audioInput();
    const bool granted = input.isAvailable();
    LOG_DEBUG(QStringLiteral("Microphone permission is set to : ") +
              (granted ? QStringLiteral("authorized")
                       : QStringLiteral("denied (") + input.unavailableReason() + QLatin1Char(')')));
    return granted;
}

QString LocalDictation::microphoneUnavailableMessage()
{
    // There is no permission to grant here: what stands in the way is named (no input, an unreadable audio file).
    const QString reason = Platform::current().audioInput().unavailableReason();
    return reason.isEmpty() ? MicViewController::microphoneAccessMessage : reason;
}

void LocalDictation::disableScreenSleep(const QString& reason)
{
    if (m_sleepDisabled) {
        return;
    }
    m_sleepDisabled = Platform::current().sleepInhibitor().hold(reason);
}

void LocalDictation::releaseScreenSleep()
{
    if (!m_sleepDisabled || !Platform::isInstalled()) {
        return;
    }
    Platform::current().sleepInhibitor().release();
    m_sleepDisabled = false;
}

void LocalDictation::writeMicrophoneLight(const QString& command)
{
    if (m_window.m_connectedDevice && m_window.m_hooks.writeMicrophoneLight) {
        m_window.m_hooks.writeMicrophoneLight(*m_window.m_connectedDevice, command,
                                              Defaults::get(SettingsKeys::hidDevice));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Results

std::optional<QString> LocalDictation::takePartialText(const Dictation& dictationObject)
{
    LOG_DEBUG(QStringLiteral("In the MicViewController onTextReceived"));
    if (!dictationObject.data) {
        LOG_DEBUG(QStringLiteral("No data received"));
        return std::nullopt;
    }
    const QString text = dictationObject.data->text.value_or(QString());
    LOG_DEBUG(QStringLiteral("onTextReceived Text String is: ") + text);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    m_currentDictationText = text;
    return text;
}

void LocalDictation::onDictationText(DictationId dictation, const Dictation& dictationObject)
{
    DictationDestinations& destinations = m_window.destinations();
    if (!destinations.destinationOf(dictation)) {
        LOG_WARNING(QStringLiteral("A partial text of an unknown dictation is dropped"));
        return;
    }
    const std::optional<QString> partial = takePartialText(dictationObject);
    if (!partial) {
        return;
    }
    const QString& text = *partial;
    destinations.noteText(dictation, text);
    destinations.deliverPartial(dictation, dictationObject, text);
}

void LocalDictation::onDictationFinalText(DictationId dictation, const Dictation& dictationObject)
{
    LOG_DEBUG(QStringLiteral("In the MicViewController onFinalTextReceived"));
    m_currentDictationText.clear();
    // A final message without data still ends the dictation: as an empty result, with nothing delivered.
    const std::optional<Dictation> message =
        dictationObject.data ? std::optional<Dictation>(dictationObject) : std::nullopt;
    ++m_pendingDeliveries;
    const int starts = m_starts;
    Platform::current().scheduler().after(
        MicViewController::finalTextDelay,
        [this, dictation, message, starts] {
            --m_pendingDeliveries;
            finishDictationFinal(dictation, message, starts != m_starts);
        },
        &m_window);
}

void LocalDictation::finishDictationFinal(DictationId dictation, const std::optional<Dictation>& message, bool replaced)
{
    DictationDestinations& destinations = m_window.destinations();
    if (m_window.dictating() || replaced) {
        // The final text of an earlier dictation, settling while the user records (or waits for) the next one: the
        // words are delivered, but the looks and the preview belong to the dictation now running.
        if (message) {
            destinations.deliverFinal(dictation, *message);
        } else {
            destinations.finish(dictation);
        }
        LOG_INFO(QStringLiteral("Dictation Complete"));
        return;
    }
    const std::optional<DictationDestination> destination = destinations.destinationOf(dictation);
    const DictationModes mode = MicViewController::currentMode();
    if (message && destination && !destination->isScratchPad()) {
        NotificationCenter::shared().post(
            PreviewNotifications::updatePreviewDictation,
            {{PreviewNotifications::textKey, message->data->substitutedText.value_or(QString())}});
    }
    m_window.setMicButtonState(mode, MicButtonState::idle);
    m_window.textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
    if (message) {
        destinations.deliverFinal(dictation, *message);
    } else {
        destinations.finish(dictation);
    }
    LOG_INFO(QStringLiteral("Dictation Complete"));
}

void LocalDictation::onEarlierDictationText(DictationId dictation, const Dictation& dictationObject)
{
    // A Direct Text piece of a replaced dictation is still typed, into its own window; without Direct Text its
    // partial text has nowhere to show (the preview is the running dictation's).
    const QString text = dictationObject.data ? dictationObject.data->text.value_or(QString()) : QString();
    if (m_window.destinations().typesPieces(dictation)) {
        m_window.destinations().deliverPiece(dictation, text);
    }
}

void LocalDictation::onEarlierDictationFinalText(DictationId dictation, const Dictation& dictationObject)
{
    LOG_DEBUG(QStringLiteral("Final text of an earlier dictation received"));
    if (!dictationObject.data) {
        m_window.destinations().finish(dictation);
        return;
    }
    // The partial text, the looks and the preview belong to the dictation that runs now: only the words go.
    ++m_pendingDeliveries;
    Platform::current().scheduler().after(
        MicViewController::finalTextDelay,
        [this, dictation, dictationObject] {
            --m_pendingDeliveries;
            m_window.destinations().deliverFinal(dictation, dictationObject);
            LOG_INFO(QStringLiteral("Dictation Complete"));
        },
        &m_window);
}

void LocalDictation::onEarlierDictationFailed(DictationId dictation, const QString& textSoFar,
                                              const QString& displayMessage)
{
    LOG_INFO(QStringLiteral("An earlier dictation ended before its final text"));
    DictationDestinations& destinations = m_window.destinations();
    // Its pieces were typed as they came: only its record is left, for the history.
    destinations.deliverTextSoFar(dictation, destinations.typesPieces(dictation) ? QString() : textSoFar);
    if (!displayMessage.isEmpty()) {
        alertWhenDelivered(true, displayMessage, false);
    }
}

bool LocalDictation::deliveryPending() const
{
    return m_pendingDeliveries > 0;
}

void LocalDictation::onWSError(DictationId dictation, bool alertUser, const QString& displayMessage, bool forceLogout)
{
    LOG_INFO(QStringLiteral("Websocket Error Has Occurred"));
    const QString windowText = std::exchange(m_currentDictationText, QString());
    DictationDestinations& destinations = m_window.destinations();
    if (destinations.typesPieces(dictation)) {
        // Everything recognised so far has been typed already; its own record goes to the history.
        destinations.deliverTextSoFar(dictation, QString());
    } else {
        // What it recognised goes where it started, once.
        const QString words = destinations.wordsOf(dictation);
        destinations.deliverTextSoFar(dictation, words.isEmpty() ? windowText : words);
    }
    m_window.m_looks->stopIndicator();
    m_window.setMicButtonState(MicViewController::currentMode(), MicButtonState::idle);
    m_window.textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
    m_window.m_streamer->stopMeter();
    m_window.setDictating(false);
    // The recording is over: the display may sleep again.
    releaseScreenSleep();
    if (m_window.m_isHIDMonitorRunning) {
        writeMicrophoneLight(QStringLiteral("Off"));
    }
    alertWhenDelivered(alertUser, displayMessage, forceLogout);
}

void LocalDictation::alertWhenDelivered(bool alertUser, const QString& displayMessage, bool forceLogout)
{
    if (!alertUser && !forceLogout) {
        return;
    }
    // The alert waits for the user; it is shown from the event loop, not from inside the session's report, and only
    // once the text so far has been pasted: shown before, it would take the paste keystroke meant for the target.
    QPointer<MicViewController> self(&m_window);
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
        &m_window);
}

void LocalDictation::onQuickStartStop()
{
    LOG_INFO(QStringLiteral("Quick dictation start stop triggered"));
    // Nothing of it was heard: there are no words to wait for.
    m_window.destinations().finish(m_dictation);
    m_window.m_streamer->clearHeldAudio();
    m_currentDictationText.clear();
    m_window.m_looks->stopIndicator();
    m_window.setMicButtonState(MicViewController::currentMode(), MicButtonState::idle);
    m_window.textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
    m_window.m_streamer->stopMeter();
    m_window.setDictating(false);
    releaseScreenSleep();
}
