#include <QCheckBox>
#include <QMap>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "PhoneDictationSequencesTest.h"
#include "dictation/DictationState.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "preferences/PreferenceControllerAdvanced.h"

namespace {

std::vector<std::string> readable(const QStringList& texts)
{
    std::vector<std::string> list;
    for (const QString& text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

ObserverScript observed(const std::function<void(ObserverScript&)>& change)
{
    ObserverScript script;
    script.holdEnding = true;
    change(script);
    return script;
}

const ObserverScript firstOne = observed([](ObserverScript& s) { s.finalSubstitutedText = QStringLiteral("First."); });
const ObserverScript secondOne = observed([](ObserverScript& s) {
    s.partials = {QStringLiteral("and")};
    s.finalSubstitutedText = QStringLiteral("Second.");
});

struct Sequence
{
    const char* name;
    std::function<void(PhoneDictationSequencesTest&)> play;
    QStringList intoX;
    QStringList intoY;
    // The messages of the alerts, by address: the texts of other files are not built yet when the rows are.
    QList<const QString*> alerts;
    QStringList intoZ = {};
};

void PrintTo(const Sequence& row, std::ostream* out)
{
    *out << row.name;
}

class PhoneDictationSequences : public PhoneDictationSequencesTest, public ::testing::WithParamInterface<Sequence>
{
};

TEST_P(PhoneDictationSequences, EachDictationsWordsReachTheWindowItStartedInOnce)
{
    const Sequence& row = GetParam();
    row.play(*this);
    if (HasFatalFailure()) {
        return;
    }
    const qsizetype expected = row.intoX.size() + row.intoY.size() + row.intoZ.size();
    ASSERT_TRUE(paced([&] {
        return pastes().size() >= expected && platform().fakeDialogs().alerts.size() >= row.alerts.size() && isIdle();
    }));
    // Nothing more comes afterwards.
    letTimePass(5.0);

    QStringList alerts;
    for (const QString* alert : row.alerts) {
        alerts.append(*alert);
    }
    EXPECT_EQ(readable(pastedInto(X)), readable(row.intoX));
    EXPECT_EQ(readable(pastedInto(Y)), readable(row.intoY));
    EXPECT_EQ(readable(pastedInto(Z)), readable(row.intoZ));
    EXPECT_EQ(pastes().size(), expected);
    EXPECT_EQ(readable(alertMessages()), readable(alerts));
    EXPECT_EQ(m_alertsBeforeTheirPaste, 0);
    EXPECT_EQ(m_road->earlierCount(), 0);
    for (const FakeDialogs::Shown& popup : platform().fakeDialogs().popups) {
        EXPECT_NE(popup.transient.text, PhoneMicrophone::busyMessage) << "a phone dictation was refused as busy";
    }
}

// The first dictation (X) is on screen and its key went up; the phone starts the next one (Y) before the first's
// final text has come.
void firstUpThenNextInY(PhoneDictationSequencesTest& t, const ObserverScript& first, const ObserverScript& second)
{
    t.m_observer->setScript(PhoneDictationSequencesTest::kFirst, first);
    t.m_observer->setScript(PhoneDictationSequencesTest::kSecond, second);
    t.open(true);
    t.startIn(PhoneDictationSequencesTest::X, PhoneDictationSequencesTest::kFirst);
    t.waitUntilHeld(PhoneDictationSequencesTest::kFirst);
    if (first.partialKind == QStringLiteral("STABLETEXT")) {
        // Direct Text typed its pieces into X as they came (those not held back).
        t.waitForPastes(first.holdFromPartial.value_or(first.partials.size()));
    } else {
        t.waitForPreview(QStringLiteral("hello from"));
    }
    t.releaseKey();
    t.startIn(PhoneDictationSequencesTest::Y, PhoneDictationSequencesTest::kSecond);
}

// An HTTP dictation in X: with its first words on screen, `meanwhile` ends it and makes this computer register
// again. Once its words are pasted and the new registration polls, the phone starts the next one in Y.
void overHttpRegisteredAgainThenNextInY(PhoneDictationSequencesTest& t, const std::function<void()>& meanwhile,
                                        const QString& observerKey = {})
{
    t.open(false);
    t.startIn(t.X);
    t.waitForPreview(QStringLiteral("hello from"));
    const qsizetype registrations = t.registrations();
    meanwhile();
    t.waitForPastes(1);
    t.waitForTheNewRegistration(registrations);
    t.startIn(t.Y, observerKey);
}

// Direct Text: each partial text is a piece to type as it comes, and the final text the last piece. The pieces from
// `heldFrom` on wait, with the final text, until the test lets them go.
ObserverScript pieces(const QStringList& partials, const QString& lastPiece, std::optional<int> heldFrom = {})
{
    return observed([&](ObserverScript& s) {
        s.partialKind = QStringLiteral("STABLETEXT");
        s.partials = partials;
        s.finalText = lastPiece;
        s.finalSubstitutedText = lastPiece;
        s.holdFromPartial = heldFrom;
    });
}

// Direct Text: a dictation in X whose observer never opened (its key went down and up before the phone sent the
// observer key), then at once the next one in X.
void unobservedThenNextInX(PhoneDictationSequencesTest& t)
{
    Defaults::set(SettingsKeys::useDirectText, true);
    t.m_observer->setScript(t.kSecond,
                            pieces({QStringLiteral("one "), QStringLiteral("two ")}, QStringLiteral("three.")));
    t.open(true);
    t.startIn(t.X);
    t.releaseKey();
    t.moveTo(t.X);
    ASSERT_TRUE(t.push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), t.startStatistics()));
    ASSERT_TRUE(t.push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                       {{QStringLiteral("tObserverKey"), t.kSecond}}));
    t.waitUntilHeld(t.kSecond);
    // Its pieces are typed as they come: nothing of the first one is awaited.
    const double soon = t.clock().now() + 2.0;
    ASSERT_TRUE(t.paced([&] { return t.pastes().size() >= 2 || t.clock().now() > soon; }));
    ASSERT_EQ(t.pastes().size(), 2);
    t.endObserved(t.kSecond);
}

