/*
 * Tests what the mic window does with dictation results: how partial text is previewed, when the
 * final text is delivered and pasted, what errors and quick stops leave behind, how the scratch
 * pad and Direct Text change delivery, and how preview timers behave across dictations. Each test
 * first loads a window, then usually starts a recording that the fake socket answers, and then
 * feeds it messages or failures. It then advances the fake clock so that the window's delayed
 * steps run. Results are read back from the fake pasteboard, the fake key synthesiser,
 * notification logs, the clipboard history setting and the visible top-level widgets.
 */
#include <QApplication>
#include <functional>
#include <vector>

#include "MicViewControllerTestFixture.h"
#include "core/UserFunctionHelper.h"
#include "dictation/DictationDestinations.h"
#include "dictation/PreviewPopover.h"
#include "dictation/ScratchPadController.h"

namespace {

// Adds readers for what reached the fake platform, and a helper that runs a whole Direct Text
// dictation.
class MicViewControllerResultsTest : public MicViewControllerTest
{
protected:
    // Gives the text of each fake pasteboard write, in the order the writes were made.
    QStringList pasteboardWrites() const
    {
        QStringList texts;
        for (const FakePasteboard::Write& write : platform().fakePasteboard().writes) {
            texts.append(write.text);
        }
        return texts;
    }
    // Gives the texts that the fake key synthesiser pasted into the frontmost application.
    QStringList pastes() const { return platform().fakeKeySynth().pastedTexts(); }
    // Counts the preview popovers among the application's top-level widgets. Hidden ones are not
    // counted, so a preview that was closed but not yet deleted does not count.
    static int visiblePreviews()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<PreviewPopover*>(widget) && widget->isVisible()) {
                ++count;
            }
        }
        return count;
    }
    // True only when the window has applied a look and that look equals the gray mic image with
    // all three flags false. A window with no applied look counts as not idle.
    bool idle() const
    {
        const auto look = m_window->appliedLook();
        return look && *look == MicViewController::AppliedLook{MicButtonLooks::micImage,
                                                               MicButtonLooks::borderColorIndex,
                                                               false,
                                                               MicButtonLooks::gray(),
                                                               false,
                                                               false};
    }
    // A dictation with Direct Text: stable pieces typed as they come, then the final text.
    void directTextDictation(const QStringList& pieces, const QString& finalText)
    {
        startAnsweredRecording();
        for (const QString& piece : pieces) {
            socket().text(QStringLiteral("STABLETEXT"), piece);
        }
        stopRecording();
        socket().finalText(finalText);
        // Advancing one second past the delay lets both the delayed delivery and the paste that
        // follows one second later run before the helper returns.
        clock().advance(MicViewController::finalTextDelay + 1.0);
    }
};

TEST_F(MicViewControllerResultsTest, PartialTextIsPreviewedWithAnEllipsis)
{
    NotificationLog previews(PreviewNotifications::updatePreviewDictation);
    load();
    startAnsweredRecording();
    socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("hello"));
    // The preview gets " ..." appended, while the window's current text keeps the bare partial
    // text.
    EXPECT_EQ(previews.texts(), QStringList{QStringLiteral("hello ...")});
    EXPECT_EQ(window().currentDictationText(), QStringLiteral("hello"));

    // An empty partial text and a partial message without data are passed over.
    socket().text(QStringLiteral("HYPOTHESISTEXT"), QString());
    socket().receive(QJsonObject{{QStringLiteral("apiVersion"), QStringLiteral("1.1")},
                                 {QStringLiteral("method"), QStringLiteral("TEXT")}});
    EXPECT_EQ(previews.posts.size(), 1);
    EXPECT_EQ(window().currentDictationText(), QStringLiteral("hello"));
    // A partial text alone never reaches the pasteboard.
    EXPECT_TRUE(pasteboardWrites().isEmpty());
}

