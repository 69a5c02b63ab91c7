#include "DictationTestSupport.h"
#include "FakeDialogs.h"
#include "FakeKeyMonitors.h"
#include "FakeKeySynth.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "LogCapture.h"
#include "core/NotificationCenter.h"
#include "core/Paths.h"
#include "core/UserDefaults.h"

#include "core/NotificationNames.h"
#include "dictation/RDPPasteScripts.h"
#include <QFile>

namespace {

class TransferTextControllerTest : public DictationTest
{
protected:
    void SetUp() override
    {
        DictationTest::SetUp();
        m_t0 = scheduler().now();
        workspace().frontmost = m_editor;
        controller().setLastFocusedWindow();
        // The user has moved on to another window by the time the text is delivered.
        workspace().frontmost = m_other;
    }

    static TransferTextController& controller() { return TransferTextController::shared(); }
    static FakeScheduler& scheduler() { return platform().fakeScheduler(); }
    static FakeWorkspace& workspace() { return platform().fakeWorkspace(); }
    static FakeKeySynth& keys() { return platform().fakeKeySynth(); }
    static FakePasteboard& pasteboard() { return platform().fakePasteboard(); }
    static QList<FakeDialogs::Alert> alerts() { return platform().fakeDialogs().alerts; }
    QList<FakeKeySynth::Event> pastes() const { return keys().ofKind(FakeKeySynth::Kind::Paste); }

    Workspace::Application m_editor = FakeWorkspace::app(QStringLiteral("Editor"), 100);
    Workspace::Application m_other = FakeWorkspace::app(QStringLiteral("Browser"), 200);
    Workspace::Application m_rdp = FakeWorkspace::app(QStringLiteral("Remmina"), 300, QStringLiteral("Remote"));
    double m_t0 = 0;
};

TEST_F(TransferTextControllerTest, FinalTextIsPastedIntoTheTargetAfterTheSettleTimes)
{
    controller().pasteToFocus(QStringLiteral("abc"));
    EXPECT_EQ(pasteboard().content, QStringLiteral("abc "));
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory), (QStringList{QStringLiteral("abc"), QString()}));
    EXPECT_TRUE(workspace().activations.isEmpty());

    scheduler().advance(10.0);
    ASSERT_EQ(workspace().activations.size(), 2);
    EXPECT_EQ(workspace().activations[0].app, m_editor);
    EXPECT_NEAR(workspace().activations[0].time - m_t0, 0.1, 1e-6);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_NEAR(pastes()[0].time - m_t0, 0.35, 1e-6);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("abc "));
    EXPECT_EQ(pastes()[0].frontmost, m_editor);
    // Then the focus goes back to the window the user had gone on to.
    EXPECT_EQ(workspace().activations[1].app, m_other);
    EXPECT_EQ(workspace().frontmost, m_other);
    EXPECT_TRUE(alerts().isEmpty());
    // The clipboard keeps the text afterwards.
    EXPECT_EQ(pasteboard().content, QStringLiteral("abc "));
}

TEST_F(TransferTextControllerTest, TheClipboardHistoryGoesToDiskOnlyOnceThePastesAreOut)
{
    const auto onDisk = [] {
        QFile file(Paths::settingsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    controller().pasteToFocus(QStringLiteral("first words"));
    controller().pasteToFocus(QStringLiteral("second words"));
    // Every reader sees the history at once ...
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).mid(0, 2),
              (QStringList{QStringLiteral("second words"), QStringLiteral("first words")}));
    // ... but nothing on the way to the keystrokes waits for the disk.
    EXPECT_FALSE(onDisk().contains(QStringLiteral("first words")));
    scheduler().advance(0.35);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_FALSE(onDisk().contains(QStringLiteral("first words")));

    scheduler().advance(0.35);
    ASSERT_EQ(pastes().size(), 2);
    // Both in one write, once the last paste is out.
    EXPECT_TRUE(onDisk().contains(QStringLiteral("first words")));
    EXPECT_TRUE(onDisk().contains(QStringLiteral("second words")));
    EXPECT_FALSE(UserDefaults::standard().hasDeferredChanges());
}

