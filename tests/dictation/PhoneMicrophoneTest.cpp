#include <QCoreApplication>
#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

#include "DictationTestSupport.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "dictation/PhoneMicrophone.h"
#include "microphones/WirelessWebsocketHelper.h"

namespace {

using Trigger = MainWindowHooks::ReRegistration;
using State = PhoneMicrophone::State;
using EndReason = PhoneMicrophone::EndReason;

WirelessResult answered(int status)
{
    WirelessResult result;
    result.status = status;
    result.noReply = false;
    result.success = status >= 200 && status < 300;
    return result;
}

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
    bool destinationRegistered() const override { return registered; }
    void deleteAllEventsFromDestination(WirelessClient::ResultCompletion completion) override
    {
        calls.append(QStringLiteral("delete"));
        results.push_back(std::move(completion));
    }
    void deregisterDestination(WirelessClient::ResultCompletion completion) override
    {
        calls.append(QStringLiteral("deregister"));
        registered = false;
        results.push_back(std::move(completion));
    }
    void registerDestination(const QString& name, WirelessClient::ResultCompletion completion) override
    {
        calls.append(QStringLiteral("register ") + name);
        // The real client reads the setting as it sends the registration.
        registeredDirectText.append(Defaults::get(SettingsKeys::useDirectText));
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
    void sendAudioDone(const QString& id, WirelessClient::ResultCompletion) override
    {
        calls.append(QStringLiteral("audio done ") + id);
    }
    void dictationsFactory(const QString& audioURL, WirelessClient::DictationURLCompletion completion) override
    {
        calls.append(QStringLiteral("factory ") + audioURL);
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
        auto observer = std::make_unique<FakeObserver>(delegate, calls);
        lastObserver = observer.get();
        return observer;
    }
    void updateLastActivity() override {}
    void updateDictationProductDetails(const QString& id) override { calls.append(QStringLiteral("product ") + id); }

    // Answers the oldest registration-side call.
    void answerNext(int status = 200)
    {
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
    int count(const QString& prefix) const
    {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const QString& call) { return call.startsWith(prefix); }));
    }

    bool registered = false;
    QStringList calls;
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
    void setMicButtonState(DictationModes, MicButtonState state) override { looks.append(state); }
    void openOutputWindows() override { calls.append(QStringLiteral("open windows")); }
    void closePreview() override { calls.append(QStringLiteral("close preview")); }
    void setBusy(bool on) override { busy = on; }
    void zeroLevels() override {}
    void holdDisplaySleep(const QString&) override { sleepHeld = true; }
    void releaseDisplaySleep() override { sleepHeld = false; }
    void rememberTarget() override { calls.append(QStringLiteral("remember target")); }
    bool typesPieces(DictationId) const override { return directText; }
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

EventCodable event(const QString& eventClass, const QString& name, const std::optional<QString>& data = {})
{
    EventCodable e;
    e.eventClass = eventClass;
    e.event = name;
    e.eventData = data;
    e.id = QStringLiteral("d-1");
    return e;
}

EventCodable startEvent(const QString& app = QStringLiteral("Quillmarsh Mobile Microphone 2.1"))
{
    EventCodable e = event(QStringLiteral("dictation"), QStringLiteral("key-pressed"));
    e.statsAsProperties.AudioURL = QStringLiteral("https://127.0.0.1/audio/7");
    e.statsAsProperties.microphone = app;
    return e;
}

EventCodable observerKeyEvent(const std::optional<QString>& key)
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
        road.reset();
        service = FakePhoneService();
        window = FakePhoneWindow();
        DictationTest::SetUp();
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
        road->reRegisterDestination(Trigger::windowLoad);
        service.answerSequence();
        ASSERT_EQ(service.polls.size(), 1u);
    }
    void startHttp()
    {
        Defaults::set(SettingsKeys::useWebsockets, false);
        road->dispatch(startEvent());
        service.factory(QStringLiteral("https://127.0.0.1/dictations/42"), answered(201));
    }
    void startWebsocket()
    {
        road->dispatch(startEvent());
        road->dispatch(observerKeyEvent(QStringLiteral("key-1")));
    }

    FakePhoneService service;
    FakePhoneWindow window;
    std::unique_ptr<PhoneMicrophone> road;
};

// --- the poll ---

