#include "dictation/PhoneMicrophone.h"
#include "dictation/PhoneMicrophoneObserverDelegate.h"

#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

#include "core/AppStateManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/SupportedMobileMicrophones.h"
#include "core/UserDefaults.h"
#include "dictation/DictationState.h"
#include "dictation/TransferTextController.h"
#include "microphones/WirelessWebsocketHelper.h"
#include "platform/Platform.h"

const QString PhoneMicrophone::busyMessage = QStringLiteral("Dictation in progress. Please wait until finished");
const QString PhoneMicrophone::authLogoutMessage =
    QStringLiteral("The service refused this computer's credentials while listening for the phone microphone. "
                   "Please sign in again.");
const QString PhoneMicrophone::finalizingTitle = QStringLiteral("Scratchpad - Finalizing Dictation. Please Wait");
const QString PhoneMicrophone::endedEarlyMessage =
    QStringLiteral("The phone dictation was ended before its final text arrived. Recognized text has been copied to "
                   "the clipboard");
const QString PhoneMicrophone::revisedMessage =
    QStringLiteral("The final text changed words that Direct Text had already typed, so nothing more was typed. The "
                   "whole final text has been copied to the clipboard");

namespace {

using Trigger = MainWindowHooks::ReRegistration;

Scheduler& scheduler()
{
    return Platform::current().scheduler();
}

DictationModes currentMode()
{
    return Defaults::get(SettingsKeys::dictationMode);
}

bool isPhone(DictationModes mode)
{
    return mode == DictationModes::wirelessWebsocket || mode == DictationModes::wirelessHttp;
}

QString endReasonText(PhoneMicrophone::EndReason reason)
{
    using R = PhoneMicrophone::EndReason;
    switch (reason) {
    case R::finalText:
        return QStringLiteral("final text received");
    case R::finalTextRevised:
        return QStringLiteral("final text received, revising what Direct Text typed");
    case R::factoryFailure:
        return QStringLiteral("the dictation factory gave no dictation address");
    case R::missingObserverKey:
        return QStringLiteral("no observer key");
    case R::observerEnded:
        return QStringLiteral("the observer ended");
    case R::modeChange:
        return QStringLiteral("the recording mode changed to the local one");
    case R::signOut:
        return QStringLiteral("sign-out");
    case R::silence:
        return QStringLiteral("nothing was heard of it for a long time");
    }
    return {};
}

} // namespace

PhoneMicrophone::PhoneMicrophone(PhoneService& service, PhoneWindow& window, QObject* parent)
    : QObject(parent), m_service(service), m_window(window)
{
    m_settingsHandler = UserDefaults::standard().addChangeHandler([this](const QString& key) {
        if (key == SettingsKeys::useDirectText.name()) {
            // Settings may be written from any thread; and the preferences follow their own change with a
            // re-registration of their own, which a later turn finds under way.
            QMetaObject::invokeMethod(
                this, [this] { directTextChanged(); }, Qt::QueuedConnection);
        }
    });
}

PhoneMicrophone::~PhoneMicrophone()
{
    UserDefaults::standard().removeChangeHandler(m_settingsHandler);
    if (Platform::isInstalled()) {
        scheduler().cancel(m_pollTimer);
        scheduler().cancel(m_textTimer);
        scheduler().cancel(m_guard);
        scheduler().cancel(m_finalRetry);
        for (const auto& earlier : m_earlier) {
            scheduler().cancel(earlier->guard);
        }
    }
    if (m_observer) {
        m_observer->stop();
    }
    for (const auto& earlier : m_earlier) {
        earlier->observer->stop();
    }
}

bool PhoneMicrophone::phoneMode() const
{
    return isPhone(currentMode());
}

// ---------------------------------------------------------------------------------------------------------------
// Registration