// While a record key is held the X server gives every key to us: the paste keystroke would reach no window.
TEST_F(TransferTextControllerTest, APasteWaitsForAHeldRecordKeyThenReachesItsOwnTarget)
{
    FakeKeyMonitors& monitors = platform().fakeKeyMonitors();
    monitors.keyboardHeld = true;
    controller().pasteToFocus(QStringLiteral("abc"));
    scheduler().advance(30.0);
    EXPECT_TRUE(pastes().isEmpty());
    EXPECT_TRUE(workspace().activations.isEmpty());

    monitors.keyboardHeld = false;
    const double released = scheduler().now();
    scheduler().advance(1.0);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_LT(pastes()[0].time - released, 0.5);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("abc "));
    EXPECT_EQ(pastes()[0].frontmost, m_editor);

    // A release that went unseen holds no text for ever.
    monitors.keyboardHeld = true;
    controller().pasteToFocus(QStringLiteral("def"));
    scheduler().advance(TransferTextController::keyboardWaitLimitSeconds + 1.0);
    ASSERT_EQ(pastes().size(), 2);
    EXPECT_EQ(pastes()[1].pasteboardText, QStringLiteral("def "));
    EXPECT_EQ(pastes()[1].frontmost, m_editor);
}

// The activation is only a request to the window manager: the keystroke goes out once the target has the focus,
// and never into the window that kept it.
struct FocusRow
{
    const char* name;
    double activationDelay;
    bool ignored;
    // A record key goes down just before the keystroke and up this much later (negative: never).
    double keyHeldAtKeystroke;
    bool pasted;
    // Time of the keystroke after the activation, when pasted.
    double keystrokeAfter;
};

void PrintTo(const FocusRow& row, std::ostream* os)
{
    *os << row.name;
}

class TransferFocusTest : public TransferTextControllerTest, public ::testing::WithParamInterface<FocusRow>
{
};

TEST_P(TransferFocusTest, TheKeystrokeGoesOutOnlyOnceTheTargetHasTheFocus)
{
    const FocusRow& row = GetParam();
    workspace().activationDelay = row.activationDelay;
    workspace().ignoreActivation = row.ignored;
    controller().pasteFinalInto(m_editor, QStringLiteral("abc"));
    double releasedAt = 0;
    if (row.keyHeldAtKeystroke >= 0) {
        scheduler().advance(0.34);
        platform().fakeKeyMonitors().keyboardHeld = true;
        scheduler().advance(row.keyHeldAtKeystroke);
        // The user went elsewhere meanwhile; the paste brings the target back.
        workspace().frontmost = m_other;
        platform().fakeKeyMonitors().keyboardHeld = false;
        releasedAt = scheduler().now();
    }
    scheduler().advance(10.0);

    ASSERT_FALSE(workspace().activations.isEmpty());
    if (!row.pasted) {
        EXPECT_TRUE(pastes().isEmpty());
        EXPECT_EQ(pasteboard().content, QStringLiteral("abc "));
        ASSERT_EQ(alerts().size(), 1);
        EXPECT_EQ(alerts()[0].title, TransferTextController::transferErrorTitle);
        EXPECT_EQ(alerts()[0].message, TransferTextController::transferErrorMessage);
        return;
    }
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_EQ(pastes()[0].frontmost, m_editor);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("abc "));
    double activatedAt = 0;
    for (const FakeWorkspace::Activation& activation : workspace().activations) {
        if (activation.app == m_editor && activation.time <= pastes()[0].time) {
            activatedAt = activation.time;
        }
    }
    EXPECT_NEAR(pastes()[0].time - activatedAt, row.keystrokeAfter, 0.03);
    // Never while the record key was down: the keyboard was ours then.
    EXPECT_GE(pastes()[0].time, releasedAt);
    EXPECT_TRUE(alerts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, TransferFocusTest,
    ::testing::Values(FocusRow{"Prompt", 0.0, false, -1, true, 0.25},
                      FocusRow{"SlowerThanTheSettleTime", 0.8, false, -1, true, 0.8},
                      FocusRow{"NeverServesTheRequest", 0.0, true, -1, false, 0},
                      FocusRow{"SlowerThanTheBound", TransferTextController::focusWaitLimitSeconds + 0.5, false, -1,
                               false, 0},
                      FocusRow{"ARecordKeyGoesDownBeforeTheKeystroke", 0.0, false, 2.0, true, 0.25}),
    [](const ::testing::TestParamInfo<FocusRow>& info) { return std::string(info.param.name); });

