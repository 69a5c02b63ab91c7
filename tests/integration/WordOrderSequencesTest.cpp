#include <QApplication>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "LogCapture.h"
#include "MainWindowStandInTest.h"
#include "SpinUntil.h"
#include "ZeduStandIn.h"
#include "core/NetworkMonitor.h"
#include "core/SupportedMobileMicrophones.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/ScratchPadController.h"

namespace {

// Local dictations against the stand-in over TLS, through the real main window, streamer, socket, destinations and
// transfer controller; only the clock, the clipboard, the keystrokes and the frontmost window (two application
// windows) are fakes. Each row is a sequence of dictations into one or two windows; it says what each window
// received, in order, and what each dictation left in the clipboard history.
using Kind = DictationScript::Event::Kind;

class WordOrderTest;

struct Row
{
    const char* name;
    std::function<void(WordOrderTest&)> run;
    // What each window received, pastes joined by "|".
    QString aGets;
    QString bGets;
    // The newest clipboard-history entries, newest first.
    QStringList history;
    std::function<void(WordOrderTest&)> check;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class WordOrderTest : public MainWindowStandInTest, public ::testing::WithParamInterface<Row>
{
public:
    using DictationStandInTest::input;
    using DictationStandInTest::kBuffer;
    using DictationStandInTest::kUser;
    using DictationStandInTest::m_player;
    using DictationTest::platform;

    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn(kUser, kPassword);
        useToggleRecordingOnline();
        openWindow();
    }
    void TearDown() override
    {
        WordOrderTest::platform().fakeDialogs().onAlert = nullptr;
        m_window.reset();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
            widget->deleteLater();
        }
        NetworkMonitor::shared().resetForTesting();
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::none;
        AppStateManager::mobileMicVersion.clear();
        DictationStandInTest::TearDown();
    }

    // Partial texts, each once the service has heard `buffers` buffers of audio, then the final text.
    static DictationScript script(const QList<std::tuple<int, Kind, QString>>& partials, const QString& finalText)
    {
        DictationScript script;
        for (const auto& [buffers, kind, text] : partials) {
            script.events.append({buffers * kBuffer, kind, text});
        }
        script.finalText = finalText;
        return script;
    }

    // Buffers of audio, until the window has taken `heard` as the running dictation's text. The clock moves a
    // little meanwhile, so that pieces handed over go out, unless it is to stand.
    void speak(int buffers, const QString& heard, bool clockRuns = true)
    {
        input().pushBuffers(buffers);
        ASSERT_TRUE(spinUntil([&] {
            if (clockRuns) {
                clock().advance(0.01);
            }
            return m_window->currentDictationText() == heard;
        }));
    }
    void waitFor(const std::function<bool()>& done) { ASSERT_TRUE(spinUntil(done)); }
    void failuresSeen(int count)
    {
        ASSERT_TRUE(spinUntil([&] { return m_log.text().count(QStringLiteral("while processing audio")) >= count; }));
    }
    // Every wait and settle time passes.
    static void settle()
    {
        clock().advance(60.0);
        clock().advance(5.0);
    }
    ScratchPadController* openPad(const QString& text)
    {
        m_window->openScratchPadWithText(text);
        QCoreApplication::processEvents();
        clock().advance(0.5);
        return m_window->scratchpadController();
    }
    QString padText() const
    {
        return m_window->scratchpadController() ? m_window->scratchpadController()->content() : QString();
    }

    static QStringList history() { return Defaults::get(SettingsKeys::clipboardHistory); }
    static FakeScheduler& clock() { return WordOrderTest::platform().fakeScheduler(); }
    static QString clipboard() { return WordOrderTest::platform().fakePasteboard().content; }

    const FakeWorkspace::Application m_a = FakeWorkspace::app(QStringLiteral("Editor A"), 71);
    const FakeWorkspace::Application m_b = FakeWorkspace::app(QStringLiteral("Editor B"), 82);
    LogCapture m_log{LogLevel::Info};
    // What the row saw while an alert was up.
    QString m_bDuringAlert;
    QString m_clipboardDuringAlert;
    QString m_aWhileDictating;
};

TEST_P(WordOrderTest, EachWindowGetsItsOwnWordsInOrderAndEachDictationItsOwnEntry)
{
    const Row& row = GetParam();
    row.run(*this);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(pastedInto(m_a), row.aGets);
    EXPECT_EQ(pastedInto(m_b), row.bGets);
    EXPECT_EQ(history().mid(0, static_cast<int>(row.history.size())), row.history);
    if (row.check) {
        row.check(*this);
    }
}

