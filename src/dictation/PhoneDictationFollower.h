#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/Dictation.h"
#include "dictation/PhoneMicrophoneSeams.h"
#include "microphones/EventCodable.h"
#include "platform/Scheduler.h"

// Follows one phone dictation from its start event to its end: over the observer web socket (the service pushes
// its text) or over HTTP (its text is polled every half second). One followed dictation at most, plus the earlier
// web-socket dictations whose final text is still awaited, and one routine that ends a dictation whatever ended it.
// Each dictation is named to the window when it starts, which decides then where its words go (the window that had
// the focus, or the scratch pad open then); every delivery of its words names it again, so they go there and
// nowhere else, whatever started or was brought to the front since. Main thread only.
class PhoneDictationFollower : public QObject
{
public:
    enum class State { idle, following, waitingForText, ended };
    enum class Way { none, websocket, http };
    enum class EndReason {
        finalText,
        finalTextRevised,
        factoryFailure,
        missingObserverKey,
        observerEnded,
        modeChange,
        signOut,
        silence
    };

    // Nothing at all heard of a followed dictation for this long (no phone event, no observer message, no new text
    // from the service): it can never end by itself, so it is ended with what it recognised. A user may pause for
    // a minute; a service may be slow.
    static constexpr double silenceLimit = 300.0;
    static constexpr double textPollInterval = 0.5;
    // A dictation factory request that failed is sent again this many times, this far apart, before the user is
    // told that the dictation could not be followed: a short outage of the service must not lose the words.
    static constexpr int factoryRetries = 3;
    static constexpr double factoryRetryDelay = 1.0;

    static const QString busyMessage;
    static const QString finalizingTitle;
    // Told when a dictation ends before its final text for a reason of this computer (the recording mode changed).
    static const QString endedEarlyMessage;
    // Told when Direct Text typed words that the final text revised.
    static const QString revisedMessage;
    // Told when the service never created the dictation to follow (the factory request kept failing).
    static const QString notFollowedTitle;
    static const QString notFollowedMessage;

    PhoneDictationFollower(PhoneService& service, PhoneWindow& window, QObject* parent = nullptr);
    ~PhoneDictationFollower() override;

    // Runs at the end of every followed dictation, after the window was told.
    void setEndHandler(std::function<void()> handler) { m_endHandler = std::move(handler); }

    // The phone's dictation events. A dictation is followed the way the registration the service held at its start
    // told the phone (`registeredWebsocket`; the setting before any registration), to its end.
    void startFollowing(const EventCodable& event, std::optional<bool> registeredWebsocket);
    void stopFollowing();
    void onObserverKey(const EventCodable& event);
    // Something was heard of the followed dictation: the silence guard counts from now.
    void heard();

    // The single end of a followed phone dictation.
    void endDictation(EndReason reason);

    State state() const { return m_state; }
    // A dictation is followed (its key is down, or its final text is awaited).
    bool active() const { return m_state == State::following || m_state == State::waitingForText; }
    Way way() const { return m_way; }
    bool textRequestInFlight() const { return m_textRequestInFlight; }
    // Earlier web-socket dictations whose final text is still awaited.
    int earlierCount() const { return static_cast<int>(m_earlier.size()); }
    // The dictation followed now, as the window knows it (0 before the first).
    DictationId dictation() const { return m_dictation; }
    std::optional<EndReason> lastEndReason() const { return m_lastEndReason; }
    QString dictatingURL() const { return m_dictatingURL; }

    // The part of a growing HTTP-way text that Direct Text has not typed yet; empty when the text no longer
    // continues what was typed (typed text cannot be taken back).
    static QString directTextTail(const QString& typed, const QString& text);

private:
    class ObserverDelegate;
    // A web-socket dictation whose key went up before the phone started the next one: its observer stays open
    // until its final text comes.
    struct Earlier
    {
        quint64 serial = 0;
        // Where its words go is the window's record of it.
        DictationId dictation = 0;
        std::unique_ptr<ObserverDelegate> delegate;
        std::unique_ptr<PhoneObserver> observer;
        // Its text recognised so far and not delivered (Direct Text typed its pieces already, as they came).
        QString textSoFar;
        Scheduler::TimerId guard = 0;
    };

    void requestDictation(const QString& audioURL, int attempt);
    void tickText();
    void requestFinalText();
    void deliverFinal(const QString& text);
    // The followed dictation's text so far that has not been delivered.
    QString textSoFar() const;
    // Direct Text types the followed dictation's words as they come (not when they go into a scratch pad).
    bool typesDirectText() const;
    void detachEarlier();
    Earlier* earlierOf(quint64 serial);
    void dropEarlier(quint64 serial);
    void armEarlierGuard(Earlier& earlier);
    // Partial and final records of the HTTP way.
    static Dictation textRecord(const QString& text, bool done);

    // Reports of an observer, current or earlier.
    // Whether the dictation of the observer goes into a scratch pad (its observer then asks for no Direct Text).
    bool observerGoesToScratchPad(quint64 serial) const;
    void observerText(quint64 serial, const Dictation& dictationObject);
    void observerFinal(quint64 serial, const Dictation& dictationObject);
    void observerError(quint64 serial, bool alertUser, const QString& displayMessage, bool forceLogout);

    PhoneService& m_service;
    PhoneWindow& m_window;
    std::function<void()> m_endHandler;

    State m_state = State::idle;
    Way m_way = Way::none;
    quint64 m_dictationSerial = 0;
    QString m_dictatingURL;
    bool m_observerOpened = false;
    std::unique_ptr<ObserverDelegate> m_observerDelegate;
    std::unique_ptr<PhoneObserver> m_observer;
    Scheduler::TimerId m_textTimer = 0;
    Scheduler::TimerId m_guard = 0;
    Scheduler::TimerId m_finalRetry = 0;
    std::vector<std::unique_ptr<Earlier>> m_earlier;
    bool m_textRequestInFlight = false;
    bool m_finalRequested = false;
    Scheduler::TimerId m_factoryRetry = 0;
    // The followed dictation, as the window names it: every delivery of its words names it.
    DictationId m_dictation = 0;
    // What Direct Text typed of the followed dictation.
    QString m_typedText;
    // The followed dictation's latest text that was not typed as it came (its text so far).
    QString m_lastText;
    std::optional<EndReason> m_lastEndReason;
};