TEST_F(MicViewControllerResultsTest, TheFinalTextIsShownThenDeliveredOneSecondLater)
{
    NotificationLog previews(PreviewNotifications::updatePreviewDictation);
    NotificationLog closes(PreviewNotifications::closePreviewWindow);
    load();
    startAnsweredRecording();
    socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("hello"));
    stopRecording();
    // Stopping sends nothing until the next buffer goes out, which is why stopRecording pushes
    // one.
    EXPECT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));
    socket().finalText(QStringLiteral("Hello world."));
    const double arrived = clock().now();
    // The current text is cleared as soon as the final text arrives, well before it is delivered.
    EXPECT_TRUE(window().currentDictationText().isEmpty());

    // One millisecond before the delay runs out, nothing is written and the window still shows its
    // recording look.
    clock().advance(MicViewController::finalTextDelay - 0.001);
    EXPECT_TRUE(pasteboardWrites().isEmpty());
    EXPECT_FALSE(idle());
    clock().advance(0.001);
    EXPECT_EQ(previews.texts().last(), QStringLiteral("Hello world."));
    EXPECT_TRUE(idle());
    // The pasteboard gets the text with a trailing space, while the history keeps it without one.
    EXPECT_EQ(pasteboardWrites(), QStringList{QStringLiteral("Hello world. ")});
    EXPECT_EQ(history().value(0), QStringLiteral("Hello world."));

    clock().advance(1.0);
    // The paste comes one second after the pasteboard write, into "Editor", the application the
    // fixture put in front.
    ASSERT_EQ(pastes(), QStringList{QStringLiteral("Hello world. ")});
    EXPECT_EQ(platform().fakeKeySynth().events[0].frontmost->name, QStringLiteral("Editor"));
    ASSERT_EQ(closes.times.size(), 1);
    // The preview closes finalTextDelay plus previewCloseDelay after the final text arrived,
    // measured on the fake clock.
    EXPECT_DOUBLE_EQ(closes.times[0] - arrived,
                     MicViewController::finalTextDelay + MicViewController::previewCloseDelay);
}

TEST_F(MicViewControllerResultsTest, AnEarlierDictationsFinalTextLeavesTheNewerOneAsItIs)
{
    // Whether the newer dictation still records or already waits for its own text.
    for (const bool newerStopped : {false, true}) {
        SCOPED_TRACE(newerStopped ? "newer waits" : "newer records");
        // The shared transfer controller and the platform are reset on each pass, so pastes and
        // key events count from zero for each variant.
        TransferTextController::shared().resetForTesting();
        resetPlatform();
        NotificationLog closes(PreviewNotifications::closePreviewWindow);
        load();
        startAnsweredRecording();
        stopRecording();
        // The first socket is kept here because, after the next click, socket() names the newer
        // session's socket.
        FakeDictationSocket& first = socket();

        // The front application changes before the second dictation, so the check below shows that
        // the earlier text goes to the application the earlier dictation started in.
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Terminal"), 88);
        click();
        ASSERT_TRUE(recording());
        socket().answer();
        input().pushBuffers(1);
        socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("newer words"));
        if (newerStopped) {
            stopRecording();
        }
        // Captured so the newer dictation's look can be compared after the earlier text has been
        // delivered.
        const auto lookBefore = window().appliedLook();

        first.finalText(QStringLiteral("earlier words"));
        clock().advance(MicViewController::finalTextDelay + 1.0);

        // The earlier words went to the application the earlier dictation was started in ...
        ASSERT_EQ(pastes(), QStringList{QStringLiteral("earlier words ")});
        EXPECT_EQ(platform().fakeKeySynth().events[0].frontmost->name, QStringLiteral("Editor"));
        // ... and the newer dictation kept its recording state, its look, its text and its preview.
        EXPECT_EQ(window().dictating(), !newerStopped);
        EXPECT_EQ(window().appliedLook(), lookBefore);
        EXPECT_EQ(window().currentDictationText(), QStringLiteral("newer words"));
        EXPECT_TRUE(closes.posts.isEmpty());
        // The window is dropped so the next pass builds a new one with load().
        m_window.reset();
    }
}

TEST_F(MicViewControllerResultsTest, AFinalMessageWithoutDataEndsTheDictationEmpty)
{
    NotificationLog closes(PreviewNotifications::closePreviewWindow);
    load();
    startAnsweredRecording();
    socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("hello"));
    stopRecording();
    // The phone's observer connection reports such a message as the end of the dictation; the streamer passes it on
    // as the dictation's final text.
    Dictation noData;
    noData.method = QStringLiteral("TEXT");
    window().onDictationFinalText(window().destinations().onScreen(), noData);
    // After exactly the delay the window is idle, just as with a final text that has words.
    clock().advance(MicViewController::finalTextDelay);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(window().currentDictationText().isEmpty());
    clock().advance(2.0);
    // Nothing is written or pasted, yet the preview is still closed, once.
    EXPECT_TRUE(pasteboardWrites().isEmpty());
    EXPECT_TRUE(pastes().isEmpty());
    EXPECT_EQ(closes.posts.size(), 1);
}

