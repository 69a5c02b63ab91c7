#include "PhoneMainWindowTest.h"

#include <functional>
#include <optional>
#include <string>

namespace {

struct Way
{
    const char* name;
    DictationModes mode;
    bool websocket;
};

class PhoneDictationWays : public PhoneMainWindowTest, public ::testing::WithParamInterface<Way>
{
};

TEST_P(PhoneDictationWays, APhoneDictationIsPastedIntoTheApplicationWhereItStarted)
{
    const Way& way = GetParam();
    Defaults::set(SettingsKeys::useWebsockets, way.websocket);
    openWindow(way.mode);
    startPhoneDictation(way.websocket);
    EXPECT_TRUE(platform().fakeSleepInhibitor().isHeld());
    if (way.websocket) {
        // The observer plays the whole dictation by itself; the clock stands still meanwhile.
        ASSERT_TRUE(spinUntil([&] { return m_road->state() == PhoneMicrophone::State::ended; }));
    } else {
        ASSERT_TRUE(runUntil([&] { return m_previewTexts.filter(QStringLiteral("hello from")).size() > 0; }));
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
        ASSERT_TRUE(
            push(QStringLiteral("dictation"), QStringLiteral("audio-complete"), {}, QStringLiteral("dictation-1")));
    }
    ASSERT_TRUE(runUntil([&] { return !pastes().isEmpty(); }));
    runUntil([&] { return isIdle(); });

    ASSERT_EQ(pastes().size(), 1);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("Hello from the phone. "));
    ASSERT_TRUE(pastes()[0].frontmost);
    EXPECT_EQ(pastes()[0].frontmost->name, QStringLiteral("Editor"));
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).value(0), QStringLiteral("Hello from the phone."));
    EXPECT_EQ(m_road->lastEndReason(), PhoneMicrophone::EndReason::finalText);
    EXPECT_TRUE(isIdle());
    EXPECT_FALSE(platform().fakeSleepInhibitor().isHeld());
    if (way.websocket) {
        ASSERT_TRUE(m_observer->lastSession());
        EXPECT_EQ(m_observer->lastSession()->key, QStringLiteral("k-1"));
    } else {
        EXPECT_TRUE(spinUntil([&] { return m_phone->dictations().value(0).observerDeregistered; }));
    }
}

TEST_P(PhoneDictationWays, ADictationNothingIsHeardOfForALongTimeEndsWithItsWordsOnTheClipboard)
{
    const Way& way = GetParam();
    // The phone streams its partial text and then nothing: its key release never arrives.
    ObserverScript silent;
    silent.sendFinalText = false;
    m_observer->setDefaultScript(silent);
    Defaults::set(SettingsKeys::useWebsockets, way.websocket);
    openWindow(way.mode);
    startPhoneDictation(way.websocket);
    // The observer's words come in real time, however slow the machine: the clock must not run on to the silence
    // limit while they are on their way (a few seconds are enough for the HTTP way's text polls).
    ASSERT_TRUE(runUntilWithin(10.0, [&] { return m_previewTexts.filter(QStringLiteral("hello from")).size() > 0; }));
    // A minute's pause is no reason to end it.
    clock().advance(60.0);
    ASSERT_TRUE(runUntil([&] { return HttpClient::shared().pendingCount() == 0; }));
    EXPECT_NE(m_road->state(), PhoneMicrophone::State::ended);
    // Polls and text requests go on, answered, all along; nothing new is heard of the dictation. The clock moves
    // a second at a time, and only while no request is on its way.
    const double end = clock().now() + PhoneMicrophone::silenceLimit;
    ASSERT_TRUE(spinUntil([&] {
        if (HttpClient::shared().pendingCount() == 0 && clock().now() < end) {
            clock().advance(1.0);
        }
        return m_road->state() == PhoneMicrophone::State::ended;
    }));

    EXPECT_EQ(m_road->lastEndReason(), PhoneMicrophone::EndReason::silence);
    ASSERT_TRUE(runUntil([&] { return !pastes().isEmpty() && isIdle(); }));
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("hello from "));
    ASSERT_TRUE(runUntil([&] { return !platform().fakeDialogs().alerts.isEmpty(); }));
    EXPECT_EQ(platform().fakeDialogs().alerts[0].message, WirelessWebsocketHelper::lostConnectionMessage);
    EXPECT_FALSE(platform().fakeSleepInhibitor().isHeld());
    if (way.websocket) {
        EXPECT_TRUE(spinUntil([&] { return m_observer->lastSession()->disconnected; }));
    } else {
        EXPECT_TRUE(spinUntil([&] { return m_phone->dictations().value(0).observerDeregistered; }));
    }
    // The window takes the phone's next dictation.
    startPhoneDictation(way.websocket);
}

