#include <QApplication>
#include <QPushButton>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeRelauncher.h"
#include "PhoneMainWindowTest.h"
#include "core/NetworkMonitor.h"
#include "core/SupportedMobileMicrophones.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"

namespace {

// Every way out of the program (Quit, Sign Out, a forced logout on either road, the session's SIGTERM, the last
// window closed) with words on their way and text on the scratch pad, through the real application delegate, main
// window, streamer, phone road and transfer controller against the stand-in over TLS. Only the clock, the
// clipboard, the keystrokes, the dialogs, the relauncher and the frontmost window are fakes. Each row says what the
// window, the pad, the clipboard and the history hold at the end, and whether the program ended.
const QString kXSoFar = QStringLiteral("xray so far");
const QString kXFinal = QStringLiteral("Xray final.");
const QString kYSoFar = QStringLiteral("yankee so far");
const QString kYFinal = QStringLiteral("Yankee final.");
const QString kPhoneFinal = QStringLiteral("First.");
const QString kNotes = QStringLiteral("Patient notes");

class ProgramEndTest : public PhoneMainWindowTest
{
public:
    inline static const Workspace::Application X = FakeWorkspace::app(QStringLiteral("Editor"), 77);
    inline static const QString kKey = QStringLiteral("k-1");

    using DictationStandInTest::input;
    using DictationStandInTest::kBuffer;
    using DictationStandInTest::kUser;
    using DictationStandInTest::m_player;
    using DictationTest::platform;
    using PhoneMainWindowTest::clock;
    using PhoneMainWindowTest::m_observer;
    using PhoneMainWindowTest::m_phone;
    using PhoneMainWindowTest::m_previewTexts;
    using PhoneMainWindowTest::m_road;
    using PhoneMainWindowTest::m_standIn;
    using PhoneMainWindowTest::m_window;
    using PhoneMainWindowTest::paced;
    using PhoneMainWindowTest::pastes;

    void SetUp() override
    {
        PhoneMainWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        useToggleRecordingOnline();
        ObserverScript observed;
        observed.holdEnding = true;
        observed.finalSubstitutedText = kPhoneFinal;
        m_observer->setScript(kKey, observed);
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setProcessExit([this](int status) { m_exits.append(status); });
        platform().fakeDialogs().onAlert = [](const FakeDialogs::Alert&) {
            const TransferTextController& transfer = TransferTextController::shared();
            if (transfer.isDelivering() || transfer.queuedDeliveries() > 0) {
                ++alertsBeforeTheirPaste();
            }
        };
        alertsBeforeTheirPaste() = 0;
    }
    void TearDown() override
    {
        platform().fakeDialogs().onAlert = nullptr;
        platform().fakeDialogs().onConfirm = nullptr;
        PhoneMainWindowTest::TearDown();
        m_delegate.reset();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
            widget->deleteLater();
        }
        NetworkMonitor::shared().resetForTesting();
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::none;
        AppStateManager::mobileMicVersion.clear();
    }
    static int& alertsBeforeTheirPaste()
    {
        static int count = 0;
        return count;
    }

    bool ended() const { return !m_exits.isEmpty(); }
    void untilEnded()
    {
        ASSERT_TRUE(paced([&] { return ended(); }));
    }