const QString* const kLost = &WirelessWebsocketHelper::lostConnectionMessage;
const QString kNotObservedText = QStringLiteral("The dictation could not be observed");
const QString* const kNotObserved = &kNotObservedText;

INSTANTIATE_TEST_SUITE_P(
    Rows, PhoneDictationSequences,
    ::testing::Values(
        // Asked for by the user: while the dictation is on screen, its target follows the frontmost window.
        Sequence{"withTrackingOnTheWordsFollowTheUserWhileTheDictationRuns",
                 [](PhoneDictationSequencesTest& t) {
                     Defaults::set(SettingsKeys::pollForLastTarget, true);
                     t.m_observer->setScript(PhoneDictationSequencesTest::kFirst, firstOne);
                     t.open(true);
                     t.startIn(PhoneDictationSequencesTest::X, PhoneDictationSequencesTest::kFirst);
                     t.waitUntilHeld(t.kFirst);
                     t.moveTo(PhoneDictationSequencesTest::Y);
                     t.letTimePass(2.0);
                     t.releaseKey();
                     t.endObserved(t.kFirst);
                 },
                 {},
                 {QStringLiteral("First. ")},
                 {}},
        Sequence{"theFirstsFinalTextComesAfterTheNextStarted",
                 [](PhoneDictationSequencesTest& t) {
                     firstUpThenNextInY(t, firstOne, secondOne);
                     t.waitUntilHeld(t.kSecond);
                     t.endObserved(t.kFirst);
                     t.waitForPastes(1);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("First. ")},
                 {QStringLiteral("Second. ")},
                 {}},
        Sequence{"aDictationNeverObservedHoldsNothingBackInItsWindow",
                 unobservedThenNextInX,
                 {QStringLiteral("one "), QStringLiteral("two "), QStringLiteral("three.")},
                 {},
                 {}},
        Sequence{"theNextIsRefusedBeforeAnyText",
                 [](PhoneDictationSequencesTest& t) {
                     firstUpThenNextInY(t, firstOne,
                                        observed([](ObserverScript& s) { s.answer = ObserverScript::Answer::Error; }));
                     t.waitForAlerts(1);
                     t.endObserved(t.kFirst);
                 },
                 {QStringLiteral("First. ")},
                 {},
                 {kNotObserved}},
        Sequence{"theNextIsClosedBeforeAnyText",
                 [](PhoneDictationSequencesTest& t) {
                     firstUpThenNextInY(t, firstOne, observed([](ObserverScript& s) {
                                            s.partials = {};
                                            s.closeAfterPartials = 1011;
                                            s.holdEnding = false;
                                        }));
                     t.waitForAlerts(1);
                     t.endObserved(t.kFirst);
                 },
                 {QStringLiteral("First. ")},
                 {},
                 {kLost}},
        Sequence{"theNextCannotConnect",
                 [](PhoneDictationSequencesTest& t) {
                     t.m_observer->setScript(t.kFirst, firstOne);
                     t.open(true);
                     t.startIn(t.X, t.kFirst);
                     t.waitUntilHeld(t.kFirst);
                     t.waitForPreview(QStringLiteral("hello from"));
                     t.releaseKey();
                     t.m_standIn.service().setFault(ZeduStandIn::RouterSocket, StandInFault::reply(503));
                     t.startIn(t.Y, t.kSecond);
                     t.waitForAlerts(1);
                     t.endObserved(t.kFirst);
                 },
                 {QStringLiteral("First. ")},
                 {},
                 {kLost}},
        Sequence{"theNextIsNeverHeardOfAgain",
                 [](PhoneDictationSequencesTest& t) {
                     firstUpThenNextInY(t, firstOne,
                                        observed([](ObserverScript& s) { s.answer = ObserverScript::Answer::Never; }));
                     t.endObserved(t.kFirst);
                     t.waitForPastes(1);
                     // The silence guard ends the next one.
                     t.letTimePass(PhoneMicrophone::silenceLimit);
                     t.waitForAlerts(1);
                 },
                 {QStringLiteral("First. ")},
                 {},
                 {kLost}},
        Sequence{"theFirstFailsAfterTheNextStarted",
                 [](PhoneDictationSequencesTest& t) {
                     firstUpThenNextInY(t, observed([](ObserverScript& s) { s.dropAfterPartials = true; }), secondOne);
                     t.waitUntilHeld(t.kSecond);
                     t.endObserved(t.kFirst);
                     t.waitForAlerts(1);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("hello from ")},
                 {QStringLiteral("Second. ")},
                 {kLost}},
        Sequence{"directTextPiecesOfAFailedFirstAreNotTypedAgain",
                 [](PhoneDictationSequencesTest& t) {
                     Defaults::set(SettingsKeys::useDirectText, true);
                     firstUpThenNextInY(t, observed([](ObserverScript& s) {
                                            s.partialKind = QStringLiteral("STABLETEXT");
                                            s.partials = {QStringLiteral("hello"), QStringLiteral(" from")};
                                            s.dropAfterPartials = true;
                                        }),
                                        observed([](ObserverScript& s) {
                                            s.partialKind = QStringLiteral("STABLETEXT");
                                            s.partials = {QStringLiteral("and")};
                                            s.finalSubstitutedText = QStringLiteral(" more");
                                        }));
                     t.waitUntilHeld(t.kSecond);
                     t.waitForPastes(3);
                     t.endObserved(t.kFirst);
                     t.waitForAlerts(1);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("hello"), QStringLiteral(" from")},
                 {QStringLiteral("and"), QStringLiteral(" more")},
                 {kLost}},
        Sequence{"theNextStartsWhileTheFirstsFinalTextWaitsItsSecond",
                 [](PhoneDictationSequencesTest& t) {
                     t.m_observer->setScript(t.kFirst, firstOne);
                     t.m_observer->setScript(t.kSecond, secondOne);
                     t.open(true);
                     t.startIn(t.X, t.kFirst);
                     t.waitUntilHeld(t.kFirst);
                     t.releaseKey();
                     t.holdPolls();
                     t.endObserved(t.kFirst);
                     ASSERT_TRUE(spinUntil([&] { return t.m_road->state() == PhoneMicrophone::State::ended; }));
                     t.startWithTheClockStanding(t.Y, t.kSecond);
                     ASSERT_TRUE(t.pastes().isEmpty()) << "the next start came after the first one's paste";
                     t.waitUntilHeld(t.kSecond);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("First. ")},
                 {QStringLiteral("Second. ")},
                 {}},
        Sequence{"overHttpTheNextStartsWhileTheFirstsFinalTextWaitsItsSecond",
                 [](PhoneDictationSequencesTest& t) {
                     t.open(false);
                     t.startIn(t.X);
                     t.waitForPreview(QStringLiteral("hello from"));
                     t.releaseKey();
                     t.audioComplete(1);
                     ASSERT_TRUE(t.paced([&] { return t.m_road->state() == PhoneMicrophone::State::ended; }));
                     t.startIn(t.Y);
                     ASSERT_TRUE(t.pastes().isEmpty()) << "the next start came after the first one's paste";
                     t.releaseKey();
                     t.audioComplete(2);
                 },
                 {QStringLiteral("Hello from the phone. ")},
                 {QStringLiteral("Hello from the phone. ")},
                 {}},
        // The user locks the screen to step away while dictating on the phone, and lets go of the phone's key before
        // coming back: the key and the audio end the dictation, and the next one is followed.
        Sequence{"overHttpTheKeyReleasedDuringALockEndsTheDictation",
                 [](PhoneDictationSequencesTest& t) {
                     overHttpRegisteredAgainThenNextInY(t, [&] {
                         t.lockScreen();
                         t.phoneSends(QStringLiteral("key-released"));
                         t.phoneSends(QStringLiteral("audio-complete"), QStringLiteral("dictation-1"));
                         t.unlockScreen();
                     });
                     t.releaseKey();
                     t.audioComplete(2);
                 },
                 {QStringLiteral("Hello from the phone. ")},
                 {QStringLiteral("Hello from the phone. ")},
                 {}},
        // The web-socket switch turned while an HTTP dictation runs: that dictation ends as it began, and the next
        // one is followed over the web socket.
        Sequence{"overHttpTheWebSocketSwitchTurnedMidDictation",
                 [](PhoneDictationSequencesTest& t) {
                     t.m_observer->setScript(t.kSecond, secondOne);
                     overHttpRegisteredAgainThenNextInY(
                         t,
                         [&] {
                             t.turnTheWebSocketSwitch();
                             t.releaseKey();
                             t.audioComplete(1);
                         },
                         t.kSecond);
                     t.waitUntilHeld(t.kSecond);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("Hello from the phone. ")},
                 {QStringLiteral("Second. ")},
                 {}},
        Sequence{"overHttpTheComputerRenamedMidDictation",
                 [](PhoneDictationSequencesTest& t) {
                     overHttpRegisteredAgainThenNextInY(t, [&] {
                         t.renameTheComputer(QStringLiteral("Ward 7"));
                         t.releaseKey();
                         t.audioComplete(1);
                     });
                     t.releaseKey();
                     t.audioComplete(2);
                 },
                 {QStringLiteral("Hello from the phone. ")},
                 {QStringLiteral("Hello from the phone. ")},
                 {}},
        // The switch turned to HTTP during a web-socket dictation; the phone starts the next one before this
        // computer has registered again, so over the web socket as it was told. The one after goes over HTTP.
        Sequence{"aDictationStartedBeforeTheSwitchTookEffectIsFollowedAsThePhoneWasTold",
                 [](PhoneDictationSequencesTest& t) {
                     t.m_observer->setScript(t.kFirst, firstOne);
                     t.m_observer->setScript(t.kSecond, secondOne);
                     t.open(true);
                     t.startIn(t.X, t.kFirst);
                     t.waitUntilHeld(t.kFirst);
                     const qsizetype registrations = t.registrations();
                     t.turnTheWebSocketSwitch();
                     t.releaseKey();
                     t.startIn(t.Y, t.kSecond);
                     t.waitUntilHeld(t.kSecond);
                     t.endObserved(t.kFirst);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                     t.waitForPastes(2);
                     t.waitForTheNewRegistration(registrations);
                     t.startIn(t.X);
                     t.releaseKey();
                     t.audioComplete(1);
                 },
                 {QStringLiteral("First. "), QStringLiteral("Hello from the phone. ")},
                 {QStringLiteral("Second. ")},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With Direct Text on, the words of each dictation are typed into its own window as they come, whatever the other
// dictation's deliveries did to the focus, and wherever the user is now.
INSTANTIATE_TEST_SUITE_P(
    DirectText, PhoneDictationSequences,
    ::testing::Values(
        Sequence{"theFirstsFinalTextSettlesWhileTheNextRunsInAnotherWindow",
                 [](PhoneDictationSequencesTest& t) {
                     Defaults::set(SettingsKeys::useDirectText, true);
                     t.m_observer->setScript(t.kFirst, pieces({QStringLiteral("hello"), QStringLiteral(" from")},
                                                              QStringLiteral(" the phone")));
                     t.m_observer->setScript(t.kSecond, pieces({QStringLiteral("and")}, QStringLiteral(" more")));
                     t.open(true);
                     t.startIn(t.X, t.kFirst);
                     t.waitUntilHeld(t.kFirst);
                     t.waitForPastes(2);
                     t.releaseKey();
                     t.holdPolls();
                     t.endObserved(t.kFirst);
                     // Its final text has come; it settles for a second before it is typed.
                     ASSERT_TRUE(spinUntil([&] { return t.m_road->state() == PhoneMicrophone::State::ended; }));
                     t.startWithTheClockStanding(t.Y, t.kSecond);
                     ASSERT_EQ(t.pastes().size(), 2);
                     t.waitUntilHeld(t.kSecond);
                     t.waitForPastes(4);
                     EXPECT_TRUE(t.looksLike(MicButtonState::recording))
                         << "the first one's end changed the look of the one running";
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("hello"), QStringLiteral(" from"), QStringLiteral(" the phone")},
                 {QStringLiteral("and"), QStringLiteral(" more")},
                 {}},
        Sequence{"theNextsWordsGoToItsWindowAfterTheFirstsPasteBroughtTheFirstsWindowUp",
                 [](PhoneDictationSequencesTest& t) {
                     Defaults::set(SettingsKeys::useDirectText, true);
                     firstUpThenNextInY(
                         t, pieces({QStringLiteral("hello"), QStringLiteral(" from")}, QStringLiteral(" the phone")),
                         pieces({QStringLiteral("and"), QStringLiteral(" more")}, QStringLiteral(" words"), 1));
                     t.waitUntilHeld(t.kSecond);
                     t.waitForPastes(3);
                     t.endObserved(t.kFirst);
                     t.waitForPastes(4);
                     // Its paste brought X to the front, and the focus then went back to Y, where the user is.
                     ASSERT_EQ(t.pastedInto(t.X).size(), 3);
                     ASSERT_EQ(t.frontmost().value_or(t.X).pid, t.Y.pid);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("hello"), QStringLiteral(" from"), QStringLiteral(" the phone")},
                 {QStringLiteral("and"), QStringLiteral(" more"), QStringLiteral(" words")},
                 {}},
        Sequence{"aPieceOfTheFirstThatComesAfterTheNextStartedIsTypedIntoItsWindow",
                 [](PhoneDictationSequencesTest& t) {
                     Defaults::set(SettingsKeys::useDirectText, true);
                     firstUpThenNextInY(
                         t,
                         pieces({QStringLiteral("hello"), QStringLiteral(" from"), QStringLiteral(" the")},
                                QStringLiteral(" phone"), 2),
                         pieces({QStringLiteral("and")}, QStringLiteral(" more")));
                     t.waitUntilHeld(t.kSecond);
                     t.waitForPastes(3);
                     // The user reads something elsewhere meanwhile.
                     t.moveTo(t.Z);
                     t.endObserved(t.kFirst);
                     t.waitForPastes(5);
                     t.releaseKey();
                     t.endObserved(t.kSecond);
                 },
                 {QStringLiteral("hello"), QStringLiteral(" from"), QStringLiteral(" the"), QStringLiteral(" phone")},
                 {QStringLiteral("and"), QStringLiteral(" more")},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A phone dictation started while the scratch pad is open (here: every text goes there) belongs to that pad: its
// words go into it once, however it ends; once the pad has been closed they stay with the user on the clipboard and
// in the history, with a short message, and are never pasted into an application.
struct PadSequence
{
    const char* name;
    ObserverScript script;
    bool closeThePad;
    // What the pad shows at the end (when it stays open), once; or what the clipboard and the history hold.
    QString words;
    QList<const QString*> alerts;
};

void PrintTo(const PadSequence& row, std::ostream* out)
{
    *out << row.name;
}

class PhoneScratchPadSequences : public PhoneDictationSequencesTest, public ::testing::WithParamInterface<PadSequence>
{
};

TEST_P(PhoneScratchPadSequences, ThePadsDictationLeavesItsWordsInThatPadOnlyOrWithTheUser)
{
    const PadSequence& row = GetParam();
    Defaults::set(SettingsKeys::allTextToScratchpad, true);
    m_observer->setScript(kFirst, row.script);
    open(true);
    startIn(X, kFirst);
    ASSERT_TRUE(paced([&] { return m_window->scratchpadController() != nullptr; }));
    QPointer<ScratchPadController> pad = m_window->scratchpadController();
    waitUntilHeld(kFirst);
    ASSERT_TRUE(paced([&] { return pad->content().contains(QStringLiteral("hello from")); }));
    moveTo(Y);
    releaseKey();
    if (row.closeThePad) {
        // With text on it the pad asks first; the user says yes.
        pad->close();
        ASSERT_TRUE(paced([&] { return !pad || !DictationState::scratchPadOpen; }));
    }
    endObserved(kFirst);
    ASSERT_TRUE(paced([&] {
        return isIdle() && platform().fakeDialogs().alerts.size() >= row.alerts.size() &&
               (!row.closeThePad || !platform().fakeDialogs().popups.isEmpty());
    }));
    letTimePass(5.0);

    QStringList alerts;
    for (const QString* alert : row.alerts) {
        alerts.append(*alert);
    }
    EXPECT_EQ(readable(alertMessages()), readable(alerts));
    EXPECT_EQ(readable(pastedTexts()), readable({})) << "pasted into an application";
    if (row.closeThePad) {
        EXPECT_EQ(platform().fakePasteboard().text(), row.words);
        EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).value(0), row.words);
        EXPECT_EQ(platform().fakeDialogs().popups.size(), 1);
    } else {
        ASSERT_TRUE(pad);
        EXPECT_EQ(pad->content().count(row.words), 1) << pad->content().toStdString();
        EXPECT_EQ(pad->content().trimmed(), row.words) << pad->content().toStdString();
    }
    EXPECT_EQ(m_road->earlierCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PhoneScratchPadSequences,
    ::testing::Values(
        PadSequence{"theFinalTextGoesIntoThePad", firstOne, false, QStringLiteral("First."), {}},
        PadSequence{"aFailedDictationsTextSoFarGoesIntoThePadOnly",
                    observed([](ObserverScript& s) { s.dropAfterPartials = true; }),
                    false,
                    QStringLiteral("hello from"),
                    {kLost}},
        PadSequence{"theFinalTextOfAPadClosedSinceStaysOnTheClipboard", firstOne, true, QStringLiteral("First."), {}},
        PadSequence{"theTextSoFarOfAPadClosedSinceStaysOnTheClipboard",
                    observed([](ObserverScript& s) { s.dropAfterPartials = true; }),
                    true,
                    QStringLiteral("hello from"),
                    {kLost}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FactoryFailure
{
    const char* name;
    StandInFault fault;
    bool followed;
};

void PrintTo(const FactoryFailure& row, std::ostream* out)
{
    *out << row.name;
}

class PhoneFactoryFailures : public PhoneDictationSequencesTest, public ::testing::WithParamInterface<FactoryFailure>
{
};

// A dictation factory request that fails is asked again a second apart; a dictation the service never creates is
// not dropped without a word.
TEST_P(PhoneFactoryFailures, AreRetriedAndTheUserIsToldWhenTheDictationCannotBeFollowed)
{
    const FactoryFailure& row = GetParam();
    open(false);
    m_standIn.service().setFault(PhoneRoutes::Factory, row.fault);
    startIn(X);
    const auto factoryRequests = [&] {
        return static_cast<int>(m_standIn.service().requests(PhoneRoutes::Factory).size());
    };
    if (row.followed) {
        waitForPreview(QStringLiteral("hello from"));
        releaseKey();
        audioComplete(1);
        waitForPastes(1);
        ASSERT_TRUE(paced([&] { return isIdle(); }));
        EXPECT_EQ(pastedInto(X), QStringList{QStringLiteral("Hello from the phone. ")});
        EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
        EXPECT_EQ(factoryRequests(), 3);
        return;
    }
    waitForAlerts(1);
    // A dropped connection may be tried again by the network layer itself: at least every attempt went out.
    const int requests = factoryRequests();
    EXPECT_GE(requests, 1 + PhoneMicrophone::factoryRetries);
    EXPECT_EQ(platform().fakeDialogs().alerts[0].title, PhoneMicrophone::notFollowedTitle);
    EXPECT_EQ(platform().fakeDialogs().alerts[0].message, PhoneMicrophone::notFollowedMessage);
    EXPECT_EQ(m_road->lastEndReason(), PhoneMicrophone::EndReason::factoryFailure);
    ASSERT_TRUE(paced([&] { return isIdle(); }));
    letTimePass(5.0);
    EXPECT_EQ(factoryRequests(), requests) << "the attempts stopped";
    EXPECT_TRUE(pastes().isEmpty());
    EXPECT_EQ(platform().fakeDialogs().alerts.size(), 1);
    // The window takes the phone's next dictation.
    m_standIn.service().clearFault(PhoneRoutes::Factory);
    startIn(X);
}

// A factory page whose dictation link is plain http: the client refuses to send the credentials there.
const QByteArray kRefusedLinkPage = "<html><body><a href=\"http://127.0.0.1/SCDictation/rest/zEdu/dictations/"
                                    "dictation-9\">d</a><a href=\"http://127.0.0.1/queuedJobs\">q</a></body></html>";

INSTANTIATE_TEST_SUITE_P(
    Rows, PhoneFactoryFailures,
    ::testing::Values(FactoryFailure{"serverErrorTwiceThenCreated", StandInFault::reply(500).only(2), true},
                      FactoryFailure{"serverErrorEveryTime", StandInFault::reply(503), false},
                      FactoryFailure{"noAnswerEveryTime", StandInFault::drop(), false},
                      FactoryFailure{"refusedLinkEveryTime", StandInFault::reply(201, kRefusedLinkPage, "text/html"),
                                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// Switching Direct Text on renews this computer's registration, which deletes its pending phone events: while a
// phone dictation is followed, that waits until the dictation has ended.
TEST_F(PhoneDictationSequencesTest, DirectTextSwitchedOnDuringAPhoneDictationWaitsForItsEnd)
{
    m_observer->setScript(kFirst, firstOne);
    open(true);
    startIn(X, kFirst);
    waitUntilHeld(kFirst);
    const auto requests = [&](const QString& route) { return m_standIn.service().requests(route).size(); };
    const qsizetype deletions = requests(PhoneRoutes::DeleteEvents);
    const qsizetype registrations = requests(PhoneRoutes::Register);

    PreferenceControllerAdvanced advanced;
    advanced.loadViewIfNeeded();
    auto* directText = advanced.findChild<QCheckBox*>(QStringLiteral("directTextOutlet"));
    ASSERT_TRUE(directText && directText->isEnabled());
    directText->click();
    ASSERT_TRUE(Defaults::get(SettingsKeys::useDirectText));
    letTimePass(3.0);
    EXPECT_EQ(requests(PhoneRoutes::DeleteEvents), deletions);
    EXPECT_EQ(requests(PhoneRoutes::Register), registrations);
    EXPECT_EQ(m_road->state(), PhoneMicrophone::State::following);

    releaseKey();
    endObserved(kFirst);
    waitForPastes(1);
    ASSERT_TRUE(paced([&] { return requests(PhoneRoutes::Register) == registrations + 1 && isIdle(); }));
    letTimePass(3.0);
    EXPECT_EQ(requests(PhoneRoutes::DeleteEvents), deletions + 1);
    EXPECT_EQ(requests(PhoneRoutes::Register), registrations + 1);
    const auto form = m_standIn.service().lastRequest(PhoneRoutes::Register)->formItems();
    EXPECT_TRUE(StandInRequest::formValue(form, QStringLiteral("features")).contains(QStringLiteral("STABLETEXT")));
    // Without Direct Text at its start, the dictation's final text is pasted as such, with its blank.
    EXPECT_EQ(pastedInto(X), QStringList{QStringLiteral("First. ")});
}

// Direct Text: the first dictation's observer is lost after the next one has started in another window. Each
// dictation keeps its own record of what it typed: the first one's history entry holds its own words, and none of
// them join the next one's.
TEST_F(PhoneDictationSequencesTest, DirectTextEachDictationWritesItsOwnHistoryEntryWhateverEndsIt)
{
    Defaults::set(SettingsKeys::useDirectText, true);
    ObserverScript first = pieces({QStringLiteral("x1 ")}, QStringLiteral("x2."));
    first.dropAfterPartials = true;
    m_observer->setScript(kFirst, first);
    m_observer->setScript(kSecond, pieces({QStringLiteral("y1 ")}, QStringLiteral("y2.")));
    open(true);
    startIn(X, kFirst);
    waitUntilHeld(kFirst);
    waitForPastes(1);
    releaseKey();
    startIn(Y, kSecond);
    waitUntilHeld(kSecond);
    waitForPastes(2);
    endObserved(kFirst);
    waitForAlerts(1);
    releaseKey();
    endObserved(kSecond);
    waitForPastes(3);
    ASSERT_TRUE(paced([&] { return isIdle(); }));
    letTimePass(3.0);

    EXPECT_EQ(readable(pastedInto(X)), readable({QStringLiteral("x1 ")}));
    EXPECT_EQ(readable(pastedInto(Y)), readable({QStringLiteral("y1 "), QStringLiteral("y2.")}));
    EXPECT_EQ(readable(alertMessages()), readable({*kLost}));
    const QStringList history = Defaults::get(SettingsKeys::clipboardHistory);
    EXPECT_EQ(readable(history.mid(0, 2)), readable({QStringLiteral("y1 y2."), QStringLiteral("x1 ")}));
}

} // namespace