void PhoneMicrophone::reRegisterDestination(Trigger trigger)
{
    if (!phoneMode() && trigger != Trigger::recordingModeChange) {
        // The name or connection type is only stored; the local mode has no destination to update.
        LOG_INFO(QStringLiteral("Not in a phone mode: the destination is not registered again"));
        return;
    }
    // A followed dictation goes on: its text comes from its own observer or dictation address, not from the
    // destination.
    stopPolling();
    m_advertisedDirectText.reset();
    const quint64 sequence = ++m_registrationGeneration;
    m_registering = true;
    const bool loud = trigger == Trigger::windowLoad || trigger == Trigger::wakeFromSleep;
    QPointer<PhoneMicrophone> self(this);
    m_service.deleteAllEventsFromDestination([this, self, sequence, trigger, loud](const WirelessResult& deleted) {
        if (!self || sequence != m_registrationGeneration) {
            return;
        }
        LOG_INFO((deleted.success ? QStringLiteral("Successfully deleted") : QStringLiteral("Failed to delete")) +
                 QStringLiteral(" existing events"));
        if (loud) {
            LOG_INFO(QStringLiteral("Starting wireless re-registration"));
        }
        m_service.deregisterDestination([this, self, sequence, trigger](const WirelessResult& deregistered) {
            if (!self || sequence != m_registrationGeneration) {
                return;
            }
            if (!deregistered.success) {
                // A destination that could not be removed is replaced all the same.
                LOG_WARNING(QStringLiteral("De-registration failed; registering again all the same"));
            } else if (trigger == Trigger::wakeFromSleep) {
                LOG_INFO(QStringLiteral("De-registration complete"));
            } else if (trigger != Trigger::windowLoad) {
                LOG_INFO(QStringLiteral("Wireless Microphone Deregistered.Now we are registering again"));
            }
            registerDestination(Defaults::get(SettingsKeys::clientName), [this, self, sequence,
                                                                          trigger](const WirelessResult&) {
                if (!self || sequence != m_registrationGeneration) {
                    return;
                }
                m_registering = false;
                switch (trigger) {
                case Trigger::windowLoad:
                    LOG_INFO(QStringLiteral("Registration should be complete. Lets start polling"));
                    break;
                case Trigger::wakeFromSleep:
                    LOG_INFO(
                        QStringLiteral("Registration should be complete after waking from sleep. Lets start polling"));
                    break;
                default:
                    LOG_INFO(QStringLiteral("Wireless mic registration complete"));
                    break;
                }
                startPolling();
            });
        });
    });
}

void PhoneMicrophone::deregisterDestination(std::function<void()> completion)
{
    if (!phoneMode()) {
        endDictation(EndReason::modeChange);
    }
    stopPolling();
    // A poll held before a sleep would otherwise hold back the first poll after the wake for up to its time limit.
    m_service.cancelPoll();
    m_pollInFlight = false;
    m_pollWanted = false;
    // A registration under way must not bring the destination back afterwards.
    ++m_registrationGeneration;
    m_registering = false;
    m_advertisedDirectText.reset();
    m_service.deregisterDestination([completion = std::move(completion)](const WirelessResult& result) {
        if (!result.noReply && completion) {
            completion();
        }
    });
}

void PhoneMicrophone::registerAgain()
{
    const quint64 sequence = ++m_registrationGeneration;
    const quint64 generation = m_pollGeneration;
    m_registering = true;
    QPointer<PhoneMicrophone> self(this);
    LOG_INFO(QStringLiteral("No destination registered: registering this computer again"));
    registerDestination(Defaults::get(SettingsKeys::clientName),
                        [this, self, sequence, generation](const WirelessResult&) {
                            if (!self || sequence != m_registrationGeneration) {
                                return;
                            }
                            m_registering = false;
                            makePollRequest(generation);
                        });
}

void PhoneMicrophone::registerDestination(const QString& displayName, WirelessClient::ResultCompletion completion)
{
    // The client reads the setting as it sends the registration.
    m_advertisedDirectText = Defaults::get(SettingsKeys::useDirectText);
    m_service.registerDestination(displayName, std::move(completion));
}