    // --- the local road ---
    void openLocal()
    {
        Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
        m_window = MicViewController::openMainWindow();
        ASSERT_TRUE(m_window);
        m_button = m_window->findChild<QPushButton*>(QStringLiteral("micButton"));
        ASSERT_TRUE(m_button);
    }
    // The user starts a dictation in X with the given script; the service answers.
    void startLocal(const DictationScript& script)
    {
        platform().fakeWorkspace().frontmost = X;
        m_player->setScript(kUser, script);
        const int sessions = m_player->sessionCount();
        m_button->click();
        ASSERT_TRUE(m_window->dictating());
        ASSERT_TRUE(spinUntil([&] { return m_window->socketReady() && m_player->sessionCount() > sessions; }));
    }
    static DictationScript script(const QString& partial, const QString& finalText)
    {
        DictationScript script;
        script.events = {{2 * kBuffer, DictationScript::Event::Kind::Hypothesis, partial}};
        script.finalText = finalText;
        return script;
    }
    // Three buffers of audio, until the partial text has come.
    void speak(const QString& heard)
    {
        input().pushBuffers(3);
        ASSERT_TRUE(spinUntil([&] {
            clock().advance(0.01);
            return m_window->currentDictationText() == heard;
        }));
    }
    void stopLocal() { m_button->click(); }
    // The last buffer after a stop: the audio ends ("AUDIODONE").
    void endAudio() { input().pushBuffers(1); }
    DictationScriptPlayer::Session sessionAt(int index) const { return m_player->sessions().value(index); }

    // --- the phone road ---
    void openPhone(bool websocket)
    {
        Defaults::set(SettingsKeys::useWebsockets, websocket);
        openWindow(websocket ? DictationModes::wirelessWebsocket : DictationModes::wirelessHttp);
    }
    // The phone's record key goes down in X; over the web socket its observer then plays the texts and holds
    // its final text until endObserved().
    void startPhone(bool websocket)
    {
        platform().fakeWorkspace().frontmost = X;
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
        if (websocket) {
            ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                             {{QStringLiteral("tObserverKey"), kKey}}));
            ASSERT_TRUE(paced([&] { return m_observer->isEndingHeld(kKey); }));
        }
        // Its text so far has come, into the preview or into the pad it started in.
        ASSERT_TRUE(paced([&] {
            return m_previewTexts.contains(QStringLiteral("hello from ...")) ||
                   padText().contains(QStringLiteral("hello from"));
        }));
    }
    void releasePhoneKey()
    {
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
        ASSERT_TRUE(paced([&] { return m_road->state() != PhoneMicrophone::State::following; }));
    }
    void endObserved() { ASSERT_TRUE(m_observer->endSession(kKey)); }
    // The service refuses this computer's event polls from now on: the second refusal signs the user out.
    void refusePolls()
    {
        m_standIn.service().setFault(PhoneRoutes::NextEvent, StandInFault::reply(401));
        ASSERT_TRUE(paced([&] { return m_delegate->isTerminating(); }));
    }

    // The final text has come to the window (and settles there now), the clock standing still meanwhile.
    void untilTheLocalFinalHasCome()
    {
        ASSERT_TRUE(spinUntil([&] { return !m_window->audioStreamer().awaitingFinalText(); }));
    }
    void untilThePhoneFinalHasCome()
    {
        ASSERT_TRUE(spinUntil([&] { return m_road->state() != PhoneMicrophone::State::waitingForText; }));
    }

    // --- the pad ---
    ScratchPadController* openPad(const QString& text)
    {
        m_window->openScratchPadWithText(text);
        QCoreApplication::processEvents();
        clock().advance(0.5);
        return m_window->scratchpadController();
    }
    QString padText() const
    {
        return m_window && m_window->scratchpadController() && DictationState::scratchPadOpen
                   ? m_window->scratchpadController()->content()
                   : QString();
    }

    QStringList alertTitles() const
    {
        QStringList titles;
        for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
            titles.append(alert.title);
        }
        return titles;
    }
    static QStringList history() { return Defaults::get(SettingsKeys::clipboardHistory); }

    std::unique_ptr<AppDelegate> m_delegate;
    QPushButton* m_button = nullptr;
    QList<int> m_exits;
};

struct EndRow
{
    const char* name;
    std::function<void(ProgramEndTest&)> play;
    // What window X received, paste by paste.
    QStringList intoX;
    // The pad's text at the end; empty when no pad is open (the program ended, or the user closed it).
    QString pad;
    QString clipboard;
    // The newest entries of the clipboard history, newest first.
    QStringList historyHead;
    bool ended;
    // Checks of the row's own (alerts, questions, relaunches).
    std::function<void(ProgramEndTest&)> check = {};
};

