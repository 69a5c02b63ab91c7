/*
 * Tests for the scratch pad window. Each test opens one pad through the fixture and drives it the
 * way the main window would, through the fake owner, the fake scheduler, the dialogs, the
 * pasteboard and the workspace. The pad queues its text work for a later turn, so a result shows
 * in the text only after nextTurn, and moves between fields wait for scheduler().advance.
 * startDictation and deliverFinal keep the main window's order of flag changes around the final
 * result. State shared between tests, such as the pad-open flag, the stored defaults and the SNS
 * context, is checked as each test leaves it.
 */
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <memory>

#include "DictationResults.h"
#include "DictationTestSupport.h"
#include "FakeDialogs.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "LogCapture.h"
#include "core/AppDelegate.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowPositions.h"
#include "dictation/MicViewControllerDelegateHelper.h"
#include "dictation/ScratchPadController.h"

namespace {

// Stands in for the main window behind the scratch pad's back link.
class FakeScratchpadOwner : public QObject, public MicViewControllerDelegateHelper
{
public:
    // One recorded hand-on: the text the pad passed to its owner and whether a button click
    // triggered it.
    struct Transfer
    {
        QString text;
        bool sentViaClick = false;
    };

    // Every call is recorded first. Only when deliver is set does the text go on to the shared
    // paste path, so most tests check what was handed on without touching the pasteboard or the
    // workspace.
    void transferScratchpadText(const QString& scratchpadText, bool sentViaClick) override
    {
        transfers.append({scratchpadText, sentViaClick});
        if (deliver) {
            TransferTextController::shared().pasteToPreviousWindow(scratchpadText);
        }
    }
    // Clearing the flag that open() sets lets tests see that the pad reported its close through
    // this back link.
    void scratchpadClosed() override
    {
        ++closedReports;
        DictationState::scratchPadOpen = false;
    }
    // These delegate calls play no part in the behaviour under test, so they do nothing or return
    // null.
    void processShortcut(const QString&) override {}
    void setMicButtonState(DictationModes, MicButtonState) override {}
    void applyMicButtonLook(int, int, bool, const QColor&, bool, bool) override {}
    QWidget* activeIndicator() const override { return nullptr; }
    LevelMeterView* levelIndicator() const override { return nullptr; }
    RFDevice* connectedDevice() const override { return nullptr; }

    // Transfers in call order. Tests read its size and entries after a click or a hot-key send.
    QList<Transfer> transfers;
    int closedReports = 0;
    // Deliver transfers the way the main window does in the normal transfer mode.
    bool deliver = false;
};

// A non-final result, which the pad keeps replacing until the final one arrives.
Dictation partial(const QString& text)
{
    return textResult(text, false);
}

// A final result. It ends the insertion and, outside a double field, gets a trailing blank.
Dictation finalResult(const QString& text)
{
    return textResult(text, true);
}

class ScratchPadControllerTest : public DictationTest
{
protected:
    // The base setup runs first, and each test gets a fresh owner, so transfers and closedReports
    // start empty.
    void SetUp() override
    {
        DictationTest::SetUp();
        m_owner = std::make_unique<FakeScratchpadOwner>();
    }
    // A pad still alive is closed so that its close path runs (position save, context clear, owner
    // report). Deleting through the QPointer does nothing if the pad has already deleted itself.
    void TearDown() override
    {
        if (m_pad) {
            // Tests that leave text behind say yes to the close question.
            dialogs().confirmAnswers.clear();
            m_pad->close();
        }
        delete m_pad.data();
        DictationTest::TearDown();
    }

    // The open flag is set before the window opens, as the main window does. The reference stays
    // valid only while m_pad lives, and a second open() replaces m_pad, so each test closes or
    // deletes the earlier pad first.
    ScratchPadController& open(const QString& text = {})
    {
        DictationState::scratchPadOpen = true;
        m_pad = ScratchPadController::openWindow(text, m_owner.get());
        // The window has appeared once the event loop has had its turn.
        QCoreApplication::processEvents();
        return *m_pad;
    }

    // The pad deletes itself later on close. Posting the deferred deletes destroys it, and only
    // then does the QPointer become null for the EXPECT_FALSE(m_pad) checks.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Lets the work the scratch pad queued for a later turn run.
    static void nextTurn() { scheduler().runDue(); }

    // What the main window does while a dictation records into the open scratch pad.
    void startDictation()
    {
        // The started flag and then the recording look, the two calls the main window makes when a
        // dictation begins.
        m_pad->setIsDictationStarted(true);
        m_pad->setDictationUI(true);
    }
    // The main window turns idle before it hands on the final result.
    void deliverFinal(const QString& text)
    {
        // Both flags are cleared before the final result, and nextTurn then runs the queued
        // insertion, so content() and caret() already reflect the final text when this returns.
        m_pad->setIsDictationStarted(false);
        m_pad->setDictationUI(false);
        m_pad->processText(finalResult(text));
        nextTurn();
    }

