/*
 * Reacts to notifications sent to the main window: sleep and wake, changes of phone connection or
 * client name, recording mode changes, buffer size, transfer mode, and outside shortcut and paste
 * requests. Each switches the window between phone and local microphone handling through its
 * hooks, key handler and audio streamer. It reads and writes the window's private state directly.
 * `m_isHIDMonitorRunning` records whether monitoring was started, and is set even when the start
 * hook is empty. Empty hooks are skipped; only `activateDictationMode` logs a missing phone part.
 */
#include "dictation/MainWindowNotificationHandlers.h"

#include <QVariant>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "dictation/AudioStreamer.h"
#include "dictation/KeyHandler.h"
#include "dictation/LocalDictation.h"
#include "dictation/MainWindowLooks.h"
#include "dictation/MainWindowMenuActions.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/RDPPasteScripts.h"

MainWindowNotificationHandlers::MainWindowNotificationHandlers(MicViewController& window) : m_window(window) {}

void MainWindowNotificationHandlers::activateDictationMode()
{
    // In a phone mode the phone side registers afresh as on window load, and no local microphone
    // setup happens.
    if (MicViewController::isPhoneMode()) {
        if (m_window.m_hooks.reRegisterDestination) {
            m_window.m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::windowLoad);
        } else {
            MainWindowMenuActions::reportMissingPart(QStringLiteral("phone microphone"));
        }
        return;
    }
    if (!m_window.checkForMicrophonePermission()) {
        // Without permission HID monitoring is not started and the flag stays as it was.
        DialogHelpers::showAlert(QStringLiteral("Microphone Access Required"), m_window.microphoneUnavailableMessage());
        return;
    }
    // Set before the hook check, so the flag reads true even when no start hook exists.
    m_window.m_isHIDMonitorRunning = true;
    if (m_window.m_hooks.startHidMonitoring) {
        // Both callbacks capture `this`, so these handlers must outlive the monitoring they start.
        m_window.m_hooks.startHidMonitoring([this](const QString& command) { m_window.runCommand(command); },
                                            [this](RFDevice* device) { m_window.setConnectedDevice(device); });
    }
}

void MainWindowNotificationHandlers::macWakingFromSleep(const Notification&)
{
    LOG_INFO(QStringLiteral("Received wake up notification from macOS"));
    // Sleep and wake matter only in a phone mode; a local microphone keeps running.
    if (MicViewController::isPhoneMode() && m_window.m_hooks.reRegisterDestination) {
        m_window.m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::wakeFromSleep);
    }
}

void MainWindowNotificationHandlers::macGoingToSleep(const Notification&)
{
    LOG_INFO(QStringLiteral("Received going to sleep notification from macOS"));
    if (MicViewController::isPhoneMode() && m_window.m_hooks.deregisterDestination) {
        LOG_INFO(QStringLiteral("De-registering Wireless mic due to mac going to sleep"));
        m_window.m_hooks.deregisterDestination([] { LOG_INFO(QStringLiteral("De-registration action complete")); });
    }
}

void MainWindowNotificationHandlers::wmConnectionTypeChange(const Notification&)
{
    LOG_INFO(QStringLiteral("wmConnectionType Changed. Need to deregister and register again"));
    // Unlike wake, this re-registers in any mode, leaving the phone side to act on it.
    if (m_window.m_hooks.reRegisterDestination) {
        m_window.m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::connectionTypeChange);
    }
}

void MainWindowNotificationHandlers::clientNameChanged(const Notification&)
{
    LOG_INFO(QStringLiteral("Wireless Client Name changed"));
    if (m_window.m_hooks.reRegisterDestination) {
        m_window.m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::clientNameChange);
    }
}