// Direct Text, one window: the next dictation starts while the first one's final piece waits its settle time.
void nextDictationWhileTheFinalPieceSettles(WordOrderTest& t)
{
    WordOrderTest::enableDirectText();
    t.startIn(t.m_a, WordOrderTest::script({{2, Kind::Stable, QStringLiteral("Hello ")}}, QStringLiteral("there. ")));
    t.speak(3, QStringLiteral("Hello "));
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.startIn(t.m_a, WordOrderTest::script({{2, Kind::Stable, QStringLiteral("How ")}}, QStringLiteral("are you?")));
    // Its piece comes within the first one's settle time.
    t.speak(3, QStringLiteral("How "), false);
    WordOrderTest::clock().advance(3.0);
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(1).disconnected; });
    WordOrderTest::settle();
}

// Direct Text: a template opens the scratch pad while a dictation types into a window.
void padOpensWhileADictationTypes(WordOrderTest& t)
{
    WordOrderTest::enableDirectText();
    t.startIn(t.m_a, WordOrderTest::script({{1, Kind::Stable, QStringLiteral("one ")},
                                            {3, Kind::Hypothesis, QStringLiteral("one two")},
                                            {4, Kind::Stable, QStringLiteral("two ")}},
                                           QStringLiteral("three.")));
    t.speak(2, QStringLiteral("one "));
    ASSERT_NE(t.openPad(QStringLiteral("Template [field]")), nullptr);
    // The service sends the texts in order, and the final text last.
    t.input().pushBuffers(3);
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    WordOrderTest::settle();
}

// Direct Text: two dictations into two windows overlap; the first one's final text comes while the second one
// types.
void overlappingDictations(WordOrderTest& t)
{
    WordOrderTest::enableDirectText();
    DictationScript a = WordOrderTest::script(
        {{1, Kind::Stable, QStringLiteral("a1 ")}, {3, Kind::Stable, QStringLiteral("a2 ")}}, QStringLiteral("a3."));
    a.finalDelayMs = 300;
    t.startIn(t.m_a, a);
    t.speak(4, QStringLiteral("a2 "));
    t.stop();
    t.startIn(t.m_b, WordOrderTest::script({{1, Kind::Stable, QStringLiteral("b1 ")}}, QStringLiteral("b2.")));
    t.input().pushBuffers(3);
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.waitFor([&] { return t.m_window->currentDictationText() == QStringLiteral("b1 "); });
    WordOrderTest::clock().advance(3.0);
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(1).disconnected; });
    WordOrderTest::settle();
}

// Direct Text: the first dictation's connection fails after the second one has started in another window.
void earlierDictationFails(WordOrderTest& t)
{
    WordOrderTest::enableDirectText();
    DictationScript a = WordOrderTest::script({{1, Kind::Stable, QStringLiteral("a1 ")}}, QStringLiteral("a2."));
    a.dropOnAudioDone = true;
    t.startIn(t.m_a, a);
    t.speak(2, QStringLiteral("a1 "));
    WordOrderTest::clock().advance(3.0);
    t.stop();
    // This start ends the first recording: its "AUDIODONE" goes out, and the service drops the connection.
    t.startIn(t.m_b, WordOrderTest::script({{1, Kind::Stable, QStringLiteral("b1 ")}}, QStringLiteral("b2.")));
    t.failuresSeen(1);
    t.speak(2, QStringLiteral("b1 "));
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(1).disconnected; });
    WordOrderTest::settle();
}

// The paste into A fails (A has gone) and its alert waits for the user; meanwhile two dictations into B end.
void alertWhileOtherDictationsEnd(WordOrderTest& t)
{
    WordOrderTest::platform().fakeWorkspace().quitPids = {t.m_a.pid};
    t.startIn(t.m_a, WordOrderTest::script({}, QStringLiteral("Xray final.")));
    t.input().pushBuffers(2);
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    bool shown = false;
    WordOrderTest::platform().fakeDialogs().onAlert = [&](const FakeDialogs::Alert&) {
        if (std::exchange(shown, true)) {
            return;
        }
        // The alert's own event loop runs while the user has not answered.
        for (const QString& text : {QStringLiteral("Yankee one."), QStringLiteral("Yankee two.")}) {
            t.startIn(t.m_b, WordOrderTest::script({}, text));
            t.input().pushBuffers(2);
            t.stop();
            t.endAudio();
            const int session = t.m_player->sessionCount() - 1;
            t.waitFor([&] { return t.sessionAt(session).disconnected; });
            WordOrderTest::clock().advance(5.0);
        }
        t.m_bDuringAlert = t.pastedInto(t.m_b);
        t.m_clipboardDuringAlert = WordOrderTest::clipboard();
    };
    WordOrderTest::settle();
    ASSERT_TRUE(shown);
}