    // Cuts the selection out of content() by cursor offsets. This assumes the plain content and
    // the document's positions agree.
    QString selectedText() const
    {
        const QTextCursor cursor = m_pad->textView()->textCursor();
        return m_pad->content().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    }
    int caret() const { return m_pad->textView()->textCursor().position(); }
    bool hasSelection() const { return m_pad->textView()->textCursor().hasSelection(); }
    // A cursor's charFormat is the format of the character before it, so the cursor is placed one
    // past position to read the character at position itself.
    QColor colourAt(int position) const
    {
        QTextCursor cursor(m_pad->textView()->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    }
    // A real mouse click at the character's screen point reaches the pad as user input. A
    // programmatic cursor move would skip the pad's click handling, which saves the context and
    // leaves the double-field state.
    void clickAt(int position)
    {
        QTextCursor cursor(m_pad->textView()->document());
        cursor.setPosition(position);
        const QPoint point = m_pad->textView()->cursorRect(cursor).center();
        QTest::mouseClick(m_pad->textView()->viewport(), Qt::LeftButton, {}, point);
    }

    // Shortcuts into the platform fakes that the base fixture provides.
    static FakeScheduler& scheduler() { return platform().fakeScheduler(); }
    static FakeDialogs& dialogs() { return platform().fakeDialogs(); }
    // The context the next dictation will use, as the pad last handed it to the shared transfer
    // controller.
    static QString context() { return TransferTextController::shared().lastSNSContext(); }

    // Held by unique_ptr so a test can destroy the owner while the pad is still open.
    std::unique_ptr<FakeScratchpadOwner> m_owner;
    // A QPointer, so it turns null once the pad deletes itself.
    QPointer<ScratchPadController> m_pad;
};

// The en dash, the accented letters and the question mark are dropped, while the blanks around the
// dash stay. Index 11 is the N inside the brackets. The context comes from indices 1 to 10,
// "atient: [[". Their last six, "nt: [[", lose the brackets and become "nt: ".
TEST_F(ScratchPadControllerTest, ATemplateOpensWithDisallowedCharactersDroppedAndTheFirstFieldSelected)
{
    ScratchPadController& pad = open(QString::fromUtf8("Patient: [[Name]], age [ ] – résumé?"));
    EXPECT_EQ(pad.content(), QStringLiteral("Patient: [[Name]], age [ ]  rsum"));
    EXPECT_EQ(pad.holdingText(), pad.content());
    EXPECT_EQ(selectedText(), QStringLiteral("Name"));
    EXPECT_EQ(colourAt(11), QColor(Qt::blue));
    EXPECT_EQ(colourAt(0), QColor(Qt::black));
    EXPECT_EQ(pad.fields().currentIndex(), 0);
    EXPECT_TRUE(pad.fields().inDoubleBracket());
    EXPECT_TRUE(pad.transferButton()->isEnabled());
    EXPECT_TRUE(pad.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(pad.windowTitle(), QStringLiteral("Scratchpad"));
    // The selection handed its context on: the text before the field, without its brackets.
    EXPECT_EQ(context(), QStringLiteral("nt: "));
}

// Partial results alone leave the transfer button off. Only a finished dictation enables it.
TEST_F(ScratchPadControllerTest, AnEmptyScratchPadCannotTransferUntilADictationFinishes)
{
    ScratchPadController& pad = open();
    EXPECT_FALSE(pad.transferButton()->isEnabled());
    startDictation();
    pad.processText(partial(QStringLiteral("hello")));
    nextTurn();
    EXPECT_FALSE(pad.transferButton()->isEnabled());
    deliverFinal(QStringLiteral("Hello."));
    EXPECT_TRUE(pad.transferButton()->isEnabled());
}

// With the caret at 7, each partial takes the place of the one before it from the same start. The
// final has 20 characters, and its trailing blank puts the caret at 7 + 20 + 1 = 28.
TEST_F(ScratchPadControllerTest, PartialResultsReplaceEachOtherAtTheInsertionPointAndTheFinalGetsABlank)
{
    ScratchPadController& pad = open(QStringLiteral("Intro. Outro."));
    // The user puts the caret after "Intro. " before dictating.
    clickAt(7);
    ASSERT_EQ(caret(), 7);
    startDictation();
    nextTurn();
    // The title and the red frame appear only after the turn in which the recording look was
    // applied.
    EXPECT_EQ(pad.windowTitle(), QStringLiteral("Scratchpad - Dictation In Progress"));
    EXPECT_TRUE(pad.findChild<QFrame*>(QStringLiteral("scrollWindow"))->styleSheet().contains(QStringLiteral("red")));

    const QStringList partials{QStringLiteral("the"), QStringLiteral("the quick"), QStringLiteral("the quick brow")};
    for (const QString& text : partials) {
        pad.processText(partial(text));
        // Nothing changes until the next turn of the event loop.
        EXPECT_NE(pad.content(), QStringLiteral("Intro. ") + text + QStringLiteral(" Outro."));
        nextTurn();
        EXPECT_EQ(pad.content(), QStringLiteral("Intro. ") + text + QStringLiteral(" Outro.")) << text.toStdString();
        // The start stays at 7 for every partial. That fixed start is why each partial replaces
        // the previous one instead of piling up.
        EXPECT_EQ(pad.startingCaretLocation(), 7);
        EXPECT_FALSE(pad.newScratchPadSession());
    }
    deliverFinal(QStringLiteral("The quick brown fox."));
    EXPECT_EQ(pad.content(), QStringLiteral("Intro. The quick brown fox. Outro."));
    EXPECT_EQ(caret(), 28);
    EXPECT_FALSE(hasSelection());
    EXPECT_TRUE(pad.newScratchPadSession());
    EXPECT_EQ(pad.holdingText(), pad.content());
    EXPECT_EQ(pad.windowTitle(), QStringLiteral("Scratchpad"));
    // The clipboard history gains the final text only.
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory),
              (QStringList{QStringLiteral("The quick brown fox."), QString()}));
}

// The first final leaves the caret at 5, after "One. ". The second starts there and ends at 10,
// after its own blank.
TEST_F(ScratchPadControllerTest, ASecondDictationContinuesAfterTheFirst)
{
    ScratchPadController& pad = open();
    for (const QString& text : {QStringLiteral("One."), QStringLiteral("Two.")}) {
        startDictation();
        pad.processText(partial(text.left(2)));
        nextTurn();
        deliverFinal(text);
    }
    EXPECT_EQ(pad.content(), QStringLiteral("One. Two. "));
    EXPECT_EQ(caret(), 10);
}

TEST_F(ScratchPadControllerTest, PartialResultsBeforeTheRecordingLookDoNotPileUp)
{
    // With every dictation going to the scratch pad, the first results can arrive before the main window has
    // marked the dictation as started.
    ScratchPadController& pad = open();
    // No dictation was marked as started, yet each partial still replaces the one before it rather
    // than being appended.
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("a b"), QStringLiteral("a b c")}) {
        pad.processText(partial(text));
        nextTurn();
    }
    EXPECT_EQ(pad.content(), QStringLiteral("a b c "));
    deliverFinal(QStringLiteral("A b c."));
    EXPECT_EQ(pad.content(), QStringLiteral("A b c. "));
}

