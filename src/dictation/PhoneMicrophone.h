#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/Dictation.h"
#include "core/DictationEnums.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicButtonLooks.h"
#include "microphones/EventCodable.h"
#include "microphones/WirelessClient.h"
#include "microphones/WirelessWebsocketHelperDelegate.h"
#include "platform/Scheduler.h"

// The observer web socket of one phone dictation, as the phone road sees it.
class PhoneObserver
{
public:
    virtual ~PhoneObserver() = default;
    // Opens the observer under the phone's key and sends the observer start message.
    virtual void start(const QString& tObserverKey) = 0;
    // Closes it; nothing is reported afterwards.
    virtual void stop() = 0;
};

// What the phone road needs of the service: WirelessClient in the program, a fake in tests. Every completion runs
// once, on the main thread, never inside the call.
class PhoneService
{
public:
    virtual ~PhoneService() = default;
    virtual bool destinationRegistered() const = 0;
    virtual void deleteAllEventsFromDestination(WirelessClient::ResultCompletion completion) = 0;
    virtual void deregisterDestination(WirelessClient::ResultCompletion completion) = 0;
    virtual void registerDestination(const QString& displayName, WirelessClient::ResultCompletion completion) = 0;
    virtual void popNextEvent(WirelessClient::EventCompletion completion) = 0;
    // Aborts the poll that is out, if any (its completion sees a cancelled result).
    virtual void cancelPoll() = 0;
    virtual void sendAudioDone(const QString& dictId, WirelessClient::ResultCompletion completion) = 0;
    virtual void dictationsFactory(const QString& audioURL, WirelessClient::DictationURLCompletion completion) = 0;
    virtual void getHypothesisText(const QString& dictateURL, WirelessClient::TextCompletion completion) = 0;
    virtual void getSubstitutedText(const QString& dictateURL, WirelessClient::TextCompletion completion) = 0;
    virtual void deregisterObserver(const QString& locationURL, WirelessClient::ResultCompletion completion) = 0;
    // An observer that reports to `delegate`, which outlives it.
    virtual std::unique_ptr<PhoneObserver> makeObserver(WirelessWebsocketHelperDelegate& delegate) = 0;
    // The signed-in user's last activity (not waited for).
    virtual void updateLastActivity() = 0;
    // The product details of a finished HTTP-way dictation (not waited for).
    virtual void updateDictationProductDetails(const QString& dictId) = 0;
};

// What the phone road needs of the main window. Main thread only.
class PhoneWindow
{
public:
    virtual ~PhoneWindow() = default;
    virtual void setMicButtonState(DictationModes mode, MicButtonState state) = 0;
    // Opens the preview (and the scratch pad when every text goes there) at the start of a phone dictation.
    virtual void openOutputWindows() = 0;
    virtual void closePreview() = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void zeroLevels() = 0;
    virtual void holdDisplaySleep(const QString& reason) = 0;
    virtual void releaseDisplaySleep() = 0;
    // Makes the frontmost application the receiver of the dictated text.
    virtual void rememberTarget() = 0;
    virtual bool directTextInEffect() const = 0;
    virtual void onTextReceived(const Dictation& dictationObject) = 0;
    virtual void onFinalTextReceived(const Dictation& dictationObject) = 0;
    virtual void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) = 0;
    // The final text of an earlier phone dictation that comes while the next one is followed: only its words go.
    virtual void onEarlierFinalTextReceived(const Dictation& dictationObject) = 0;
    // An earlier phone dictation ended without its final text: what it recognised goes to the clipboard (and is
    // pasted), and the user is told with `message`.
    virtual void keepEarlierText(const QString& text, const QString& message) = 0;
    // Ends the followed dictation with its whole final text on the clipboard instead of typed, telling the user
    // with `message` (Direct Text typed words that the final text revised).
    virtual void finishWithClipboardText(const QString& text, const QString& message) = 0;
    virtual void setScratchpadTitle(const QString& title) = 0;
    virtual void showShortcutLook(double milliseconds) = 0;
    virtual void processShortcut(const QString& name) = 0;
    virtual void matchShortcut(const QString& audioURL) = 0;
    virtual void nextField() = 0;
    virtual void previousField() = 0;
    virtual void transferScratchpad() = 0;
    virtual void showPopupMessage(const QString& text) = 0;
    virtual void showAlert(const QString& title, const QString& message) = 0;
    virtual void appLogout(bool forced) = 0;
};