INSTANTIATE_TEST_SUITE_P(Ways, PhoneDictationWays,
                         ::testing::Values(Way{"observerWebSocket", DictationModes::wirelessWebsocket, true},
                                           Way{"http", DictationModes::wirelessHttp, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ObserverFailure
{
    const char* name;
    ObserverScript script;
    QString alert;
    bool signsOut;
    // What the user finds pasted and on the clipboard: the text recognised so far.
    QString pasted;
};

ObserverScript failing(const std::function<void(ObserverScript&)>& change)
{
    ObserverScript script;
    change(script);
    return script;
}

class ObserverFailures : public PhoneMainWindowTest, public ::testing::WithParamInterface<ObserverFailure>
{
};

// Through the real observer and the real phone road in the main window: an observer that ends without its final text
// tells the user, leaves what it recognised with them, and signs them out when the service refused the credentials.
TEST_P(ObserverFailures, TellTheUserAndLeaveTheTextSoFar)
{
    const ObserverFailure& row = GetParam();
    m_observer->setDefaultScript(row.script);
    Defaults::set(SettingsKeys::useWebsockets, true);
    Defaults::set(SettingsKeys::isLoggedIn, true);
    AppDelegate delegate;
    std::optional<int> exited;
    delegate.setProcessExit([&](int status) { exited = status; });
    openWindow(DictationModes::wirelessWebsocket);
    startPhoneDictation(true);

    ASSERT_TRUE(runUntil([&] { return !platform().fakeDialogs().alerts.isEmpty(); }));
    EXPECT_EQ(platform().fakeDialogs().alerts[0].title, QStringLiteral("Websocket Error"));
    EXPECT_EQ(platform().fakeDialogs().alerts[0].message, row.alert);
    if (row.signsOut) {
        ASSERT_TRUE(runUntil([&] { return exited.has_value(); }));
        EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
    } else {
        EXPECT_EQ(m_road->lastEndReason(), PhoneMicrophone::EndReason::observerEnded);
        runUntil([&] { return isIdle(); });
        EXPECT_TRUE(isIdle());
        EXPECT_FALSE(exited);
        EXPECT_TRUE(Defaults::get(SettingsKeys::isLoggedIn));
    }
    if (row.pasted.isEmpty()) {
        EXPECT_TRUE(pastes().isEmpty());
    } else {
        ASSERT_TRUE(runUntil([&] { return !pastes().isEmpty(); }));
        EXPECT_EQ(pastes()[0].pasteboardText, row.pasted);
        EXPECT_EQ(platform().fakePasteboard().text(), row.pasted);
    }
    EXPECT_EQ(platform().fakeDialogs().alerts.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ObserverFailures,
    ::testing::Values(
        ObserverFailure{"authFailed", failing([](ObserverScript& s) { s.answer = ObserverScript::Answer::AuthFailed; }),
                        WirelessWebsocketHelper::authFailedMessage, true, QString()},
        ObserverFailure{"otherStartError", failing([](ObserverScript& s) { s.answer = ObserverScript::Answer::Error; }),
                        QStringLiteral("The dictation could not be observed"), false, QString()},
        ObserverFailure{"closed1011AfterPartials", failing([](ObserverScript& s) { s.closeAfterPartials = 1011; }),
                        WirelessWebsocketHelper::lostConnectionMessage, false, QStringLiteral("hello from ")},
        ObserverFailure{"droppedAfterPartials", failing([](ObserverScript& s) { s.dropAfterPartials = true; }),
                        WirelessWebsocketHelper::lostConnectionMessage, false, QStringLiteral("hello from ")}),
    [](const auto& info) { return std::string(info.param.name); });

// Signing out after the phone's key went up but before the dictation's final text came: the sign-out waits (a few
// seconds at most) until the words are pasted where the dictation started, then the process ends.
TEST_F(PhoneMainWindowTest, SignOutWaitsForTheWordsOfAPhoneDictationWhoseKeyWentUp)
{
    Defaults::set(SettingsKeys::useWebsockets, false);
    AppDelegate delegate;
    QList<int> exits;
    qsizetype pastesAtExit = -1;
    delegate.setProcessExit([&](int status) {
        exits.append(status);
        pastesAtExit = pastes().size();
    });
    openWindow(DictationModes::wirelessHttp);
    startPhoneDictation(false);
    ASSERT_TRUE(runUntil([&] { return m_previewTexts.filter(QStringLiteral("hello from")).size() > 0; }));
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
    ASSERT_TRUE(runUntil([&] { return m_road->state() == PhoneMicrophone::State::waitingForText; }));

    m_window->onSignOutTouched();
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("audio-complete"), {}, QStringLiteral("dictation-1")));
    ASSERT_TRUE(runUntil([&] { return !exits.isEmpty(); }));

    EXPECT_EQ(pastesAtExit, 1);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("Hello from the phone. "));
    ASSERT_TRUE(pastes()[0].frontmost);
    EXPECT_EQ(pastes()[0].frontmost->name, QStringLiteral("Editor"));
}

TEST_F(PhoneMainWindowTest, AnHttpDictationOutlivesAFailedTextRequestAndIsDeliveredOnce)
{
    m_standIn.service().setFault(PhoneRoutes::Text, StandInFault::reply(500, "Internal error").only(1));
    Defaults::set(SettingsKeys::useWebsockets, false);
    openWindow(DictationModes::wirelessHttp);
    startPhoneDictation(false);
    ASSERT_TRUE(runUntil([&] { return m_previewTexts.filter(QStringLiteral("hello from")).size() > 0; }));
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("audio-complete"), {}, QStringLiteral("dictation-1")));
    ASSERT_TRUE(runUntil([&] { return !pastes().isEmpty() && isIdle(); }));
    clock().advance(5.0);
    runUntil([&] { return HttpClient::shared().pendingCount() == 0; });

    ASSERT_EQ(pastes().size(), 1);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("Hello from the phone. "));
    EXPECT_EQ(m_road->lastEndReason(), PhoneMicrophone::EndReason::finalText);
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
    EXPECT_EQ(m_phone->dictations().size(), 1);
    // The observer was deregistered once, after the final text.
    EXPECT_EQ(m_standIn.service().requests(PhoneRoutes::ObserverDeregister).size(), 1);
}

