#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "dictation/MainWindowHooks.h"
#include "dictation/PhoneDictationFollower.h"
#include "dictation/PhoneEventPoller.h"
#include "dictation/PhoneMicrophoneSeams.h"
#include "microphones/EventCodable.h"

// The phone used as a microphone, as the main window sees it: the event poller keeps this computer registered as
// the phone's event destination and polls its events, the dispatch here turns each event into its action, and the
// follower follows each phone dictation to its end. Main thread only.
class PhoneMicrophone : public QObject
{
public:
    using State = PhoneDictationFollower::State;
    using Way = PhoneDictationFollower::Way;
    using EndReason = PhoneDictationFollower::EndReason;

    static constexpr double silenceLimit = PhoneDictationFollower::silenceLimit;
    static constexpr double textPollInterval = PhoneDictationFollower::textPollInterval;
    static constexpr int factoryRetries = PhoneDictationFollower::factoryRetries;
    static constexpr double factoryRetryDelay = PhoneDictationFollower::factoryRetryDelay;
    static constexpr double authRetryDelay = PhoneEventPoller::authRetryDelay;
    static constexpr double notYetAvailableDelay = PhoneEventPoller::notYetAvailableDelay;
    static constexpr double maxBackoff = PhoneEventPoller::maxBackoff;
    static constexpr double emptyAnswerSpacing = PhoneEventPoller::emptyAnswerSpacing;

    static inline const QString& busyMessage = PhoneDictationFollower::busyMessage;
    static inline const QString& authLogoutMessage = PhoneEventPoller::authLogoutMessage;
    static inline const QString& finalizingTitle = PhoneDictationFollower::finalizingTitle;
    static inline const QString& endedEarlyMessage = PhoneDictationFollower::endedEarlyMessage;
    static inline const QString& revisedMessage = PhoneDictationFollower::revisedMessage;
    static inline const QString& notFollowedTitle = PhoneDictationFollower::notFollowedTitle;
    static inline const QString& notFollowedMessage = PhoneDictationFollower::notFollowedMessage;

    PhoneMicrophone(PhoneService& service, PhoneWindow& window, QObject* parent = nullptr);
    ~PhoneMicrophone() override;

    // The two seams of the main window. While a phone dictation is followed, both wait until it has ended (the
    // last one asked for is made then), so that its events keep coming.
    void reRegisterDestination(MainWindowHooks::ReRegistration trigger);
    // Sleep, lock, a change to the local mode, sign-out: stops polling (the poll that is out is cancelled) and
    // deregisters. A followed dictation is kept, except after a change to the local mode, which ends it with what
    // it recognised and deregisters at once.
    void deregisterDestination(std::function<void()> completion);

    // The poll; public for tests. Runs for the chain of `generation` only.
    void makePollRequest(quint64 generation) { m_poller.makePollRequest(generation); }
    void handleWirelessEvent(quint64 generation, const std::optional<EventCodable>& event, const WirelessResult& result)
    {
        m_poller.handleWirelessEvent(generation, event, result);
    }
    void dispatch(const EventCodable& event);

    State state() const { return m_follower.state(); }
    Way way() const { return m_follower.way(); }
    quint64 pollGeneration() const { return m_poller.pollGeneration(); }
    bool pollInFlight() const { return m_poller.pollInFlight(); }
    bool textRequestInFlight() const { return m_follower.textRequestInFlight(); }
    int failedAuthAttempts() const { return m_poller.failedAuthAttempts(); }
    // Earlier web-socket dictations whose final text is still awaited.
    int earlierCount() const { return m_follower.earlierCount(); }
    double backoff() const { return m_poller.backoff(); }
    std::optional<EndReason> lastEndReason() const { return m_follower.lastEndReason(); }
    QString dictatingURL() const { return m_follower.dictatingURL(); }

    // The single end of a followed phone dictation.
    void endDictation(EndReason reason) { m_follower.endDictation(reason); }
    // The program is ending: a dictation whose key is still down is taken as released, so that its words are
    // waited for and kept like those of any other.
    void releaseForQuit();

    // The part of a growing HTTP-way text that Direct Text has not typed yet; empty when the text no longer
    // continues what was typed (typed text cannot be taken back).
    static QString directTextTail(const QString& typed, const QString& text)
    {
        return PhoneDictationFollower::directTextTail(typed, text);
    }

private:
    PhoneService& m_service;
    PhoneWindow& m_window;
    // The follower outlives the poller, which ends its dictation at a forced sign-out.
    PhoneDictationFollower m_follower;
    PhoneEventPoller m_poller;
};
