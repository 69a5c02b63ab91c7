/*
 * Tests how the phone microphone connection polls the service for events, spaces and backs off its
 * retries, replaces its chain of calls on re-registration, and follows Direct Text and dictation
 * mode changes. The PhoneMicrophoneTest fixture supplies a fake service that records every call
 * and keeps the pending ones. The fixture also supplies a window stub that logs what it is asked,
 * the fixture member road that is driven, and a fake clock. A test answers pending calls one by
 * one, advances the clock, then checks the recorded calls, the polls still out and the window's
 * log. Tests with several cases call SetUp and TearDown themselves around each case, so each one
 * starts from a fresh fixture.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "PhoneMicrophoneTest.h"

namespace {

using namespace PhoneMicrophoneTesting;

// --- the poll ---

TEST_F(PhoneMicrophoneTest, TwoAuthenticationFailuresInARowSignOutAfterTellingWhy)
{
    struct Case
    {
        const char* name;
        QList<int> statuses;
        bool signedOut;
    };
    // 401 and 403 both count as authentication failures and 404 leaves the count as it is. 204,
    // and a failed request (500), reset the count.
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
            // Exactly one poll is out each time; advancing by the longest backoff makes sure the
            // next poll has been sent whatever delay the answer chose.
            ASSERT_EQ(service.polls.size(), 1u);
            service.answerPoll(status);
            clock().advance(PhoneMicrophone::maxBackoff);
        }
        EXPECT_EQ(window.calls.contains(QStringLiteral("logout forced")), c.signedOut);
        if (c.signedOut) {
            // The entry just before "logout forced" in the window's log has to be an alert.
            EXPECT_TRUE(window.calls.at(window.calls.indexOf(QStringLiteral("logout forced")) - 1)
                            .startsWith(QStringLiteral("alert ")));
            EXPECT_TRUE(service.polls.empty());
            // A hundred seconds after the logout, still no poll has been sent.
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
            // Half a second before the expected delay no poll is out; at the delay exactly one is.
            // With a zero delay the poll has to be out at once.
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
    // Seven failed requests in a row. Each delay is read, then waited out exactly, giving 1, 2, 4,
    // then the 5-second ceiling.
    for (int i = 0; i < 7; ++i) {
        service.answerPoll(0);
        delays.append(clock().nextDueIn());
        clock().advance(clock().nextDueIn());
    }
    EXPECT_EQ(delays, (QList<double>{1, 2, 4, 5, 5, 5, 5}));
    clock().advance(5.0); // the 204 below comes after a held poll
    service.answerPoll(204);
    EXPECT_EQ(service.polls.size(), 1u);
    // After the 204, the next failure starts the backoff at 1 s again.
    service.answerPoll(0);
    EXPECT_DOUBLE_EQ(clock().nextDueIn(), 1.0);
}

TEST_F(PhoneMicrophoneTest, EmptyAnswersThatComeAtOnceAreSpacedAndEventsArePolledAtOnce)
{
    registerAndPoll();
    // A 204 that comes at once does not start the next poll right away; the poll waits
    // emptyAnswerSpacing.
    service.answerPoll(204);
    EXPECT_TRUE(service.polls.empty());
    clock().advance(PhoneMicrophone::emptyAnswerSpacing);
    ASSERT_EQ(service.polls.size(), 1u);

    // An answer with an event starts the next poll at once and runs the event's command.
    service.answerPoll(200, event(QStringLiteral("key-command"), QStringLiteral("x"), QStringLiteral("Sign off")));
    EXPECT_EQ(service.polls.size(), 1u);
    EXPECT_TRUE(window.calls.contains(QStringLiteral("run Sign off")));

    clock().advance(3.0); // a held poll that expires
    // This 204 comes three seconds after its poll, so the next poll is sent at once without
    // spacing.
    service.answerPoll(204);
    EXPECT_EQ(service.polls.size(), 1u);
}

TEST_F(PhoneMicrophoneTest, ReRegistrationReplacesTheChainAndDropsTheOldChainsAnswerDuringTheSequence)
{
    registerAndPoll();
    road->reRegisterDestination(Trigger::clientNameChange);
    // The old chain's answer is dropped: its command is not run, its 403 is not counted and it
    // starts no poll.
    service.answerPoll(403, event(QStringLiteral("key-command"), QStringLiteral("x"), QStringLiteral("Old")));
    EXPECT_FALSE(window.calls.contains(QStringLiteral("run Old")));
    EXPECT_EQ(road->failedAuthAttempts(), 0);
    EXPECT_TRUE(service.polls.empty());
    // Only when the re-registration sequence is answered does the new chain poll.
    service.answerSequence();
    expectOneChainPolling();
}

TEST_F(PhoneMicrophoneTest, TheNewChainWaitsForAHeldOldPollAndHandlesWhatItBrings)
{
    registerAndPoll();
    road->reRegisterDestination(Trigger::clientNameChange);
    service.answerSequence();
    // The old poll is still held: the new chain does not send a second one beside it.
    EXPECT_EQ(service.count(QStringLiteral("pop")), 1);
    // The new chain takes over the answer of the poll that was still held and runs its command.
    service.answerPoll(200, event(QStringLiteral("key-command"), QStringLiteral("x"), QStringLiteral("Now")));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("run Now")));
    expectOneChainPolling();
}

TEST_F(PhoneMicrophoneTest, SleepCancelsTheHeldPollAndWakePollsAtOnceLeavingOneChain)
{
    registerAndPoll();
    // Five rounds of sleep and wake. Deregistering cancels the poll at once, and each wake polls
    // right after its sequence is answered.
    for (int i = 0; i < 5; ++i) {
        road->deregisterDestination({});
        EXPECT_TRUE(service.polls.empty()) << "the poll held before the sleep is cancelled";
        service.answerNext();
        road->reRegisterDestination(Trigger::wakeFromSleep);
        service.answerSequence();
        // Without waiting on the clock for the poll held before the sleep.
        ASSERT_EQ(service.polls.size(), 1u);
    }
    // Six polls in all: one from the first registration and one per wake.
    EXPECT_EQ(service.count(QStringLiteral("pop")), 6);
    // Five answered polls later there is still exactly one poll out, so no extra chain survived
    // the rounds.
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
    // The deregistration fails, yet registration is still attempted.
    service.answerNext(500); // deregister fails
    ASSERT_EQ(service.count(QStringLiteral("register desk")), 1);
    service.answerNext(500); // register fails
    // A failed registration does not poll; it is retried after 1 s.
    EXPECT_TRUE(service.polls.empty());
    clock().advance(1.0);
    EXPECT_EQ(service.count(QStringLiteral("register desk")), 2);
    service.answerNext(500);
    // The next retry waits 2 s: nothing at 1.9 s, the third attempt at 2.0 s.
    clock().advance(1.9);
    EXPECT_EQ(service.count(QStringLiteral("register desk")), 2);
    clock().advance(0.1);
    EXPECT_EQ(service.count(QStringLiteral("register desk")), 3);
    // The first successful registration starts polling.
    service.answerNext(200);
    EXPECT_EQ(service.polls.size(), 1u);
}

TEST_F(PhoneMicrophoneTest, LocalModeStopsThePollDropsLateEventsAndOnlyStoresANameChange)
{
    registerAndPoll();
    // The local mode is chosen while a poll is out; its answer, a start event, leaves the state
    // idle and no further poll is sent, even a minute later.
    Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
    service.answerPoll(200, startEvent());
    EXPECT_EQ(road->state(), State::idle);
    EXPECT_TRUE(service.polls.empty());
    clock().advance(60);
    EXPECT_TRUE(service.polls.empty());

    const int before = service.calls.size();
    // In the local mode a client name change sends nothing to the service.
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
        // The Direct Text flag of each registration made, in order, starting with the first
        // registration.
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
        // Direct Text is set and the events processed before the first registration, so that
        // registration carries true.
        Defaults::set(SettingsKeys::useDirectText, true);
        QCoreApplication::processEvents();
        registerAndPoll();
        c.change();
        QCoreApplication::processEvents();
        clock().runDue();
        // Answers every call that is still pending until none is left.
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
    // Starts a phone dictation, which the following checks see as State::following.
    startWebsocket();
    // As the window does when the phone's app cannot take Direct Text.
    Defaults::set(SettingsKeys::useDirectText, false);
    QCoreApplication::processEvents();
    clock().runDue();
    // Registering again now would delete the phone's next events of this dictation.
    EXPECT_EQ(service.count(QStringLiteral("delete")), 1);
    EXPECT_EQ(road->state(), State::following);

    // A final message with textDone and substituted text, delivered through the last observer,
    // ends the dictation and releases the held renewal.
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
        // Ten seconds after the change, no call has gone to the service and the dictation's poll
        // is still out.
        clock().advance(10.0);
        EXPECT_EQ(service.calls.mid(before).join(u'|').toStdString(), "");
        EXPECT_EQ(service.polls.size(), 1u) << "the dictation's events are polled for";

        service.lastObserver->delegate.onFinalTextReceived(finalMessage(QStringLiteral("All of it.")));
        // Calls are counted from the dictation's end, so only what the held change produced is
        // compared.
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
    // Switching to the local mode and deregistering ends the dictation at once, with modeChange as
    // the reason.
    road->deregisterDestination({});
    EXPECT_EQ(road->lastEndReason(), EndReason::modeChange);
    clock().runDue();
    while (!service.results.empty()) {
        service.answerNext();
    }
    clock().advance(10.0);
    // The held renewal is dropped: the observer stops, the poll is cancelled and the computer is
    // deregistered, with no register after it.
    EXPECT_EQ(service.calls.mid(before).join(u'|').toStdString(), "observer stop|cancel poll|deregister");
}

} // namespace
