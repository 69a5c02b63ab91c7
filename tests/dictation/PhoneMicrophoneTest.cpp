/*
 * Drives a PhoneMicrophone road through the PhoneMicrophoneTesting fixture: each test dispatches
 * phone events made by helpers such as event and startEvent, answers the fake service's pending
 * requests, advances the fake clock, and then checks the road's state and end reason along with
 * the window's recorded calls, looks, partials and finals. Table-driven tests call SetUp and
 * TearDown themselves around every case, so each case starts from the fixture's initial state.
 * Together the tests pin down how a dictation is started, followed over websocket or http, and
 * ended. They also cover overlapping dictations, where an earlier one's late text must be told
 * apart from the current one's.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "PhoneMicrophoneTest.h"

namespace {

using namespace PhoneMicrophoneTesting;

// --- the event dispatch ---

TEST_F(PhoneMicrophoneTest, KeyCommands)
{
    // Each pair is the key-command data and the window call it must produce. After
    // RemoteShortcutTriggered, a suffix following the double underscore becomes the number when it
    // is numeric, so __2500 gives 2500; no suffix, or a non-numeric one such as __soon, gives 3.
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
        // Calls are cleared for each case, so contains only sees what this one dispatch produced.
        window.calls.clear();
        road->dispatch(event(QStringLiteral("key-command"), QStringLiteral("x"), data));
        // On failure the whole call log is printed, joined with '|', to show what was called
        // instead.
        EXPECT_TRUE(window.calls.contains(expected)) << window.calls.join(u'|').toStdString();
    }
}

// A shortcut-class event sets the mic button look and, for some events, makes exactly one window
// call; the cases cover key press, key release, audio with an address and audio without one.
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
    // An audio-complete without an AudioURL is refused: the button goes back to idle and the user
    // gets the alert instead of a match on no address.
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
        // Running SetUp again for each case keeps the looks and calls of the previous case out of
        // this one; the TearDown at the end pairs with it.
        SetUp();
        EventCodable e = event(QStringLiteral("shortcut"), c.event);
        e.statsAsProperties.AudioURL = c.audioURL;
        road->dispatch(e);
        // looks.last() is only read after checking that at least one look was applied.
        ASSERT_FALSE(window.looks.isEmpty());
        EXPECT_EQ(window.looks.last(), c.look);
        // An empty call in the table means no window call at all is expected.
        EXPECT_EQ(window.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        TearDown();
    }
}

// The way is picked when the start event arrives, from the useWebsockets setting combined with the
// app name the start carries.
TEST_F(PhoneMicrophoneTest, TheWayIsChosenPerEventByTheSettingAndTheApp)
{
    struct Case
    {
        bool useWebsockets;
        QString app;
        PhoneMicrophone::Way way;
    };
    // With the setting on, websocket is used except for one app name, which gets http; with the
    // setting off, the same app that would get websocket gets http.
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
        // Only the http way asks the service's factory, so the count is 1 for http and 0 for
        // websocket.
        EXPECT_EQ(service.count(QStringLiteral("factory")), c.way == PhoneMicrophone::Way::http ? 1 : 0);
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, AStartWhileFollowingShowsThePopupAndAStartWithoutAudioIsRefused)
{
    EventCodable noAudio = startEvent();
    // Emptying the optional AudioURL makes this the start that must be refused.
    noAudio.statsAsProperties.AudioURL.reset();
    road->dispatch(noAudio);
    EXPECT_EQ(road->state(), State::idle);
    EXPECT_TRUE(window.calls.last().startsWith(QStringLiteral("alert Error")));

    // Of two valid starts in a row, the first begins following and the second can only answer with
    // the busy popup.
    road->dispatch(startEvent());
    road->dispatch(startEvent());
    EXPECT_EQ(window.calls.last(), QStringLiteral("popup ") + PhoneMicrophone::busyMessage);
    // A single open windows call shows that the second start did not begin another dictation.
    EXPECT_EQ(window.calls.count(QStringLiteral("open windows")), 1);
}

// --- the end of a followed dictation ---

TEST_F(PhoneMicrophoneTest, EveryTerminalPathEndsThroughTheOneRoutine)
{
    // Each case drives one way a followed dictation can end; the loop then checks that all of them
    // leave the road and window in the same end state.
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
             // The loop runs factoryRetries + 1 times, the first try plus every retry, each
             // answered with a 500; the state must stay following until the last failure.
             for (int attempt = 0; attempt <= PhoneMicrophone::factoryRetries; ++attempt) {
                 ASSERT_EQ(road->state(), State::following);
                 service.factory(std::nullopt, answered(500));
                 // Advancing by the retry delay is what makes the road send the next factory
                 // request.
                 clock().advance(PhoneMicrophone::factoryRetryDelay);
             }
         },
         EndReason::factoryFailure,
         {}},
        {"missing observer key",
         [this] {
             road->dispatch(startEvent());
             // An observer-key event with an empty key counts as a terminal path.
             road->dispatch(observerKeyEvent(QString()));
         },
         EndReason::missingObserverKey,
         {}},
        {"observer error",
         [this] {
             startWebsocket();
             // The observer reports a lost connection; its text reaches the window as 'error
             // lost'.
             service.lastObserver->delegate.onWSError(true, QStringLiteral("lost"), false);
         },
         EndReason::observerEnded, QStringLiteral("error lost")},
        {"change to the local mode with words recognised",
         [this] {
             startWebsocket();
             service.lastObserver->delegate.onTextReceived(partialMessage(QStringLiteral("so far")));
             // The mode is changed before deregistering, so deregisterDestination sees the local
             // mode and ends the dictation; the words so far go out with the ended-early message.
             Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
             road->deregisterDestination({});
         },
         EndReason::modeChange, QStringLiteral("error ") + PhoneMicrophone::endedEarlyMessage},
        {"change to the local mode before any word",
         [this] {
             startHttp();
             Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
             // Same change over http but before any text, so no error is delivered and the window
             // is only closed and set idle.
             road->deregisterDestination({});
         },
         EndReason::modeChange,
         {}},
        {"nothing heard for a long time",
         [this] {
             startWebsocket();
             // Advancing exactly silenceLimit with nothing heard is enough to end with the silence
             // reason.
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
        // Whatever the path, sleepHeld and busy on the window must both be false once the
        // dictation has ended.
        EXPECT_FALSE(window.sleepHeld);
        EXPECT_FALSE(window.busy);
        // Nothing of the dictation keeps running, and a new start is taken.
        clock().advance(PhoneMicrophone::silenceLimit * 2);
        // Checking only after twice the silence limit means an extra error from a timer left
        // running would show up here.
        EXPECT_EQ(window.calls.filter(QStringLiteral("error ")),
                  c.error.isEmpty() ? QStringList() : QStringList{c.error});
        // When no error is expected the window gets exactly one close preview and one idle look;
        // when an error is expected, it gets neither.
        EXPECT_EQ(window.calls.count(QStringLiteral("close preview")), c.error.isEmpty() ? 1 : 0);
        EXPECT_EQ(window.looks.count(MicButtonState::idle), c.error.isEmpty() ? 1 : 0);
        // Some cases switched to the local mode, so the wireless mode is set back before the new
        // start must be taken.
        Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
        road->dispatch(startEvent());
        EXPECT_EQ(road->state(), State::following);
        TearDown();
    }
}

// Single failed requests, pauses shorter than the silence limit, a slow final after the key
// release, and a sleep/wake cycle must not end the dictation; afterwards its final text still ends
// it with the finalText reason.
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
             // A text poll answered with status 500 must not end the dictation.
             service.answerText(QString(), false, 500);
         }},
        {"a failed final text request", false,
         [this] {
             clock().advance(PhoneMicrophone::textPollInterval);
             // This text is marked done, so exactly one final request follows; it is then failed
             // with a 502.
             service.answerText(QStringLiteral("one"), true);
             ASSERT_EQ(service.finals.size(), 1u);
             service.finals.front()(QString(), false, answered(502));
             service.finals.pop_front();
         }},
        {"a minute's pause", true, [this] { clock().advance(60.0); }},
        {"a slow final text after the key release", true,
         [this] {
             road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
             // Thirty seconds after the key release with no final text must still not end it.
             clock().advance(30.0);
         }},
        {"sleep and wake", false,
         [this] {
             road->deregisterDestination({});
             // Leaving and coming back with the wakeFromSleep trigger must not cut the dictation.
             road->reRegisterDestination(Trigger::wakeFromSleep);
             // The registration stands until the dictation has ended, and its events keep coming.
             EXPECT_TRUE(service.results.empty());
             // Exactly one pending poll shows the phone's events are still being followed.
             EXPECT_EQ(service.polls.size(), 1u);
         }},
        {"lock and unlock", true,
         [this] {
             road->deregisterDestination({});
             // The websocket case goes through the same leave-and-return steps with the same
             // trigger.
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
        // Registration and polling come before the start, so the start arrives on a registered
        // road.
        registerAndPoll();
        if (c.websocket) {
            startWebsocket();
        } else {
            startHttp();
        }
        c.run();
        // The check is only that the road has not ended; it may be following or waiting for text.
        EXPECT_NE(road->state(), State::ended);
        EXPECT_TRUE(window.calls.filter(QStringLiteral("error ")).isEmpty());
        if (c.websocket) {
            service.lastObserver->delegate.onFinalTextReceived(finalMessage(QStringLiteral("All of it.")));
        } else {
            clock().advance(PhoneMicrophone::textPollInterval);
            // A text request may or may not be pending after the case ran; if one is, it is
            // answered as done so the final request gets made.
            if (!service.texts.empty()) {
                service.answerText(QStringLiteral("all of it"), true);
            }
            // Either way exactly one final request must be waiting here, and it is answered with
            // the final text.
            ASSERT_EQ(service.finals.size(), 1u);
            service.finals.front()(QStringLiteral("All of it."), true, answered(200));
            service.finals.pop_front();
        }
        EXPECT_EQ(window.finals, QStringList{QStringLiteral("All of it.")});
        EXPECT_EQ(road->lastEndReason(), EndReason::finalText);
        TearDown();
    }
}

TEST_F(PhoneMicrophoneTest, BackToBackWebsocketDictationsDeliverBothFinalTextsOnceInOrder)
{
    startWebsocket();
    FakeObserver* first = service.lastObserver;
    first->delegate.onTextReceived(partialMessage(QStringLiteral("first")));
    // The first key release puts the first dictation into waiting for its final text.
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    // The phone starts again the moment its key went up: the start is taken, with its own observer.
    road->dispatch(startEvent());
    road->dispatch(observerKeyEvent(QStringLiteral("key-2")));
    EXPECT_EQ(road->state(), State::following);
    // earlierCount of 1 means the first dictation is still owed its final text while the second is
    // followed.
    EXPECT_EQ(road->earlierCount(), 1);
    // The new start is taken without the busy popup that a start during following would get.
    EXPECT_FALSE(window.calls.contains(QStringLiteral("popup ") + PhoneMicrophone::busyMessage));
    FakeObserver* second = service.lastObserver;
    ASSERT_NE(second, first);

    // The first one's late partial belongs to neither preview; its final text goes as an earlier dictation's.
    first->delegate.onTextReceived(partialMessage(QStringLiteral("first one")));
    second->delegate.onTextReceived(partialMessage(QStringLiteral("second")));
    // The first one's late partial is dropped, so the partials hold only 'first' and 'second'.
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    first->delegate.onFinalTextReceived(finalMessage(QStringLiteral("First one.")));
    // The first one's final arrives twice, but only one earlier delivery is made and earlierCount
    // drops to 0.
    first->delegate.onFinalTextReceived(finalMessage(QStringLiteral("First one.")));
    EXPECT_EQ(road->earlierCount(), 0);
    EXPECT_EQ(road->state(), State::following);
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    second->delegate.onFinalTextReceived(finalMessage(QStringLiteral("Second one.")));
    // The earlier dictation's final is recorded with the 'earlier' prefix, and the second one's
    // comes after it.
    EXPECT_EQ(window.finals, (QStringList{QStringLiteral("earlier First one."), QStringLiteral("Second one.")}));
    EXPECT_EQ(road->lastEndReason(), EndReason::finalText);
}

// Each phone dictation is named to the window at its start, and every delivery of its words names it again: a
// piece or the final text of the earlier one that comes while the next one runs goes as the earlier one's.
TEST_F(PhoneMicrophoneTest, EveryDeliveryNamesTheDictationItBelongsTo)
{
    // With directText on, stable text is delivered as typed pieces that name their dictation.
    window.directText = true;
    startWebsocket();
    FakeObserver* first = service.lastObserver;
    first->delegate.onTextReceived(partialMessage(QStringLiteral("one"), QStringLiteral("STABLETEXT")));
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    // The key release names dictation 1.
    EXPECT_EQ(window.releasedOnes, QList<DictationId>{1});
    road->dispatch(startEvent());
    road->dispatch(observerKeyEvent(QStringLiteral("key-2")));
    FakeObserver* second = service.lastObserver;
    second->delegate.onTextReceived(partialMessage(QStringLiteral("two"), QStringLiteral("STABLETEXT")));
    // A piece of the first after the next one started is typed, as the first one's.
    first->delegate.onTextReceived(partialMessage(QStringLiteral(" more"), QStringLiteral("STABLETEXT")));
    // The piece is 'piece 1' followed by the text ' more', hence the two spaces; the first
    // dictation's piece is delivered for id 1.
    EXPECT_EQ(window.calls.filter(QStringLiteral("piece ")), QStringList{QStringLiteral("piece 1  more")});
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    first->delegate.onFinalTextReceived(finalMessage(QStringLiteral(" end")));
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    second->delegate.onFinalTextReceived(finalMessage(QStringLiteral(" too")));
    // The same holds for the final text: 'earlier' followed by ' end'.
    EXPECT_EQ(window.finals, (QStringList{QStringLiteral("earlier  end"), QStringLiteral(" too")}));
    // Two dictations were begun, and the second one's release named id 2.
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
    // The kept text is the first dictation's partial plus the reason: the observer's error text,
    // or the lost-connection message when the silence limit passes.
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
        // The failure hits the first dictation after the second has already shown its partial.
        c.fail(*first);
        EXPECT_EQ(window.calls.filter(QStringLiteral("keep ")), QStringList{c.kept});
        EXPECT_EQ(road->earlierCount(), 0);
        // The untouched check on the dictation on screen applies only if the road is still
        // following after the failure.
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
    // The observer is started with the key from the observer-key event that startWebsocket sends.
    EXPECT_TRUE(service.calls.contains(QStringLiteral("observer start key-1")));
    FakeObserver* observer = service.lastObserver;
    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    EXPECT_EQ(road->state(), State::waitingForText);
    EXPECT_EQ(window.looks.last(), MicButtonState::waitingForText);
    // While waiting for the final text after the key release, sleepHeld is false.
    EXPECT_FALSE(window.sleepHeld);

    Dictation message;
    message.data = DataObject{};
    // A message whose data has textDone set carries its final text in substitutedText.
    message.data->textDone = true;
    message.data->substitutedText = QStringLiteral("hello there");
    observer->delegate.onFinalTextReceived(message);
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("hello there")});
    EXPECT_EQ(road->lastEndReason(), EndReason::finalText);
    // Reports of an ended observer go nowhere.
    observer->delegate.onFinalTextReceived(message);
    observer->delegate.onWSError(true, QStringLiteral("late"), false);
    // The second final and the late error of the ended observer add nothing.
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
    // Key-2 belongs to the refused start, so no observer is started for it and the first observer
    // stays the latest.
    EXPECT_FALSE(service.calls.contains(QStringLiteral("observer start key-2")));
    ASSERT_EQ(service.lastObserver, first);

    road->dispatch(event(QStringLiteral("dictation"), QStringLiteral("key-released")));
    Dictation message;
    message.data = DataObject{};
    message.data->textDone = true;
    message.data->substitutedText = QStringLiteral("first one here");
    first->delegate.onFinalTextReceived(message);
    // The first dictation's final text still reaches the window after the refused start.
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("first one here")});
}

TEST_F(PhoneMicrophoneTest, HttpDictationRequestsTheFinalTextOnceOnItsOwnAddressAndDropsLateReplies)
{
    startHttp();
    // Three poll intervals pass, yet only one text request is in flight because the first is still
    // unanswered.
    clock().advance(PhoneMicrophone::textPollInterval * 3);
    // One text request in flight, however many ticks pass.
    EXPECT_EQ(service.count(QStringLiteral("text ")), 1);
    service.answerText(QStringLiteral("hello"), false);
    EXPECT_EQ(window.partials, QStringList{QStringLiteral("hello")});

    clock().advance(PhoneMicrophone::textPollInterval);
    // A done text makes the road request the final text on the dictation's own address, exactly
    // once.
    service.answerText(QStringLiteral("hello world"), true);
    EXPECT_EQ(service.count(QStringLiteral("final https://127.0.0.1/dictations/42")), 1);
    clock().advance(PhoneMicrophone::textPollInterval * 4);
    // No more text requests follow the done text: the count stays at 2 through four more
    // intervals.
    EXPECT_EQ(service.count(QStringLiteral("text ")), 2);

    // The pending final completion is taken off the queue and answered with a 200.
    auto finalCompletion = std::move(service.finals.front());
    service.finals.pop_front();
    finalCompletion(QStringLiteral("Hello world."), true, answered(200));
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("Hello world.")});
    EXPECT_EQ(road->state(), State::ended);
    // Once ended, the road deregisters the observer on the dictation's address.
    EXPECT_TRUE(service.calls.contains(QStringLiteral("deregister observer https://127.0.0.1/dictations/42")));
    // The final text's own handling shows it, then closes the preview.
    EXPECT_FALSE(window.calls.contains(QStringLiteral("close preview")));
}

TEST_F(PhoneMicrophoneTest, RepliesOfAnEarlierHttpDictationAreDropped)
{
    startHttp();
    clock().advance(PhoneMicrophone::textPollInterval);
    ASSERT_EQ(service.texts.size(), 1u);
    // Switching to the local mode and deregistering ends the first dictation; switching back lets
    // a new start create dictation 43.
    Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
    road->deregisterDestination({});
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    road->dispatch(startEvent());
    service.factory(QStringLiteral("https://127.0.0.1/dictations/43"), answered(201));
    clock().advance(PhoneMicrophone::textPollInterval);
    // The new dictation's own request is not held back by the old one's.
    EXPECT_TRUE(service.calls.contains(QStringLiteral("text https://127.0.0.1/dictations/43")));
    // Two text requests are pending, the old dictation's and the new one's.
    ASSERT_EQ(service.texts.size(), 2u);

    // The old request's answer, though marked done, starts no final request and shows no partial;
    // only the new one's answer is shown.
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
    // The repeated 'one two' adds nothing, so the partials are 'one' and then only the new tail '
    // two'.
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("one"), QStringLiteral(" two")}));
    clock().advance(PhoneMicrophone::textPollInterval);
    service.answerText(QStringLiteral("one two three"), true);
    service.finals.front()(QStringLiteral("one two three"), true, answered(200));
    // Only the part not yet typed, ' three', is delivered as the final text.
    EXPECT_EQ(window.finals, QStringList{QStringLiteral(" three")});
}

TEST_F(PhoneMicrophoneTest, HttpDirectTextPutsAFinalTextThatRevisesTypedWordsWholeOnTheClipboard)
{
    window.directText = true;
    startHttp();
    // 'one too' types ' too'; 'one two three' no longer starts with 'one too', so it is not typed.
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("one too"), QStringLiteral("one two three")}) {
        clock().advance(PhoneMicrophone::textPollInterval);
        service.answerText(text, false);
    }
    // Typed text cannot be taken back: after the revision nothing more is typed.
    EXPECT_EQ(window.partials, (QStringList{QStringLiteral("one"), QStringLiteral(" too")}));
    clock().advance(PhoneMicrophone::textPollInterval);
    service.answerText(QStringLiteral("one two three four"), true);
    service.finals.front()(QStringLiteral("One two three four."), true, answered(200));
    // The final text differs from what was typed, so it is not delivered as a final; the whole
    // text goes to the clipboard with the revised message, and the end reason is finalTextRevised.
    EXPECT_TRUE(window.finals.isEmpty());
    EXPECT_EQ(window.calls.filter(QStringLiteral("clipboard ")),
              QStringList{QStringLiteral("clipboard One two three four.: ") + PhoneMicrophone::revisedMessage});
    EXPECT_EQ(road->lastEndReason(), EndReason::finalTextRevised);
}

TEST(PhoneDirectTextTail, Table)
{
    // The tail is the part of text after typed when text starts with typed: '' then 'abc' gives
    // 'abc', and 'abc' then 'abc def' gives ' def'. An equal text, a changed text ('abd') or a
    // shorter one gives an empty tail.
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