TEST_F(MicViewControllerResultsTest, WithTheScratchPadOpenResultsGoIntoItAndNothingIsPasted)
{
    NotificationLog previews(PreviewNotifications::updatePreviewDictation);
    NotificationLog closes(PreviewNotifications::closePreviewWindow);
    // With this setting, the scratch pad opens when the recording starts, which the next assertion
    // relies on.
    Defaults::set(SettingsKeys::allTextToScratchpad, true);
    load();
    startAnsweredRecording();
    ASSERT_TRUE(DictationState::scratchPadOpen);
    ASSERT_NE(window().scratchpadController(), nullptr);
    socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("draft"));
    stopRecording();
    socket().finalText(QStringLiteral("Final words."));
    clock().advance(MicViewController::finalTextDelay + 1.0);
    // Queued events and due timers are run so that work the scratch pad queued has landed before
    // the checks.
    QCoreApplication::processEvents();
    clock().runDue();

    EXPECT_TRUE(window().scratchpadController()->content().contains(QStringLiteral("Final words.")));
    // Not even the partial text was posted as a preview.
    EXPECT_TRUE(previews.posts.isEmpty());
    EXPECT_TRUE(closes.posts.isEmpty());
    EXPECT_TRUE(pastes().isEmpty());
    EXPECT_TRUE(idle());
    EXPECT_EQ(visiblePreviews(), 0);
}

// What an error delivers, by what came before it.
struct ErrorCase
{
    // Names the case in the failure trace.
    const char* name;
    // Chooses Direct Text, which also decides whether the partials are sent as STABLETEXT or as
    // HYPOTHESISTEXT.
    bool directText;
    QStringList partials;
    // The pasteboard writes expected in all, in order, counting those made before the error.
    QStringList expectedWrites;
    // The newest history entry expected. history().value(0) gives an empty string when the history
    // has none, as in the first case.
    QString expectedHistory;
};

TEST_F(MicViewControllerResultsTest, AnErrorDeliversOnlyTextNotYetDelivered)
{
    const std::vector<ErrorCase> cases = {
        {"nothing recognised", false, {}, {}, QString()},
        {"a partial text",
         false,
         {QStringLiteral("half a sen")},
         {QStringLiteral("half a sen ")},
         QStringLiteral("half a sen")},
        // Direct Text typed the pieces already: they are not typed a second time.
        {"Direct Text",
         true,
         {QStringLiteral("typed "), QStringLiteral("already")},
         {QStringLiteral("typed "), QStringLiteral("already")},
         QStringLiteral("typed already")},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        // History and Direct Text settings are removed so that no entry or mode carries over from
        // the previous case.
        Defaults::remove(SettingsKeys::clipboardHistory);
        Defaults::remove(SettingsKeys::useDirectText);
        if (c.directText) {
            enableDirectText();
        }
        load();
        startAnsweredRecording();
        for (const QString& text : c.partials) {
            socket().text(c.directText ? QStringLiteral("STABLETEXT") : QStringLiteral("HYPOTHESISTEXT"), text);
        }
        // The alert comes once the text so far has been pasted: shown earlier, it would take the keystroke.
        qsizetype pastesBeforeAlert = -1;
        // Records the paste count at the moment the alert is shown. The equality checked below
        // means no paste came after the alert.
        platform().fakeDialogs().onAlert = [&](const FakeDialogs::Alert&) { pastesBeforeAlert = pastes().size(); };
        socket().fail(DictationSocket::Failure::LostConnection);
        // Two seconds are enough for the delayed paste of the text so far to run.
        clock().advance(2.0);
        platform().fakeDialogs().onAlert = nullptr;
        EXPECT_EQ(pastesBeforeAlert, pastes().size());
        EXPECT_EQ(pasteboardWrites(), c.expectedWrites);
        EXPECT_EQ(history().value(0), c.expectedHistory);
        EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Websocket Error")});
        EXPECT_EQ(platform().fakeDialogs().alerts[0].message, DictationDelegate::lostConnectionMessage);
        EXPECT_FALSE(window().dictating());
        EXPECT_FALSE(sleepHold().isHeld());
        EXPECT_TRUE(idle());
        m_window.reset();
    }
}

