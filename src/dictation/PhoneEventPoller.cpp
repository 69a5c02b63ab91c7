#include "dictation/PhoneEventPoller.h"

#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/PhoneDictationFollower.h"
#include "platform/Platform.h"

const QString PhoneEventPoller::authLogoutMessage =
    QStringLiteral("The service refused this computer's credentials while listening for the phone microphone. "
                   "Please sign in again.");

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

bool phoneMode()
{
    return isPhoneMode(currentMode());
}

} // namespace

PhoneEventPoller::PhoneEventPoller(PhoneService& service, PhoneWindow& window, PhoneDictationFollower& follower,
                                   EventHandler eventHandler, QObject* parent)
    : QObject(parent), m_service(service), m_window(window), m_follower(follower),
      m_eventHandler(std::move(eventHandler))
{
    m_settingsHandler = UserDefaults::standard().addChangeHandler([this](const QString& key) {
        if (key == SettingsKeys::useDirectText.name()) {
            // Settings may be written from any thread. This is the one road by which a change of Direct Text
            // (the Advanced tab's switch, the remote-desktop paste, a refusal of Direct Text) renews the
            // registration.
            QMetaObject::invokeMethod(
                this, [this] { directTextChanged(); }, Qt::QueuedConnection);
        }
    });
}

PhoneEventPoller::~PhoneEventPoller()
{
    UserDefaults::standard().removeChangeHandler(m_settingsHandler);
    if (Platform::isInstalled()) {
        scheduler().cancel(m_pollTimer);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Registration

void PhoneEventPoller::reRegisterDestination(Trigger trigger)
{
    if (!phoneMode() && trigger != Trigger::recordingModeChange) {
        // The name or connection type is only stored; the local mode has no destination to update.
        LOG_INFO(QStringLiteral("Not in a phone mode: the destination is not registered again"));
        return;
    }
    if (holdWhileFollowed([this, trigger] { reRegisterDestination(trigger); })) {
        return;
    }
    m_heldChange = {};
    stopPolling();
    m_advertisedDirectText.reset();
    const quint64 sequence = ++m_registrationGeneration;
    m_registering = true;
    const bool loud = trigger == Trigger::windowLoad || trigger == Trigger::wakeFromSleep;
    QPointer<PhoneEventPoller> self(this);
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

void PhoneEventPoller::deregisterDestination(std::function<void()> completion)
{
    // A change to the local mode has ended the followed dictation already.
    if (phoneMode() && holdWhileFollowed([this, completion] { deregisterDestination(completion); })) {
        return;
    }
    m_heldChange = {};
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

void PhoneEventPoller::registerAgain()
{
    const quint64 sequence = ++m_registrationGeneration;
    const quint64 generation = m_pollGeneration;
    m_registering = true;
    QPointer<PhoneEventPoller> self(this);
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

void PhoneEventPoller::registerDestination(const QString& displayName, WirelessClient::ResultCompletion completion)
{
    // The client reads the settings as it sends the registration.
    m_advertisedDirectText = Defaults::get(SettingsKeys::useDirectText);
    const bool websocket = Defaults::get(SettingsKeys::useWebsockets);
    QPointer<PhoneEventPoller> self(this);
    m_service.registerDestination(
        displayName, [this, self, websocket, completion = std::move(completion)](const WirelessResult& result) {
            if (self && result.success) {
                // The phone follows what the service holds from now on.
                m_registeredWebsocket = websocket;
            }
            if (completion) {
                completion(result);
            }
        });
}

void PhoneEventPoller::directTextChanged()
{
    const bool directText = Defaults::get(SettingsKeys::useDirectText);
    if (!m_advertisedDirectText || *m_advertisedDirectText == directText || !(m_polling || m_registering) ||
        !phoneMode()) {
        // No registration stands, or the one under way or in place already says so.
        return;
    }
    // A change held for a followed dictation registers with the settings of its time, Direct Text included.
    if (holdWhileFollowed([this] { directTextChanged(); }, true)) {
        return;
    }
    LOG_INFO(QStringLiteral("Direct Text was switched %1; registering the phone destination again")
                 .arg(directText ? QStringLiteral("on") : QStringLiteral("off")));
    reRegisterDestination(Trigger::recordingModeChange);
}

// ---------------------------------------------------------------------------------------------------------------
// The event poll

void PhoneEventPoller::startPolling()
{
    stopPolling();
    m_polling = true;
    m_backoff = 1.0;
    makePollRequest(m_pollGeneration);
}

void PhoneEventPoller::stopPolling()
{
    // Late answers of the old chain carry the old generation and are ignored.
    ++m_pollGeneration;
    m_polling = false;
    m_pollWanted = false;
    scheduler().cancel(m_pollTimer);
    m_pollTimer = 0;
}

void PhoneEventPoller::schedulePoll(double seconds)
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

double PhoneEventPoller::takeBackoff()
{
    const double delay = m_backoff;
    m_backoff = std::min(m_backoff * 2.0, maxBackoff);
    return delay;
}

void PhoneEventPoller::makePollRequest(quint64 generation)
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
    QPointer<PhoneEventPoller> self(this);
    m_service.popNextEvent(
        [this, self, generation](const std::optional<EventCodable>& event, const WirelessResult& result) {
            if (self) {
                handleWirelessEvent(generation, event, result);
            }
        });
}

void PhoneEventPoller::handleWirelessEvent(quint64 generation, const std::optional<EventCodable>& event,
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
            m_eventHandler(*event);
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
            // The dictation followed now keeps its connection: its words are waited for before the program ends.
            m_window.logoutRefused(QStringLiteral("Signed out"), authLogoutMessage);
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
        m_eventHandler(*event);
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
// Changes of the registration while a phone dictation is followed

bool PhoneEventPoller::holdWhileFollowed(std::function<void()> change, bool yieldsToHeld)
{
    if (!m_follower.active()) {
        return false;
    }
    // Renewing or removing the registration now would delete the phone's pending events of this very dictation.
    LOG_INFO(QStringLiteral("A phone dictation is followed: its registration is changed once it has ended"));
    if (!yieldsToHeld || !m_heldChange) {
        m_heldChange = std::move(change);
    }
    return true;
}

void PhoneEventPoller::dictationEnded()
{
    if (!m_heldChange) {
        return;
    }
    // Not from inside the end, which may run inside one of the service's reports. A dictation started meanwhile
    // holds the change again.
    scheduler().after(
        0.0,
        [this] {
            if (std::function<void()> change = std::exchange(m_heldChange, {})) {
                change();
            }
        },
        this);
}