// A delivery that names its window goes there, whatever is frontmost or remembered when its turn comes.
TEST_F(TransferTextControllerTest, ANamedTargetIsNeverExchangedForTheRememberedOrFrontmostOne)
{
    const Workspace::Application third = FakeWorkspace::app(QStringLiteral("Mail"), 400);
    controller().pastePieceInto(third, QStringLiteral("piece"));
    controller().pasteFinalInto(third, QStringLiteral("final"));
    controller().pasteFinalInto(std::nullopt, QStringLiteral("nowhere"));
    scheduler().advance(10.0);
    ASSERT_EQ(pastes().size(), 2);
    EXPECT_EQ(pastes()[0].frontmost, third);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("piece"));
    EXPECT_EQ(pastes()[1].frontmost, third);
    EXPECT_EQ(pastes()[1].pasteboardText, QStringLiteral("final "));
    // No window named: no paste anywhere, the text on the clipboard, the user told.
    EXPECT_EQ(pasteboard().content, QStringLiteral("nowhere "));
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].message, TransferTextController::transferErrorMessage);
    EXPECT_EQ(controller().lastFocusedApplication(), m_editor);
}

TEST_F(TransferTextControllerTest, TheKeystrokeWaitsTheConfiguredDelay)
{
    Defaults::set(SettingsKeys::transferTextDelay, 0.5);
    Defaults::set(SettingsKeys::enableClipboardHistory, false);
    controller().pasteToFocus(QStringLiteral("x"));
    scheduler().advance(10.0);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_NEAR(pastes()[0].time - m_t0, 0.6, 1e-6);
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory), QStringList{QString()});
}

TEST_F(TransferTextControllerTest, DirectTextPiecesArePastedAsTheyAreIntoTheFrontmostApplication)
{
    workspace().frontmost = m_other;
    controller().pasteToFocusDirect(QStringLiteral("abc"));
    EXPECT_EQ(pasteboard().content, QStringLiteral("abc"));
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory), QStringList{QString()});
    scheduler().advance(10.0);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("abc"));
    EXPECT_EQ(pastes()[0].frontmost, m_other);
    EXPECT_EQ(controller().lastFocusedApplication(), m_other);
}

TEST_F(TransferTextControllerTest, TextsInQuickSuccessionEachArriveOnceInOrder)
{
    controller().pasteToFocus(QStringLiteral("first"));
    scheduler().advance(0.05);
    controller().pasteToFocus(QStringLiteral("second"));
    controller().pasteToFocusDirect(QStringLiteral("third"));
    // The second text waits: the first is still on the clipboard.
    EXPECT_EQ(pasteboard().content, QStringLiteral("first "));
    EXPECT_EQ(controller().queuedDeliveries(), 2);

    scheduler().advance(10.0);
    EXPECT_EQ(keys().pastedTexts(),
              (QStringList{QStringLiteral("first "), QStringLiteral("second "), QStringLiteral("third")}));
    // Each clipboard write comes after the previous keystroke.
    ASSERT_EQ(pasteboard().writes.size(), 3);
    EXPECT_GE(pasteboard().writes[1].time, pastes()[0].time);
    EXPECT_GE(pasteboard().writes[2].time, pastes()[1].time);
    EXPECT_FALSE(controller().isDelivering());
}