// Direct Text: a tap of the record key, stopped before the service answered, then at once a dictation in the same
// window.
void tapThenADictationInTheSameWindow(WordOrderTest& t)
{
    WordOrderTest::enableDirectText();
    DictationScript unanswered;
    unanswered.answer = DictationScript::Answer::Never;
    WordOrderTest::platform().fakeWorkspace().frontmost = t.m_a;
    t.m_player->setScript(WordOrderTest::kUser, unanswered);
    t.m_button->click();
    ASSERT_TRUE(t.m_window->dictating());
    t.stop();
    WordOrderTest::clock().advance(0.3);
    t.startIn(t.m_a, WordOrderTest::script({{1, Kind::Stable, QStringLiteral("b1 ")}}, QStringLiteral("b2.")));
    t.speak(2, QStringLiteral("b1 "));
    WordOrderTest::clock().advance(1.0);
    t.m_aWhileDictating = WordOrderTest::pastedInto(t.m_a);
    t.stop();
    t.endAudio();
    t.waitFor([&] { return !t.m_window->audioStreamer().awaitingFinalText(); });
    WordOrderTest::clock().advance(2.0);
}

// Direct Text: the user is in our own window when a piece's turn comes, and the window manager does not give the
// dictation's window the focus back for a while; the next piece comes meanwhile.
void aPieceWithoutFocus(WordOrderTest& t, double focusAwayFor)
{
    WordOrderTest::enableDirectText();
    t.startIn(t.m_a, WordOrderTest::script({{1, Kind::Stable, QStringLiteral("Elder ")},
                                            {3, Kind::Stable, QStringLiteral("Fig ")},
                                            {5, Kind::Stable, QStringLiteral("Grape ")}},
                                           QStringLiteral("Honeydew.")));
    t.speak(2, QStringLiteral("Elder "));
    WordOrderTest::clock().advance(1.0);
    FakeWorkspace& workspace = WordOrderTest::platform().fakeWorkspace();
    workspace.frontmost = FakeWorkspace::app(QStringLiteral("Quillmarsh"), workspace.pid);
    workspace.ignoreActivation = true;
    t.speak(2, QStringLiteral("Fig "), false);
    // Its wait for the focus passes.
    WordOrderTest::clock().advance(TransferTextController::focusWaitLimitSeconds + 0.2);
    t.speak(2, QStringLiteral("Grape "), false);
    WordOrderTest::clock().advance(focusAwayFor - TransferTextController::focusWaitLimitSeconds - 0.2);
    workspace.ignoreActivation = false;
    t.stop();
    t.endAudio();
    t.waitFor([&] { return !t.m_window->audioStreamer().awaitingFinalText(); });
    WordOrderTest::settle();
}

// Until the piece waiting for its window has failed to get the focus `count` times in all, the clock moving a little
// at a time: the moment just after a retry.
void untilPieceFailures(WordOrderTest& t, int count)
{
    const QString failed = QStringLiteral("A Direct Text piece could not be typed yet");
    t.waitFor([&] {
        WordOrderTest::clock().advance(0.01);
        return t.m_log.text().count(failed) >= count;
    });
}

// What comes into A behind the pieces that wait for its focus.
enum class Later {
    // A has the focus again just after a retry, and the user dictates into it with Direct Text: its pieces come
    // at once.
    piecesOnceAHasTheFocus,
    // Without Direct Text, from our own window: its final text comes while a retry is under way and settles until
    // just after it failed; then A has the focus again.
    finalTextOnceAHasTheFocus,
    // With Direct Text, from our own window, and A never gets the focus again.
    piecesWhileANeverHasIt,
};

