/*
 * Provides the harness for the phone microphone tests: a fake service that queues every completion
 * handed to it in one deque per kind, a fake window that records what it is asked to do, builders
 * for events and dictation messages, and a gtest fixture that builds a fresh road for each test. A
 * test drives the road through dispatch or reRegisterDestination. It then answers the queued
 * completions in arrival order with answerNext, answerPoll or answerText, or by calling factory
 * directly, and checks the recorded calls, looks and texts. The fake observer writes into the
 * service's own call list, so its start and stop appear in one log alongside the service calls.
 */
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

#include "DictationTestSupport.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "dictation/PhoneMicrophone.h"
#include "microphones/WirelessWebsocketHelper.h"

// The phone road against a fake service and a fake window: every call to the service waits until the test
// answers it, and the window records what it was asked to do.
namespace PhoneMicrophoneTesting {

using Trigger = MainWindowHooks::ReRegistration;
using State = PhoneMicrophone::State;
using EndReason = PhoneMicrophone::EndReason;

// A status from 200 to 299 counts as success, so 204 succeeds while 199 and 300 do not. Clearing
// noReply makes the result read as an answered call.
inline WirelessResult answered(int status)
{
    WirelessResult result;
    result.status = status;
    result.noReply = false;
    result.success = status >= 200 && status < 300;
    return result;
}

// Logs start, with its key, and stop into the list it was given. It keeps the delegate it was made
// with, which tests reach through the service's lastObserver.
class FakeObserver : public PhoneObserver
{
public:
    explicit FakeObserver(WirelessWebsocketHelperDelegate& delegate, QStringList& log) : delegate(delegate), log(log) {}
    void start(const QString& key) override { log.append(QStringLiteral("observer start ") + key); }
    void stop() override { log.append(QStringLiteral("observer stop")); }
    WirelessWebsocketHelperDelegate& delegate;
    QStringList& log;
};

// The service as the road sees it: every call is recorded and waits until the test answers it.
class FakePhoneService : public PhoneService
{
public:
    // The flag is cleared by deregisterDestination as soon as it is called. It is set again only
    // by the answer to registerDestination.
    bool destinationRegistered() const override { return registered; }
    void deleteAllEventsFromDestination(WirelessClient::ResultCompletion completion) override
    {
        calls.append(QStringLiteral("delete"));
        results.push_back(std::move(completion));
    }
    void deregisterDestination(WirelessClient::ResultCompletion completion) override
    {
        calls.append(QStringLiteral("deregister"));
        // Unlike registration, this clears the flag at call time, before the answer arrives.
        registered = false;
        results.push_back(std::move(completion));
    }
    void registerDestination(const QString& name, WirelessClient::ResultCompletion completion) override
    {
        calls.append(QStringLiteral("register ") + name);
        // The real client reads the setting as it sends the registration.
        registeredDirectText.append(Defaults::get(SettingsKeys::useDirectText));
        // The wrapper lets the answer's success set registered before the road's own completion
        // runs. For example, answerNext(500) on this entry leaves registered false.
        results.push_back([this, completion = std::move(completion)](const WirelessResult& result) {
            registered = result.success;
            completion(result);
        });
    }
    void popNextEvent(WirelessClient::EventCompletion completion) override
    {
        calls.append(QStringLiteral("pop"));
        polls.push_back(std::move(completion));
    }
    void cancelPoll() override
    {
        calls.append(QStringLiteral("cancel poll"));
        // As the HTTP client does: the aborted call still completes once, as cancelled.
        auto cancelled = std::exchange(polls, {});
        for (auto& completion : cancelled) {
            WirelessResult result;
            result.cancelled = true;
            completion(std::nullopt, result);
        }
    }
    // The completion is dropped, so this call is only recorded and is never answered.
    void sendAudioDone(const QString& id, WirelessClient::ResultCompletion) override
    {
        calls.append(QStringLiteral("audio done ") + id);
    }
    void dictationsFactory(const QString& audioURL, WirelessClient::DictationURLCompletion completion) override
    {
        calls.append(QStringLiteral("factory ") + audioURL);
        // Only the latest completion is kept, and a second factory call replaces the first. Tests
        // answer it by calling factory directly, as startHttp does.
        factory = std::move(completion);
    }
    void getHypothesisText(const QString& url, WirelessClient::TextCompletion completion) override
    {
        calls.append(QStringLiteral("text ") + url);
        texts.push_back(std::move(completion));
    }
    void getSubstitutedText(const QString& url, WirelessClient::TextCompletion completion) override
    {
        calls.append(QStringLiteral("final ") + url);
        finals.push_back(std::move(completion));
    }
    void deregisterObserver(const QString& url, WirelessClient::ResultCompletion) override
    {
        calls.append(QStringLiteral("deregister observer ") + url);
    }
    std::unique_ptr<PhoneObserver> makeObserver(WirelessWebsocketHelperDelegate& delegate) override
    {
        // The call list is passed by reference, so observer start and stop land in calls.
        // lastObserver stays usable only as long as the road keeps the observer it returned.
        auto observer = std::make_unique<FakeObserver>(delegate, calls);
        lastObserver = observer.get();
        return observer;
    }
    void updateLastActivity() override {}
    void updateDictationProductDetails(const QString& id) override { calls.append(QStringLiteral("product ") + id); }