// Where the clipboard is served on request (X11), the target reads the text some time after the keystroke: the
// next text may only replace it once the target has fetched it, or after a bounded wait.
TEST_F(TransferTextControllerTest, TheNextTextWaitsUntilTheTargetFetchedThePreviousOne)
{
    struct Case
    {
        const char* name;
        double fetchAfterKeystroke; // < 0: the target never fetches
        double secondWriteAfterKeystroke;
    };
    const Case cases[] = {
        {"fetched quickly", 0.05, 0.06},
        {"fetched late", 0.5, 0.52},
        {"never fetched", -1, TransferTextController::pasteFetchLimitSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard().writes.clear();
        keys().events.clear();
        pasteboard().served = 0;
        controller().pasteToFocus(QStringLiteral("first"));
        controller().pasteToFocus(QStringLiteral("second"));
        scheduler().advance(0.35);
        ASSERT_EQ(pastes().size(), 1);
        const double keystroke = pastes()[0].time;
        if (c.fetchAfterKeystroke >= 0) {
            scheduler().advance(c.fetchAfterKeystroke - 0.001);
            EXPECT_EQ(pasteboard().writes.size(), 1);
            scheduler().advance(0.001);
            pasteboard().served += 1;
        }
        scheduler().advance(5.0);
        ASSERT_EQ(pasteboard().writes.size(), 2);
        EXPECT_NEAR(pasteboard().writes[1].time - keystroke, c.secondWriteAfterKeystroke, 0.021);
        EXPECT_EQ(keys().pastedTexts(), (QStringList{QStringLiteral("first "), QStringLiteral("second ")}));
        EXPECT_FALSE(controller().isDelivering());
    }
}

TEST_F(TransferTextControllerTest, ATargetThatQuitGetsNoKeystrokeAndTheUserIsTold)
{
    workspace().quitPids = {m_editor.pid};
    controller().pasteToFocus(QStringLiteral("kept"));
    controller().pasteToFocus(QStringLiteral("next"));
    scheduler().advance(10.0);
    EXPECT_TRUE(pastes().isEmpty());
    ASSERT_EQ(alerts().size(), 2);
    EXPECT_EQ(alerts()[0].title, TransferTextController::transferErrorTitle);
    EXPECT_EQ(alerts()[0].message, TransferTextController::transferErrorMessage);
    // The text stayed on the clipboard while the user was told; the next delivery then took its turn.
    EXPECT_EQ(pasteboard().content, QStringLiteral("next "));
}

TEST_F(TransferTextControllerTest, TheAlertIsShownWhileTheTextIsStillOnTheClipboard)
{
    workspace().quitPids = {m_editor.pid};
    QString clipboardDuringAlert;
    platform().fakeDialogs().onAlert = [&](const FakeDialogs::Alert&) {
        clipboardDuringAlert = pasteboard().content;
        controller().pasteToFocus(QStringLiteral("later"));
    };
    controller().pasteToFocus(QStringLiteral("kept"));
    scheduler().advance(0.1);
    EXPECT_EQ(clipboardDuringAlert, QStringLiteral("kept "));
}

// While a transfer-error alert waits for the user, later pastes go out, each leaving the alert's text on the
// clipboard again once its own has been taken; a text meant for the clipboard alone takes its place once the alert
// has gone.
TEST_F(TransferTextControllerTest, AnAlertHoldsBackNoOtherDeliveryAndItsTextStaysOnTheClipboard)
{
    workspace().quitPids = {m_other.pid};
    QString clipboardWhileShown;
    platform().fakeDialogs().onAlert = [&](const FakeDialogs::Alert&) {
        controller().pasteFinalInto(m_editor, QStringLiteral("later"));
        controller().copyToClipboard(QStringLiteral("kept apart"));
        scheduler().advance(10.0);
        clipboardWhileShown = pasteboard().content;
    };
    controller().pasteFinalInto(m_other, QStringLiteral("failed"));
    scheduler().advance(10.0);
    platform().fakeDialogs().onAlert = nullptr;
    ASSERT_EQ(alerts().size(), 1);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_EQ(pastes()[0].pasteboardText, QStringLiteral("later "));
    EXPECT_EQ(pastes()[0].frontmost, m_editor);
    EXPECT_EQ(clipboardWhileShown, QStringLiteral("failed "));
    EXPECT_EQ(pasteboard().content, QStringLiteral("kept apart"));
}

TEST_F(TransferTextControllerTest, WithoutATargetTheUserIsToldAfterTheFirstSettleTime)
{
    controller().resetForTesting();
    controller().pasteToFocus(QStringLiteral("abc"));
    scheduler().advance(0.09);
    EXPECT_TRUE(alerts().isEmpty());
    scheduler().advance(0.02);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].message, TransferTextController::transferErrorMessage);
    scheduler().advance(10.0);
    EXPECT_TRUE(pastes().isEmpty());
    EXPECT_EQ(pasteboard().content, QStringLiteral("abc "));
}

TEST_F(TransferTextControllerTest, AnUnknownTransferModeLeavesTheTextOnTheClipboard)
{
    Defaults::set(SettingsKeys::transferMode, 3);
    controller().pasteToFocus(QStringLiteral("a"));
    controller().pasteToPreviousWindow(QStringLiteral("b"));
    scheduler().advance(10.0);
    EXPECT_TRUE(pastes().isEmpty());
    EXPECT_TRUE(workspace().activations.isEmpty());
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_EQ(pasteboard().content, QStringLiteral("b"));
}