TEST_F(MicViewControllerResultsTest, AnErrorWithoutAlertShowsNothingAndAForcedLogoutStopsTheHidWatcher)
{
    load();
    startAnsweredRecording();
    // The first call does not ask for an alert or a logout: no alert appears and HID monitoring is
    // not stopped.
    window().onWSError(false, QString(), false);
    clock().runDue();
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
    EXPECT_EQ(m_hooks.hidStops, 0);

    // With an alert and a forced logout, HID monitoring stops exactly once and the destination is
    // not deregistered.
    window().onWSError(true, DictationDelegate::authFailedMessage, true);
    clock().runDue();
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Websocket Error")});
    EXPECT_EQ(m_hooks.hidStops, 1);
    EXPECT_EQ(m_hooks.deregistrations, 0);
}

TEST_F(MicViewControllerResultsTest, HoweverADictationEndsItEndsAtOnceWithTheMeterCleared)
{
    // Each case ends a running toggle recording in its own way and names the alert it should
    // produce.
    const struct
    {
        const char* name;
        std::function<void()> end;
        QString alert; // empty: no alert
    } cases[] = {
        {"connection cannot be made", [this] { socket().fail(DictationSocket::Failure::ConnectFailed); },
         DictationDelegate::connectFailedMessage.arg(QStringLiteral("fake failure"))},
        {"connection lost after audio",
         [this] {
             socket().answer();
             input().pushBuffers(1);
             socket().fail(DictationSocket::Failure::LostConnection);
         },
         DictationDelegate::lostConnectionMessage},
        {"no answer in time", [this] { input().pushBuffers(AudioStreamer::holdLimit + 1); },
         AudioStreamer::timeLimitMessage},
        {"quick stop",
         [this] {
             click();
             input().pushBuffers(1);
         },
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        load();
        setBehaviour(RecordingBehaviour::toggle);
        // Non-zero levels make the meter show a positive level, so its clearing can be seen
        // afterwards.
        input().setLevels(0.5f, 0.8f);
        click();
        ASSERT_TRUE(recording());
        ASSERT_GT(window().levelIndicator()->level(), 0.0);

        c.end();
        // Due timers run so that any delayed ending step has happened before the checks.
        clock().runDue();
        EXPECT_FALSE(window().dictating());
        EXPECT_TRUE(idle());
        // The meter's provider is back to a default AudioLevels and its level is back to zero.
        EXPECT_EQ(window().levelIndicator()->levelProvider(), AudioLevels{});
        EXPECT_EQ(window().levelIndicator()->level(), 0.0);
        EXPECT_FALSE(sleepHold().isHeld());
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
        } else {
            ASSERT_EQ(platform().fakeDialogs().alerts.size(), 1);
            EXPECT_EQ(platform().fakeDialogs().alerts[0].title, QStringLiteral("Websocket Error"));
            EXPECT_EQ(platform().fakeDialogs().alerts[0].message, c.alert);
        }
        m_window.reset();
    }
}

TEST_F(MicViewControllerResultsTest, AQuickStopResetsTheWindowWithoutDelivering)
{
    load();
    setBehaviour(RecordingBehaviour::toggle);
    click();
    // Two buffers are sent unanswered, then a click. The next buffer makes the window close the
    // socket.
    input().pushBuffers(2);
    click();
    input().pushBuffers(1);
    // 1000 is the WebSocket normal-closure code.
    EXPECT_EQ(socket().closeCode, 1000);
    EXPECT_TRUE(idle());
    EXPECT_FALSE(window().dictating());
    // Buffers still queued for the unanswered session are dropped.
    EXPECT_EQ(window().audioStreamer().bufferQueue().size(), 0);
    clock().advance(2.0);
    EXPECT_TRUE(pasteboardWrites().isEmpty());
}

TEST_F(MicViewControllerResultsTest, EachDirectTextDictationHasItsOwnHistoryEntry)
{
    enableDirectText();
    load();
    directTextDictation({QStringLiteral("one "), QStringLiteral("two")}, QStringLiteral("."));
    // With Direct Text each stable piece and the final text are typed separately, but the history
    // joins them into a single entry.
    EXPECT_EQ(pastes(), (QStringList{QStringLiteral("one "), QStringLiteral("two"), QStringLiteral(".")}));
    EXPECT_EQ(history().value(0), QStringLiteral("one two."));

    // Without the history nothing of a dictation carries over into the next one's entry.
    Defaults::set(SettingsKeys::enableClipboardHistory, false);
    directTextDictation({QStringLiteral("lost ")}, QStringLiteral("words"));
    Defaults::set(SettingsKeys::enableClipboardHistory, true);
    directTextDictation({QStringLiteral("three")}, QStringLiteral("!"));
    // The history is newest first: "three!" stands before "one two.", and "lost words" appears
    // nowhere.
    EXPECT_EQ(history().mid(0, 2), (QStringList{QStringLiteral("three!"), QStringLiteral("one two.")}));
}