// Direct Text: a piece of the first dictation into A waits for A's focus, which the user keeps in our own window, and
// the dictation's last piece joins it; then a second dictation into A (the window remembered).
void laterWordsBehindAPieceWithoutFocus(WordOrderTest& t, Later later)
{
    WordOrderTest::enableDirectText();
    t.startIn(t.m_a, WordOrderTest::script(
                         {{1, Kind::Stable, QStringLiteral("Elder ")}, {3, Kind::Stable, QStringLiteral("Fig ")}},
                         QStringLiteral("Honeydew.")));
    t.speak(2, QStringLiteral("Elder "));
    WordOrderTest::clock().advance(1.0);
    FakeWorkspace& workspace = WordOrderTest::platform().fakeWorkspace();
    const FakeWorkspace::Application ours = FakeWorkspace::app(QStringLiteral("Quillmarsh"), workspace.pid);
    workspace.frontmost = ours;
    workspace.ignoreActivation = true;
    t.speak(2, QStringLiteral("Fig "), false);
    t.stop();
    t.endAudio();
    t.waitFor([&] { return !t.m_window->audioStreamer().awaitingFinalText(); });
    // The last piece settles and joins the waiting one.
    untilPieceFailures(t, 1);
    WordOrderTest::clock().advance(1.0);
    untilPieceFailures(t, 2);
    switch (later) {
    case Later::piecesOnceAHasTheFocus:
        workspace.ignoreActivation = false;
        t.startIn(t.m_a, WordOrderTest::script({{1, Kind::Stable, QStringLiteral("Kiwi ")}}, QStringLiteral("Lime.")));
        t.speak(2, QStringLiteral("Kiwi "), false);
        break;
    case Later::finalTextOnceAHasTheFocus:
        Defaults::set(SettingsKeys::useDirectText, false);
        WordOrderTest::clock().advance(TransferTextController::pieceRetrySeconds);
        t.startIn(ours,
                  WordOrderTest::script({{1, Kind::Hypothesis, QStringLiteral("kiwi")}}, QStringLiteral("Kiwi Lime.")));
        t.speak(2, QStringLiteral("kiwi"), false);
        t.stop();
        t.endAudio();
        t.waitFor([&] { return !t.m_window->audioStreamer().awaitingFinalText(); });
        untilPieceFailures(t, 3);
        workspace.ignoreActivation = false;
        workspace.frontmost = t.m_a;
        break;
    case Later::piecesWhileANeverHasIt:
        t.startIn(ours, WordOrderTest::script({{1, Kind::Stable, QStringLiteral("Kiwi ")}}, QStringLiteral("Lime.")));
        t.speak(2, QStringLiteral("Kiwi "), false);
        break;
    }
    WordOrderTest::clock().advance(1.5);
    t.m_aWhileDictating = WordOrderTest::pastedInto(t.m_a);
    if (later != Later::finalTextOnceAHasTheFocus) {
        t.stop();
        t.endAudio();
        t.waitFor([&] { return !t.m_window->audioStreamer().awaitingFinalText(); });
    }
    WordOrderTest::settle();
}

void laterPiecesOnceAHasTheFocus(WordOrderTest& t)
{
    laterWordsBehindAPieceWithoutFocus(t, Later::piecesOnceAHasTheFocus);
}

void laterFinalTextOnceAHasTheFocus(WordOrderTest& t)
{
    laterWordsBehindAPieceWithoutFocus(t, Later::finalTextOnceAHasTheFocus);
}

void laterPiecesWhileANeverHasIt(WordOrderTest& t)
{
    laterWordsBehindAPieceWithoutFocus(t, Later::piecesWhileANeverHasIt);
}

QStringList transferAlerts(WordOrderTest& t)
{
    return t.alerts().filter(TransferTextController::transferErrorTitle);
}

