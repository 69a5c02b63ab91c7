/*
 * Tests that DictationDestinations fixes each dictation's destination when begin() is called and
 * keeps it, whatever the user does afterwards. That destination is the window
 * TransferTextController remembers, or the scratch pad if one is open. Each test puts the fake
 * user in a window with userIn() before calling begin(), delivers pieces, final texts or text so
 * far, and then advances the fake scheduler so that scheduled pastes run. It then reads the
 * outcome from the fake platform: pastes matched to windows by pid, the pad's content, the
 * pasteboard, the clipboard history and popups.
 */
#include <QCoreApplication>
#include <QPointer>

#include "DictationTestSupport.h"
#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "dictation/DictationDestinations.h"
#include "dictation/ScratchPadController.h"

namespace {

// Builds a finished HYPOTHESISTEXT message whose text and substituted text are both `text`. In
// most tests a window or pad receives it with a space appended, so "bravo" arrives as "bravo ".
Dictation finalMessage(const QString& text)
{
    DataObject data;
    data.kind = QStringLiteral("HYPOTHESISTEXT");
    data.textDone = true;
    data.text = text;
    data.substitutedText = text;
    Dictation message;
    message.method = QStringLiteral("TEXT");
    message.data = data;
    return message;
}

// The owner through the real TransferTextController, with three application windows the user moves between and
// a scratch pad that opens and closes.
class DictationDestinationsTest : public DictationTest
{
protected:
    void SetUp() override
    {
        DictationTest::SetUp();
        // The pad callback returns the pad only while DictationState::scratchPadOpen is set. The
        // Direct Text callback reads m_directText on each call, so a test can set it after SetUp.
        m_destinations = std::make_unique<DictationDestinations>(DictationDestinations::Window{
            [this]() -> ScratchPadController* { return DictationState::scratchPadOpen ? m_pad.data() : nullptr; },
            [] { return nullptr; }, [this] { return m_directText; }});
    }
    void TearDown() override
    {
        // Closes and deletes any pad still open before the destinations go, so no pad outlives the
        // test.
        closePad();
        m_destinations.reset();
        DictationTest::TearDown();
    }

    // The user is in `window`: it becomes the remembered target, as a dictation start does.
    static void userIn(const Workspace::Application& window)
    {
        platform().fakeWorkspace().frontmost = window;
        TransferTextController::shared().setLastFocusedWindow();
    }
    void openPad()
    {
        DictationState::scratchPadOpen = true;
        // Held in a QPointer, which becomes null once the pad is deleted. Pending events are
        // processed before the test goes on.
        m_pad = ScratchPadController::openWindow(QString(), nullptr);
        QCoreApplication::processEvents();
    }
    void closePad()
    {
        if (m_pad) {
            platform().fakeDialogs().confirmAnswers.clear();
            m_pad->close();
            // The pad is deleted explicitly after close(). The QPointer then reads null, so a
            // second closePad(), as TearDown makes after a test that closed the pad itself, only
            // clears the flag.
            delete m_pad.data();
        }
        DictationState::scratchPadOpen = false;
    }
    // Counts Paste key events in every window, not just one.
    static int pasteCount() { return platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste).size(); }
    static FakeScheduler& clock() { return platform().fakeScheduler(); }

    const Workspace::Application m_a = FakeWorkspace::app(QStringLiteral("Editor A"), 101);
    const Workspace::Application m_b = FakeWorkspace::app(QStringLiteral("Editor B"), 202);
    const Workspace::Application m_c = FakeWorkspace::app(QStringLiteral("Mail C"), 303);
    std::unique_ptr<DictationDestinations> m_destinations;
    QPointer<ScratchPadController> m_pad;
    // Direct Text in effect for the dictations started from now on.
    bool m_directText = false;
};

// Each kind of delivery of a dictation goes to the window it started in, while a later dictation started in
// another window and the user has moved on to a third.
struct DeliveryRow
{
    const char* name;
    // Selects which delivery call the row makes for the first dictation.
    enum class Kind { piece, finalText, textSoFar } kind;
    // What window A must receive: a piece is pasted as given, while a final text or text so far
    // gets a trailing space.
    QString aGets;
};

// Lets gtest print a row by its name in failure messages.
void PrintTo(const DeliveryRow& row, std::ostream* os)
{
    *os << row.name;
}

class DeliveryTest : public DictationDestinationsTest, public ::testing::WithParamInterface<DeliveryRow>
{
};