TEST_F(PhoneMicrophoneTest, TwoAuthenticationFailuresInARowSignOutAfterTellingWhy)
{
    struct Case
    {
        const char* name;
        QList<int> statuses;
        bool signedOut;
    };
    const QList<Case> cases{
        {"403 403", {403, 403}, true},
        {"401 counts like 403", {401, 403}, true},
        {"404 keeps the count", {403, 404, 403}, true},
        {"204 resets the count", {403, 204, 403}, false},
        {"a failed request resets the count", {401, 500, 401}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        registerAndPoll();
        for (int status : c.statuses) {
            ASSERT_EQ(service.polls.size(), 1u);
            service.answerPoll(status);
            clock().advance(PhoneMicrophone::maxBackoff);
        }
        EXPECT_EQ(window.calls.contains(QStringLiteral("logout forced")), c.signedOut);
        if (c.signedOut) {
            EXPECT_TRUE(window.calls.at(window.calls.indexOf(QStringLiteral("logout forced")) - 1)
                            .startsWith(QStringLiteral("alert ")));
            EXPECT_TRUE(service.polls.empty());
            clock().advance(100);
            EXPECT_TRUE(service.polls.empty());
        }
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, RetryDelaysByAnswer)
{
    struct Case
    {
        const char* name;
        int status;
        double delay;
    };
    const QList<Case> cases{
        {"first auth failure", 403, 5.0},
        {"not yet available", 404, 1.0},
        {"server error backs off from 1 s", 500, 1.0},
        {"no reply backs off from 1 s", 0, 1.0},
        {"a held poll that timed out is sent again at once", -1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        registerAndPoll();
        if (c.status < 0) {
            service.answerPollTimedOut();
        } else {
            service.answerPoll(c.status);
        }
        if (c.delay > 0) {
            clock().advance(c.delay - 0.5);
            EXPECT_TRUE(service.polls.empty());
            clock().advance(0.5);
        }
        EXPECT_EQ(service.polls.size(), 1u);
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, FailuresBackOffUpToFiveSecondsAndSuccessResetsIt)
{
    registerAndPoll();
    QList<double> delays;
    for (int i = 0; i < 7; ++i) {
        service.answerPoll(0);
        delays.append(clock().nextDueIn());
        clock().advance(clock().nextDueIn());
    }
    EXPECT_EQ(delays, (QList<double>{1, 2, 4, 5, 5, 5, 5}));
    clock().advance(5.0); // the 204 below comes after a held poll
    service.answerPoll(204);
    EXPECT_EQ(service.polls.size(), 1u);
    service.answerPoll(0);
    EXPECT_DOUBLE_EQ(clock().nextDueIn(), 1.0);
}

TEST_F(PhoneMicrophoneTest, EmptyAnswersThatComeAtOnceAreSpacedAndEventsArePolledAtOnce)
{
    registerAndPoll();
    service.answerPoll(204);
    EXPECT_TRUE(service.polls.empty());
    clock().advance(PhoneMicrophone::emptyAnswerSpacing);
    ASSERT_EQ(service.polls.size(), 1u);

    service.answerPoll(200, event(QStringLiteral("key-command"), QStringLiteral("x"), QStringLiteral("Sign off")));
    EXPECT_EQ(service.polls.size(), 1u);
    EXPECT_TRUE(window.calls.contains(QStringLiteral("run Sign off")));

    clock().advance(3.0); // a held poll that expires
    service.answerPoll(204);
    EXPECT_EQ(service.polls.size(), 1u);
}

TEST_F(PhoneMicrophoneTest, ReRegistrationReplacesTheChainAndDropsTheOldChainsAnswerDuringTheSequence)
{
    registerAndPoll();
    road->reRegisterDestination(Trigger::clientNameChange);
    service.answerPoll(403, event(QStringLiteral("key-command"), QStringLiteral("x"), QStringLiteral("Old")));
    EXPECT_FALSE(window.calls.contains(QStringLiteral("run Old")));
    EXPECT_EQ(road->failedAuthAttempts(), 0);
    EXPECT_TRUE(service.polls.empty());
    service.answerSequence();
    EXPECT_EQ(service.polls.size(), 1u);
    service.answerPoll(204);
    clock().advance(10);
    EXPECT_EQ(service.polls.size(), 1u);
}

TEST_F(PhoneMicrophoneTest, TheNewChainWaitsForAHeldOldPollAndHandlesWhatItBrings)
{
    registerAndPoll();
    road->reRegisterDestination(Trigger::clientNameChange);
    service.answerSequence();
    // The old poll is still held: the new chain does not send a second one beside it.
    EXPECT_EQ(service.count(QStringLiteral("pop")), 1);
    service.answerPoll(200, event(QStringLiteral("key-command"), QStringLiteral("x"), QStringLiteral("Now")));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("run Now")));
    EXPECT_EQ(service.polls.size(), 1u);
    service.answerPoll(204);
    clock().advance(10);
    EXPECT_EQ(service.polls.size(), 1u);
}

TEST_F(PhoneMicrophoneTest, SleepCancelsTheHeldPollAndWakePollsAtOnceLeavingOneChain)
{
    registerAndPoll();
    for (int i = 0; i < 5; ++i) {
        road->deregisterDestination({});
        EXPECT_TRUE(service.polls.empty()) << "the poll held before the sleep is cancelled";
        service.answerNext();
        road->reRegisterDestination(Trigger::wakeFromSleep);
        service.answerSequence();
        // Without waiting on the clock for the poll held before the sleep.
        ASSERT_EQ(service.polls.size(), 1u);
    }
    EXPECT_EQ(service.count(QStringLiteral("pop")), 6);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(service.polls.size(), 1u);
        service.answerPoll(204);
        clock().advance(1.0);
    }
    EXPECT_EQ(service.polls.size(), 1u);
}

TEST_F(PhoneMicrophoneTest, AFailedDeregistrationStillRegistersAndAFailedRegistrationIsRetriedWithBackOff)
{
    road->reRegisterDestination(Trigger::connectionTypeChange);
    service.answerNext();    // delete
    service.answerNext(500); // deregister fails
    ASSERT_EQ(service.count(QStringLiteral("register desk")), 1);
    service.answerNext(500); // register fails
    EXPECT_TRUE(service.polls.empty());
    clock().advance(1.0);
    EXPECT_EQ(service.count(QStringLiteral("register desk")), 2);
    service.answerNext(500);
    clock().advance(1.9);
    EXPECT_EQ(service.count(QStringLiteral("register desk")), 2);
    clock().advance(0.1);
    EXPECT_EQ(service.count(QStringLiteral("register desk")), 3);
    service.answerNext(200);
    EXPECT_EQ(service.polls.size(), 1u);
}

TEST_F(PhoneMicrophoneTest, LocalModeStopsThePollDropsLateEventsAndOnlyStoresANameChange)
{
    registerAndPoll();
    Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
    service.answerPoll(200, startEvent());
    EXPECT_EQ(road->state(), State::idle);
    EXPECT_TRUE(service.polls.empty());
    clock().advance(60);
    EXPECT_TRUE(service.polls.empty());

    const int before = service.calls.size();
    road->reRegisterDestination(Trigger::clientNameChange);
    EXPECT_EQ(service.calls.size(), before);
}

// --- the registration follows Direct Text ---

TEST_F(PhoneMicrophoneTest, SwitchingDirectTextRenewsTheRegistrationOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        QList<bool> registrations;
    };
    const QList<Case> cases{
        {"the paste mode turns it off", [] { Defaults::set(SettingsKeys::useDirectText, false); }, {true, false}},
        {"the preferences switch it and re-register themselves",
         [this] {
             Defaults::set(SettingsKeys::useDirectText, false);
             road->reRegisterDestination(Trigger::recordingModeChange);
         },
         {true, false}},
        {"a sequence under way has not registered yet",
         [this] {
             road->reRegisterDestination(Trigger::clientNameChange);
             Defaults::set(SettingsKeys::useDirectText, false);
         },
         {true, false}},
        {"written again unchanged", [] { Defaults::set(SettingsKeys::useDirectText, true); }, {true}},
        {"the local mode has no registration to renew",
         [] {
             Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
             Defaults::set(SettingsKeys::useDirectText, false);
         },
         {true}},
        {"after sleep nothing is registered",
         [this] {
             road->deregisterDestination({});
             Defaults::set(SettingsKeys::useDirectText, false);
         },
         {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Defaults::set(SettingsKeys::useDirectText, true);
        QCoreApplication::processEvents();
        registerAndPoll();
        c.change();
        QCoreApplication::processEvents();
        clock().runDue();
        while (!service.results.empty()) {
            service.answerNext();
        }
        EXPECT_EQ(service.registeredDirectText, c.registrations);
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, ADirectTextSwitchDuringAPhoneDictationRenewsTheRegistrationAfterIt)
{
    Defaults::set(SettingsKeys::useDirectText, true);
    QCoreApplication::processEvents();
    registerAndPoll();
    startWebsocket();
    // As the window does when the phone's app cannot take Direct Text.
    Defaults::set(SettingsKeys::useDirectText, false);
    QCoreApplication::processEvents();
    clock().runDue();
    // Registering again now would delete the phone's next events of this dictation.
    EXPECT_EQ(service.count(QStringLiteral("delete")), 1);
    EXPECT_EQ(road->state(), State::following);

    Dictation message;
    message.data = DataObject{};
    message.data->textDone = true;
    message.data->substitutedText = QStringLiteral("done");
    service.lastObserver->delegate.onFinalTextReceived(message);
    clock().runDue();
    service.answerSequence();
    EXPECT_EQ(service.registeredDirectText, (QList<bool>{true, false}));
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("done")});
}

// --- the event dispatch ---

TEST_F(PhoneMicrophoneTest, KeyCommands)
{
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("RemoteShortcutTriggered__2500"), QStringLiteral("shortcut look 2500")},
        {QStringLiteral("RemoteShortcutTriggered"), QStringLiteral("shortcut look 3")},
        {QStringLiteral("RemoteShortcutTriggered__soon"), QStringLiteral("shortcut look 3")},
        {QStringLiteral("Normal exam"), QStringLiteral("run Normal exam")},
        {QStringLiteral("next-field-action"), QStringLiteral("next field")},
        {QStringLiteral("previous-field-action"), QStringLiteral("previous field")},
        {QStringLiteral("open select and say"), QStringLiteral("transfer")},
    };
    for (const auto& [data, expected] : cases) {
        SCOPED_TRACE(data.toStdString());
        window.calls.clear();
        road->dispatch(event(QStringLiteral("key-command"), QStringLiteral("x"), data));
        EXPECT_TRUE(window.calls.contains(expected)) << window.calls.join(u'|').toStdString();
    }
}

