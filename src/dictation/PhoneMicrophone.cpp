/*
 * Turns each event the poller delivers into its action and ties the poller and the follower
 * together. The constructor hands the poller a handler that calls dispatch, and gives the follower
 * an end handler that tells the poller the dictation has ended, so a registration change held back
 * during it is made then. Deregistration first ends a followed dictation when the mode setting has
 * already left the phone modes. At quit, a dictation still in the following state is stopped as if
 * its key had been released. The dictation mode is read from the settings at each use, never kept.
 */
#include "dictation/PhoneMicrophone.h"

#include <QStringList>

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"

namespace {

// Read from the settings on every call, so dispatch and deregistration see a mode changed at any
// time since construction.
DictationModes currentMode()
{
    return Defaults::get(SettingsKeys::dictationMode);
}

bool phoneMode()
{
    return isPhoneMode(currentMode());
}

} // namespace

// m_follower is declared before m_poller in the header, so it is built first and the reference the
// poller takes to it already points at a constructed object.
PhoneMicrophone::PhoneMicrophone(PhoneService& service, PhoneWindow& window, QObject* parent)
    : QObject(parent), m_service(service), m_window(window), m_follower(service, window),
      m_poller(service, window, m_follower, [this](const EventCodable& event) { dispatch(event); })
{
    // Without this, a re-registration or deregistration asked for during a dictation would stay
    // held in the poller and never be made.
    m_follower.setEndHandler([this] { m_poller.dictationEnded(); });
}

PhoneMicrophone::~PhoneMicrophone() = default;

void PhoneMicrophone::reRegisterDestination(MainWindowHooks::ReRegistration trigger)
{
    m_poller.reRegisterDestination(trigger);
}

void PhoneMicrophone::deregisterDestination(std::function<void()> completion)
{
    // The mode has already left the phone modes (a change to the local mode), so the dictation is
    // ended with modeChange before the poller is asked; the poller then finds nothing followed and
    // deregisters at once instead of holding the change.
    if (!phoneMode()) {
        m_follower.endDictation(EndReason::modeChange);
    }
    m_poller.deregisterDestination(std::move(completion));
}

void PhoneMicrophone::releaseForQuit()
{
    // Only a dictation whose key is still down is stopped; one in any other state, such as waiting
    // for its text, is left to finish as it is.
    if (m_follower.state() == State::following) {
        LOG_INFO(QStringLiteral("The program is ending during a phone dictation; taking its key as released"));
        m_follower.stopFollowing();
    }
}