// Inside a double field the text goes between the brackets without a blank. The caret ends after
// the first closing bracket: "To [[John]" is 10 characters.
TEST_F(ScratchPadControllerTest, DictatingIntoADoubleFieldReplacesItsInsideAndMovesOnToTheNextField)
{
    ScratchPadController& pad = open(QStringLiteral("To [[Name]] from [[Sender]]"));
    ASSERT_EQ(selectedText(), QStringLiteral("Name"));
    startDictation();
    pad.processText(partial(QStringLiteral("Jo")));
    nextTurn();
    EXPECT_EQ(pad.content(), QStringLiteral("To [[Jo]] from [[Sender]]"));
    deliverFinal(QStringLiteral("John"));
    EXPECT_EQ(pad.content(), QStringLiteral("To [[John]] from [[Sender]]"));
    // After the first closing bracket; no blank was added.
    EXPECT_EQ(caret(), 10);
    EXPECT_FALSE(hasSelection());

    // The move to the next field is scheduled 0.2 s after the final. After 0.15 s nothing is
    // selected yet, and 0.05 s remains.
    scheduler().advance(0.15);
    EXPECT_FALSE(hasSelection());
    EXPECT_NEAR(scheduler().nextDueIn(), 0.05, 1e-6);
    scheduler().advance(scheduler().nextDueIn());
    EXPECT_EQ(selectedText(), QStringLiteral("Sender"));
    EXPECT_EQ(pad.fields().currentIndex(), 1);

    // From the last field the next one is the first again.
    startDictation();
    // After 0.2 s the selection wraps from the last field back to the first.
    deliverFinal(QStringLiteral("Ann"));
    scheduler().advance(0.2);
    EXPECT_EQ(pad.content(), QStringLiteral("To [[John]] from [[Ann]]"));
    EXPECT_EQ(selectedText(), QStringLiteral("John"));
}