void MainWindowNotificationHandlers::micModeChanged(const Notification& notification)
{
    LOG_INFO(QStringLiteral("In Recording Mode Change Notification"));
    const QVariant modeValue = notification.userInfo.value(NotificationUserInfoKeys::micMode);
    const QVariant featureValue = notification.userInfo.value(NotificationUserInfoKeys::featureUpdate);
    bool isInteger = false;
    // `toInt` alone accepts strings and doubles, so the type is checked as well. A mode sent as
    // the string "2" is rejected, though it converts.
    const int rawMode = modeValue.toInt(&isInteger);
    const std::optional<DictationModes> micMode =
        modeValue.typeId() == QMetaType::Int || modeValue.typeId() == QMetaType::LongLong ||
                modeValue.typeId() == QMetaType::UInt || modeValue.typeId() == QMetaType::ULongLong
            ? dictationModesFromRaw(rawMode)
            : std::nullopt;
    // A mode that is unknown, not an integer type, or sent without a boolean feature flag is only
    // logged, under the key "recMode", and ignored.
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
    if (m_window.dictating()) {
        LOG_INFO(QStringLiteral("Recording mode changed during a recording; stopping it first"));
        m_window.stopDictation();
    }
    // Timers of the mode being left would otherwise keep working for it.
    m_window.m_looks->stopTargetTracking();
    m_window.m_looks->cancelShortcutLook();
    // Whatever the target mode, the button returns to the idle look first.
    m_window.setMicButtonState(MicViewController::currentMode(), MicButtonState::idle);

    // A feature update takes this branch even when the new mode is local. HID monitoring is then
    // stopped and is not started again here.
    if (MicViewController::isPhone(*micMode) || featureUpdate) {
        LOG_INFO(QStringLiteral("micModeChanged to wireless and/or websocketModeChanged while in wireless mode"));
        if (m_window.m_hooks.reRegisterDestination) {
            m_window.m_hooks.reRegisterDestination(MainWindowHooks::ReRegistration::recordingModeChange);
        }
        if (m_window.m_isHIDMonitorRunning) {
            m_window.m_isHIDMonitorRunning = false;
            LOG_INFO(QStringLiteral("In Micmode change. Stopping HID Monitoring"));
            // The connected device is forgotten with the monitoring, so no microphone light is
            // written to it afterwards.
            m_window.m_connectedDevice = nullptr;
            if (m_window.m_hooks.stopHidMonitoring) {
                m_window.m_hooks.stopHidMonitoring();
            }
            m_window.m_keyHandler->removeMonitors();
        }
        if (MicViewController::isPhone(*micMode)) {
            // No hot key works in the phone modes, however the local mode was set up.
            m_window.m_keyHandler->removeMonitors();
        }
        return;
    }

    // From here the new mode is local and not a feature update. The phone registration is dropped,
    // and its completion just logs.
    LOG_INFO(QStringLiteral("De-registering Wireless mic due to mic type change"));
    if (m_window.m_hooks.deregisterDestination) {
        m_window.m_hooks.deregisterDestination(
            [] { LOG_INFO(QStringLiteral("Deregistration action complete with response code")); });
    }
    // Monitoring is started only when not already running, which avoids two monitors reporting
    // each button.
    if (!m_window.m_isHIDMonitorRunning) {
        LOG_INFO(QStringLiteral("In Micmode change. Starting HID Monitoring"));
        m_window.m_connectedDevice = nullptr;
        m_window.m_isHIDMonitorRunning = true;
        if (m_window.m_hooks.startHidMonitoring) {
            m_window.m_hooks.startHidMonitoring([this](const QString& command) { m_window.runCommand(command); },
                                                [this](RFDevice* device) { m_window.setConnectedDevice(device); });
        }
    }
    // Hot keys are installed on every switch to local, even when monitoring was already running.
    m_window.m_keyHandler->installMonitors();
}

void MainWindowNotificationHandlers::bufferSizeChanged(const Notification&)
{
    // The streamer reloads the size first, so the log shows the new value.
    m_window.m_streamer->reloadBufferSize();
    LOG_INFO(
        QStringLiteral("Received notice that buffer size changed. It's now %1").arg(m_window.m_streamer->bufferSize()));
}

void MainWindowNotificationHandlers::RDPModeChanged(const Notification&)
{
    const int mode = Defaults::get(SettingsKeys::transferMode);
    LOG_INFO(QStringLiteral("RDP Mode has changed to: %1").arg(mode));
    // Every transfer mode other than 1 reloads the paste script; mode 1 leaves it as it was.
    if (mode != 1) {
        RDPPasteScripts::loadRDPPasteScript();
    }
}

void MainWindowNotificationHandlers::externalSCCall(const Notification& notification)
{
    const QVariant name = notification.userInfo.value(NotificationUserInfoKeys::shortcutName);
    // Only a string value is taken; any other type, or a missing key, is logged and dropped.
    if (name.typeId() != QMetaType::QString) {
        LOG_ERROR(QStringLiteral("There was an error getting the shortcutName contents"));
        return;
    }
    m_window.processShortcut(name.toString());
}

void MainWindowNotificationHandlers::externalPasteToRDP(const Notification&)
{
    LOG_INFO(QStringLiteral("In externalPasteToRDP function"));
    RDPPasteScripts::lazyPasteRDP(RDPPasteScripts::externalPasteNote);
}