TEST_F(PhoneMicrophoneTest, ShortcutRecordingEvents)
{
    struct Case
    {
        const char* name;
        QString event;
        std::optional<QString> audioURL;
        MicButtonState look;
        QString call;
    };
    const QList<Case> cases{
        {"key pressed", QStringLiteral("key-pressed"), std::nullopt, MicButtonState::shortcutRecording,
         QStringLiteral("remember target")},
        {"key released", QStringLiteral("key-released"), std::nullopt, MicButtonState::waitingForShortcut, {}},
        {"audio ready", QStringLiteral("audio-complete"), QStringLiteral("https://s/audio/sc-1"),
         MicButtonState::waitingForShortcut, QStringLiteral("match https://s/audio/sc-1")},
        {"audio without its address", QStringLiteral("audio-complete"), std::nullopt, MicButtonState::idle,
         QStringLiteral("alert Error: No wireless mic audio URL found. Can't continue")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EventCodable e = event(QStringLiteral("shortcut"), c.event);
        e.statsAsProperties.AudioURL = c.audioURL;
        road->dispatch(e);
        ASSERT_FALSE(window.looks.isEmpty());
        EXPECT_EQ(window.looks.last(), c.look);
        EXPECT_EQ(window.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, TheWayIsChosenPerEventByTheSettingAndTheApp)
{
    struct Case
    {
        bool useWebsockets;
        QString app;
        PhoneMicrophone::Way way;
    };
    const QList<Case> cases{
        {true, QStringLiteral("Quillmarsh Mobile Microphone 2.1"), PhoneMicrophone::Way::websocket},
        {true, QStringLiteral("Some Other App 1"), PhoneMicrophone::Way::websocket},
        {true, QStringLiteral("Rovedod aDar 3.0"), PhoneMicrophone::Way::http},
        {false, QStringLiteral("Quillmarsh Mobile Microphone 2.1"), PhoneMicrophone::Way::http},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app.toStdString());
        SetUp();
        Defaults::set(SettingsKeys::useWebsockets, c.useWebsockets);
        road->dispatch(startEvent(c.app));
        EXPECT_EQ(road->way(), c.way);
        EXPECT_EQ(service.count(QStringLiteral("factory")), c.way == PhoneMicrophone::Way::http ? 1 : 0);
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, AStartWhileFollowingShowsThePopupAndAStartWithoutAudioIsRefused)
{
    EventCodable noAudio = startEvent();
    noAudio.statsAsProperties.AudioURL.reset();
    road->dispatch(noAudio);
    EXPECT_EQ(road->state(), State::idle);
    EXPECT_TRUE(window.calls.last().startsWith(QStringLiteral("alert Error")));

    road->dispatch(startEvent());
    road->dispatch(startEvent());
    EXPECT_EQ(window.calls.last(), QStringLiteral("popup ") + PhoneMicrophone::busyMessage);
    EXPECT_EQ(window.calls.count(QStringLiteral("open windows")), 1);
}

// --- the end of a followed dictation ---

Dictation finalMessage(const QString& text)
{
    Dictation message;
    message.data = DataObject{};
    message.data->textDone = true;
    message.data->substitutedText = text;
    return message;
}

Dictation partialMessage(const QString& text, const QString& kind = QStringLiteral("HYPOTHESISTEXT"))
{
    Dictation message;
    message.data = DataObject{};
    message.data->kind = kind;
    message.data->text = text;
    return message;
}

TEST_F(PhoneMicrophoneTest, EveryTerminalPathEndsThroughTheOneRoutine)
{
    struct Case
    {
        const char* name;
        std::function<void()> run;
        EndReason reason;
        // What the window is told: the error it delivers the text so far with; none when nothing was recognised
        // and the window only turns idle.
        QString error;
    };
    const QList<Case> cases{
        {"factory failure, retries included",
         [this] {
             Defaults::set(SettingsKeys::useWebsockets, false);
             road->dispatch(startEvent());
             for (int attempt = 0; attempt <= PhoneMicrophone::factoryRetries; ++attempt) {
                 ASSERT_EQ(road->state(), State::following);
                 service.factory(std::nullopt, answered(500));
                 clock().advance(PhoneMicrophone::factoryRetryDelay);
             }
         },
         EndReason::factoryFailure,
         {}},
        {"missing observer key",
         [this] {
             road->dispatch(startEvent());
             road->dispatch(observerKeyEvent(QString()));
         },
         EndReason::missingObserverKey,
         {}},
        {"observer error",
         [this] {
             startWebsocket();
             service.lastObserver->delegate.onWSError(true, QStringLiteral("lost"), false);
         },
         EndReason::observerEnded, QStringLiteral("error lost")},
        {"change to the local mode with words recognised",
         [this] {
             startWebsocket();
             service.lastObserver->delegate.onTextReceived(partialMessage(QStringLiteral("so far")));
             Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
             road->deregisterDestination({});
         },
         EndReason::modeChange, QStringLiteral("error ") + PhoneMicrophone::endedEarlyMessage},
        {"change to the local mode before any word",
         [this] {
             startHttp();
             Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
             road->deregisterDestination({});
         },
         EndReason::modeChange,
         {}},
        {"nothing heard for a long time",
         [this] {
             startWebsocket();
             clock().advance(PhoneMicrophone::silenceLimit);
         },
         EndReason::silence, QStringLiteral("error ") + WirelessWebsocketHelper::lostConnectionMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.run();
        EXPECT_EQ(road->state(), State::ended);
        EXPECT_EQ(road->lastEndReason(), c.reason);
        EXPECT_FALSE(window.sleepHeld);
        EXPECT_FALSE(window.busy);
        // Nothing of the dictation keeps running, and a new start is taken.
        clock().advance(PhoneMicrophone::silenceLimit * 2);
        EXPECT_EQ(window.calls.filter(QStringLiteral("error ")),
                  c.error.isEmpty() ? QStringList() : QStringList{c.error});
        EXPECT_EQ(window.calls.count(QStringLiteral("close preview")), c.error.isEmpty() ? 1 : 0);
        EXPECT_EQ(window.looks.count(MicButtonState::idle), c.error.isEmpty() ? 1 : 0);
        Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
        road->dispatch(startEvent());
        EXPECT_EQ(road->state(), State::following);
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, OnlyItsFinalTextOrALongSilenceEndsAFollowedDictation)
{
    struct Case
    {
        const char* name;
        bool websocket;
        std::function<void()> run;
    };
    const QList<Case> cases{
        {"a failed text request", false,
         [this] {
             clock().advance(PhoneMicrophone::textPollInterval);
             service.answerText(QString(), false, 500);
         }},
        {"a failed final text request", false,
         [this] {
             clock().advance(PhoneMicrophone::textPollInterval);
             service.answerText(QStringLiteral("one"), true);
             ASSERT_EQ(service.finals.size(), 1u);
             service.finals.front()(QString(), false, answered(502));
             service.finals.pop_front();
         }},
        {"a minute's pause", true, [this] { clock().advance(60.0); }},
        {"a slow final text after the key release", true,
         [this] {
             road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
             clock().advance(30.0);
         }},
        {"sleep and wake", false,
         [this] {
             road->deregisterDestination({});
             road->reRegisterDestination(Trigger::wakeFromSleep);
             // The registration stands until the dictation has ended, and its events keep coming.
             EXPECT_TRUE(service.results.empty());
             EXPECT_EQ(service.polls.size(), 1u);
         }},
        {"lock and unlock", true,
         [this] {
             road->deregisterDestination({});
             road->reRegisterDestination(Trigger::wakeFromSleep);
             EXPECT_TRUE(service.results.empty());
             EXPECT_EQ(service.polls.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The registration tells the phone which way it is followed.
        Defaults::set(SettingsKeys::useWebsockets, c.websocket);
        registerAndPoll();
        if (c.websocket) {
            startWebsocket();
        } else {
            startHttp();
        }
        c.run();
        EXPECT_NE(road->state(), State::ended);
        EXPECT_TRUE(window.calls.filter(QStringLiteral("error ")).isEmpty());
        if (c.websocket) {
            service.lastObserver->delegate.onFinalTextReceived(finalMessage(QStringLiteral("All of it.")));
        } else {
            clock().advance(PhoneMicrophone::textPollInterval);
            if (!service.texts.empty()) {
                service.answerText(QStringLiteral("all of it"), true);
            }
            ASSERT_EQ(service.finals.size(), 1u);
            service.finals.front()(QStringLiteral("All of it."), true, answered(200));
            service.finals.pop_front();
        }
        EXPECT_EQ(window.finals, QStringList{QStringLiteral("All of it.")});
        EXPECT_EQ(road->lastEndReason(), EndReason::finalText);
        TearDown();
    }
}

// Renewing or removing the registration takes the events the service holds for this computer with it: while a
// phone dictation is followed, the change waits until it has ended, and the last one asked for is made then.
TEST_F(PhoneMicrophoneTest, AChangeOfTheRegistrationDuringAPhoneDictationIsMadeOnceItHasEnded)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        // The calls to the service after the dictation's end, every one answered.
        QString afterTheEnd;
    };
    // The new chain's first poll waits for the answer of the one that is out.
    const QString renewal = QStringLiteral("delete|deregister|register desk");
    const QString removal = QStringLiteral("cancel poll|deregister");
    const QList<Case> cases{
        {"the connection type", [this] { road->reRegisterDestination(Trigger::connectionTypeChange); }, renewal},
        {"the client name", [this] { road->reRegisterDestination(Trigger::clientNameChange); }, renewal},
        {"a lock", [this] { road->deregisterDestination({}); }, removal},
        {"a lock and the unlock",
         [this] {
             road->deregisterDestination({});
             road->reRegisterDestination(Trigger::wakeFromSleep);
         },
         renewal},
        {"an unlock, then a sleep",
         [this] {
             road->reRegisterDestination(Trigger::wakeFromSleep);
             road->deregisterDestination({});
         },
         removal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        registerAndPoll();
        startWebsocket();
        const qsizetype before = service.calls.size();
        c.change();
        clock().advance(10.0);
        EXPECT_EQ(service.calls.mid(before).join(u'|').toStdString(), "");
        EXPECT_EQ(service.polls.size(), 1u) << "the dictation's events are polled for";

        service.lastObserver->delegate.onFinalTextReceived(finalMessage(QStringLiteral("All of it.")));
        const qsizetype atTheEnd = service.calls.size();
        clock().runDue();
        while (!service.results.empty()) {
            service.answerNext();
        }
        clock().advance(10.0);
        EXPECT_EQ(service.calls.mid(atTheEnd).join(u'|').toStdString(), c.afterTheEnd.toStdString());
        EXPECT_EQ(window.finals, QStringList{QStringLiteral("All of it.")});
        TearDown();
    }
}

// A change to the local mode ends the followed dictation and removes the registration at once; nothing held for
// the dictation registers this computer again afterwards.
TEST_F(PhoneMicrophoneTest, AChangeToTheLocalModeDropsAChangeHeldForTheDictation)
{
    registerAndPoll();
    startWebsocket();
    // The phone mode chosen again in the General tab.
    road->reRegisterDestination(Trigger::recordingModeChange);
    const qsizetype before = service.calls.size();
    Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
    road->deregisterDestination({});
    EXPECT_EQ(road->lastEndReason(), EndReason::modeChange);
    clock().runDue();
    while (!service.results.empty()) {
        service.answerNext();
    }
    clock().advance(10.0);
    EXPECT_EQ(service.calls.mid(before).join(u'|').toStdString(), "observer stop|cancel poll|deregister");
}

TEST_F(PhoneMicrophoneTest, BackToBackWebsocketDictationsDeliverBothFinalTextsOnceInOrder)
{
    startWebsocket();
    FakeObserver* first = service.lastObserver;
    first->delegate.onTextReceived(partialMessage(QStringLiteral("first")));
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    // The phone starts again the moment its key went up: the start is taken, with its own observer.
    road->dispatch(startEvent());
    road->dispatch(observerKeyEvent(QStringLiteral("key-2")));
    EXPECT_EQ(road->state(), State::following);
    EXPECT_EQ(road->earlierCount(), 1);
    EXPECT_FALSE(window.calls.contains(QStringLiteral("popup ") + PhoneMicrophone::busyMessage));
    FakeObserver* second = service.lastObserver;
    ASSERT_NE(second, first);

    // The first one's late partial belongs to neither preview; its final text goes as an earlier dictation's.
    first->delegate.onTextReceived(partialMessage(QStringLiteral("first one")));
    second->delegate.onTextReceived(partialMessage(QStringLiteral("second")));
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    first->delegate.onFinalTextReceived(finalMessage(QStringLiteral("First one.")));
    first->delegate.onFinalTextReceived(finalMessage(QStringLiteral("First one.")));
    EXPECT_EQ(road->earlierCount(), 0);
    EXPECT_EQ(road->state(), State::following);
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    second->delegate.onFinalTextReceived(finalMessage(QStringLiteral("Second one.")));
    EXPECT_EQ(window.finals, (QStringList{QStringLiteral("earlier First one."), QStringLiteral("Second one.")}));
    EXPECT_EQ(road->lastEndReason(), EndReason::finalText);
}

// Each phone dictation is named to the window at its start, and every delivery of its words names it again: a
// piece or the final text of the earlier one that comes while the next one runs goes as the earlier one's.
TEST_F(PhoneMicrophoneTest, EveryDeliveryNamesTheDictationItBelongsTo)
{
    window.directText = true;
    startWebsocket();
    FakeObserver* first = service.lastObserver;
    first->delegate.onTextReceived(partialMessage(QStringLiteral("one"), QStringLiteral("STABLETEXT")));
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    EXPECT_EQ(window.releasedOnes, QList<DictationId>{1});
    road->dispatch(startEvent());
    road->dispatch(observerKeyEvent(QStringLiteral("key-2")));
    FakeObserver* second = service.lastObserver;
    second->delegate.onTextReceived(partialMessage(QStringLiteral("two"), QStringLiteral("STABLETEXT")));
    // A piece of the first after the next one started is typed, as the first one's.
    first->delegate.onTextReceived(partialMessage(QStringLiteral(" more"), QStringLiteral("STABLETEXT")));
    EXPECT_EQ(window.calls.filter(QStringLiteral("piece ")), QStringList{QStringLiteral("piece 1  more")});
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    first->delegate.onFinalTextReceived(finalMessage(QStringLiteral(" end")));
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    second->delegate.onFinalTextReceived(finalMessage(QStringLiteral(" too")));
    EXPECT_EQ(window.finals, (QStringList{QStringLiteral("earlier  end"), QStringLiteral(" too")}));
    EXPECT_EQ(window.begun, 2u);
    EXPECT_TRUE(window.releasedOnes.contains(2));
}

TEST_F(PhoneMicrophoneTest, AnEarlierDictationThatFailsLeavesItsWordsWithTheUser)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeObserver&)> fail;
        QString kept;
    };
    const QList<Case> cases{
        {"its observer is lost",
         [](FakeObserver& first) { first.delegate.onWSError(true, QStringLiteral("lost"), false); },
         QStringLiteral("keep first words: lost")},
        {"its final text never comes", [this](FakeObserver&) { clock().advance(PhoneMicrophone::silenceLimit); },
         QStringLiteral("keep first words: ") + WirelessWebsocketHelper::lostConnectionMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startWebsocket();
        FakeObserver* first = service.lastObserver;
        first->delegate.onTextReceived(partialMessage(QStringLiteral("first words")));
        road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
        road->dispatch(startEvent());
        road->dispatch(observerKeyEvent(QStringLiteral("key-2")));
        service.lastObserver->delegate.onTextReceived(partialMessage(QStringLiteral("second")));
        c.fail(*first);
        EXPECT_EQ(window.calls.filter(QStringLiteral("keep ")), QStringList{c.kept});
        EXPECT_EQ(road->earlierCount(), 0);
        if (road->state() == State::following) {
            // The dictation on screen is not touched.
            EXPECT_TRUE(window.calls.filter(QStringLiteral("error ")).isEmpty());
        }
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, WebsocketDictationKeepsItsFinalTextAfterTheKeyRelease)
{
    startWebsocket();
    EXPECT_TRUE(service.calls.contains(QStringLiteral("observer start key-1")));
    FakeObserver* observer = service.lastObserver;
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    EXPECT_EQ(road->state(), State::waitingForText);
    EXPECT_EQ(window.looks.last(), MicButtonState::waitingForText);
    EXPECT_FALSE(window.sleepHeld);

    Dictation message;
    message.data = DataObject{};
    message.data->textDone = true;
    message.data->substitutedText = QStringLiteral("hello there");
    observer->delegate.onFinalTextReceived(message);
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("hello there")});
    EXPECT_EQ(road->lastEndReason(), EndReason::finalText);
    // Reports of an ended observer go nowhere.
    observer->delegate.onFinalTextReceived(message);
    observer->delegate.onWSError(true, QStringLiteral("late"), false);
    EXPECT_EQ(window.finals.size(), 1);
    EXPECT_FALSE(window.calls.contains(QStringLiteral("error late")));
}

TEST_F(PhoneMicrophoneTest, TheObserverKeyOfARefusedSecondStartDoesNotTakeOverTheFollowedDictation)
{
    startWebsocket();
    FakeObserver* first = service.lastObserver;
    road->dispatch(startEvent());
    EXPECT_EQ(window.calls.last(), QStringLiteral("popup ") + PhoneMicrophone::busyMessage);
    road->dispatch(observerKeyEvent(QStringLiteral("key-2")));
    EXPECT_FALSE(service.calls.contains(QStringLiteral("observer start key-2")));
    ASSERT_EQ(service.lastObserver, first);

    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    Dictation message;
    message.data = DataObject{};
    message.data->textDone = true;
    message.data->substitutedText = QStringLiteral("first one here");
    first->delegate.onFinalTextReceived(message);
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("first one here")});
}

TEST_F(PhoneMicrophoneTest, HttpDictationRequestsTheFinalTextOnceOnItsOwnAddressAndDropsLateReplies)
{
    startHttp();
    clock().advance(PhoneMicrophone::textPollInterval * 3);
    // One text request in flight, however many ticks pass.
    EXPECT_EQ(service.count(QStringLiteral("text ")), 1);
    service.answerText(QStringLiteral("hello"), false);
    EXPECT_EQ(window.partials, QStringList{QStringLiteral("hello")});

    clock().advance(PhoneMicrophone::textPollInterval);
    service.answerText(QStringLiteral("hello world"), true);
    EXPECT_EQ(service.count(QStringLiteral("final https://127.0.0.1/dictations/42")), 1);
    clock().advance(PhoneMicrophone::textPollInterval * 4);
    EXPECT_EQ(service.count(QStringLiteral("text ")), 2);

    auto finalCompletion = std::move(service.finals.front());
    service.finals.pop_front();
    finalCompletion(QStringLiteral("Hello world."), true, answered(200));
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("Hello world.")});
    EXPECT_EQ(road->state(), State::ended);
    EXPECT_TRUE(service.calls.contains(QStringLiteral("deregister observer https://127.0.0.1/dictations/42")));
    // The final text's own handling shows it, then closes the preview.
    EXPECT_FALSE(window.calls.contains(QStringLiteral("close preview")));
}