void PhoneMicrophone::directTextChanged()
{
    const bool directText = Defaults::get(SettingsKeys::useDirectText);
    if (!m_advertisedDirectText || *m_advertisedDirectText == directText || !(m_polling || m_registering) ||
        !phoneMode()) {
        // No registration stands, or the one under way or in place already says so.
        return;
    }
    if (m_state == State::following || m_state == State::waitingForText) {
        // Registering again now would delete the phone's pending events of this very dictation.
        m_directTextUpdatePending = true;
        return;
    }
    LOG_INFO(QStringLiteral("Direct Text was switched %1; registering the phone destination again")
                 .arg(directText ? QStringLiteral("on") : QStringLiteral("off")));
    reRegisterDestination(Trigger::recordingModeChange);
}

// ---------------------------------------------------------------------------------------------------------------
// The event poll

void PhoneMicrophone::startPolling()
{
    stopPolling();
    m_polling = true;
    m_backoff = 1.0;
    makePollRequest(m_pollGeneration);
}

void PhoneMicrophone::stopPolling()
{
    // Late answers of the old chain carry the old generation and are ignored.
    ++m_pollGeneration;
    m_polling = false;
    m_pollWanted = false;
    scheduler().cancel(m_pollTimer);
    m_pollTimer = 0;
}

void PhoneMicrophone::schedulePoll(double seconds)
{
    scheduler().cancel(m_pollTimer);
    const quint64 generation = m_pollGeneration;
    m_pollTimer = scheduler().after(
        seconds,
        [this, generation] {
            m_pollTimer = 0;
            makePollRequest(generation);
        },
        this);
}

double PhoneMicrophone::takeBackoff()
{
    const double delay = m_backoff;
    m_backoff = std::min(m_backoff * 2.0, maxBackoff);
    return delay;
}

void PhoneMicrophone::makePollRequest(quint64 generation)
{
    if (generation != m_pollGeneration || !m_polling) {
        return;
    }
    if (!phoneMode()) {
        LOG_INFO(QStringLiteral("Not in a phone mode: polling stops"));
        m_polling = false;
        return;
    }
    if (m_pollInFlight) {
        // The answer of an older chain is still out; this chain goes on once it is in.
        m_pollWanted = true;
        return;
    }
    if (!m_service.destinationRegistered()) {
        LOG_DEBUG(QStringLiteral("Make poll request called with no destination connected. Ignoring. Will retry in "
                                 "case registration in progress"));
        if (m_registering) {
            schedulePoll(notYetAvailableDelay);
            return;
        }
        // The registration failed: it is tried again, less and less often while it keeps failing.
        const double delay = takeBackoff();
        scheduler().cancel(m_pollTimer);
        m_pollTimer = scheduler().after(
            delay,
            [this, generation] {
                m_pollTimer = 0;
                if (generation == m_pollGeneration && m_polling) {
                    registerAgain();
                }
            },
            this);
        return;
    }
    LOG_DEBUG(QStringLiteral("***Checking for wireless event***"));
    m_pollInFlight = true;
    m_inFlightGeneration = generation;
    m_lastPollSent = scheduler().now();
    QPointer<PhoneMicrophone> self(this);
    m_service.popNextEvent(
        [this, self, generation](const std::optional<EventCodable>& event, const WirelessResult& result) {
            if (self) {
                handleWirelessEvent(generation, event, result);
            }
        });
}