    // Answers the oldest registration-side call.
    void answerNext(int status = 200)
    {
        // Inside a void helper, ASSERT_FALSE leaves only the helper on failure. The calling test
        // keeps running and reports the failure.
        ASSERT_FALSE(results.empty());
        auto completion = std::move(results.front());
        results.pop_front();
        completion(answered(status));
    }
    // Completes the registration sequence (delete, deregister, register).
    void answerSequence()
    {
        answerNext();
        answerNext();
        answerNext();
    }
    void answerPoll(int status, const std::optional<EventCodable>& event = std::nullopt)
    {
        ASSERT_FALSE(polls.empty());
        auto completion = std::move(polls.front());
        polls.pop_front();
        // A status of 0 yields a notSent result, standing for no reply at all. Any other status
        // goes through answered.
        completion(event, status == 0 ? WirelessResult::notSent() : answered(status));
    }
    void answerPollTimedOut()
    {
        ASSERT_FALSE(polls.empty());
        auto completion = std::move(polls.front());
        polls.pop_front();
        WirelessResult result;
        result.timedOut = true;
        completion(std::nullopt, result);
    }
    void answerText(const QString& text, bool done, int status = 200)
    {
        ASSERT_FALSE(texts.empty());
        auto completion = std::move(texts.front());
        texts.pop_front();
        completion(text, done, answered(status));
    }
    // Matches by prefix. For example, count("register") counts "register desk" but not
    // "deregister", while count("deregister") also counts "deregister observer …".
    int count(const QString& prefix) const
    {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const QString& call) { return call.startsWith(prefix); }));
    }

    bool registered = false;
    QStringList calls;
    // Holds one entry per registerDestination call: the useDirectText setting read at the moment
    // the call was made.
    QList<bool> registeredDirectText;
    std::deque<WirelessClient::ResultCompletion> results;
    std::deque<WirelessClient::EventCompletion> polls;
    std::deque<WirelessClient::TextCompletion> texts;
    std::deque<WirelessClient::TextCompletion> finals;
    WirelessClient::DictationURLCompletion factory;
    FakeObserver* lastObserver = nullptr;
};

class FakePhoneWindow : public PhoneWindow
{
public:
    // Only the state is kept; the mode argument is ignored.
    void setMicButtonState(DictationModes, MicButtonState state) override { looks.append(state); }
    void openOutputWindows() override { calls.append(QStringLiteral("open windows")); }
    void closePreview() override { calls.append(QStringLiteral("close preview")); }
    void setBusy(bool on) override { busy = on; }
    void zeroLevels() override {}
    void holdDisplaySleep(const QString&) override { sleepHeld = true; }
    void releaseDisplaySleep() override { sleepHeld = false; }
    void rememberTarget() override { calls.append(QStringLiteral("remember target")); }
    bool typesPieces(DictationId) const override { return directText; }
    // Ids run 1, 2, 3… from a fresh window, so begun always equals the id of the dictation started
    // last.
    DictationId beginDictation() override { return ++begun; }
    bool goesToScratchPad(DictationId) const override { return false; }
    void noteText(DictationId, const QString&) override {}
    void released(DictationId dictation) override { releasedOnes.append(dictation); }
    void finish(DictationId) override {}
    void onDictationText(DictationId, const Dictation& d) override
    {
        partials.append(d.data->text.value_or(QString()));
    }
    void deliverPiece(DictationId dictation, const QString& piece) override
    {
        calls.append(QStringLiteral("piece %1 ").arg(dictation) + piece);
    }
    // The final text of a dictation other than the one started last is an earlier one's.
    void onDictationFinalText(DictationId dictation, const Dictation& d) override
    {
        // For example, after two dictations begun is 2, so a final for dictation 1 with text "x"
        // is recorded as "earlier x". A message without data records empty text.
        finals.append((dictation == begun ? QString() : QStringLiteral("earlier ")) +
                      (d.data ? d.data->substitutedText.value_or(QString()) : QString()));
    }
    void onWSError(DictationId, const QString&, bool, const QString& message, bool) override
    {
        calls.append(QStringLiteral("error ") + message);
    }
    void keepEarlierText(DictationId, const QString& text, const QString& message, bool forceLogout) override
    {
        calls.append(QStringLiteral("keep ") + text + QStringLiteral(": ") + message);
        if (forceLogout) {
            calls.append(QStringLiteral("logout forced"));
        }
    }
    void finishWithClipboardText(DictationId, const QString& text, const QString& message) override
    {
        calls.append(QStringLiteral("clipboard ") + text + QStringLiteral(": ") + message);
    }
    void setScratchpadTitle(const QString& title) override { calls.append(QStringLiteral("title ") + title); }
    void showShortcutLook(double ms) override { calls.append(QStringLiteral("shortcut look %1").arg(ms)); }
    void processShortcut(const QString& name) override { calls.append(QStringLiteral("run ") + name); }
    void matchShortcut(const QString& url) override { calls.append(QStringLiteral("match ") + url); }
    void nextField() override { calls.append(QStringLiteral("next field")); }
    void previousField() override { calls.append(QStringLiteral("previous field")); }
    void transferScratchpad() override { calls.append(QStringLiteral("transfer")); }
    void showPopupMessage(const QString& text) override { calls.append(QStringLiteral("popup ") + text); }
    void showAlert(const QString& title, const QString& message) override
    {
        calls.append(QStringLiteral("alert ") + title + QStringLiteral(": ") + message);
    }
    void appLogout(bool forced) override
    {
        calls.append(forced ? QStringLiteral("logout forced") : QStringLiteral("logout"));
    }