TEST_F(ScratchPadControllerTest, AClickClearsTheDoubleFieldStateSoTheBlankComesBack)
{
    // The click at 9, the end of the text, ends the double-field state. The final is then inserted
    // at the caret with a blank, and no field selection follows even after a full second.
    ScratchPadController& pad = open(QStringLiteral("[[a]] end"));
    ASSERT_TRUE(pad.fields().inDoubleBracket());
    clickAt(9);
    EXPECT_FALSE(pad.fields().inDoubleBracket());
    EXPECT_EQ(caret(), 9);
    startDictation();
    deliverFinal(QStringLiteral("more"));
    EXPECT_EQ(pad.content(), QStringLiteral("[[a]] endmore "));
    scheduler().advance(1.0);
    EXPECT_FALSE(hasSelection());
}

TEST_F(ScratchPadControllerTest, NavigationSelectsFieldsByKeyCommandWordAndPhoneCommand)
{
    ScratchPadController& pad = open(QStringLiteral("[a] [b] [c]"));
    ASSERT_EQ(selectedText(), QStringLiteral("a"));
    // One navigation step: a move, possibly absent, and the field text expected selected after it.
    struct Step
    {
        std::optional<FieldMove> move;
        const char* selected;
    };
    // Forward by key and by both command spellings, wrapping from c to a, then backward the same
    // three ways, wrapping from a to c.
    const Step steps[] = {
        {ScratchpadFields::moveForKey(ScratchpadFields::tabKey), "b"},
        {ScratchpadFields::moveForCommand(QStringLiteral("NEXTFIELD")), "c"},
        {ScratchpadFields::moveForCommand(QStringLiteral("next-field-action")), "a"},
        {ScratchpadFields::moveForKey(ScratchpadFields::shiftTabKey), "c"},
        {ScratchpadFields::moveForCommand(QStringLiteral("PREVFIELD")), "b"},
        {ScratchpadFields::moveForCommand(QStringLiteral("previous-field-action")), "a"},
    };
    for (const Step& step : steps) {
        // A key or command the fields do not know yields no move, so the assertion also checks
        // that each spelling is recognised.
        ASSERT_TRUE(step.move.has_value());
        pad.moveField(*step.move);
        EXPECT_EQ(selectedText(), QString::fromUtf8(step.selected));
        const int start = pad.textView()->textCursor().selectionStart();
        EXPECT_EQ(colourAt(start), QColor(Qt::blue));
        // The character before the selection is the field's opening bracket, which must stay
        // black.
        EXPECT_EQ(colourAt(start - 1), QColor(Qt::black)) << "only the selected field is blue";
    }
    // From the first field the previous-field key wraps to the last one.
    pad.prevFieldKeyPressed();
    EXPECT_EQ(selectedText(), QStringLiteral("c"));
}

TEST_F(ScratchPadControllerTest, MovingWithoutFieldsLeavesTheSelectionAlone)
{
    // With no fields, the index stays at -1 and neither direction moves the caret or selects
    // anything.
    ScratchPadController& pad = open(QStringLiteral("no fields here"));
    clickAt(3);
    pad.nextField();
    pad.previousField();
    EXPECT_EQ(caret(), 3);
    EXPECT_FALSE(hasSelection());
    EXPECT_EQ(pad.fields().currentIndex(), -1);
}

// A click at 11 in the sample sentence takes indices 1 to 10 as the logged ten characters. The
// context keeps their last six. Standard output is captured to check that the context text itself
// is never printed.
TEST_F(ScratchPadControllerTest, TheContextTakenAtAClickIsLoggedAndNeverPrinted)
{
    LogCapture capture(LogLevel::Debug);
    open(QStringLiteral("Mr Oyelaran has gout"));
    ::testing::internal::CaptureStdout();
    clickAt(11);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(context(), QStringLiteral("elaran"));
    EXPECT_EQ(printed.find("elaran"), std::string::npos) << printed;
    // The ten characters before the caret, as the scratch pad takes them; the context keeps their last six.
    EXPECT_TRUE(capture.messagesAt(QStringLiteral("Debug")).contains(QStringLiteral("snsContext saved as: r Oyelaran")))
        << capture.text().toStdString();
}