void PhoneMicrophone::handleWirelessEvent(quint64 generation, const std::optional<EventCodable>& event,
                                          const WirelessResult& result)
{
    if (result.cancelled) {
        // Cancelled at a sleep; the chain it belonged to is gone.
        return;
    }
    if (generation == m_inFlightGeneration) {
        m_pollInFlight = false;
    }
    if (generation != m_pollGeneration || !m_polling) {
        // A held poll of the old chain that brings an event after the new registration is complete carries an
        // event of this computer's destination as it is now: it is handled rather than lost. Anything else of the
        // old chain is dropped.
        if (event && m_polling && !m_registering && result.success && phoneMode()) {
            LOG_INFO(QStringLiteral("Full event message: ") +
                     QString::fromUtf8(QJsonDocument(event->toJson()).toJson(QJsonDocument::Compact)));
            dispatch(*event);
        } else {
            LOG_DEBUG(QStringLiteral("Dropping the answer of a replaced poll"));
        }
        if (m_pollWanted && m_polling) {
            m_pollWanted = false;
            makePollRequest(m_pollGeneration);
        }
        return;
    }
    m_pollWanted = false;

    if (result.status == 401 || result.status == 403) {
        ++m_failedAuthAttempts;
        LOG_ERROR(QStringLiteral("Failed auth attempt %1 for popNextEvent").arg(m_failedAuthAttempts));
        if (m_failedAuthAttempts >= 2) {
            LOG_ERROR(QStringLiteral("Authentication Failure Polling For Events. Forcing user logout"));
            stopPolling();
            endDictation(EndReason::signOut);
            m_window.showAlert(QStringLiteral("Signed out"), authLogoutMessage);
            m_window.appLogout(true);
            return;
        }
        schedulePoll(authRetryDelay);
        return;
    }
    if (result.status == 404) {
        LOG_ERROR(QStringLiteral("Destination not yet available. Retrying in 1 second"));
        schedulePoll(notYetAvailableDelay);
        return;
    }
    m_failedAuthAttempts = 0;
    if (result.timedOut) {
        // A held poll that nothing answered in time says nothing bad about the service: poll again at once.
        LOG_DEBUG(QStringLiteral("The poll for phone events timed out; polling again"));
        makePollRequest(generation);
        return;
    }
    if (result.noReply || !result.success) {
        const double delay = takeBackoff();
        LOG_WARNING(QStringLiteral("Polling for phone events failed (status %1). Retrying in %2 s")
                        .arg(result.status)
                        .arg(delay));
        schedulePoll(delay);
        return;
    }
    m_backoff = 1.0;

    if (!event) {
        LOG_DEBUG(QStringLiteral("popNextEvent responded with an empty event"));
    } else if (!phoneMode()) {
        LOG_INFO(QStringLiteral("A phone event arrived in the local mode; dropped"));
    } else {
        LOG_INFO(QStringLiteral("Full event message: ") +
                 QString::fromUtf8(QJsonDocument(event->toJson()).toJson(QJsonDocument::Compact)));
        dispatch(*event);
        if (generation != m_pollGeneration || !m_polling) {
            // The event itself replaced or stopped the chain (a sign-out, say).
            return;
        }
    }
    if (!phoneMode()) {
        m_polling = false;
        return;
    }
    if (event) {
        makePollRequest(generation);
        return;
    }
    // An empty answer that came at once (a service that does not hold the poll) must not make a tight loop.
    const double since = scheduler().now() - m_lastPollSent;
    if (since >= emptyAnswerSpacing) {
        makePollRequest(generation);
    } else {
        schedulePoll(emptyAnswerSpacing - since);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The event dispatch

void PhoneMicrophone::dispatch(const EventCodable& event)
{
    const QString& eventClass = event.eventClass;
    if (eventClass == QStringLiteral("dictation")) {
        const bool inProcess = m_state == State::following;
        if (m_state == State::following || m_state == State::waitingForText) {
            heard();
        }
        if (event.event == QStringLiteral("key-pressed")) {
            LOG_INFO(QStringLiteral("Received Start Dictation Keypress. ") +
                     (inProcess ? QStringLiteral("Wireless Dictation In Progress. We should ignore and display flyout")
                                : QStringLiteral("No Wireless dictation in progress. Starting a new dictation....")));
            startFollowing(event);
        } else if (event.event == QStringLiteral("key-released")) {
            LOG_INFO(QStringLiteral("Received End Dictation Keypress. ") +
                     (m_state == State::following ? QStringLiteral("Wireless Dictation In Progress. We will stop")
                                                  : QStringLiteral("No Wireless dictation in progress. Ignoring")));
            if (m_state == State::following) {
                stopFollowing();
            }
        } else if (event.event == QStringLiteral("audio-complete")) {
            if (event.id.isEmpty()) {
                m_window.showAlert(QStringLiteral("Error"), QStringLiteral("No dictation ID found. Can't continue"));
                return;
            }
            LOG_INFO(QStringLiteral("Sending Audiodone for dictation ID: ") + event.id);
            m_service.sendAudioDone(event.id, [](const WirelessResult& result) {
                LOG_INFO(QStringLiteral("****----->Set Audio Done Success? ") +
                         (result.success ? QStringLiteral("true") : QStringLiteral("false")));
            });
        } else if (event.event == QStringLiteral("observer-key")) {
            onObserverKey(event);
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
            const QStringList parts = data.split(QStringLiteral("__"));
            if (parts.first() == QStringLiteral("RemoteShortcutTriggered")) {
                m_window.rememberTarget();
                bool ok = false;
                const double milliseconds = parts.size() > 1 ? parts.at(1).toDouble(&ok) : 0.0;
                m_window.showShortcutLook(ok ? milliseconds : 3.0);
            } else {
                LOG_INFO(QStringLiteral("Trying to run ") + data);
                m_window.processShortcut(data);
            }
        }
        return;
    }
    LOG_INFO(QStringLiteral("No mapped action found"));
}

// ---------------------------------------------------------------------------------------------------------------
// Following a phone dictation

void PhoneMicrophone::startFollowing(const EventCodable& event)
{
    if (m_state == State::waitingForText && m_way == Way::websocket) {
        // The key of the dictation on screen went up; its final text still comes through its own observer, and the
        // phone may start the next one right away.
        detachEarlier();
    }
    if (m_state == State::following || m_state == State::waitingForText) {
        m_window.showPopupMessage(busyMessage);
        return;
    }
    const QString audioURL = event.statsAsProperties.AudioURL.value_or(QString());
    if (audioURL.isEmpty()) {
        m_window.showAlert(QStringLiteral("Error"),
                           QStringLiteral("No wireless mic audio URL received. Can't continue"));
        return;
    }
    m_window.rememberTarget();
    const QStringList nameAndVersion =
        AppStateManager::splitNameAndVersion(event.statsAsProperties.microphone.value_or(QString()));
    LOG_DEBUG(QStringLiteral("Getting enum value for: ") + nameAndVersion.value(0));
    AppStateManager::currentMobileMic =
        supportedMobileMicrophonesFromRaw(nameAndVersion.value(0)).value_or(SupportedMobileMicrophones::none);
    AppStateManager::mobileMicVersion = nameAndVersion.value(1);

    const bool websocket =
        Defaults::get(SettingsKeys::useWebsockets) &&
        AppStateManager::currentMobileMic != SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid;
    ++m_dictationSerial;
    m_state = State::following;
    m_way = websocket ? Way::websocket : Way::http;
    m_dictatingURL.clear();
    m_observerOpened = false;
    m_textRequestInFlight = false;
    m_finalRequested = false;
    m_typedText.clear();
    m_lastText.clear();

    LOG_INFO(QStringLiteral("Starting wireless dictation"));
    m_window.holdDisplaySleep(QStringLiteral("Starting wireless recording"));
    m_service.updateLastActivity();
    m_window.setMicButtonState(currentMode(), MicButtonState::recording);
    m_window.openOutputWindows();
    m_window.setBusy(true);
    heard();
    if (websocket) {
        // The text comes once the phone's observer-key event has opened the observer.
        return;
    }
    const quint64 serial = m_dictationSerial;
    QPointer<PhoneMicrophone> self(this);
    m_service.dictationsFactory(audioURL, [this, self, serial](const std::optional<QString>& url,
                                                               const WirelessResult&) {
        if (!self || serial != m_dictationSerial || (m_state != State::following && m_state != State::waitingForText)) {
            return;
        }
        if (!url || url->isEmpty()) {
            endDictation(EndReason::factoryFailure);
            return;
        }
        m_dictatingURL = *url;
        scheduler().cancel(m_textTimer);
        m_textTimer = scheduler().every(
            textPollInterval, [this] { tickText(); }, this);
    });
}

void PhoneMicrophone::stopFollowing()
{
    LOG_INFO(QStringLiteral("In stop wireless recording"));
    LOG_INFO(QStringLiteral("Re-enabling screen sleep"));
    m_window.releaseDisplaySleep();
    m_state = State::waitingForText;
    m_window.setMicButtonState(currentMode(), MicButtonState::waitingForText);
    m_window.setScratchpadTitle(finalizingTitle);
    if (m_way == Way::websocket) {
        LOG_INFO(QStringLiteral("Wireless Dictation in progress. Let's stop it"));
    }
}

void PhoneMicrophone::tickText()
{
    if (m_state == State::idle || m_state == State::ended || m_dictatingURL.isEmpty() || m_finalRequested) {
        return;
    }
    if (m_textRequestInFlight) {
        return;
    }
    m_textRequestInFlight = true;
    const quint64 serial = m_dictationSerial;
    QPointer<PhoneMicrophone> self(this);
    m_service.getHypothesisText(
        m_dictatingURL, [this, self, serial](const QString& text, bool done, const WirelessResult& result) {
            if (!self || serial != m_dictationSerial) {
                return;
            }
            m_textRequestInFlight = false;
            if ((m_state != State::following && m_state != State::waitingForText) || m_finalRequested) {
                return;
            }
            if (result.noReply || !result.success) {
                // An empty text that is not done: the next tick asks again, so one failed request loses nothing.
                LOG_WARNING(QStringLiteral("A text request of the phone dictation failed (status %1); polling on")
                                .arg(result.status));
                return;
            }
            if (done) {
                heard();
                LOG_INFO(QStringLiteral("We have the zedu done command. Calling getFinalHypothesisText"));
                requestFinalText();
                return;
            }
            if (text.isEmpty() || text == m_lastText) {
                return;
            }
            m_lastText = text;
            heard();
            if (m_window.directTextInEffect() && !DictationState::scratchPadOpen) {
                const QString tail = directTextTail(m_typedText, text);
                if (tail.isEmpty()) {
                    return;
                }
                m_typedText += tail;
                m_window.onTextReceived(textRecord(tail, false));
                return;
            }
            m_window.onTextReceived(textRecord(text, false));
        });
}

void PhoneMicrophone::requestFinalText()
{
    m_finalRequested = true;
    scheduler().cancel(m_textTimer);
    m_textTimer = 0;
    m_finalRetry = 0;
    LOG_INFO(QStringLiteral("Requesting final hypothesis text"));
    const quint64 serial = m_dictationSerial;
    // The follower's own address: a re-registration in between cannot take it away.
    const QString url = m_dictatingURL;
    QPointer<PhoneMicrophone> self(this);
    m_service.getSubstitutedText(url, [this, self, serial](const QString& text, bool, const WirelessResult& result) {
        if (!self || serial != m_dictationSerial || (m_state != State::following && m_state != State::waitingForText)) {
            return;
        }
        if (result.noReply || !result.success) {
            // The service said the dictation is done: its final text is there to be fetched again.
            LOG_WARNING(QStringLiteral("The final text request failed (status %1); asking again").arg(result.status));
            m_finalRetry = scheduler().after(
                textPollInterval,
                [this, serial] {
                    if (serial == m_dictationSerial && m_finalRequested &&
                        (m_state == State::following || m_state == State::waitingForText)) {
                        requestFinalText();
                    }
                },
                this);
            return;
        }
        deliverFinal(text);
    });
}

void PhoneMicrophone::deliverFinal(const QString& text)
{
    LOG_INFO(QStringLiteral("Wrapping up Wireless Mic Dictation"));
    QString finalText = text;
    if (m_window.directTextInEffect() && !DictationState::scratchPadOpen) {
        if (!text.startsWith(m_typedText)) {
            // Typed text cannot be taken back: nothing more is typed, and the final text is not lost.
            LOG_INFO(QStringLiteral("The final text revises what Direct Text typed; it goes to the clipboard"));
            endDictation(EndReason::finalTextRevised);
            m_window.finishWithClipboardText(text, revisedMessage);
            return;
        }
        // What Direct Text typed stays typed; only what the final text adds is typed.
        finalText = directTextTail(m_typedText, text);
    }
    const Dictation record = textRecord(finalText, true);
    endDictation(EndReason::finalText);
    m_window.onFinalTextReceived(record);
}

QString PhoneMicrophone::directTextTail(const QString& typed, const QString& text)
{
    if (!text.startsWith(typed)) {
        return {};
    }
    return text.mid(typed.size());
}

Dictation PhoneMicrophone::textRecord(const QString& text, bool done)
{
    Dictation record;
    record.method = QStringLiteral("TEXT");
    DataObject data;
    data.kind = QStringLiteral("HYPOTHESISTEXT");
    data.textDone = done;
    data.text = text;
    if (done) {
        data.substitutedText = text;
    }
    record.data = data;
    return record;
}

void PhoneMicrophone::heard()
{
    scheduler().cancel(m_guard);
    const quint64 serial = m_dictationSerial;
    m_guard = scheduler().after(
        silenceLimit,
        [this, serial] {
            m_guard = 0;
            if (serial == m_dictationSerial) {
                LOG_WARNING(QStringLiteral("Nothing was heard of the phone dictation for %1 s; ending it with what it "
                                           "recognised")
                                .arg(silenceLimit));
                endDictation(EndReason::silence);
            }
        },
        this);
}

// ---------------------------------------------------------------------------------------------------------------
// The end

void PhoneMicrophone::endDictation(EndReason reason)
{
    if (m_state != State::following && m_state != State::waitingForText) {
        return;
    }
    LOG_INFO(QStringLiteral("Phone dictation ended: ") + endReasonText(reason));
    m_state = State::ended;
    m_lastEndReason = reason;
    scheduler().cancel(m_textTimer);
    m_textTimer = 0;
    scheduler().cancel(m_guard);
    m_guard = 0;
    scheduler().cancel(m_finalRetry);
    m_finalRetry = 0;
    m_textRequestInFlight = false;
    if (m_observer) {
        // Dropped later: this may run inside one of the observer's own reports.
        std::shared_ptr<PhoneObserver> observer(std::move(m_observer));
        std::shared_ptr<ObserverDelegate> delegate(std::move(m_observerDelegate));
        observer->stop();
        scheduler().after(0.0, [observer, delegate] {});
    }
    m_observerOpened = false;
    if (m_way == Way::http && !m_dictatingURL.isEmpty()) {
        const QString url = std::exchange(m_dictatingURL, QString());
        PhoneService& service = m_service;
        m_service.deregisterObserver(url, [&service, url](const WirelessResult&) {
            LOG_INFO(QStringLiteral("Deregistering Wireless Mic Dictation"));
            const QStringList parts = url.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (parts.isEmpty()) {
                LOG_INFO(QStringLiteral("Unable to update dictation product info as we don't have the dictation ID"));
                return;
            }
            service.updateDictationProductDetails(parts.last());
        });
    }
    m_dictatingURL.clear();
    m_window.releaseDisplaySleep();
    m_window.setBusy(false);
    m_window.zeroLevels();
    const bool recognised = !m_lastText.isEmpty() || !m_typedText.isEmpty();
    switch (reason) {
    case EndReason::finalText:
    case EndReason::finalTextRevised:
        // The final text's own handling shows the idle look and closes the preview after showing the text.
        break;
    case EndReason::observerEnded:
        // The observer's error report follows, and the window's handling of it delivers the text so far.
        break;
    case EndReason::silence:
        // The window delivers what was recognised so far and says the connection was lost.
        m_window.onWSError(true, WirelessWebsocketHelper::lostConnectionMessage, false);
        break;
    case EndReason::modeChange:
    case EndReason::signOut:
        if (recognised) {
            // A sign-out tells the user itself; the words go to the clipboard first either way.
            const bool modeChange = reason == EndReason::modeChange;
            m_window.onWSError(modeChange, modeChange ? endedEarlyMessage : QString(), false);
            break;
        }
        m_window.setMicButtonState(currentMode(), MicButtonState::idle);
        m_window.closePreview();
        break;
    case EndReason::factoryFailure:
    case EndReason::missingObserverKey:
        // Nothing was recognised: nothing is lost.
        m_window.setMicButtonState(currentMode(), MicButtonState::idle);
        m_window.closePreview();
        break;
    }
    if (std::exchange(m_directTextUpdatePending, false)) {
        // Not from inside the end, which may run inside one of the service's reports.
        scheduler().after(
            0.0, [this] { directTextChanged(); }, this);
    }
}