TEST_F(PhoneMainWindowTest, BackToBackWebsocketDictationsAreBothDeliveredOnceInOrder)
{
    // The first one's final text comes well after its key went up and the next one started: it is held until then.
    ObserverScript first;
    first.holdEnding = true;
    first.finalSubstitutedText = QStringLiteral("First from the phone.");
    m_observer->setScript(QStringLiteral("k-1"), first);
    ObserverScript second;
    second.partials = {QStringLiteral("and")};
    second.finalSubstitutedText = QStringLiteral("And the second.");
    second.stepDelayMs = 1500;
    m_observer->setScript(QStringLiteral("k-2"), second);
    Defaults::set(SettingsKeys::useWebsockets, true);
    openWindow(DictationModes::wirelessWebsocket);
    startPhoneDictation(true);
    ASSERT_TRUE(spinUntil([&] { return m_previewTexts.contains(QStringLiteral("hello from ...")); }));

    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                     {{QStringLiteral("tObserverKey"), QStringLiteral("k-2")}}));
    ASSERT_TRUE(runUntilWithin(30.0, [&] { return m_observer->sessionCount() == 2; }));
    EXPECT_EQ(m_road->earlierCount(), 1) << "the first one's final text came before the second start";
    ASSERT_TRUE(spinUntil([&] { return m_observer->isEndingHeld(QStringLiteral("k-1")); }));
    ASSERT_TRUE(m_observer->endSession(QStringLiteral("k-1")));
    // Both final texts come in real time; then the window's own delays run.
    ASSERT_TRUE(
        spinUntil([&] { return m_road->earlierCount() == 0 && m_road->state() == PhoneMicrophone::State::ended; }));
    clock().advance(2.0);
    ASSERT_TRUE(runUntilWithin(10.0, [&] { return pastes().size() >= 2 && isIdle(); }));

    ASSERT_EQ(pastes().size(), 2);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("First from the phone. "));
    EXPECT_EQ(pastes()[1].pasteboardText, QStringLiteral("And the second. "));
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
    EXPECT_EQ(m_road->lastEndReason(), PhoneMicrophone::EndReason::finalText);
    EXPECT_EQ(m_road->earlierCount(), 0);
}