// The first dictation starts in A and the second in B, and the user ends up in C. A must still get
// the first dictation's words, B must get "bravo ", C must get nothing, and no alert may appear.
TEST_P(DeliveryTest, GoesToTheWindowTheDictationStartedIn)
{
    const DeliveryRow& row = GetParam();
    userIn(m_a);
    const DictationId first = m_destinations->begin();
    userIn(m_b);
    const DictationId second = m_destinations->begin();
    userIn(m_c);

    const QString words = QStringLiteral("alpha words");
    switch (row.kind) {
    case DeliveryRow::Kind::piece:
        m_destinations->deliverPiece(first, words);
        break;
    case DeliveryRow::Kind::finalText:
        m_destinations->deliverFinal(first, finalMessage(words));
        break;
    case DeliveryRow::Kind::textSoFar:
        m_destinations->deliverTextSoFar(first, words);
        break;
    }
    m_destinations->deliverFinal(second, finalMessage(QStringLiteral("bravo")));
    // Ten fake seconds are enough for every scheduled paste to run.
    clock().advance(10.0);

    EXPECT_EQ(pastedInto(m_a), row.aGets);
    EXPECT_EQ(pastedInto(m_b), QStringLiteral("bravo "));
    EXPECT_EQ(pastedInto(m_c), QString());
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
}

// The name lambda turns each row into the test's suffix, for example
// ThreeWindows/DeliveryTest.GoesToTheWindowTheDictationStartedIn/FinalText.
INSTANTIATE_TEST_SUITE_P(
    ThreeWindows, DeliveryTest,
    ::testing::Values(DeliveryRow{"DirectTextPiece", DeliveryRow::Kind::piece, QStringLiteral("alpha words")},
                      DeliveryRow{"FinalText", DeliveryRow::Kind::finalText, QStringLiteral("alpha words ")},
                      DeliveryRow{"TextSoFar", DeliveryRow::Kind::textSoFar, QStringLiteral("alpha words ")}),
    [](const ::testing::TestParamInfo<DeliveryRow>& info) { return std::string(info.param.name); });

// Text so far delivers the words, and the later final text and repeated text so far add nothing,
// so A holds the single paste "so far ".
TEST_F(DictationDestinationsTest, ADictationsWordsAreDeliveredOnce)
{
    userIn(m_a);
    const DictationId dictation = m_destinations->begin();
    m_destinations->deliverTextSoFar(dictation, QStringLiteral("so far"));
    // A final text that still comes, or a second failure report, delivers nothing more.
    m_destinations->deliverFinal(dictation, finalMessage(QStringLiteral("final")));
    m_destinations->deliverTextSoFar(dictation, QStringLiteral("so far"));
    clock().advance(10.0);
    EXPECT_EQ(pastedInto(m_a), QStringLiteral("so far "));
}

TEST_F(DictationDestinationsTest, ADictationStartedWithThePadOpenWritesIntoThatPadOnly)
{
    userIn(m_a);
    openPad();
    const DictationId dictation = m_destinations->begin();
    // The pad is chosen at begin(), because it is open at that moment.
    ASSERT_TRUE(m_destinations->destinationOf(dictation)->isScratchPad());
    m_destinations->deliverPiece(dictation, QStringLiteral("piece"));
    m_destinations->deliverFinal(dictation, finalMessage(QStringLiteral("into the pad")));
    clock().advance(1.0);
    EXPECT_EQ(m_pad->content(), QStringLiteral("into the pad "));
    // The pad receives the final text and no paste reaches any window.
    EXPECT_EQ(pasteCount(), 0);
}

// The pad open at begin() is closed, and the pad opened next is a different object. The final text
// therefore goes to the pasteboard as "kept words", with no added space, and to the head of the
// clipboard history. One popup with padGoneMessage is shown, and no paste is made.
TEST_F(DictationDestinationsTest, WordsForAPadClosedSinceGoToTheClipboardAndHistoryNeverIntoAnApplication)
{
    userIn(m_a);
    openPad();
    const DictationId dictation = m_destinations->begin();
    closePad();
    // Another pad opened in its place is not the dictation's pad either.
    openPad();
    m_destinations->deliverFinal(dictation, finalMessage(QStringLiteral("kept words")));
    clock().advance(10.0);

    EXPECT_EQ(pasteCount(), 0);
    EXPECT_EQ(m_pad->content(), QString());
    EXPECT_EQ(platform().fakePasteboard().content, QStringLiteral("kept words"));
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).value(0), QStringLiteral("kept words"));
    ASSERT_EQ(platform().fakeDialogs().popups.size(), 1);
    EXPECT_EQ(platform().fakeDialogs().popups[0].transient.text, DictationDestinations::padGoneMessage);
}

// The destination is fixed as window A at begin(), so opening a pad afterwards does not redirect
// the words.
TEST_F(DictationDestinationsTest, ADictationStartedWithThePadClosedPastesIntoItsWindowWhenAPadOpensLater)
{
    userIn(m_a);
    const DictationId dictation = m_destinations->begin();
    openPad();
    m_destinations->deliverFinal(dictation, finalMessage(QStringLiteral("for A")));
    clock().advance(10.0);
    EXPECT_EQ(pastedInto(m_a), QStringLiteral("for A "));
    EXPECT_EQ(m_pad->content(), QString());
}

