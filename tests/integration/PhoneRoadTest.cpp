#include <QElapsedTimer>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "ObserverSocketPlayer.h"
#include "PhoneRoutes.h"
#include "SpinUntil.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/DictationState.h"
#include "dictation/PhoneMicrophone.h"
#include "dictation/PhoneMicrophoneHooks.h"
#include "microphones/WirelessClient.h"

namespace {

const QString kUser = QStringLiteral("dr.quill");
const QString kPassword = QStringLiteral("Quill-pen-42!");
const QString kDestination = QStringLiteral("4815162342000002");

// The window side: what reaches the window's result handlers and actions.
class RecordingWindow : public PhoneWindow
{
public:
    void setMicButtonState(DictationModes, MicButtonState state) override { looks.append(state); }
    void openOutputWindows() override {}
    void closePreview() override {}
    void setBusy(bool) override {}
    void zeroLevels() override {}
    void holdDisplaySleep(const QString&) override {}
    void releaseDisplaySleep() override {}
    void rememberTarget() override {}
    bool typesPieces(DictationId) const override { return false; }
    // Ids start at 1 and rise by one for each dictation the road begins.
    DictationId beginDictation() override { return ++begun; }
    bool goesToScratchPad(DictationId) const override { return false; }
    void noteText(DictationId, const QString&) override {}
    void released(DictationId) override {}
    void finish(DictationId) override {}
    void onDictationText(DictationId, const Dictation& d) override
    {
        partials.append(d.data->text.value_or(QString()));
    }
    void deliverPiece(DictationId, const QString& piece) override { partials.append(piece); }
    // Prefers the substituted text, then the plain text, and records an empty string when the
    // dictation has no data.
    void onDictationFinalText(DictationId, const Dictation& d) override
    {
        finals.append(d.data ? d.data->substitutedText.value_or(d.data->text.value_or(QString())) : QString());
    }
    // Socket errors, kept-earlier-text notices and alerts all go to the same list, so one isEmpty
    // check covers all three.
    void onWSError(DictationId, const QString&, bool, const QString& message, bool) override { errors.append(message); }
    void keepEarlierText(DictationId, const QString&, const QString& message, bool) override { errors.append(message); }
    void finishWithClipboardText(DictationId, const QString& text, const QString&) override { finals.append(text); }
    void setScratchpadTitle(const QString&) override {}
    void showShortcutLook(double) override {}
    void processShortcut(const QString& name) override { shortcuts.append(name); }
    void matchShortcut(const QString&) override {}
    void nextField() override {}
    void previousField() override {}
    void transferScratchpad() override {}
    void showPopupMessage(const QString&) override {}
    void showAlert(const QString&, const QString& message) override { errors.append(message); }
    void appLogout(bool) override { loggedOut = true; }

