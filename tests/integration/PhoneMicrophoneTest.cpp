#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "../microphones/ObserverReportRecorder.h"
#include "FakePlatform.h"
#include "LogCapture.h"
#include "ObserverSocketPlayer.h"
#include "PhoneRoutes.h"
#include "SpinUntil.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/MaskPassword.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "microphones/WirelessClient.h"
#include "microphones/WirelessWebsocketHelper.h"

namespace {

const QString kUser = QStringLiteral("dr.quill");
const QString kPassword = QStringLiteral("Quill-pen-42!");
const QString kDestination = QStringLiteral("4815162342000001");

// One completion of a call: what it received and how often it came.
template <typename... Args> struct Completed
{
    int count = 0;
    std::optional<std::tuple<Args...>> values;
    // The returned lambda captures this, so the Completed must stay in scope until the client has
    // answered.
    auto handler()
    {
        return [this](const Args&... args) {
            ++count;
            // Each call overwrites the stored values, so after several calls only the last
            // arguments remain; count still shows how many came.
            values.emplace(args...);
        };
    }
    bool arrived()
    {
        // True once at least one completion has run; the result is whatever spinUntil returns for
        // that condition.
        return spinUntil([this] { return count > 0; });
    }
    // Dereferences values, so it may only be called after arrived() has returned true.
    template <std::size_t I> const auto& get() const { return std::get<I>(*values); }
};

// Runs up to 20 rounds of event processing of at most 5 ms each, which gives a stray second
// completion the chance to show up before a test checks the count.
void drainEvents()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class PhoneMicrophoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        ASSERT_TRUE(standIn.start()) << standIn.errorString().toStdString();
        standIn.addAccount(kUser, kPassword);
        standIn.exportEnvironment();
        phone = PhoneRoutes::install(standIn.service());
        observer = ObserverSocketPlayer::install(standIn.service());
        Defaults::set(SettingsKeys::loginServer, standIn.baseUrlText());
        // The socket server setting is host and port only, with no scheme.
        Defaults::set(SettingsKeys::wssServer, QStringLiteral("127.0.0.1:%1").arg(standIn.baseUrl().port()));
        DataManager::shared().userCredentials = UserData{kUser, kPassword, QStringLiteral("strong")};
        UserDefaults::standard().set(WirelessClient::destinationKey, kDestination);
        client = std::make_unique<WirelessClient>();
    }
    void TearDown() override
    {
        client.reset();
        standIn.stop();
    }

    ZeduStandIn& service() { return standIn.service(); }
    void registerHere() { phone->addDestination({kUser, kDestination, QStringLiteral("Desk"), QString()}); }
    // Issues one poll, waits for its answer, drains the loop and expects exactly one completion.
    // If event is given, the received event is copied into it. The result is returned either way.
    WirelessResult pop(std::optional<EventCodable>* event = nullptr)
    {
        Completed<std::optional<EventCodable>, WirelessResult> done;
        client->popNextEvent(done.handler());
        EXPECT_TRUE(done.arrived());
        drainEvents();
        EXPECT_EQ(done.count, 1);
        if (event) {
            *event = done.get<0>();
        }
        return done.get<1>();
    }

    StandInHarness standIn;
    std::shared_ptr<PhoneRoutes> phone;
    std::shared_ptr<ObserverSocketPlayer> observer;
    std::unique_ptr<WirelessClient> client;
};