    QList<MicButtonState> looks;
    QStringList calls;
    QStringList partials;
    QStringList finals;
    bool busy = false;
    bool sleepHeld = false;
    bool directText = false;
    DictationId begun = 0;
    QList<DictationId> releasedOnes;
};

// Every event carries the id "d-1", so all of them refer to one dictation.
inline EventCodable event(const QString& eventClass, const QString& name, const std::optional<QString>& data = {})
{
    EventCodable e;
    e.eventClass = eventClass;
    e.event = name;
    e.eventData = data;
    e.id = QStringLiteral("d-1");
    return e;
}

// The audio URL set here is what a factory call receives and logs as "factory …" when websockets
// are off.
inline EventCodable startEvent(const QString& app = QStringLiteral("Quillmarsh Mobile Microphone 2.1"))
{
    EventCodable e = event(QStringLiteral("dictation"), QStringLiteral("key-pressed"));
    e.statsAsProperties.AudioURL = QStringLiteral("https://127.0.0.1/audio/7");
    e.statsAsProperties.microphone = app;
    return e;
}

// Passing std::nullopt builds a key event that carries no key.
inline EventCodable observerKeyEvent(const std::optional<QString>& key)
{
    EventCodable e = event(QStringLiteral("dictation"), QStringLiteral("observer-key"));
    e.statsAsProperties.tObserverKey = key;
    return e;
}

class PhoneMicrophoneTest : public DictationTest
{
protected:
    // Also called by the table tests between their cases: everything starts afresh.
    void SetUp() override
    {
        // The road is released before the fakes are reassigned, so it is never left built on
        // objects that are being replaced.
        road.reset();
        service = FakePhoneService();
        window = FakePhoneWindow();
        DictationTest::SetUp();
        // Every test starts in the websocket dictation mode, with the client name "desk" that
        // register calls log as "register desk".
        Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
        Defaults::set(SettingsKeys::clientName, QStringLiteral("desk"));
        road = std::make_unique<PhoneMicrophone>(service, window);
    }
    void TearDown() override
    {
        road.reset();
        DictationTest::TearDown();
    }
    FakeScheduler& clock() { return platform().fakeScheduler(); }

    // Registered and one poll out.
    void registerAndPoll()
    {
        // Answers delete, deregister and register in turn. The test then requires exactly one pop
        // to be waiting.
        road->reRegisterDestination(Trigger::windowLoad);
        service.answerSequence();
        ASSERT_EQ(service.polls.size(), 1u);
    }
    // One poll is out and one chain runs: an empty answer brings one poll after it, not two.
    void expectOneChainPolling()
    {
        EXPECT_EQ(service.polls.size(), 1u);
        // 204 is an empty answer. Advancing the fake scheduler by 10 lets any delayed follow-up
        // pop run before the second count.
        service.answerPoll(204);
        clock().advance(10);
        EXPECT_EQ(service.polls.size(), 1u);
    }
    void startHttp()
    {
        Defaults::set(SettingsKeys::useWebsockets, false);
        road->dispatch(startEvent());
        // The factory is answered with a dictation URL and 201, which answered treats as success.
        service.factory(QStringLiteral("https://127.0.0.1/dictations/42"), answered(201));
    }
    void startWebsocket()
    {
        road->dispatch(startEvent());
        // The observer key arrives as a separate event after the start event, in that order.
        road->dispatch(observerKeyEvent(QStringLiteral("key-1")));
    }

    FakePhoneService service;
    FakePhoneWindow window;
    std::unique_ptr<PhoneMicrophone> road;
};

inline Dictation finalMessage(const QString& text)
{
    Dictation message;
    // The final text travels in substitutedText with textDone set, which is the field the fake
    // window's onDictationFinalText reads.
    message.data = DataObject{};
    message.data->textDone = true;
    message.data->substitutedText = text;
    return message;
}

inline Dictation partialMessage(const QString& text, const QString& kind = QStringLiteral("HYPOTHESISTEXT"))
{
    Dictation message;
    message.data = DataObject{};
    message.data->kind = kind;
    // onDictationText in the fake window records data->text, so partials shows this text.
    message.data->text = text;
    return message;
}

} // namespace PhoneMicrophoneTesting