TEST_F(TransferTextControllerTest, RemoteDesktopModePastesIntoWhateverIsFrontmost)
{
    Defaults::set(SettingsKeys::transferMode, 2);
    controller().pasteToFocus(QStringLiteral("plain"));
    scheduler().advance(10.0);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_NEAR(pastes()[0].time - m_t0, 0.1, 1e-6);
    EXPECT_EQ(pastes()[0].frontmost, m_other);
    EXPECT_TRUE(workspace().activations.isEmpty());
}

TEST_F(TransferTextControllerTest, RemoteDesktopClientsSeeAFocusChangeBeforeThePaste)
{
    Defaults::set(SettingsKeys::transferMode, 2);
    workspace().frontmost = m_rdp;
    controller().pasteToFocus(QStringLiteral("remote"));
    controller().pasteToFocus(QStringLiteral("again"));
    scheduler().advance(10.0);
    ASSERT_GE(workspace().activations.size(), 2);
    EXPECT_EQ(workspace().activations[0].app.pid, workspace().ownPid());
    EXPECT_EQ(workspace().activations[1].app, m_rdp);
    ASSERT_EQ(pastes().size(), 2);
    EXPECT_NEAR(pastes()[0].time - m_t0, 0.1 + RDPPasteScripts::clientSettleSeconds, 1e-6);
    EXPECT_EQ(keys().pastedTexts(), (QStringList{QStringLiteral("remote "), QStringLiteral("again ")}));
}

TEST_F(TransferTextControllerTest, PickedTextInRemoteDesktopModeGoesThroughTheMainWindow)
{
    Defaults::set(SettingsKeys::transferMode, 2);
    QObject owner;
    int posted = 0;
    NotificationCenter::shared().addObserver(NotificationNames::externalPasteToRDP, &owner, [&](const Notification&) {
        ++posted;
        EXPECT_EQ(pasteboard().content, QStringLiteral("picked"));
        RDPPasteScripts::lazyPasteRDP(RDPPasteScripts::externalPasteNote);
    });
    controller().pasteToPreviousWindow(QStringLiteral("picked"));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(keys().pastedTexts(), QStringList{QStringLiteral("picked")});
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory), QStringList{QString()});
}

TEST_F(TransferTextControllerTest, PickedTextInNormalModeIsPastedWithoutABlank)
{
    controller().pasteToPreviousWindow(QStringLiteral("picked"));
    EXPECT_EQ(pasteboard().content, QStringLiteral("picked"));
    scheduler().advance(10.0);
    EXPECT_EQ(keys().pastedTexts(), QStringList{QStringLiteral("picked")});
    EXPECT_EQ(pastes()[0].frontmost, m_editor);
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory), QStringList{QString()});
}

TEST_F(TransferTextControllerTest, OurOwnAndIgnoredApplicationsNeverBecomeTheTarget)
{
    const struct
    {
        Workspace::Application app;
        bool becomesTarget;
    } cases[] = {
        {FakeWorkspace::app(QStringLiteral("XCode"), 11), false},
        {FakeWorkspace::app(QStringLiteral("Quillmarsh"), 12), false},
        {FakeWorkspace::app(QStringLiteral("Marrowlake Voice"), 13), false},
        {FakeWorkspace::app(QStringLiteral("xcode"), 14), true},
        {FakeWorkspace::app(QStringLiteral("quillmarsh-bin"), workspace().ownPid()), false},
        {FakeWorkspace::app(QStringLiteral("Terminal"), 15), true},
    };
    for (const auto& c : cases) {
        controller().resetForTesting();
        controller().setLastFocusedWindow(); // the browser
        workspace().frontmost = c.app;
        controller().setLastFocusedWindow();
        EXPECT_EQ(controller().lastFocusedApplication(), c.becomesTarget ? c.app : m_other) << c.app.name.toStdString();
        workspace().frontmost = m_other;
    }
    // No frontmost application at all: the target stays.
    const auto before = controller().lastFocusedApplication();
    workspace().frontmost.reset();
    controller().setLastFocusedWindow();
    EXPECT_EQ(controller().lastFocusedApplication(), before);
}