// With pollForLastTarget off, followFrontmost() leaves every destination alone. With it on, only
// the most recent dictation moves to the frontmost window C, and the earlier one stays with A.
TEST_F(DictationDestinationsTest, TrackingMovesOnlyTheDictationOnScreenAndOnlyWhenTheUserAskedForIt)
{
    userIn(m_a);
    const DictationId earlier = m_destinations->begin();
    userIn(m_b);
    const DictationId current = m_destinations->begin();
    userIn(m_c);

    m_destinations->followFrontmost();
    EXPECT_EQ(m_destinations->destinationOf(current)->window(), m_b);

    Defaults::set(SettingsKeys::pollForLastTarget, true);
    m_destinations->followFrontmost();
    EXPECT_EQ(m_destinations->destinationOf(current)->window(), m_c);
    EXPECT_EQ(m_destinations->destinationOf(earlier)->window(), m_a);
}

// Words count as pending from released() on, stay pending after deliverFinal() while the paste is
// only scheduled, and stop being pending once the clock runs that paste.
TEST_F(DictationDestinationsTest, WordsArePendingFromTheReleaseUntilTheirPasteIsOut)
{
    userIn(m_a);
    const DictationId dictation = m_destinations->begin();
    EXPECT_FALSE(m_destinations->wordsPending());
    m_destinations->released(dictation);
    EXPECT_TRUE(m_destinations->wordsPending());
    m_destinations->deliverFinal(dictation, finalMessage(QStringLiteral("done")));
    EXPECT_TRUE(m_destinations->wordsPending());
    clock().advance(10.0);
    EXPECT_FALSE(m_destinations->wordsPending());
    EXPECT_EQ(pastedInto(m_a), QStringLiteral("done "));
}

TEST_F(DictationDestinationsTest, AtTheEndOfTheQuitWaitPendingWordsAreKeptNotDropped)
{
    userIn(m_a);
    const DictationId toWindow = m_destinations->begin();
    // The words are only noted, not delivered, so keepPendingWords() has them to keep.
    m_destinations->noteText(toWindow, QStringLiteral("window words"));
    m_destinations->released(toWindow);
    openPad();
    const DictationId toPad = m_destinations->begin();
    m_destinations->noteFinalText(toPad, QStringLiteral("pad words"));
    m_destinations->released(toPad);

    // Instead of pasting, the window's noted words go to the pasteboard and the history, and the
    // pad's final text goes into the pad with a trailing space. No words remain pending.
    m_destinations->keepPendingWords();
    clock().advance(1.0);

    // No paste at the last moment: on the clipboard and in the history; the pad's words in the pad.
    EXPECT_EQ(pasteCount(), 0);
    EXPECT_EQ(platform().fakePasteboard().content, QStringLiteral("window words"));
    EXPECT_TRUE(Defaults::get(SettingsKeys::clipboardHistory).contains(QStringLiteral("window words")));
    EXPECT_EQ(m_pad->content(), QStringLiteral("pad words "));
    EXPECT_FALSE(m_destinations->wordsPending());
    // Nothing goes out a second time should the words still come.
    m_destinations->deliverFinal(toWindow, finalMessage(QStringLiteral("window words")));
    clock().advance(10.0);
    EXPECT_EQ(pasteCount(), 0);
}

// Direct Text: a later dictation's pieces wait behind an earlier one to the same window, never behind one to another
// window, and no longer than the bound behind one that says nothing more; its words still follow when they come.
TEST_F(DictationDestinationsTest, PiecesWaitOnlyBehindAnEarlierDictationToTheSameWindowAndOnlySoLong)
{
    // Direct Text applies to the three dictations begun below.
    m_directText = true;
    userIn(m_a);
    const DictationId first = m_destinations->begin();
    userIn(m_b);
    const DictationId elsewhere = m_destinations->begin();
    userIn(m_a);
    const DictationId second = m_destinations->begin();
    m_destinations->deliverPiece(elsewhere, QStringLiteral("b "));
    m_destinations->deliverPiece(second, QStringLiteral("later "));
    // B's piece is pasted within 5 s because nothing earlier is bound for B. A's piece waits
    // behind `first`, which has sent nothing yet.
    clock().advance(5.0);
    EXPECT_EQ(pastedInto(m_b), QStringLiteral("b "));
    EXPECT_EQ(pastedInto(m_a), QString());
    EXPECT_TRUE(m_destinations->wordsPending());

    // Once pieceOrderLimit more seconds pass without word from `first`, the waiting piece is
    // pasted anyway.
    clock().advance(DictationDestinations::pieceOrderLimit);
    EXPECT_EQ(pastedInto(m_a), QStringLiteral("later "));
    m_destinations->deliverFinal(first, finalMessage(QStringLiteral("first.")));
    m_destinations->deliverFinal(second, finalMessage(QStringLiteral("second.")));
    clock().advance(5.0);
    // Trace: "later " was pasted at the bound, then first's final "first.", then second's
    // "second.", three separate pastes joined by "|". In this mode the finals arrive with no space
    // added.
    EXPECT_EQ(pastedInto(m_a), QStringLiteral("later |first.|second."));
    // Newest first: the second dictation's piece and final text make one entry, "later second.",
    // followed by "first.".
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).mid(0, 2),
              (QStringList{QStringLiteral("later second."), QStringLiteral("first.")}));
}

} // namespace