// The field starts at index 7, so fewer than ten characters precede it. "Dear [[" gives the last
// six, "ear [[", which lose the brackets and become "ear ". For [x], indices 9 to 18 give " and ["
// as the last six, so only the bracket goes.
TEST_F(ScratchPadControllerTest, TheContextForTheNextDictationIsAtMostSixCharactersWithoutOpeningBrackets)
{
    ScratchPadController& pad = open(QStringLiteral("Dear [[Name]] and [x]"));
    // The last six of the ten characters before the field, without the opening brackets.
    EXPECT_EQ(context(), QStringLiteral("ear "));
    pad.nextField();
    EXPECT_EQ(selectedText(), QStringLiteral("x"));
    EXPECT_EQ(context(), QStringLiteral(" and "));
    // The click at 2 cuts the context down to the two characters before it.
    clickAt(2);
    EXPECT_EQ(context(), QStringLiteral("De"));

    startDictation();
    // "Hi " is inserted at 2, inside "Dear", and the context becomes the five characters before
    // the new caret.
    deliverFinal(QStringLiteral("Hi"));
    EXPECT_EQ(pad.content(), QStringLiteral("DeHi ar [[Name]] and [x]"));
    EXPECT_EQ(context(), QStringLiteral("DeHi "));

    // Closing clears the shared context, so the next dictation outside the pad starts without one.
    pad.close();
    EXPECT_EQ(context(), QString());
}

TEST_F(ScratchPadControllerTest, TheFinalTextGoesIntoTheScratchPadAlsoWithDirectTextOn)
{
    // The direct-text setting does not move the final out of the pad: 12 characters plus the blank
    // put the caret at 13.
    Defaults::set(SettingsKeys::useDirectText, true);
    ScratchPadController& pad = open();
    startDictation();
    pad.processText(partial(QStringLiteral("hello wor")));
    nextTurn();
    deliverFinal(QStringLiteral("Hello world."));
    EXPECT_EQ(pad.content(), QStringLiteral("Hello world. "));
    EXPECT_EQ(caret(), 13);
    EXPECT_TRUE(pad.newScratchPadSession());
}

TEST_F(ScratchPadControllerTest, AResultWithoutDataChangesNothing)
{
    ScratchPadController& pad = open(QStringLiteral("[a]"));
    // A result carrying only its method and no text leaves the text, the session state and the
    // selected field as they were.
    Dictation empty;
    empty.method = QStringLiteral("TEXT");
    pad.processText(empty);
    nextTurn();
    EXPECT_EQ(pad.content(), QStringLiteral("[a]"));
    EXPECT_TRUE(pad.newScratchPadSession());
    EXPECT_EQ(selectedText(), QStringLiteral("a"));
}

// The End key moves the caret to 5 but, unlike a click, keeps the double-field state. So "xyz"
// gets no blank, and the caret stops at 8, the end of the text.
TEST_F(ScratchPadControllerTest, InsertionAndCaretStayInsideTheTextAtItsEnd)
{
    ScratchPadController& pad = open(QStringLiteral("[[a]]"));
    ASSERT_TRUE(pad.fields().inDoubleBracket());
    // Moving with the keyboard keeps the double-field state.
    QTest::keyClick(pad.textView(), Qt::Key_End);
    ASSERT_EQ(caret(), 5);
    startDictation();
    deliverFinal(QStringLiteral("xyz"));
    EXPECT_EQ(pad.content(), QStringLiteral("[[a]]xyz"));
    EXPECT_EQ(caret(), 8);
}

// The inserted character is wider than one UTF-16 unit. It goes into the empty double field whole,
// and the caret lands after the first closing bracket, never between its units.
TEST_F(ScratchPadControllerTest, WideCharactersAreNeverSplit)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    ScratchPadController& pad = open(QStringLiteral("[[]] [b]"));
    startDictation();
    deliverFinal(emoji + QStringLiteral("!"));
    EXPECT_EQ(pad.content(), QStringLiteral("[[") + emoji + QStringLiteral("!]] [b]"));
    EXPECT_EQ(caret(), 6);
    scheduler().advance(0.2);
    EXPECT_EQ(selectedText(), QStringLiteral("b"));
    EXPECT_EQ(pad.fields().bracketsArray().at(0), Bracket::twofold(0, 5));
}

TEST_F(ScratchPadControllerTest, ATransferHandsOnTheTextWithoutBracketsAndClosesWithoutAsking)
{
    // Single and double brackets are stripped from the hand-on, and the blanks inside the single
    // field stay. A transfer closes the pad without the lose-text question, reports the close and
    // clears the context.
    ScratchPadController& pad = open(QStringLiteral("[[Name]] is [ 5 ] years"));
    pad.transferButton()->click();
    ASSERT_EQ(m_owner->transfers.size(), 1);
    EXPECT_EQ(m_owner->transfers[0].text, QStringLiteral("Name is  5  years"));
    EXPECT_TRUE(m_owner->transfers[0].sentViaClick);
    EXPECT_TRUE(dialogs().confirms.isEmpty());
    EXPECT_FALSE(pad.isVisible());
    EXPECT_EQ(m_owner->closedReports, 1);
    EXPECT_FALSE(DictationState::scratchPadOpen);
    EXPECT_EQ(context(), QString());
}