void PrintTo(const EndRow& row, std::ostream* out)
{
    *out << row.name;
}

std::vector<std::string> readable(const QStringList& texts)
{
    std::vector<std::string> list;
    for (const QString& text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

class ProgramEnds : public ProgramEndTest, public ::testing::WithParamInterface<EndRow>
{
};

TEST_P(ProgramEnds, KeepEveryWordAndThePadsText)
{
    const EndRow& row = GetParam();
    row.play(*this);
    if (HasFatalFailure()) {
        return;
    }
    if (row.ended) {
        untilEnded();
        EXPECT_EQ(m_exits, QList<int>{0});
    } else {
        // Nothing ends it later either.
        ASSERT_TRUE(paced([&] { return pastes().size() >= row.intoX.size(); }));
        clock().advance(10.0);
        EXPECT_TRUE(m_exits.isEmpty());
        EXPECT_FALSE(m_delegate->isTerminating());
    }
    EXPECT_EQ(readable(pastedInto(X)), readable(row.intoX));
    EXPECT_EQ(pastes().size(), row.intoX.size());
    EXPECT_EQ(padText(), row.pad);
    EXPECT_EQ(platform().fakePasteboard().text(), row.clipboard);
    EXPECT_EQ(readable(history().mid(0, row.historyHead.size())), readable(row.historyHead));
    EXPECT_EQ(alertsBeforeTheirPaste(), 0);
    if (row.check) {
        row.check(*this);
    }
}

// A phone dictation whose key is still down when the user quits: it ends as a release would, and its final text,
// coming during the wait, is pasted.
void quitWithThePhoneKeyDown(ProgramEndTest& t)
{
    t.openPhone(true);
    t.startPhone(true);
    t.m_window->onQuitTouched();
    ASSERT_TRUE(t.m_delegate->isTerminating());
    t.endObserved();
}

// The session ends (SIGTERM) while the phone's key is down over HTTP, and the dictation never finishes: its text so
// far is kept.
void sigtermWithThePhoneKeyDownOverHttp(ProgramEndTest& t)
{
    t.openPhone(false);
    t.startPhone(false);
    t.m_delegate->terminateUnattended();
}

// The service refuses the event polls (a forced logout on the phone road) while a released phone dictation's final
// text is on its way.
void forcedLogoutOnThePhoneRoad(ProgramEndTest& t, bool intoThePad)
{
    t.openPhone(true);
    if (intoThePad) {
        ASSERT_NE(t.openPad(kNotes), nullptr);
    }
    t.startPhone(true);
    t.releasePhoneKey();
    t.refusePolls();
    t.endObserved();
}

// The service refuses the credentials of a local dictation (a forced logout on the local road) while the pad holds
// text.
void forcedLogoutLocalWithPadText(ProgramEndTest& t)
{
    t.openLocal();
    ASSERT_NE(t.openPad(kNotes), nullptr);
    DictationScript refused;
    refused.answer = DictationScript::Answer::AuthFailed;
    t.platform().fakeWorkspace().frontmost = ProgramEndTest::X;
    t.m_player->setScript(ProgramEndTest::kUser, refused);
    t.m_button->click();
    ASSERT_TRUE(t.paced([&] { return t.m_delegate->isTerminating(); }));
}

// Quit or Sign Out, then Cancel on the pad's question once the wait has reached its bound; the phone dictation's
// final text comes afterwards.
void cancelAfterTheBound(ProgramEndTest& t, bool signOut)
{
    t.openPhone(true);
    t.startPhone(true);
    t.releasePhoneKey();
    ASSERT_NE(t.openPad(kNotes), nullptr);
    t.platform().fakeDialogs().confirmAnswers = {false};
    signOut ? t.m_window->onSignOutTouched() : t.m_window->onQuitTouched();
    ASSERT_TRUE(t.paced([&] { return !t.platform().fakeDialogs().confirms.isEmpty(); }));
    ASSERT_FALSE(t.m_delegate->isTerminating());
    t.endObserved();
}

// With the history off, Quit while X's service says nothing more and Y's final text waits behind X.
void twoDictationsUndeliveredWithoutHistory(ProgramEndTest& t)
{
    Defaults::set(SettingsKeys::enableClipboardHistory, false);
    t.openLocal();
    DictationScript x = ProgramEndTest::script(kXSoFar, kXFinal);
    x.sendFinalText = false;
    t.startLocal(x);
    t.speak(kXSoFar);
    t.stopLocal();
    t.startLocal(ProgramEndTest::script(kYSoFar, kYFinal));
    ASSERT_TRUE(spinUntil([&] { return t.sessionAt(0).audioDone; }));
    t.speak(kYSoFar);
    t.stopLocal();
    t.endAudio();
    ASSERT_TRUE(spinUntil([&] { return t.sessionAt(1).disconnected; }));
    t.m_window->onQuitTouched();
}

// The session ends (SIGTERM) while the pad's question of a Quit is up.
void sigtermWhileThePadAsks(ProgramEndTest& t)
{
    t.openLocal();
    ASSERT_NE(t.openPad(kNotes), nullptr);
    t.platform().fakeDialogs().confirmAnswers = {false};
    t.platform().fakeDialogs().onConfirm = [&t](const FakeDialogs::Confirm&) { t.m_delegate->terminateUnattended(); };
    t.m_window->onQuitTouched();
}

// A local dictation's final text is on its way when the way out begins.
void localFinalOnItsWay(ProgramEndTest& t, const std::function<void()>& wayOut)
{
    t.openLocal();
    DictationScript x = ProgramEndTest::script(kXSoFar, kXFinal);
    x.finalDelayMs = 300;
    t.startLocal(x);
    t.speak(kXSoFar);
    t.stopLocal();
    t.endAudio();
    ASSERT_TRUE(spinUntil([&] { return t.sessionAt(0).audioDone; }));
    wayOut();
}

// Sign Out with text on the pad; the user answers OK; a second Sign Out and a Quit come during the wait.
void signOutTwiceAndQuit(ProgramEndTest& t)
{
    localFinalOnItsWay(t, [&t] {
        ASSERT_NE(t.openPad(kNotes), nullptr);
        t.m_window->onSignOutTouched();
        t.m_window->onSignOutTouched();
        t.m_window->onQuitTouched();
        t.m_delegate->signOut();
    });
}

// How far into the wait for words the final text comes: its settle time ends past the bound.
constexpr double kLateFinal = 2.4;

// A released phone dictation whose final text comes late in the wait: it is pasted, not its text so far kept.
void phoneFinalLateInTheWait(ProgramEndTest& t, bool keyDown, const std::function<void()>& wayOut)
{
    t.openPhone(true);
    t.startPhone(true);
    if (!keyDown) {
        t.releasePhoneKey();
    }
    wayOut();
    // The clock stands while the final text travels: it comes exactly this far into the wait.
    t.clock().advance(kLateFinal);
    t.endObserved();
    t.untilThePhoneFinalHasCome();
}

// The local road: the recording stopped, the session ends (SIGTERM), and the final text comes late in the wait.
void localFinalLateInTheWait(ProgramEndTest& t)
{
    t.openLocal();
    t.startLocal(ProgramEndTest::script(kXSoFar, kXFinal));
    t.speak(kXSoFar);
    t.stopLocal();
    t.m_delegate->terminateUnattended();
    // No further audio comes: the stopped recording ends by itself, and the final text answers it while the
    // clock stands.
    t.clock().advance(kLateFinal);
    t.untilTheLocalFinalHasCome();
}

// Direct Text into one window: X typed its first piece and its final text does not come; Y's pieces and its final
// text wait behind X; Quit, and the wait reaches its bound.
void heldDirectTextPiecesAtTheBound(ProgramEndTest& t)
{
    ProgramEndTest::enableDirectText();
    t.openLocal();
    DictationScript x;
    x.events = {{2 * ProgramEndTest::kBuffer, DictationScript::Event::Kind::Stable, QStringLiteral("x1 ")}};
    x.sendFinalText = false;
    t.startLocal(x);
    t.speak(QStringLiteral("x1 "));
    ASSERT_TRUE(t.paced([&] { return t.pastes().size() == 1; }));
    t.stopLocal();
    DictationScript y;
    y.events = {{1 * ProgramEndTest::kBuffer, DictationScript::Event::Kind::Stable, QStringLiteral("y1 ")},
                {2 * ProgramEndTest::kBuffer, DictationScript::Event::Kind::Stable, QStringLiteral("y2 ")}};
    y.finalText = QStringLiteral("y3.");
    t.startLocal(y);
    ASSERT_TRUE(spinUntil([&] { return t.sessionAt(0).audioDone; }));
    t.speak(QStringLiteral("y2 "));
    t.stopLocal();
    t.endAudio();
    ASSERT_TRUE(spinUntil([&] { return t.sessionAt(1).disconnected; }));
    t.m_window->onQuitTouched();
}

// Direct Text into X, whose service says nothing after its pieces: "x1 " is typed, then the user is in our own window
// and the window manager does not give X the focus back, so "x2 " waits for it.
void aPieceWaitsForX(ProgramEndTest& t)
{
    ProgramEndTest::enableDirectText();
    t.openLocal();
    DictationScript x;
    x.events = {{2 * ProgramEndTest::kBuffer, DictationScript::Event::Kind::Stable, QStringLiteral("x1 ")},
                {4 * ProgramEndTest::kBuffer, DictationScript::Event::Kind::Stable, QStringLiteral("x2 ")}};
    x.sendFinalText = false;
    t.startLocal(x);
    t.speak(QStringLiteral("x1 "));
    ASSERT_TRUE(t.paced([&] { return t.pastes().size() == 1; }));
    FakeWorkspace& workspace = t.platform().fakeWorkspace();
    workspace.frontmost = FakeWorkspace::app(QStringLiteral("Quillmarsh"), workspace.pid);
    workspace.ignoreActivation = true;
    t.input().pushBuffers(2);
    ASSERT_TRUE(spinUntil([&] { return t.m_window->currentDictationText() == QStringLiteral("x2 "); }));
    t.stopLocal();
    t.endAudio();
    ASSERT_TRUE(spinUntil([&] { return t.sessionAt(0).audioDone; }));
}

// Quit while that piece still waits for X.
void quitWhileAPieceWaitsForItsWindow(ProgramEndTest& t)
{
    aPieceWaitsForX(t);
    if (t.HasFatalFailure()) {
        return;
    }
    t.clock().advance(1.0);
    t.m_window->onQuitTouched();
}

// The piece is given up to the clipboard once its bound has passed (with its alert); then a dictation without
// Direct Text, whose service says nothing after its text so far, and Quit.
void quitAfterAPieceWasGivenUp(ProgramEndTest& t)
{
    aPieceWaitsForX(t);
    if (t.HasFatalFailure()) {
        return;
    }
    t.clock().advance(TransferTextController::pieceWaitLimitSeconds + 5.0);
    ASSERT_EQ(t.platform().fakePasteboard().text(), QStringLiteral("x2 "));
    Defaults::set(SettingsKeys::useDirectText, false);
    DictationScript y = ProgramEndTest::script(kYSoFar, kYFinal);
    y.sendFinalText = false;
    t.startLocal(y);
    t.speak(kYSoFar);
    t.stopLocal();
    t.endAudio();
    ASSERT_TRUE(spinUntil([&] { return t.sessionAt(1).audioDone; }));
    t.m_window->onQuitTouched();
}

const QString kPasted = kXFinal + QLatin1Char(' ');
const QString kPhonePasted = kPhoneFinal + QLatin1Char(' ');

void expectNoQuestion(ProgramEndTest& t)
{
    EXPECT_TRUE(t.platform().fakeDialogs().confirms.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, ProgramEnds,
    ::testing::Values(
        EndRow{
            "QuitWithThePhoneKeyDown", quitWithThePhoneKeyDown, {kPhonePasted}, {}, kPhonePasted, {kPhoneFinal}, true},
        EndRow{"SigtermWithThePhoneKeyDownOverHttp",
               sigtermWithThePhoneKeyDownOverHttp,
               {},
               {},
               QStringLiteral("hello from"),
               {QStringLiteral("hello from")},
               true},
        EndRow{"ForcedLogoutOnThePhoneRoadWaitsForTheFinalText",
               [](ProgramEndTest& t) { forcedLogoutOnThePhoneRoad(t, false); },
               {kPhonePasted},
               {},
               kPhonePasted,
               {kPhoneFinal},
               true,
               [](ProgramEndTest& t) {
                   EXPECT_EQ(t.alertTitles(), QStringList{QStringLiteral("Signed out")});
                   EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
                   EXPECT_TRUE(t.platform().fakeRelauncher().calls.isEmpty());
               }},
        EndRow{"ForcedLogoutOnThePhoneRoadWithAPadDictationOnItsWay",
               [](ProgramEndTest& t) { forcedLogoutOnThePhoneRoad(t, true); },
               {},
               {},
               {},
               {},
               true,
               [](ProgramEndTest& t) {
                   expectNoQuestion(t);
                   // The final text landed in the pad, whose whole text the history keeps (where in the pad it
                   // went is the pad's own business).
                   const QString kept = ProgramEndTest::history().value(0);
                   EXPECT_EQ(kept.count(kNotes), 1) << kept.toStdString();
                   EXPECT_EQ(kept.count(kPhoneFinal), 1) << kept.toStdString();
                   EXPECT_FALSE(kept.contains(QStringLiteral("hello from"))) << kept.toStdString();
               }},
        EndRow{"ForcedLogoutLocalKeepsThePadTextAndAsksNothing",
               forcedLogoutLocalWithPadText,
               {},
               {},
               {},
               {kNotes},
               true,
               [](ProgramEndTest& t) {
                   expectNoQuestion(t);
                   EXPECT_EQ(t.alertTitles(), QStringList{QStringLiteral("Websocket Error")});
                   EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
               }},
        EndRow{"QuitCancelledAfterTheBoundLetsTheFinalTextArrive",
               [](ProgramEndTest& t) { cancelAfterTheBound(t, false); },
               {kPhonePasted},
               kNotes,
               kPhonePasted,
               {kPhoneFinal},
               false},
        EndRow{"SignOutCancelledAfterTheBoundLetsTheFinalTextArrive",
               [](ProgramEndTest& t) { cancelAfterTheBound(t, true); },
               {kPhonePasted},
               kNotes,
               kPhonePasted,
               {kPhoneFinal},
               false,
               [](ProgramEndTest& t) { EXPECT_TRUE(t.platform().fakeRelauncher().calls.isEmpty()); }},
        EndRow{"TwoUndeliveredDictationsWithoutHistoryAreKeptTogether",
               twoDictationsUndeliveredWithoutHistory,
               {},
               {},
               kXSoFar + QLatin1Char(' ') + kYFinal,
               {},
               true,
               [](ProgramEndTest&) {
                   // The history is off: it stays as it was.
                   EXPECT_EQ(ProgramEndTest::history(),
                             SettingsKeys::clipboardHistory.defaultValue(UserDefaults::standard()));
               }},
        EndRow{"SigtermWhileThePadAsksKeepsThePadText",
               sigtermWhileThePadAsks,
               {},
               {},
               {},
               {kNotes},
               true,
               [](ProgramEndTest& t) { EXPECT_EQ(t.platform().fakeDialogs().confirms.size(), 1); }},
        EndRow{"QuitWithALocalFinalOnItsWay",
               [](ProgramEndTest& t) { localFinalOnItsWay(t, [&t] { t.m_window->onQuitTouched(); }); },
               {kPasted},
               {},
               kPasted,
               {kXFinal},
               true},
        EndRow{"LastWindowClosedWithALocalFinalOnItsWay",
               [](ProgramEndTest& t) {
                   localFinalOnItsWay(t, [&t] {
                       // The window manager's close, without a tray to hide the window in.
                       auto* frame = t.m_window->findChild<MainWindowFrame*>();
                       ASSERT_TRUE(frame);
                       frame->windowCloseRequested();
                   });
               },
               {kPasted},
               {},
               kPasted,
               {kXFinal},
               true},
        EndRow{"SignOutAgainAndQuitDuringTheWaitChangeNothing",
               signOutTwiceAndQuit,
               {kPasted},
               {},
               kPasted,
               {kXFinal},
               true,
               [](ProgramEndTest& t) {
                   EXPECT_EQ(t.platform().fakeRelauncher().calls.size(), 1);
                   EXPECT_EQ(t.platform().fakeDialogs().confirms.size(), 1);
                   EXPECT_FALSE(Defaults::get(SettingsKeys::remember));
               }},
        EndRow{"QuitWithAPhoneFinalLateInTheWaitPastesIt",
               [](ProgramEndTest& t) { phoneFinalLateInTheWait(t, false, [&t] { t.m_window->onQuitTouched(); }); },
               {kPhonePasted},
               {},
               kPhonePasted,
               {kPhoneFinal},
               true},
        EndRow{
            "SigtermWithThePhoneKeyDownAndAFinalLateInTheWaitPastesIt",
            [](ProgramEndTest& t) { phoneFinalLateInTheWait(t, true, [&t] { t.m_delegate->terminateUnattended(); }); },
            {kPhonePasted},
            {},
            kPhonePasted,
            {kPhoneFinal},
            true},
        EndRow{"SigtermWithALocalFinalLateInTheWaitPastesIt",
               localFinalLateInTheWait,
               {kPasted},
               {},
               kPasted,
               {kXFinal},
               true},
        EndRow{"HeldDirectTextPiecesAreKeptOnceWithTheFinalAtTheBound",
               heldDirectTextPiecesAtTheBound,
               {QStringLiteral("x1 ")},
               {},
               QStringLiteral("y1 y2 y3."),
               {QStringLiteral("y1 y2 y3.")},
               true,
               [](ProgramEndTest&) {
                   // What X typed reached its window: it is not kept again.
                   EXPECT_FALSE(ProgramEndTest::history().join(QLatin1Char('|')).contains(QStringLiteral("x1")));
               }},
        EndRow{"QuitWhileADirectTextPieceWaitsForItsWindowKeepsItInTheHistoryToo",
               quitWhileAPieceWaitsForItsWindow,
               {QStringLiteral("x1 ")},
               {},
               QStringLiteral("x2"),
               {QStringLiteral("x2")},
               true},
        EndRow{"APieceGivenUpEarlierStaysOnTheClipboardWithTheWordsKeptAtTheEnd",
               quitAfterAPieceWasGivenUp,
               {QStringLiteral("x1 ")},
               {},
               QStringLiteral("x2 ") + kYSoFar,
               {kYSoFar, QStringLiteral("x2")},
               true,
               [](ProgramEndTest& t) {
                   EXPECT_EQ(t.alertTitles(), QStringList{TransferTextController::transferErrorTitle});
               }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