TEST_F(TransferTextControllerTest, TheContextKeepsTheLastSixCharactersWithoutBrackets)
{
    const struct
    {
        QString given;
        QString kept;
    } cases[] = {
        {QStringLiteral("Hello world"), QStringLiteral(" world")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("x [name]"), QStringLiteral("name]")},
        {QStringLiteral("[[[[[["), QString()},
        {QStringLiteral("ab cafe\u0301!"), QStringLiteral(" cafe\u0301!")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        controller().setLastSNSContext(c.given);
        EXPECT_EQ(controller().lastSNSContext(), c.kept) << c.given.toStdString();
    }
    controller().clearLastSNSContext();
    EXPECT_EQ(controller().lastSNSContext(), QString());
}

// The context goes into every start message; the dictated words it holds belong in the private log only.
TEST_F(TransferTextControllerTest, TheContextIsLoggedAndNeverPrinted)
{
    LogCapture capture(LogLevel::Debug);
    controller().setLastSNSContext(QStringLiteral("biopsy Kowalczyk"));
    ::testing::internal::CaptureStdout();
    const QString context = controller().lastSNSContext();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(context, QStringLiteral("alczyk"));
    EXPECT_EQ(printed.find("alczyk"), std::string::npos) << printed;
    EXPECT_TRUE(capture.messagesAt(QStringLiteral("Debug")).contains(QStringLiteral("Last SNS Context is: alczyk")));
    controller().clearLastSNSContext();
}

TEST_F(TransferTextControllerTest, APasteKeystrokeThatCannotGoOutIsTold)
{
    keys().fail = true;
    controller().pasteToFocus(QStringLiteral("kept"));
    scheduler().advance(10.0);
    EXPECT_TRUE(pastes().isEmpty());
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, TransferTextController::transferErrorTitle);
    EXPECT_EQ(alerts()[0].message, TransferTextController::keystrokeErrorMessage);
    EXPECT_EQ(pasteboard().content, QStringLiteral("kept "));
}

// The target was remembered in the editor; the user went on to the browser. Bringing the editor up for the paste is
// ours, not the user's move: until the focus is back in the browser, the browser stays the window remembered.
TEST_F(TransferTextControllerTest, OurActivationIsNotTheUsersMoveAndTheFocusGoesBack)
{
    workspace().activationDelay = 0.5;
    controller().pastePieceInto(m_editor, QStringLiteral("piece"));
    // The editor came up 0.6 s in and took the paste; the focus is asked back at once, and the window manager
    // serves that half a second later: until then the editor in front is still ours.
    scheduler().advance(0.7);
    ASSERT_EQ(workspace().frontmost, m_editor);
    ASSERT_EQ(pastes().size(), 1);
    EXPECT_EQ(pastes()[0].frontmost, m_editor);
    ASSERT_EQ(workspace().activations.size(), 2);
    EXPECT_EQ(workspace().activations[1].app, m_other);
    controller().setLastFocusedWindow();
    EXPECT_EQ(controller().lastFocusedApplication(), m_other);
    scheduler().advance(1.0);
    EXPECT_EQ(workspace().frontmost, m_other);

    // From then on, the editor in front is the user's own doing.
    workspace().frontmost = m_editor;
    controller().setLastFocusedWindow();
    EXPECT_EQ(controller().lastFocusedApplication(), m_editor);
    EXPECT_TRUE(alerts().isEmpty());
}

// The user was in one of our windows (the clipboard history, the main window) or in the target itself: the focus
// stays in the target after the paste.
TEST_F(TransferTextControllerTest, NoFocusGoesBackToOurOwnWindowOrToTheTarget)
{
    for (const Workspace::Application& userIn :
         {FakeWorkspace::app(QStringLiteral("Quillmarsh"), workspace().pid), m_editor}) {
        workspace().activations.clear();
        workspace().frontmost = userIn;
        controller().pasteFinalInto(m_editor, QStringLiteral("words"));
        scheduler().advance(5.0);
        EXPECT_EQ(workspace().frontmost, m_editor) << userIn.name.toStdString();
        ASSERT_EQ(workspace().activations.size(), 1) << userIn.name.toStdString();
    }
    EXPECT_EQ(keys().pastedTexts(), (QStringList{QStringLiteral("words "), QStringLiteral("words ")}));
}

} // namespace