TEST_F(ScratchPadControllerTest, TheHotKeyTransferIsNotAClick)
{
    open(QStringLiteral("text"));
    Defaults::set(SettingsKeys::transferMode, 2);
    // A send triggered by the hot key reports sentViaClick false, unlike the button.
    m_pad->sendScratchpadContentsToMicController(false);
    ASSERT_EQ(m_owner->transfers.size(), 1);
    EXPECT_EQ(m_owner->transfers[0].text, QStringLiteral("text"));
    EXPECT_FALSE(m_owner->transfers[0].sentViaClick);
}

// The same empty-or-bracket-only texts pass through one owner. Each pad still closes and is
// deleted before the next open, so three close reports and no transfers add up. The pasteboard
// keeps the user's copy, and no alert is raised.
TEST_F(ScratchPadControllerTest, AnEmptyTransferPastesNothingAndLeavesTheClipboardAlone)
{
    m_owner->deliver = true;
    platform().fakePasteboard().content = QStringLiteral("what the user copied");
    for (const QString& text : {QString(), QStringLiteral("[]"), QStringLiteral("[[]]")}) {
        open(text);
        m_pad->sendScratchpadContentsToMicController(false);
        scheduler().advance(5.0);
        EXPECT_FALSE(m_pad->isVisible()) << text.toStdString();
        delete m_pad.data();
    }
    EXPECT_TRUE(m_owner->transfers.isEmpty());
    EXPECT_EQ(m_owner->closedReports, 3);
    EXPECT_TRUE(platform().fakePasteboard().writes.isEmpty());
    EXPECT_EQ(platform().fakePasteboard().content, QStringLiteral("what the user copied"));
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(ScratchPadControllerTest, ATransferThroughTheMainWindowPastesTheWholeTextIntoTheTarget)
{
    m_owner->deliver = true;
    // The editor is recorded as the last focused window before the pad opens, so it is the paste
    // target.
    Workspace::Application editor = FakeWorkspace::app(QStringLiteral("Editor"), 100);
    platform().fakeWorkspace().frontmost = editor;
    TransferTextController::shared().setLastFocusedWindow();
    open(QStringLiteral("Dear [[Name]],"));
    startDictation();
    deliverFinal(QStringLiteral("Ann"));
    m_pad->transferButton()->click();
    // Five seconds let the queued paste and the activation run. The editor must end up activated
    // exactly once.
    scheduler().advance(5.0);
    EXPECT_EQ(platform().fakePasteboard().content, QStringLiteral("Dear Ann,"));
    ASSERT_EQ(platform().fakeWorkspace().activations.size(), 1);
    EXPECT_EQ(platform().fakeWorkspace().activations[0].app, editor);
}

TEST_F(ScratchPadControllerTest, TheTransferButtonIsRefusedInTheRemoteDesktopMode)
{
    // Transfer mode 2 refuses the button. The alert names the configured hot key, and the pad
    // keeps its text and stays open.
    Defaults::set(SettingsKeys::transferMode, 2);
    Defaults::set(SettingsKeys::scratchpadHotKeyBW, quint64{0x800060}); // F5
    ScratchPadController& pad = open(QStringLiteral("keep me"));
    pad.transferButton()->click();
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Info"));
    EXPECT_EQ(dialogs().alerts[0].message,
              QStringLiteral("Text transfer button click not supported in RDP Compatible mode. Please use defined hot "
                             "key of F5 to transfer scratchpad text"));
    EXPECT_TRUE(m_owner->transfers.isEmpty());
    EXPECT_TRUE(pad.isVisible());
    EXPECT_EQ(pad.content(), QStringLiteral("keep me"));
}

TEST_F(ScratchPadControllerTest, ClosingAScratchPadWithTextAsksFirst)
{
    ScratchPadController& pad = open(QStringLiteral("draft"));
    // A "no" to the question keeps the pad, its text and the owner's close count unchanged.
    dialogs().confirmAnswers = {false};
    pad.close();
    ASSERT_EQ(dialogs().confirms.size(), 1);
    EXPECT_EQ(dialogs().confirms[0].message, ScratchPadController::closeQuestion);
    EXPECT_EQ(dialogs().confirms[0].firstButton, QStringLiteral("OK"));
    EXPECT_EQ(dialogs().confirms[0].secondButton, QStringLiteral("Cancel"));
    EXPECT_TRUE(pad.isVisible());
    EXPECT_EQ(pad.content(), QStringLiteral("draft"));
    EXPECT_EQ(m_owner->closedReports, 0);

    dialogs().confirmAnswers = {true};
    pad.close();
    flushDeletes();
    EXPECT_FALSE(m_pad); // deleted on close
    EXPECT_EQ(m_owner->closedReports, 1);
}

// Escape closes as the title bar's button does: with the same question when text would be lost.
TEST_F(ScratchPadControllerTest, EscapeClosesThroughTheWindowsOwnClose)
{
    ScratchPadController& pad = open(QStringLiteral("draft"));
    // The window is activated and waited for so the Escape key reaches a focused pad.
    pad.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pad));
    dialogs().confirmAnswers = {false};
    QTest::keyClick(pad.textView(), Qt::Key_Escape);
    ASSERT_EQ(dialogs().confirms.size(), 1);
    EXPECT_EQ(dialogs().confirms[0].message, ScratchPadController::closeQuestion);
    EXPECT_TRUE(pad.isVisible());
    EXPECT_EQ(pad.content(), QStringLiteral("draft"));

    dialogs().confirmAnswers = {true};
    QTest::keyClick(pad.textView(), Qt::Key_Escape);
    // The second Escape asks again, making two questions in all. The empty pad later adds none.
    EXPECT_EQ(dialogs().confirms.size(), 2);
    flushDeletes();
    EXPECT_FALSE(m_pad);
    EXPECT_EQ(m_owner->closedReports, 1);

    // An empty one closes at once.
    ScratchPadController& empty = open();
    empty.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&empty));
    QTest::keyClick(empty.textView(), Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(m_pad);
    EXPECT_EQ(dialogs().confirms.size(), 2);
    EXPECT_EQ(m_owner->closedReports, 2);
}