TEST_F(PhoneMicrophoneTest, RepliesOfAnEarlierHttpDictationAreDropped)
{
    startHttp();
    clock().advance(PhoneMicrophone::textPollInterval);
    ASSERT_EQ(service.texts.size(), 1u);
    Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
    road->deregisterDestination({});
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    road->dispatch(startEvent());
    service.factory(QStringLiteral("https://127.0.0.1/dictations/43"), answered(201));
    clock().advance(PhoneMicrophone::textPollInterval);
    // The new dictation's own request is not held back by the old one's.
    EXPECT_TRUE(service.calls.contains(QStringLiteral("text https://127.0.0.1/dictations/43")));
    ASSERT_EQ(service.texts.size(), 2u);

    service.answerText(QStringLiteral("old words"), true);
    EXPECT_EQ(service.count(QStringLiteral("final ")), 0);
    EXPECT_TRUE(window.partials.isEmpty());
    service.answerText(QStringLiteral("new words"), false);
    EXPECT_EQ(window.partials, QStringList{QStringLiteral("new words")});
    EXPECT_EQ(road->state(), State::following);
}

TEST_F(PhoneMicrophoneTest, HttpDirectTextTypesOnlyTheNewTailAndNeverTheFinalTextAgain)
{
    window.directText = true;
    startHttp();
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("one two"), QStringLiteral("one two")}) {
        clock().advance(PhoneMicrophone::textPollInterval);
        service.answerText(text, false);
    }
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("one"), QStringLiteral(" two")}));
    clock().advance(PhoneMicrophone::textPollInterval);
    service.answerText(QStringLiteral("one two three"), true);
    service.finals.front()(QStringLiteral("one two three"), true, answered(200));
    EXPECT_EQ(window.finals, QStringList{QStringLiteral(" three")});
}