// The pop-up that turns Direct Text off, by the phone app last known.
struct RefusalText
{
    // The phone app the window last knew of, which selects the refusal text.
    SupportedMobileMicrophones app;
    // The exact text the pop-up must show.
    QString text;
};

TEST_F(MicViewControllerResultsTest, DirectTextThatCannotWorkIsSwitchedOffAndThePreviewOpens)
{
    const std::vector<RefusalText> cases = {
        {SupportedMobileMicrophones::none,
         QStringLiteral("Please update your Mobile Microphone app to use Direct Text. Direct Text will be disabled")},
        {SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid,
         QStringLiteral("Direct text mode for zEdu Wireless Mic Apps is NOT supported. Direct Text will be disabled")},
    };
    for (const RefusalText& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        resetPlatform();
        Defaults::set(SettingsKeys::useDirectText, true);
        // Direct Text is on while the known phone app cannot take it, so the first click must
        // refuse it.
        AppStateManager::currentMobileMic = c.app;
        load();
        setBehaviour(RecordingBehaviour::toggle);
        click();
        const QList<FakeDialogs::Shown>& popups = platform().fakeDialogs().popups;
        ASSERT_EQ(popups.size(), 1);
        EXPECT_EQ(popups[0].transient.text, c.text);
        // The pop-up lasts seven seconds, measures 175 by 80 and uses a 13-point font. It is
        // anchored to the window's active indicator.
        EXPECT_EQ(popups[0].transient.seconds, 7);
        EXPECT_EQ(popups[0].transient.width, 175);
        EXPECT_EQ(popups[0].transient.height, 80);
        EXPECT_EQ(popups[0].transient.fontSize, 13);
        EXPECT_EQ(popups[0].view.data(), window().activeIndicator());
        // The refusal also writes the setting back to false.
        EXPECT_FALSE(Defaults::get(SettingsKeys::useDirectText));
        clock().advance(MicViewController::previewShowDelay);
        EXPECT_EQ(visiblePreviews(), 1);
        m_window.reset();
        // The windows are closed so that the next case's preview count starts from zero.
        closeTopLevelWindows();
    }
}

TEST_F(MicViewControllerResultsTest, ANewPreviewReplacesTheTimersAndPendingCloseOfTheLastOne)
{
    // This setting turns on tracking of the frontmost application while a preview is open.
    Defaults::set(SettingsKeys::pollForLastTarget, true);
    NotificationLog closes(PreviewNotifications::closePreviewWindow);
    load();
    startAnsweredRecording();
    EXPECT_TRUE(window().isTargetTrackingRunning());
    clock().advance(MicViewController::previewShowDelay);
    ASSERT_EQ(visiblePreviews(), 1);
    stopRecording();
    socket().finalText(QStringLiteral("first"));
    // The first final text is delivered here, which starts the countdown to its preview's close.
    clock().advance(MicViewController::finalTextDelay);
    // The close of the first preview is due in 0.5 s; the user starts again before that.
    clock().advance(0.2);
    startAnsweredRecording();
    // The new start posts the first preview's close at once. The three seconds that follow show
    // that its pending close timer never fires a second close.
    EXPECT_EQ(closes.posts.size(), 1);
    EXPECT_TRUE(window().isTargetTrackingRunning());
    clock().advance(3.0);
    // The second preview stays open for the running dictation, tracked by one timer.
    EXPECT_EQ(closes.posts.size(), 1);
    EXPECT_EQ(visiblePreviews(), 1);

    // The frontmost application is followed while the preview is open.
    platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Mail"), 88);
    // One check interval is enough for the tracker to notice that Mail is now in front.
    clock().advance(MicViewController::targetCheckInterval);
    EXPECT_EQ(TransferTextController::shared().lastFocusedApplication()->name, QStringLiteral("Mail"));

    // A change of the recording mode stops the tracking of the mode it leaves.
    NotificationCenter::shared().post(NotificationNames::micModeChanged,
                                      {{NotificationUserInfoKeys::micMode, rawValue(DictationModes::wirelessWebsocket)},
                                       {NotificationUserInfoKeys::featureUpdate, false}});
    // Moving to the wireless websocket mode stops the tracking that the previous mode had running.
    EXPECT_FALSE(window().isTargetTrackingRunning());
}

} // namespace