// The session ends (SIGTERM): nobody can answer a question, and the session would kill the program while it
// waited. The text survives in the stored clipboard history; a quit from the menu still asks.
TEST_F(ScratchPadControllerTest, AQuitNobodyCanAnswerKeepsTheTextInTheStoredClipboardHistory)
{
    // One termination path: whether nobody can answer, whether a question is expected, and whether
    // the pad's text must reach the stored history.
    struct Case
    {
        const char* name;
        bool unattended;
        bool asks;
        bool kept;
    };
    const Case cases[] = {
        {"session ending", true, false, true},
        {"Quit from the menu", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first writes the same one-entry history to the stored file, so the
        // expectations do not depend on the previous case.
        Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("older")});
        UserFunctionHelper::saveClipboardHistory();
        dialogs().confirms.clear();
        dialogs().confirmAnswers = {true};
        AppDelegate app;
        QList<int> exits;
        // Exit statuses are recorded instead of ending the test process, and the exit must happen
        // once with status 0.
        app.setProcessExit([&](int status) { exits.append(status); });
        open(QStringLiteral("Dear [Name], notes"));

        // A "yes" answer is queued, so the menu quit closes the pad after asking and without
        // keeping its text. The unattended path asks nothing and keeps it.
        c.unattended ? app.terminateUnattended() : app.terminate();
        flushDeletes();
        EXPECT_FALSE(m_pad);
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_EQ(dialogs().confirms.size(), c.asks ? 1 : 0);
        // What the program finds at its next start.
        const QString file = UserDefaults::standard().fileName();
        ASSERT_FALSE(file.isEmpty());
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        // The file is parsed as stored, so the check sees what was written out rather than the
        // in-memory defaults.
        const auto values = UserDefaults::valuesFromFile(stored.readAll());
        ASSERT_TRUE(values.has_value());
        const QStringList expected = c.kept ? QStringList{QStringLiteral("Dear [Name], notes"), QStringLiteral("older")}
                                            : QStringList{QStringLiteral("older")};
        EXPECT_EQ(values->value(SettingsKeys::clipboardHistory.name()).toStringList(), expected);
    }
}

// While a dictation's results come in, each is built on the text as it stood at the dictation's start: a template
// chosen meanwhile goes into that text too, at its end, and survives the results that follow.
TEST_F(ScratchPadControllerTest, ATemplateChosenWhileResultsComeInGoesAtTheEndAndStays)
{
    // The caret sits at 5, so the first partial gives "Dear hello ". The template goes at the end
    // in place of that trailing blank. Later partials rebuild from "Dear " and leave the template
    // behind them. The final ends at 5 + 12 + 1 = 18.
    ScratchPadController& pad = open(QStringLiteral("Dear "));
    QTextCursor cursor = pad.textView()->textCursor();
    cursor.setPosition(5);
    pad.textView()->setTextCursor(cursor);
    startDictation();
    pad.processText(partial(QStringLiteral("hello")));
    nextTurn();
    ASSERT_EQ(pad.content(), QStringLiteral("Dear hello "));

    pad.insertTemplate(QStringLiteral("BP [sys]"));
    EXPECT_EQ(pad.content(), QStringLiteral("Dear hello BP [sys]"));
    pad.processText(partial(QStringLiteral("hello there")));
    nextTurn();
    EXPECT_EQ(pad.content(), QStringLiteral("Dear hello there BP [sys]"));
    deliverFinal(QStringLiteral("Hello there."));
    EXPECT_EQ(pad.content(), QStringLiteral("Dear Hello there. BP [sys]"));
    EXPECT_EQ(caret(), 18);
}