TEST_F(PhoneMicrophoneTest, HttpDirectTextPutsAFinalTextThatRevisesTypedWordsWholeOnTheClipboard)
{
    window.directText = true;
    startHttp();
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("one too"), QStringLiteral("one two three")}) {
        clock().advance(PhoneMicrophone::textPollInterval);
        service.answerText(text, false);
    }
    // Typed text cannot be taken back: after the revision nothing more is typed.
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("one"), QStringLiteral(" too")}));
    clock().advance(PhoneMicrophone::textPollInterval);
    service.answerText(QStringLiteral("one two three four"), true);
    service.finals.front()(QStringLiteral("One two three four."), true, answered(200));
    EXPECT_TRUE(window.finals.isEmpty());
    EXPECT_EQ(window.calls.filter(QStringLiteral("clipboard ")),
              QStringList{QStringLiteral("clipboard One two three four.: ") + PhoneMicrophone::revisedMessage});
    EXPECT_EQ(road->lastEndReason(), EndReason::finalTextRevised);
}

TEST(PhoneDirectTextTail, Table)
{
    const QList<std::tuple<QString, QString, QString>> cases{
        {QString(), QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("abc"), QStringLiteral("abc def"), QStringLiteral(" def")},
        {QStringLiteral("abc"), QStringLiteral("abc"), QString()},
        {QStringLiteral("abc"), QStringLiteral("abd"), QString()},
        {QStringLiteral("abc def"), QStringLiteral("abc"), QString()},
    };
    for (const auto& [typed, text, tail] : cases) {
        EXPECT_EQ(PhoneMicrophone::directTextTail(typed, text), tail)
            << typed.toStdString() << "|" << text.toStdString();
    }
}

} // namespace