TEST_F(PhoneMicrophoneTest, ARegisteredComputerReceivesThePhonesEventWhileItsPollIsHeld)
{
    Completed<std::optional<DestinationCodable>, WirelessResult> registered;
    client->registerDestination(QStringLiteral("Desk +1 & A=B"), registered.handler());
    ASSERT_TRUE(registered.arrived());
    ASSERT_TRUE(registered.get<0>());
    EXPECT_EQ(registered.get<0>()->userSuppliedId, kDestination);
    EXPECT_TRUE(client->destinationRegistered());
    ASSERT_EQ(phone->destinations().size(), 1);
    EXPECT_EQ(phone->destinations().first().displayName, QStringLiteral("Desk +1 & A=B"));
    // The advertised features must match what WirelessClient::features derives from the current
    // websocket and direct-text settings.
    EXPECT_EQ(phone->destinations().first().features,
              WirelessClient::features(Defaults::get(SettingsKeys::useWebsockets),
                                       Defaults::get(SettingsKeys::useDirectText)));

    phone->setPollHoldMs(20000);
    Completed<std::optional<EventCodable>, WirelessResult> polled;
    client->popNextEvent(polled.handler());
    ASSERT_TRUE(spinUntil([&] { return !service().requests(PhoneRoutes::NextEvent).isEmpty(); }));
    drainEvents();
    EXPECT_EQ(polled.count, 0) << "the poll is held while nothing is queued";
    ASSERT_TRUE(
        phone->pushEvent(kUser, kDestination,
                         PhoneRoutes::phoneEvent(
                             kUser, kDestination, QStringLiteral("dictation"), QStringLiteral("observer-key"),
                             {{QStringLiteral("tObserverKey"), QStringLiteral("k-9")},
                              {QStringLiteral("microphone"), QStringLiteral("Quillmarsh Mobile Microphone 1.21.0")}})));
    ASSERT_TRUE(polled.arrived());
    ASSERT_TRUE(polled.get<0>());
    EXPECT_EQ(polled.get<0>()->event, QStringLiteral("observer-key"));
    EXPECT_EQ(polled.get<0>()->statsAsProperties.tObserverKey, QStringLiteral("k-9"));
    EXPECT_EQ(polled.get<1>().status, 200);
    EXPECT_TRUE(polled.get<1>().success);

    phone->setPollHoldMs(0);
    std::optional<EventCodable> none;
    const WirelessResult empty = pop(&none);
    EXPECT_FALSE(none);
    EXPECT_EQ(empty.status, 204);
    EXPECT_FALSE(empty.noReply);
}

TEST_F(PhoneMicrophoneTest, AHeldPollWithNothingQueuedEndsWith204)
{
    registerHere();
    phone->setPollHoldMs(100);
    std::optional<EventCodable> event;
    const WirelessResult result = pop(&event);
    EXPECT_FALSE(event);
    EXPECT_EQ(result.status, 204);
    EXPECT_TRUE(result.success);
}

struct PollRow
{
    const char* name;
    enum class Setup { registered, unregistered, wrongPassword, fault } setup;
    StandInFault fault;
    int status;
    bool noReply;
    bool success;
};

class PollAnswers : public PhoneMicrophoneTest, public ::testing::WithParamInterface<PollRow>
{
};