TEST_F(ScratchPadControllerTest, ClosingAnEmptyScratchPadAsksNothing)
{
    // An empty pad closes at once without a question and still reports its close.
    open();
    m_pad->close();
    EXPECT_TRUE(dialogs().confirms.isEmpty());
    EXPECT_EQ(m_owner->closedReports, 1);
}

TEST_F(ScratchPadControllerTest, AMainWindowThatIsGoneGetsNothing)
{
    open(QStringLiteral("text"));
    // With the owner destroyed, a send clears the pad's text and the pad deletes itself instead of
    // handing anything on.
    m_owner.reset();
    m_pad->sendScratchpadContentsToMicController(true);
    EXPECT_EQ(m_pad->content(), QString());
    flushDeletes();
    EXPECT_FALSE(m_pad);
}

TEST_F(ScratchPadControllerTest, TheTargetTimerKeepsTheFrontmostApplicationAsTargetWhileOpen)
{
    // With polling on, the target follows the frontmost application within a second. Closing stops
    // the timer, so nothing is left pending.
    Defaults::set(SettingsKeys::pollForLastTarget, true);
    FakeWorkspace& workspace = platform().fakeWorkspace();
    workspace.frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 100);
    ScratchPadController& pad = open();
    EXPECT_EQ(TransferTextController::shared().lastFocusedApplication()->name, QStringLiteral("Editor"));
    workspace.frontmost = FakeWorkspace::app(QStringLiteral("Mail"), 101);
    scheduler().advance(1.0);
    EXPECT_EQ(TransferTextController::shared().lastFocusedApplication()->name, QStringLiteral("Mail"));
    EXPECT_TRUE(pad.isTargetTimerRunning());
    pad.close();
    EXPECT_EQ(scheduler().pendingCount(), 0);
}

TEST_F(ScratchPadControllerTest, WithoutPollingNoTargetTimerRuns)
{
    // Without the polling setting no timer starts, and no target is recorded at open.
    open();
    EXPECT_FALSE(m_pad->isTargetTimerRunning());
    EXPECT_FALSE(TransferTextController::shared().lastFocusedApplication().has_value());
}

TEST_F(ScratchPadControllerTest, ALongTextWidensTheWindow)
{
    // After 0.1 s a 701-character text widens the window to 800, while 700 characters leave the
    // width as it was. Each pad holds text, so a "yes" is queued before its close.
    for (const int length : {700, 701}) {
        open(QString(length, QLatin1Char('x')));
        const int widthBefore = m_pad->width();
        scheduler().advance(0.1);
        EXPECT_EQ(m_pad->width(), length == 701 ? 800 : widthBefore) << length;
        dialogs().confirmAnswers = {true};
        m_pad->close();
    }
}

TEST_F(ScratchPadControllerTest, AWindowLastClosedOnAnotherScreenOpensAtTheDefaultPlace)
{
    // A position saved for a screen of another name is ignored, and the pad opens at the default
    // (30, 30).
    WindowPositions::saveWindowPosition(400, 300, WindowPositions::kScratchpadView, QStringLiteral("Elsewhere"));
    open();
    EXPECT_EQ(m_pad->pos(), QPoint(30, 30));
}

TEST_F(ScratchPadControllerTest, ThePositionIsKeptForTheNextOpening)
{
    // The frame's top-left is saved on close under the main screen's name and restored at the next
    // open.
    open();
    m_pad->move(120, 90);
    const QPoint origin = m_pad->frameGeometry().topLeft();
    m_pad->close();
    const WindowPositions::Saved saved = WindowPositions::restoreWindowPosition(WindowPositions::kScratchpadView);
    EXPECT_EQ(saved.screen, WindowPositions::mainScreenName());
    EXPECT_EQ(QPoint(static_cast<int>(saved.x), static_cast<int>(saved.y)), origin);
    open();
    EXPECT_EQ(m_pad->frameGeometry().topLeft(), origin);
}

} // namespace