    QList<MicButtonState> looks;
    QStringList partials;
    QStringList finals;
    QStringList errors;
    QStringList shortcuts;
    bool loggedOut = false;
    DictationId begun = 0;
};

// The phone road over the real phone client, against the stand-in over TLS, with the stand-in playing the phone.
class PhoneRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        // A static flag that otherwise carries over between tests in the same process.
        DictationState::scratchPadOpen = false;
        ASSERT_TRUE(standIn.start()) << standIn.errorString().toStdString();
        standIn.addAccount(kUser, kPassword);
        standIn.exportEnvironment();
        phone = PhoneRoutes::install(standIn.service());
        observer = ObserverSocketPlayer::install(standIn.service());
        // A short hold keeps an empty queue from holding a poll open for long.
        phone->setPollHoldMs(200);
        Defaults::set(SettingsKeys::loginServer, standIn.baseUrlText());
        Defaults::set(SettingsKeys::wssServer, QStringLiteral("127.0.0.1:%1").arg(standIn.baseUrl().port()));
        // HTTP mode is the default here; the websocket test overrides it.
        Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
        Defaults::set(SettingsKeys::clientName, QStringLiteral("Desk"));
        DataManager::shared().userCredentials = UserData{kUser, kPassword, QStringLiteral("strong")};
        UserDefaults::standard().set(WirelessClient::destinationKey, kDestination);
        client = std::make_unique<WirelessClient>();
        // The service holds a reference to the client, and the road holds references to the
        // service and the window. TearDown therefore destroys them in the reverse order.
        service = PhoneMicrophoneHooks::makePhoneService(*client);
        road = std::make_unique<PhoneMicrophone>(*service, window);
    }
    void TearDown() override
    {
        road.reset();
        service.reset();
        client.reset();
        standIn.stop();
    }

    FakeScheduler& clock() { return FakePlatform::current().fakeScheduler(); }
    // Runs the event loop until `done` holds, with the fake clock following the real one, so that the text poll
    // and the retries run at their own pace and the client's request time limits never cut a loopback exchange.
    template <typename Predicate> bool runUntil(Predicate done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 last = 0;
        return spinUntil([&] {
            const qint64 now = elapsed.elapsed();
            // Moves the fake clock by the real milliseconds passed since the last check, in
            // seconds: 250 ms gives 0.25.
            clock().advance(static_cast<double>(now - last) / 1000.0);
            // Keeps each real millisecond from being counted twice.
            last = now;
            return done();
        });
    }
    void registerHere()
    {
        // Registers the way the window does when it loads, then waits until a poll is open, so
        // events pushed afterwards are picked up by the running chain.
        road->reRegisterDestination(MainWindowHooks::ReRegistration::windowLoad);
        ASSERT_TRUE(runUntil([&] { return phone->isRegistered(kUser, kDestination) && road->pollInFlight(); }));
    }
    // The event id defaults to "event-1"; a caller passes its own id where the event must name a
    // specific dictation.
    bool push(const QString& eventClass, const QString& event, const QJsonObject& statistics = {},
              const QString& id = QStringLiteral("event-1"))
    {
        QJsonObject record = PhoneRoutes::phoneEvent(kUser, kDestination, eventClass, event, statistics, id);
        return phone->pushEvent(kUser, kDestination, record);
    }
    // A key-command event whose eventData is the shortcut's name. It uses ASSERT, which is allowed
    // because the function returns void.
    void pushCommand(const QString& data)
    {
        QJsonObject record =
            PhoneRoutes::phoneEvent(kUser, kDestination, QStringLiteral("key-command"), QStringLiteral("key-pressed"));
        record.insert(QStringLiteral("eventData"), data);
        ASSERT_TRUE(phone->pushEvent(kUser, kDestination, record));
    }
    // The AudioURL is a path relative to the server.
    static QJsonObject startStatistics()
    {
        return {{QStringLiteral("AudioURL"), QStringLiteral("/audio/a-1")},
                {QStringLiteral("microphone"), QStringLiteral("Quillmarsh Mobile Microphone 1.21.0")}};
    }

    StandInHarness standIn;
    std::shared_ptr<PhoneRoutes> phone;
    std::shared_ptr<ObserverSocketPlayer> observer;
    std::unique_ptr<WirelessClient> client;
    std::unique_ptr<PhoneService> service;
    RecordingWindow window;
    std::unique_ptr<PhoneMicrophone> road;
};

TEST_F(PhoneRoadTest, APhoneShortcutRunsByName)
{
    registerHere();
    pushCommand(QStringLiteral("Normal exam"));
    ASSERT_TRUE(runUntil([&] { return !window.shortcuts.isEmpty(); }));
    EXPECT_EQ(window.shortcuts, QStringList{QStringLiteral("Normal exam")});
}

TEST_F(PhoneRoadTest, AnHttpPhoneDictationEndsWithItsFinalText)
{
    // With websockets off, the road follows the dictation's text by polling over HTTP.
    Defaults::set(SettingsKeys::useWebsockets, false);
    PhoneDictationScript script;
    script.substitutedText = QStringLiteral("Hello from the phone.");
    phone->setDictationScript(script);
    registerHere();

    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
    ASSERT_TRUE(runUntil([&] { return window.partials.contains(QStringLiteral("hello from")); }));
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
    // After the release, the road waits for text until the phone reports the audio is complete.
    ASSERT_TRUE(runUntil([&] { return road->state() == PhoneMicrophone::State::waitingForText; }));
    // The audio-complete event carries the dictation's id, "dictation-1", as its event id.
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("audio-complete"), {}, QStringLiteral("dictation-1")));
    ASSERT_TRUE(runUntil([&] { return !window.finals.isEmpty(); }));

    EXPECT_EQ(window.finals, QStringList{QStringLiteral("Hello from the phone.")});
    EXPECT_EQ(road->lastEndReason(), PhoneMicrophone::EndReason::finalText);
    // Ending on the final text also deregisters the observer, which may happen after the final
    // text reaches the window.
    EXPECT_TRUE(runUntil([&] { return phone->dictations().value(0).observerDeregistered; }));
    EXPECT_TRUE(window.errors.isEmpty());
}