TEST_P(PollAnswers, EveryAnswerCompletesOnceWithItsStatus)
{
    const PollRow& row = GetParam();
    // Every setup except unregistered puts the destination in place, so the 404 row comes only
    // from an unknown destination.
    if (row.setup != PollRow::Setup::unregistered) {
        registerHere();
    }
    if (row.setup == PollRow::Setup::wrongPassword) {
        DataManager::shared().userCredentials = UserData{kUser, QStringLiteral("changed-elsewhere"), std::nullopt};
    }
    if (row.setup == PollRow::Setup::fault) {
        service().setFault(PhoneRoutes::NextEvent, row.fault);
    }
    std::optional<EventCodable> event;
    // pop also checks that the completion ran once, so each row verifies the exactly-once rule for
    // its answer.
    const WirelessResult result = pop(&event);
    EXPECT_FALSE(event);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.noReply, row.noReply);
    EXPECT_EQ(result.success, row.success);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PollAnswers,
    ::testing::Values(PollRow{"nothingQueued", PollRow::Setup::registered, {}, 204, false, true},
                      PollRow{"refusedCredentials", PollRow::Setup::wrongPassword, {}, 401, false, false},
                      PollRow{"forbidden", PollRow::Setup::fault, StandInFault::reply(403), 403, false, false},
                      PollRow{"unknownDestination", PollRow::Setup::unregistered, {}, 404, false, false},
                      PollRow{"serverError", PollRow::Setup::fault, StandInFault::reply(500), 500, false, false},
                      PollRow{"dropped", PollRow::Setup::fault, StandInFault::drop(), 0, true, false},
                      PollRow{"otherSuccess", PollRow::Setup::fault, StandInFault::reply(202, {}, "application/json"),
                              202, false, true},
                      PollRow{"notJson", PollRow::Setup::fault, StandInFault::reply(200, "<html></html>", "text/html"),
                              200, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One case of the re-registration table: whether the destination existed first, an optional fault
// on the deregistration route, and the answer the deregistration must report.
struct ReRegisterRow
{
    const char* name;
    bool registeredBefore;
    std::optional<StandInFault> fault;
    int deregistrationStatus;
    bool deregistrationSuccess;
};

class ReRegistration : public PhoneMicrophoneTest, public ::testing::WithParamInterface<ReRegisterRow>
{
};

TEST_P(ReRegistration, RegistrationGoesOnWhateverTheDeregistrationAnswered)
{
    const ReRegisterRow& row = GetParam();
    // Without a prior registration the deregistration meets an unknown destination and gets 404.
    if (row.registeredBefore) {
        registerHere();
    }
    if (row.fault) {
        // Every time: the HTTP stack sends a DELETE again once when its connection drops.
        service().setFault(PhoneRoutes::Deregister, *row.fault);
    }
    // Set before the chain so the final check can show that none of the three calls touches the
    // dictation id.
    client->setDictatingID(QStringLiteral("dictation-7"));
    // The chain the window runs: delete queued events, deregister, register again, each after the previous one.
    std::optional<WirelessResult> deregistration;
    bool registered = false;
    // The nested lambdas capture locals by reference; they stay valid because spinUntil below
    // keeps this scope alive until registration completes.
    client->deleteAllEventsFromDestination([&](const WirelessResult&) {
        client->deregisterDestination([&](const WirelessResult& result) {
            deregistration = result;
            // The client treats the destination as unregistered after any deregistration answer,
            // including 500 and a dropped connection, so the registration that follows is never
            // skipped.
            EXPECT_FALSE(client->destinationRegistered());
            client->registerDestination(QStringLiteral("Desk"),
                                        [&](const std::optional<DestinationCodable>& destination,
                                            const WirelessResult&) { registered = destination.has_value(); });
        });
    });
    ASSERT_TRUE(spinUntil([&] { return registered; }));
    // Registration succeeded in every row, so these checks show it went on whatever the
    // deregistration answered.
    EXPECT_EQ(deregistration->status, row.deregistrationStatus);
    EXPECT_EQ(deregistration->success, row.deregistrationSuccess);
    EXPECT_TRUE(client->destinationRegistered());
    EXPECT_TRUE(phone->isRegistered(kUser, kDestination));
    // The HTTP dictation's id is not the destination's business.
    EXPECT_EQ(client->dictatingID(), QStringLiteral("dictation-7"));
}

// The rows pair each deregistration outcome with its expected status: 204 success, 404 for an
// unknown destination, 500, and 0 for a dropped connection.
INSTANTIATE_TEST_SUITE_P(Rows, ReRegistration,
                         ::testing::Values(ReRegisterRow{"registered", true, std::nullopt, 204, true},
                                           ReRegisterRow{"unknownDestination", false, std::nullopt, 404, false},
                                           ReRegisterRow{"serverError", true, StandInFault::reply(500), 500, false},
                                           ReRegisterRow{"dropped", true, StandInFault::drop(), 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneMicrophoneTest, TheDestinationIdIsOnePathSegmentAndOnlyTheDeletionUsesTheLowerCaseTenant)
{
    // A destination id with a space and a slash checks that it is percent-encoded as one path
    // segment and not split at the slash.
    UserDefaults::standard().set(WirelessClient::destinationKey, QStringLiteral("desk 1/2"));
    phone->addDestination({kUser, QStringLiteral("desk 1/2"), QStringLiteral("Desk"), QString()});
    phone->pushEvent(kUser, QStringLiteral("desk 1/2"),
                     PhoneRoutes::phoneEvent(kUser, QStringLiteral("desk 1/2"), QStringLiteral("dictation"),
                                             QStringLiteral("key-pressed")));

    Completed<WirelessResult> deleted;
    client->deleteAllEventsFromDestination(deleted.handler());
    ASSERT_TRUE(deleted.arrived());
    EXPECT_TRUE(deleted.get<0>().success);
    // The queued key-pressed event is gone, so the poll that follows finds nothing and gets 204.
    EXPECT_EQ(phone->queuedCount(kUser, QStringLiteral("desk 1/2")), 0);
    EXPECT_EQ(pop().status, 204);

    // Only the deletion path uses the lower-case "zedu"; the next-event path below uses "zEdu".
    // The space becomes %20 and the slash %2F.
    EXPECT_EQ(service().lastRequest(PhoneRoutes::DeleteEvents)->path,
              QByteArrayLiteral("/SCDictation/rest/zedu/events/destination/desk%201%2F2"));
    EXPECT_EQ(service().lastRequest(PhoneRoutes::NextEvent)->path,
              QByteArrayLiteral("/SCDictation/rest/zEdu/events/destination/desk%201%2F2/next"));
    // The poll carries HTTP Basic authorization.
    EXPECT_TRUE(service().lastRequest(PhoneRoutes::NextEvent)->header("Authorization").startsWith("Basic "));
}

TEST_F(PhoneMicrophoneTest, TheBaseAddressIsFixedAtTheFirstRequest)
{
    registerHere();
    EXPECT_EQ(pop().status, 204);
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:9"));
    EXPECT_EQ(pop().status, 204);
    EXPECT_EQ(service().requests(PhoneRoutes::NextEvent).size(), 2);
}

TEST_F(PhoneMicrophoneTest, AnHttpDictationRunsFromTheFactoryToTheSubstitutedText)
{
    LogCapture capture(LogLevel::Debug);
    PhoneDictationScript script;
    script.substitutedText = QStringLiteral("Hello from the phone.");
    phone->setDictationScript(script);

    Completed<std::optional<QString>, WirelessResult> created;
    client->dictationsFactory(QStringLiteral("/audio/a-1"), created.handler());
    ASSERT_TRUE(created.arrived());
    ASSERT_TRUE(created.get<0>()) << "no dictation address";
    const QString url = *created.get<0>();
    EXPECT_EQ(url, standIn.baseUrlText() + QStringLiteral("/SCDictation/rest/zEdu/dictations/dictation-1"));
    // A successful factory call also stores the new dictation's id on the client.
    EXPECT_EQ(client->dictatingID(), QStringLiteral("dictation-1"));
    const auto form = phone->dictations().value(0).form;
    EXPECT_EQ(StandInRequest::formValue(form, QStringLiteral("audio-url")),
              standIn.baseUrlText() + QStringLiteral("/audio/a-1"));
    EXPECT_EQ(StandInRequest::formValue(form, QStringLiteral("profile")), kUser);

    // Poll as the window does; audio done goes out once the partials have run out.
    QStringList seen;
    bool done = false;
    for (int poll = 0; poll < 6 && !done; ++poll) {
        if (poll == 3) {
            Completed<WirelessResult> audioDone;
            client->sendAudioDone(*client->dictatingID(), audioDone.handler());
            ASSERT_TRUE(audioDone.arrived());
            EXPECT_TRUE(audioDone.get<0>().success);
        }
        Completed<QString, bool, WirelessResult> text;
        client->getHypothesisText(url, text.handler());
        ASSERT_TRUE(text.arrived());
        EXPECT_TRUE(text.get<2>().success);
        seen.append(text.get<0>());
        done = text.get<1>();
    }
    EXPECT_TRUE(done);
    // The third entry repeats "hello from" because the partials had run out before audio done went
    // out; the fourth poll, after audio done, brings the final hypothesis.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("hello"), QStringLiteral("hello from"), QStringLiteral("hello from"),
                                 QStringLiteral("hello from the phone")}));

    Completed<QString, bool, WirelessResult> substituted;
    client->getSubstitutedText(url, substituted.handler());
    ASSERT_TRUE(substituted.arrived());
    EXPECT_EQ(substituted.get<0>(), QStringLiteral("Hello from the phone."));

    Completed<WirelessResult> deregistered;
    client->deregisterObserver(url, deregistered.handler());
    ASSERT_TRUE(deregistered.arrived());
    EXPECT_TRUE(deregistered.get<0>().success);
    // A successful observer deregistration clears the stored dictation id.
    EXPECT_FALSE(client->dictatingID());
    EXPECT_TRUE(phone->dictations().value(0).observerDeregistered);
    EXPECT_EQ(service().lastRequest(PhoneRoutes::ObserverDeregister)->path,
              QByteArrayLiteral("/SCDictation/rest/zEdu/observers/dictation-1/12345/deregister"));
    // Nothing logged at debug level may contain the password.
    EXPECT_FALSE(capture.text().contains(kPassword));
}

TEST_F(PhoneMicrophoneTest, AFactoryReplyCountsOnlyWith2xxAndAnHttpsLink)
{
    // An absolute link to another host over plain http, followed by a second link.
    const QByteArray elsewhere = "<a href=\"http://elsewhere.example/SCDictation/rest/zEdu/dictations/d-9\">d</a>"
                                 "<a href=\"/q\">q</a>";
    // Two relative links, the first on the dictations path.
    const QByteArray twoLinks = "<a href=\"/SCDictation/rest/zEdu/dictations/d-9\">d</a><a href=\"/q\">q</a>";
    const struct
    {
        const char* name;
        StandInFault fault;
    } rows[] = {
        {"errorPage", StandInFault::reply(500, twoLinks, "text/html")},
        {"plainHttpLink", StandInFault::reply(200, elsewhere, "text/html")},
        {"oneLink", StandInFault::reply(200, "<a href=\"/d/1\">d</a>", "text/html")},
        {"dropped", StandInFault::drop()},
    };
    // Set so each row can show that a failed factory call leaves the earlier dictation id in
    // place.
    client->setDictatingID(QStringLiteral("previous"));
    for (const auto& row : rows) {
        // Each row sets the factory route's fault before its own call.
        service().setFault(PhoneRoutes::Factory, row.fault);
        Completed<std::optional<QString>, WirelessResult> created;
        client->dictationsFactory(QStringLiteral("/audio/a-1"), created.handler());
        ASSERT_TRUE(created.arrived()) << row.name;
        // In every row, whether the error is the status, the link's scheme and host, the number of
        // links or a drop, the client yields no address and reports failure.
        EXPECT_FALSE(created.get<0>()) << row.name;
        EXPECT_FALSE(created.get<1>().success) << row.name;
        EXPECT_EQ(client->dictatingID(), QStringLiteral("previous")) << row.name;
    }
}

TEST_F(PhoneMicrophoneTest, FailuresOfTheDictationCallsAreReportedAsFailures)
{
    // A dictation the service does not know: the poll says so instead of "not done yet".
    const QString unknown = standIn.baseUrlText() + QStringLiteral("/SCDictation/rest/zEdu/dictations/nope");
    Completed<QString, bool, WirelessResult> text;
    client->getHypothesisText(unknown, text.handler());
    ASSERT_TRUE(text.arrived());
    EXPECT_EQ(text.get<2>().status, 404);
    EXPECT_FALSE(text.get<2>().success);
    // Done stays false on a 404, so a caller can tell the dictation is unknown from the status
    // rather than by polling forever.
    EXPECT_FALSE(text.get<1>());

    service().setFault(PhoneRoutes::AudioDone, StandInFault::reply(500, "{}", "application/json"));
    Completed<WirelessResult> audioDone;
    client->sendAudioDone(QStringLiteral("dictation-1"), audioDone.handler());
    ASSERT_TRUE(audioDone.arrived());
    EXPECT_FALSE(audioDone.get<0>().success);
    EXPECT_EQ(audioDone.get<0>().status, 500);

    client->setDictatingID(QStringLiteral("nope"));
    // With the deregistration dropped, the client reports noReply, and the stored id "nope"
    // remains, unlike after the successful deregistration above.
    service().setFault(PhoneRoutes::ObserverDeregister, StandInFault::drop());
    Completed<WirelessResult> deregistered;
    client->deregisterObserver(unknown, deregistered.handler());
    ASSERT_TRUE(deregistered.arrived());
    EXPECT_FALSE(deregistered.get<0>().success);
    EXPECT_TRUE(deregistered.get<0>().noReply);
    EXPECT_EQ(client->dictatingID(), QStringLiteral("nope"));
}

// Adds a websocket observer helper on top of the phone fixture; the helper reports to an
// ObserverReportRecorder that turns each delegate callback into a text line.
class ObserverSocketTest : public PhoneMicrophoneTest
{
protected:
    // The helper is built after the base SetUp so that the socket server setting and the
    // credentials are already in place.
    void SetUp() override
    {
        PhoneMicrophoneTest::SetUp();
        helper = std::make_unique<WirelessWebsocketHelper>();
        helper->setDelegate(&window);
    }
    void TearDown() override
    {
        helper.reset();
        PhoneMicrophoneTest::TearDown();
    }
    std::optional<ObserverSocketPlayer::Session> endedSession()
    {
        spinUntil([this] { return observer->lastSession() && observer->lastSession()->disconnected; });
        return observer->lastSession();
    }

    ObserverReportRecorder window;
    std::unique_ptr<WirelessWebsocketHelper> helper;
};

TEST_F(ObserverSocketTest, FollowsPartialsToTheFinalTextAndClosesNormally)
{
    LogCapture capture(LogLevel::Debug);
    window.context = QStringLiteral("Dear Dr. ");
    helper->onLaunchWebsocketObserver(QStringLiteral("obs 1/a"));
    // A second launch of the same helper neither connects nor starts again.
    helper->onLaunchWebsocketObserver(QStringLiteral("obs 1/a"));
    ASSERT_TRUE(spinUntil([this] { return window.reports.contains(QStringLiteral("ready false")); }));
    EXPECT_EQ(window.reports,
              (QStringList{QStringLiteral("ready true"), QStringLiteral("partial HYPOTHESISTEXT hello"),
                           QStringLiteral("partial HYPOTHESISTEXT hello from"),
                           QStringLiteral("final hello from the phone"), QStringLiteral("ready false")}));
    const auto session = endedSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->key, QStringLiteral("obs 1/a"));
    EXPECT_TRUE(session->credentialsAccepted);
    // 1000 is the WebSocket normal closure code.
    EXPECT_EQ(session->closeCode, 1000);
    const QJsonObject sns =
        session->startMessage->value(QStringLiteral("params"))[QStringLiteral("snsContext")].toObject();
    // The window's context text is sent in the start message under
    // params.snsContext.dictationContextText.
    EXPECT_EQ(sns.value(QStringLiteral("dictationContextText")).toString(), QStringLiteral("Dear Dr. "));
    drainEvents();
    EXPECT_EQ(window.reports.size(), 5) << "no error after the normal close";
    // One session in all confirms that the second launch did not open another connection.
    EXPECT_EQ(observer->sessionCount(), 1);
    // The start message is logged with the password masked.
    EXPECT_FALSE(capture.text().contains(kPassword));
    EXPECT_TRUE(capture.text().contains(MaskPassword::mask()));
}