class PhoneShortcuts : public PhoneMainWindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PhoneShortcuts, APhoneShortcutRunsByNameOrIsMatchedFromThePhonesRecording)
{
    const bool recorded = GetParam();
    ShortcutStore& store = ShortcutRoutes::store(m_standIn.service());
    store.setMatchReply(ShortcutStore::Reply::Match, QStringLiteral("sign off"));
    openWindow(DictationModes::wirelessHttp);
    // What the phone uploaded of the spoken name.
    const QString audioUrl =
        m_standIn.baseUrlText() + QStringLiteral("/SCFileserver/audio/") + store.addRecording("spoken name");
    if (recorded) {
        ASSERT_TRUE(push(QStringLiteral("shortcut"), QStringLiteral("key-pressed")));
    } else {
        ASSERT_TRUE(pushCommand(QStringLiteral("RemoteShortcutTriggered__2500")));
    }
    // Either way the window remembers where the text goes and shows its shortcut look.
    ASSERT_TRUE(runUntil([&] { return m_window->appliedLook() && m_window->appliedLook()->busy; }));
    platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Terminal"), 78);
    if (recorded) {
        ASSERT_TRUE(push(QStringLiteral("shortcut"), QStringLiteral("key-released")));
        ASSERT_TRUE(push(QStringLiteral("shortcut"), QStringLiteral("audio-complete"),
                         {{QStringLiteral("AudioURL"), audioUrl}}));
    } else {
        ASSERT_TRUE(pushCommand(QStringLiteral("sign off")));
    }
    ASSERT_TRUE(runUntil([&] { return !pastes().isEmpty(); }));
    runUntil([&] { return isIdle(); });

    EXPECT_EQ(platform().fakeKeySynth().pastedTexts(), QStringList{QStringLiteral("Kind regards ")});
    EXPECT_EQ(pastes().first().frontmost->name, QStringLiteral("Editor"));
    EXPECT_TRUE(isIdle());
    const QList<StandInRequest> matches = m_standIn.service().requests(ShortcutRoutes::Match);
    ASSERT_EQ(matches.size(), recorded ? 1 : 0);
    if (recorded) {
        // The phone's own upload, matched against the grammar the window uploaded.
        const auto form = matches.first().formItems();
        EXPECT_EQ(StandInRequest::formValue(form, "audio-url"), audioUrl);
        EXPECT_EQ(StandInRequest::formValue(form, "grammar-url"), Defaults::get(SettingsKeys::shortcutURL));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, PhoneShortcuts, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "recorded" : "byName"); });

TEST_F(PhoneMainWindowTest, LockUnlockCyclesLeaveOnePollChain)
{
    openWindow(DictationModes::wirelessHttp);
    for (int i = 0; i < 3; ++i) {
        NotificationCenter::shared().post(NotificationNames::macGoingToSleep);
        ASSERT_TRUE(spinUntil([&] { return !m_phone->isRegistered(kUser, kDestination); }));
        NotificationCenter::shared().post(NotificationNames::macWakingFromSleep);
        ASSERT_TRUE(spinUntil([&] { return m_phone->isRegistered(kUser, kDestination); }));
    }
    // Empty answers come at once and are spaced a second apart: one chain polls ten times in ten seconds, the four
    // chains that three cycles could leave forty times.
    const auto polls = [&] { return m_standIn.service().requests(PhoneRoutes::NextEvent).size(); };
    runUntil([&] { return !m_road->pollInFlight(); });
    const qsizetype before = polls();
    const double start = clock().now();
    runUntil([&] { return clock().now() - start >= 10.0; });
    EXPECT_NEAR(static_cast<double>(polls() - before), 10.0, 1.0);

    ASSERT_TRUE(pushCommand(QStringLiteral("RemoteShortcutTriggered__2500")));
    ASSERT_TRUE(pushCommand(QStringLiteral("sign off")));
    ASSERT_TRUE(runUntil([&] { return !pastes().isEmpty(); }));
    runUntil([&] { return isIdle(); });
    EXPECT_EQ(platform().fakeKeySynth().pastedTexts(), QStringList{QStringLiteral("Kind regards ")});
}

} // namespace