// The phone used as a microphone: keeps this computer registered as the phone's event destination, polls its
// events, and follows each phone dictation (over the observer web socket or over HTTP) to its end. One poll chain
// at most, one phone dictation at most, and one routine that ends a dictation whatever ended it. Main thread only.
class PhoneMicrophone : public QObject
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
    static constexpr double authRetryDelay = 5.0;
    static constexpr double notYetAvailableDelay = 1.0;
    // Failures of the service back off from 1 s, doubling up to this, so a key press after a short outage is
    // followed within seconds.
    static constexpr double maxBackoff = 5.0;
    // An empty answer never brings the next request sooner than this after the previous one went out.
    static constexpr double emptyAnswerSpacing = 1.0;

    static const QString busyMessage;
    static const QString authLogoutMessage;
    static const QString finalizingTitle;
    // Told when a dictation ends before its final text for a reason of this computer (the recording mode changed).
    static const QString endedEarlyMessage;
    // Told when Direct Text typed words that the final text revised.
    static const QString revisedMessage;

    PhoneMicrophone(PhoneService& service, PhoneWindow& window, QObject* parent = nullptr);
    ~PhoneMicrophone() override;

    // The two seams of the main window.
    void reRegisterDestination(MainWindowHooks::ReRegistration trigger);
    // Sleep, lock, a change to the local mode, sign-out: stops polling (the poll that is out is cancelled) and
    // deregisters. A followed dictation is kept, except after a change to the local mode, which ends it with what
    // it recognised.
    void deregisterDestination(std::function<void()> completion);

    // The poll; public for tests. Runs for the chain of `generation` only.
    void makePollRequest(quint64 generation);
    void handleWirelessEvent(quint64 generation, const std::optional<EventCodable>& event,
                             const WirelessResult& result);
    void dispatch(const EventCodable& event);

    State state() const { return m_state; }
    Way way() const { return m_way; }
    quint64 pollGeneration() const { return m_pollGeneration; }
    bool pollInFlight() const { return m_pollInFlight; }
    bool textRequestInFlight() const { return m_textRequestInFlight; }
    int failedAuthAttempts() const { return m_failedAuthAttempts; }
    // Earlier web-socket dictations whose final text is still awaited.
    int earlierCount() const { return static_cast<int>(m_earlier.size()); }
    double backoff() const { return m_backoff; }
    std::optional<EndReason> lastEndReason() const { return m_lastEndReason; }
    QString dictatingURL() const { return m_dictatingURL; }

    // The single end of a followed phone dictation.
    void endDictation(EndReason reason);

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
        std::unique_ptr<ObserverDelegate> delegate;
        std::unique_ptr<PhoneObserver> observer;
        QString textSoFar;
        // Direct Text pieces that came after the key release (they are not typed while the next one runs).
        QString stablePieces;
        Scheduler::TimerId guard = 0;
    };

    bool phoneMode() const;
    void startPolling();
    void stopPolling();
    void schedulePoll(double seconds);
    double takeBackoff();
    void registerAgain();
    void startFollowing(const EventCodable& event);
    void stopFollowing();
    void onObserverKey(const EventCodable& event);
    void tickText();
    void requestFinalText();
    void deliverFinal(const QString& text);
    // Something was heard of the followed dictation: the silence guard counts from now.
    void heard();
    void detachEarlier();
    Earlier* earlierOf(quint64 serial);
    void dropEarlier(quint64 serial);
    void armEarlierGuard(Earlier& earlier);
    void registerDestination(const QString& displayName, WirelessClient::ResultCompletion completion);
    // The registration tells the phone whether this computer takes Direct Text; it is renewed when that changes.
    void directTextChanged();
    // Partial and final records of the HTTP way.
    static Dictation textRecord(const QString& text, bool done);

    // Reports of an observer, current or earlier.
    void observerText(quint64 serial, const Dictation& dictationObject);
    void observerFinal(quint64 serial, const Dictation& dictationObject);
    void observerError(quint64 serial, bool alertUser, const QString& displayMessage, bool forceLogout);

    PhoneService& m_service;
    PhoneWindow& m_window;

    // --- the event poll ---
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
    // Direct Text changed while a phone dictation was followed: the registration is renewed once it ends.
    bool m_directTextUpdatePending = false;
    int m_settingsHandler = 0;

    // --- the followed phone dictation ---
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
    QString m_typedText;
    QString m_lastText;
    std::optional<EndReason> m_lastEndReason;
};
