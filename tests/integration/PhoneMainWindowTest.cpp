#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "DictationStandInTest.h"
#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "FakeWorkspace.h"
#include "ObserverSocketPlayer.h"
#include "PhoneRoutes.h"
#include "ShortcutRoutes.h"
#include "SpinUntil.h"
#include "ZeduStandIn.h"
#include "core/AppDelegate.h"
#include "core/HttpClient.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/WindowFactory.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophone.h"
#include "dictation/PhoneMicrophoneHooks.h"
#include "dictation/PreviewWindowController.h"
#include "dictation/ShortcutHooks.h"
#include "lists/ShortcutNetworkService.h"
#include "microphones/WirelessClient.h"
#include "microphones/WirelessWebsocketHelper.h"

namespace {

const QString kDestination = QStringLiteral("4815162342000003");
const QString kPhoneAudio = QStringLiteral("/audio/a-1");

// The phone microphone through the main window as the program opens and wires it (its own phone and shortcut
// hooks), against the stand-in over TLS with the stand-in playing the phone. The text leaves through the fake
// clipboard and keystrokes; the window's delays, the poll spacing and the watchdog run on the fake clock.
class PhoneMainWindowTest : public DictationStandInTest
{
protected:
    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn(kUser, kPassword);
        Defaults::set(SettingsKeys::username, kUser);
        m_phone = PhoneRoutes::install(m_standIn.service());
        m_observer = ObserverSocketPlayer::install(m_standIn.service());
        // Empty polls are answered at once: nothing is ever held while the fake clock moves.
        m_phone->setPollHoldMs(0);
        PhoneDictationScript script;
        script.substitutedText = QStringLiteral("Hello from the phone.");
        m_phone->setDictationScript(script);
        ObserverScript observed;
        observed.finalSubstitutedText = QStringLiteral("Hello from the phone.");
        m_observer->setDefaultScript(observed);
        ShortcutRoutes::store(m_standIn.service())
            .setShortcuts(kUser, {ShortcutStore::shortcut(1, "Insert", "sign off", "Kind regards")});

        Defaults::set(SettingsKeys::wssServer, QStringLiteral("127.0.0.1:%1").arg(m_standIn.baseUrl().port()));
        Defaults::set(SettingsKeys::clientName, QStringLiteral("Desk"));
        UserDefaults::standard().set(WirelessClient::destinationKey, kDestination);
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);
        m_previews = NotificationCenter::shared().addObserver(
            PreviewNotifications::updatePreviewDictation, nullptr, [this](const Notification& notification) {
                m_previewTexts.append(notification.userInfo.value(PreviewNotifications::textKey).toString());
            });

        // The program's client fixes its server at its first request: each test starts a fresh one.
        delete &WirelessClient::shared();
        m_hooksBefore = MainWindowHooks::shared();
        PhoneMicrophoneHooks::install(MainWindowHooks::shared());
        ShortcutHooks::install(MainWindowHooks::shared());
    }
    void TearDown() override
    {
        delete m_window.data();
        MainWindowHooks::shared() = m_hooksBefore;
        WindowFactory::shared().reset();
        NotificationCenter::shared().removeObserver(m_previews);
        delete &WirelessClient::shared();
        DictationStandInTest::TearDown();
    }

    // Opens the main window in a phone mode; it registers this computer and starts polling.
    void openWindow(DictationModes mode)
    {
        Defaults::set(SettingsKeys::dictationMode, mode);
        m_window = MicViewController::openMainWindow();
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(spinUntil([&] { return m_phone->isRegistered(kUser, kDestination); }));
        m_road = PhoneMicrophoneHooks::roadOf(*m_window);
        ASSERT_TRUE(m_road);
        // The shortcut list the window fetched as it appeared, and its grammar.
        ASSERT_TRUE(spinUntil([&] {
            return DataManager::shared().localShortcutList &&
                   !ShortcutNetworkService::shared().isGrammarUploadRunning();
        }));
    }
    // Lets the event loop run until `done`. The fake clock moves on only while no request is on its way, so no
    // request's own time limit ever cuts a loopback exchange, however far the clock goes.
    template <typename Predicate> bool runUntil(Predicate done)
    {
        return spinUntil([&] {
            if (HttpClient::shared().pendingCount() == 0) {
                clock().advance(0.05);
            }
            return done();
        });
    }
    // The same, with the clock moving no more than `seconds` in all: the event loop may spin much faster than real
    // time, and a phone dictation whose words come in real time must not meet its silence guard meanwhile.
    template <typename Predicate> bool runUntilWithin(double seconds, Predicate done)
    {
        const double end = clock().now() + seconds;
        return spinUntil([&] {
            if (HttpClient::shared().pendingCount() == 0 && clock().now() + 0.05 <= end) {
                clock().advance(0.05);
            }
            return done();
        });
    }
    FakeScheduler& clock() { return platform().fakeScheduler(); }

    bool push(const QString& eventClass, const QString& event, const QJsonObject& statistics = {},
              const QString& id = QStringLiteral("event-1"))
    {
        return m_phone->pushEvent(kUser, kDestination,
                                  PhoneRoutes::phoneEvent(kUser, kDestination, eventClass, event, statistics, id));
    }
    bool pushCommand(const QString& data)
    {
        QJsonObject record =
            PhoneRoutes::phoneEvent(kUser, kDestination, QStringLiteral("key-command"), QStringLiteral("key-pressed"));
        record.insert(QStringLiteral("eventData"), data);
        return m_phone->pushEvent(kUser, kDestination, record);
    }
    static QJsonObject startStatistics()
    {
        return {{QStringLiteral("AudioURL"), kPhoneAudio},
                {QStringLiteral("microphone"), QStringLiteral("Quillmarsh Mobile Microphone 1.21.0")}};
    }
    // The phone's record key is pressed; the window follows the dictation. The user then turns to another
    // application: the text must still go where the dictation started.
    void startPhoneDictation(bool websocket)
    {
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
        if (websocket) {
            // Queued together: the poll after the start fetches it at once, without the clock.
            ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                             {{QStringLiteral("tObserverKey"), QStringLiteral("k-1")}}));
        }
        ASSERT_TRUE(runUntil([&] { return m_road->state() == PhoneMicrophone::State::following; }));
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Terminal"), 78);
    }
    QList<FakeKeySynth::Event> pastes() const { return platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste); }
    bool isIdle() const
    {
        const MicButtonLook idle =
            MicButtonLooks::look(Defaults::get(SettingsKeys::dictationMode), MicButtonState::idle);
        return m_window->appliedLook() && m_window->appliedLook()->image == idle.image &&
               m_window->appliedLook()->border == idle.border && !m_window->appliedLook()->busy;
    }

    MainWindowHooks m_hooksBefore;
    std::shared_ptr<PhoneRoutes> m_phone;
    std::shared_ptr<ObserverSocketPlayer> m_observer;
    QPointer<MicViewController> m_window;
    PhoneMicrophone* m_road = nullptr;
    QStringList m_previewTexts;
    NotificationCenter::ObserverToken m_previews = 0;
};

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
    ASSERT_TRUE(runUntil([&] { return m_previewTexts.filter(QStringLiteral("hello from")).size() > 0; }));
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
    // The first one's final text comes well after its key went up and the next one started.
    ObserverScript first;
    first.stepDelayMs = 1000;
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
