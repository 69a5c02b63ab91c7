#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "dictation/MainWindowHooks.h"
#include "dictation/PhoneMicrophoneSeams.h"
#include "microphones/EventCodable.h"
#include "platform/Scheduler.h"

class PhoneDictationFollower;

// Keeps this computer registered as the phone's event destination and runs the poll chain of its events: one chain
// at most, backing off while the service fails, and a registration renewed when the Direct Text setting it carries
// changes. Each event goes to the event handler. Main thread only.
//
// The registration is changed (renewed, or removed at a sleep or a lock) only while no phone dictation is followed:
// either change takes the events the service holds for this computer with it, and those of a followed dictation
// (its key released, its audio complete) are what ends it. A change asked for meanwhile waits until the dictation
// has ended; the last one asked for is made then. A change to the local mode ends the dictation first.
class PhoneEventPoller : public QObject
{
public:
    using EventHandler = std::function<void(const EventCodable&)>;

    static constexpr double authRetryDelay = 5.0;
    static constexpr double notYetAvailableDelay = 1.0;
    // Failures of the service back off from 1 s, doubling up to this, so a key press after a short outage is
    // followed within seconds.
    static constexpr double maxBackoff = 5.0;
    // An empty answer never brings the next request sooner than this after the previous one went out.
    static constexpr double emptyAnswerSpacing = 1.0;

    static const QString authLogoutMessage;

    // The followed dictation is ended at a forced sign-out, and holds back every change of the registration while it
    // runs.
    PhoneEventPoller(PhoneService& service, PhoneWindow& window, PhoneDictationFollower& follower,
                     EventHandler eventHandler, QObject* parent = nullptr);
    ~PhoneEventPoller() override;

    void reRegisterDestination(MainWindowHooks::ReRegistration trigger);
    // Stops polling (the poll that is out is cancelled) and deregisters.
    void deregisterDestination(std::function<void()> completion);
    // The followed dictation ended: a change of the registration held back for it is made now.
    void dictationEnded();
    // How the registration the service holds now told the phone to let this computer follow its dictations: over
    // the web socket (true) or over HTTP; none before the first registration was answered.
    std::optional<bool> registeredWebsocket() const { return m_registeredWebsocket; }

    // Runs for the chain of `generation` only.
    void makePollRequest(quint64 generation);
    void handleWirelessEvent(quint64 generation, const std::optional<EventCodable>& event,
                             const WirelessResult& result);

    quint64 pollGeneration() const { return m_pollGeneration; }
    bool pollInFlight() const { return m_pollInFlight; }
    int failedAuthAttempts() const { return m_failedAuthAttempts; }
    double backoff() const { return m_backoff; }

private:
    void startPolling();
    void stopPolling();
    void schedulePoll(double seconds);
    double takeBackoff();
    void registerAgain();
    void registerDestination(const QString& displayName, WirelessClient::ResultCompletion completion);
    // The registration tells the phone whether this computer takes Direct Text; it is renewed when that changes.
    void directTextChanged();
    // True when a phone dictation is followed: `change` is then kept to be made once it has ended, in place of a
    // change kept before unless `yieldsToHeld`.
    bool holdWhileFollowed(std::function<void()> change, bool yieldsToHeld = false);

    PhoneService& m_service;
    PhoneWindow& m_window;
    PhoneDictationFollower& m_follower;
    EventHandler m_eventHandler;

    quint64 m_pollGeneration = 0;
    quint64 m_registrationGeneration = 0;
    bool m_polling = false;
    bool m_registering = false;
    bool m_pollInFlight = false;
    quint64 m_inFlightGeneration = 0;
    bool m_pollWanted = false;
    Scheduler::TimerId m_pollTimer = 0;
    double m_backoff = 1.0;
    double m_lastPollSent = -1.0;
    int m_failedAuthAttempts = 0;
    // The Direct Text setting that the registration last sent carried; none while no registration stands for it.
    std::optional<bool> m_advertisedDirectText;
    // The way of following that the last registration the service answered carried.
    std::optional<bool> m_registeredWebsocket;
    // The change of the registration asked for while a phone dictation was followed.
    std::function<void()> m_heldChange;
    int m_settingsHandler = 0;
};