// Each phone event to its action: the dictation events to the follower, shortcut recordings and key commands to
// the window.
void PhoneMicrophone::dispatch(const EventCodable& event)
{
    const QString& eventClass = event.eventClass;
    if (eventClass == QStringLiteral("dictation")) {
        // Taken before heard() and startFollowing can change the state, so the log reports the
        // state the key press found.
        const bool inProcess = m_follower.state() == State::following;
        if (m_follower.active()) {
            m_follower.heard();
        }
        if (event.event == QStringLiteral("key-pressed")) {
            LOG_INFO(QStringLiteral("Received Start Dictation Keypress. ") +
                     (inProcess ? QStringLiteral("Wireless Dictation In Progress. We should ignore and display flyout")
                                : QStringLiteral("No Wireless dictation in progress. Starting a new dictation....")));
            // Called even when a dictation is already followed; the follower decides what a second
            // press does. The way the last answered registration carried is passed on, and it is
            // empty before any registration was answered.
            m_follower.startFollowing(event, m_poller.registeredWebsocket());
        } else if (event.event == QStringLiteral("key-released")) {
            LOG_INFO(QStringLiteral("Received End Dictation Keypress. ") +
                     (m_follower.state() == State::following
                          ? QStringLiteral("Wireless Dictation In Progress. We will stop")
                          : QStringLiteral("No Wireless dictation in progress. Ignoring")));
            // A release with nothing followed is only logged.
            if (m_follower.state() == State::following) {
                m_follower.stopFollowing();
            }
        } else if (event.event == QStringLiteral("audio-complete")) {
            // Without an id there is nothing to report to the service, so the user is alerted and
            // no request goes out.
            if (event.id.isEmpty()) {
                m_window.showAlert(QStringLiteral("Error"), QStringLiteral("No dictation ID found. Can't continue"));
                return;
            }
            LOG_INFO(QStringLiteral("Sending Audiodone for dictation ID: ") + event.id);
            // The answer is only logged; a failure here changes no state.
            m_service.sendAudioDone(event.id, [](const WirelessResult& result) {
                LOG_INFO(QStringLiteral("****----->Set Audio Done Success? ") +
                         (result.success ? QStringLiteral("true") : QStringLiteral("false")));
            });
        } else if (event.event == QStringLiteral("observer-key")) {
            m_follower.onObserverKey(event);
        }
        return;
    }
    if (eventClass == QStringLiteral("shortcut")) {
        if (event.event == QStringLiteral("key-pressed")) {
            LOG_INFO(QStringLiteral("Received Voice Matching Keypress"));
            m_window.rememberTarget();
            m_window.setMicButtonState(currentMode(), MicButtonState::shortcutRecording);
        } else if (event.event == QStringLiteral("key-released")) {
            LOG_INFO(QStringLiteral("Shortcut recording has completed"));
            m_window.setMicButtonState(currentMode(), MicButtonState::waitingForShortcut);
        } else if (event.event == QStringLiteral("audio-complete")) {
            LOG_INFO(QStringLiteral("Shortcut audio is ready for processing"));
            // A missing AudioURL becomes an empty string and takes the same path as an empty one.
            const QString audioURL = event.statsAsProperties.AudioURL.value_or(QString());
            if (audioURL.isEmpty()) {
                m_window.showAlert(QStringLiteral("Error"),
                                   QStringLiteral("No wireless mic audio URL found. Can't continue"));
                // Nothing will be matched: the window must not keep waiting for a shortcut.
                m_window.setMicButtonState(currentMode(), MicButtonState::idle);
                return;
            }
            m_window.setMicButtonState(currentMode(), MicButtonState::waitingForShortcut);
            m_window.matchShortcut(audioURL);
        }
        return;
    }
    if (eventClass == QStringLiteral("key-command")) {
        // A key command without data is dropped without a log line.
        if (!event.eventData) {
            return;
        }
        const QString& data = *event.eventData;
        if (data == QStringLiteral("next-field-action")) {
            LOG_INFO(QStringLiteral("Received next field key press"));
            m_window.nextField();
        } else if (data == QStringLiteral("previous-field-action")) {
            LOG_INFO(QStringLiteral("Received prev field key press"));
            m_window.previousField();
        } else if (data == QStringLiteral("open select and say")) {
            LOG_INFO(QStringLiteral("Received Transfer Text Command"));
            m_window.transferScratchpad();
        } else {
            // For example "RemoteShortcutTriggered__1500" splits into two parts and shows the look
            // for 1500; with no second part, or one like "abc" that does not parse, 3.0 is used.
            // split returns at least one element even for an empty string, so first() always has
            // one.
            const QStringList parts = data.split(QStringLiteral("__"));
            if (parts.first() == QStringLiteral("RemoteShortcutTriggered")) {
                m_window.rememberTarget();
                bool ok = false;
                const double milliseconds = parts.size() > 1 ? parts.at(1).toDouble(&ok) : 0.0;
                m_window.showShortcutLook(ok ? milliseconds : 3.0);
            } else {
                LOG_INFO(QStringLiteral("Trying to run ") + data);
                // Any other data is taken as the name of a shortcut for the window to run.
                m_window.processShortcut(data);
            }
        }
        return;
    }
    // Events of any other class are only logged.
    LOG_INFO(QStringLiteral("No mapped action found"));
}