TEST_F(PhoneRoadTest, AWebsocketPhoneDictationEndsWithItsFinalText)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
    registerHere();

    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
    // The observer key opens the observer socket; the final text comes from the socket's script,
    // so it is not the substituted text.
    ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                     {{QStringLiteral("tObserverKey"), QStringLiteral("k-1")}}));
    ASSERT_TRUE(runUntil([&] { return !window.finals.isEmpty(); }));
    EXPECT_EQ(window.finals, QStringList{QStringLiteral("hello from the phone")});
    EXPECT_EQ(road->state(), PhoneMicrophone::State::ended);
    EXPECT_TRUE(window.errors.isEmpty());
}

TEST_F(PhoneRoadTest, ASleepCancelsTheHeldPollAndTheWakePollsAtOnce)
{
    // A 20 s hold keeps the first poll open across the simulated sleep.
    phone->setPollHoldMs(20000);
    registerHere();
    const auto polls = [&] { return standIn.service().requests(PhoneRoutes::NextEvent).size(); };
    ASSERT_TRUE(runUntil([&] { return polls() == 1; }));
    // Deregistering with an empty handler stands in for the computer going to sleep.
    road->deregisterDestination({});
    ASSERT_TRUE(runUntil([&] { return !phone->isRegistered(kUser, kDestination); }));
    road->reRegisterDestination(MainWindowHooks::ReRegistration::wakeFromSleep);
    // The poll held before the sleep no longer holds back the first one after the wake.
    ASSERT_TRUE(runUntil([&] { return polls() == 2 && road->pollInFlight(); }));
    pushCommand(QStringLiteral("Normal exam"));
    ASSERT_TRUE(runUntil([&] { return !window.shortcuts.isEmpty(); }));
    // The shortcut arrives exactly once, so only the new poll delivered it.
    EXPECT_EQ(window.shortcuts, QStringList{QStringLiteral("Normal exam")});
}

TEST_F(PhoneRoadTest, LockUnlockCyclesLeaveOnePollChain)
{
    registerHere();
    for (int i = 0; i < 3; ++i) {
        road->deregisterDestination({});
        ASSERT_TRUE(runUntil([&] { return !phone->isRegistered(kUser, kDestination); }));
        road->reRegisterDestination(MainWindowHooks::ReRegistration::wakeFromSleep);
        ASSERT_TRUE(runUntil([&] { return phone->isRegistered(kUser, kDestination) && road->pollInFlight(); }));
    }
    // Empty answers are spaced a second apart: one chain makes about three requests in three seconds; the four
    // chains of three cycles would make four times as many.
    const int before = static_cast<int>(standIn.service().requests(PhoneRoutes::NextEvent).size());
    QElapsedTimer elapsed;
    elapsed.start();
    runUntil([&] { return elapsed.elapsed() >= 3000; });
    const int made = static_cast<int>(standIn.service().requests(PhoneRoutes::NextEvent).size()) - before;
    // More than five polls in three seconds would mean more than one chain is running; at least
    // one shows the chain is still alive.
    EXPECT_LE(made, 5);
    EXPECT_GE(made, 1);
    pushCommand(QStringLiteral("After unlock"));
    ASSERT_TRUE(runUntil([&] { return !window.shortcuts.isEmpty(); }));
    // A single entry shows that one chain delivered the command once.
    EXPECT_EQ(window.shortcuts, QStringList{QStringLiteral("After unlock")});
}

} // namespace