TEST_F(ObserverSocketTest, AHelperDroppedOnItsFinalTextStillClosesNormally)
{
    // The delegate destroys the helper from inside its own final-text callback.
    window.onFinal = [this] { helper.reset(); };
    helper->onLaunchWebsocketObserver(QStringLiteral("k-1"));
    const auto session = endedSession();
    ASSERT_TRUE(session && session->disconnected);
    EXPECT_EQ(session->closeCode, 1000);
    EXPECT_FALSE(helper);
    // The helper was destroyed mid-callback, yet no error report follows and the session still
    // closes with 1000.
    EXPECT_EQ(window.reports.filter(QStringLiteral("error ")), QStringList());
}

TEST_F(ObserverSocketTest, ARefusedStartEndsTheObserverWithoutEverBeingReady)
{
    const struct
    {
        const char* name;
        bool wrongPassword;
        ObserverScript::Answer answer;
        const char* report;
    } rows[] = {
        {"authFailed", true, ObserverScript::Answer::Ready,
         "error 1 1 Authentication Failure. Your password has changed or your account is disabled. Please login "
         "again"},
        {"otherError", false, ObserverScript::Answer::Error, "error 1 0 The dictation could not be observed"},
    };
    for (const auto& row : rows) {
        ObserverScript script;
        script.answer = row.answer;
        // The default script applies to the sessions that follow, so each row sets it before
        // launching.
        observer->setDefaultScript(script);
        DataManager::shared().userCredentials =
            UserData{kUser, row.wrongPassword ? QStringLiteral("old-password") : kPassword, std::nullopt};
        window.reports.clear();
        // Each row replaces the helper with a fresh one, since the previous one has already ended.
        helper = std::make_unique<WirelessWebsocketHelper>();
        helper->setDelegate(&window);
        helper->onLaunchWebsocketObserver(QStringLiteral("k-1"));
        ASSERT_TRUE(spinUntil([this] { return window.reports.size() >= 2; })) << row.name;
        // Exactly an error and "ready false", with no "ready true" in between.
        EXPECT_EQ(window.reports, (QStringList{QString::fromUtf8(row.report), QStringLiteral("ready false")}))
            << row.name;
        const auto session = endedSession();
        ASSERT_TRUE(session);
        EXPECT_EQ(session->closeCode, 1000) << row.name;
    }
}

TEST_F(ObserverSocketTest, ALostConnectionIsReportedOnce)
{
    ObserverScript script;
    script.dropAfterPartials = true;
    observer->setDefaultScript(script);
    helper->onLaunchWebsocketObserver(QStringLiteral("k-1"));
    ASSERT_TRUE(spinUntil([this] { return window.reports.filter(QStringLiteral("error")).size() > 0; }));
    drainEvents();
    // Exactly one error report, carrying the helper's lost-connection message, even after draining
    // the loop.
    EXPECT_EQ(window.reports.filter(QStringLiteral("error ")),
              QStringList{QStringLiteral("error 1 0 ") + WirelessWebsocketHelper::lostConnectionMessage});
    EXPECT_TRUE(window.reports.contains(QStringLiteral("partial HYPOTHESISTEXT hello from")));
    // The helper counts itself closed after the lost connection.
    EXPECT_TRUE(helper->isClosed());
}

} // namespace