INSTANTIATE_TEST_SUITE_P(
    TwoWindows, WordOrderTest,
    ::testing::Values(Row{"DirectTextNextDictationWaitsForTheFinalPieceInTheSameWindow",
                          nextDictationWhileTheFinalPieceSettles,
                          QStringLiteral("Hello |there. |How |are you?"),
                          {},
                          {QStringLiteral("How are you?"), QStringLiteral("Hello there. ")},
                          {}},
                      Row{"DirectTextPadOpeningMidDictationKeepsItsStablePieces",
                          padOpensWhileADictationTypes,
                          QStringLiteral("one |two |three."),
                          {},
                          {QStringLiteral("one two three.")},
                          [](WordOrderTest& t) { EXPECT_EQ(t.padText(), QStringLiteral("Template [field]")); }},
                      Row{"DirectTextOverlappingDictationsEachWriteTheirOwnEntry",
                          overlappingDictations,
                          QStringLiteral("a1 |a2 |a3."),
                          QStringLiteral("b1 |b2."),
                          {QStringLiteral("b1 b2."), QStringLiteral("a1 a2 a3.")},
                          {}},
                      Row{"DirectTextFailedDictationWritesItsOwnEntryOnly",
                          earlierDictationFails,
                          QStringLiteral("a1 "),
                          QStringLiteral("b1 |b2."),
                          {QStringLiteral("b1 b2."), QStringLiteral("a1 ")},
                          [](WordOrderTest& t) {
                              EXPECT_EQ(t.alerts(), QStringList{QStringLiteral("Websocket Error: ") + kConnectionLost});
                          }},
                      Row{"ATransferAlertHoldsBackNoOtherDeliveryAndKeepsItsClipboard",
                          alertWhileOtherDictationsEnd,
                          {},
                          QStringLiteral("Yankee one. |Yankee two. "),
                          {QStringLiteral("Yankee two."), QStringLiteral("Yankee one."), QStringLiteral("Xray final.")},
                          [](WordOrderTest& t) {
                              EXPECT_EQ(t.m_bDuringAlert, QStringLiteral("Yankee one. |Yankee two. "));
                              EXPECT_EQ(t.m_clipboardDuringAlert, QStringLiteral("Xray final. "));
                              EXPECT_EQ(WordOrderTest::clipboard(), QStringLiteral("Xray final. "));
                              EXPECT_EQ(t.alerts(),
                                        QStringList{TransferTextController::transferErrorTitle + QStringLiteral(": ") +
                                                    TransferTextController::transferErrorMessage});
                          }},
                      Row{"DirectTextATapStoppedBeforeTheAnswerHoldsNothingBack",
                          tapThenADictationInTheSameWindow,
                          QStringLiteral("b1 |b2."),
                          {},
                          {QStringLiteral("b1 b2.")},
                          [](WordOrderTest& t) {
                              // Typed as it came, not after the wait for an earlier dictation's words.
                              EXPECT_EQ(t.m_aWhileDictating, QStringLiteral("b1 "));
                              // Nothing of the tap is on its way: a quit would not wait for it.
                              EXPECT_FALSE(t.m_window->wordsPending());
                          }},
                      Row{"DirectTextAPieceWithoutFocusWaitsAndTheNextOnesWithIt",
                          [](WordOrderTest& t) { aPieceWithoutFocus(t, 2.0); },
                          QStringLiteral("Elder |Fig Grape |Honeydew."),
                          {},
                          {QStringLiteral("Elder Fig Grape Honeydew.")},
                          [](WordOrderTest& t) { EXPECT_EQ(transferAlerts(t), QStringList{}); }},
                      Row{"DirectTextPiecesThatNeverGetTheFocusAreKeptWholeAndToldOnce",
                          [](WordOrderTest& t) { aPieceWithoutFocus(t, 12.0); },
                          QStringLiteral("Elder "),
                          {},
                          {QStringLiteral("Elder Fig Grape Honeydew.")},
                          [](WordOrderTest& t) {
                              EXPECT_EQ(transferAlerts(t).size(), 1);
                              EXPECT_EQ(WordOrderTest::clipboard(), QStringLiteral("Fig Grape Honeydew."));
                          }},
                      Row{"DirectTextALaterDictationWaitsBehindPiecesWithoutFocusInTheSameWindow",
                          laterPiecesOnceAHasTheFocus,
                          QStringLiteral("Elder |Fig Honeydew.|Kiwi |Lime."),
                          {},
                          {QStringLiteral("Kiwi Lime."), QStringLiteral("Elder Fig Honeydew.")},
                          [](WordOrderTest& t) {
                              // The waiting pieces went out first, then the new one, while it was dictated.
                              EXPECT_EQ(t.m_aWhileDictating, QStringLiteral("Elder |Fig Honeydew.|Kiwi "));
                              EXPECT_EQ(transferAlerts(t), QStringList{});
                          }},
                      Row{"DirectTextALaterFinalTextWaitsBehindPiecesWithoutFocusInTheSameWindow",
                          laterFinalTextOnceAHasTheFocus,
                          QStringLiteral("Elder |Fig Honeydew.|Kiwi Lime. "),
                          {},
                          {QStringLiteral("Kiwi Lime."), QStringLiteral("Elder Fig Honeydew.")},
                          [](WordOrderTest& t) { EXPECT_EQ(transferAlerts(t), QStringList{}); }},
                      Row{"DirectTextALaterDictationIsGivenUpTogetherWithThePiecesItWaitedBehind",
                          laterPiecesWhileANeverHasIt,
                          QStringLiteral("Elder "),
                          {},
                          {QStringLiteral("Kiwi Lime."), QStringLiteral("Elder Fig Honeydew.")},
                          [](WordOrderTest& t) {
                              // One alert for all of it, and the clipboard holds it in the order it was spoken.
                              EXPECT_EQ(transferAlerts(t).size(), 1);
                              EXPECT_EQ(WordOrderTest::clipboard(), QStringLiteral("Fig Honeydew.Kiwi Lime."));
                          }}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
