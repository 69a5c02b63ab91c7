/*
 * Runs complete dictations through the real main window with empty hooks, started either by the
 * window's microphone button in toggle mode or by holding the record hot key in push-and-hold
 * mode. SetUp scripts one partial and a final text, signs in, brings the network monitor up, makes
 * an editor frontmost and records every preview text posted. Each test calls speak, stops, calls
 * finish, then calls expectDelivered, which checks the paste, the history, the last preview and
 * the session, and that the input and the sleep inhibitor were released.
 */
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "DictationStandInTest.h"
#include "FakeKeyMonitors.h"
#include "FakeKeySynth.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "FakeWorkspace.h"
#include "SpinUntil.h"
#include "ZeduStandIn.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PreviewWindowController.h"

namespace {

// One code serves the down, repeated down and up events below, so they are matched as the same
// key.
constexpr quint32 kRecordHotKey = 0x800078;

// The main window against the stand-in over TLS: the audio comes from the fake input, the text goes out through
// the fake clipboard and keystrokes, and the window's own delays run on the fake clock.
class MainWindowDictationTest : public DictationStandInTest
{
protected:
    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        DictationScript script;
        script.events = {{2 * kBuffer, DictationScript::Event::Kind::Hypothesis, QStringLiteral("hello")}};
        script.finalText = QStringLiteral("hello world");
        script.finalSubstitutedText = QStringLiteral("Hello world.");
        m_player->setScript(kUser, script);

        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        signIn(kUser, kPassword);
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);

        // The observer appends each preview text in order, so speak can wait for the partial and
        // expectDelivered can check the last one.
        m_previews = NotificationCenter::shared().addObserver(
            PreviewNotifications::updatePreviewDictation, nullptr, [this](const Notification& notification) {
                m_previewTexts.append(notification.userInfo.value(PreviewNotifications::textKey).toString());
            });
        // Empty hooks mean no HID watcher, so only the button or the hot key starts and stops
        // recording.
        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        m_window->loadViewIfNeeded();
    }
    void TearDown() override
    {
        m_window.reset();
        // The observer's callback captures this, so it is removed here before the fixture goes
        // away.
        NotificationCenter::shared().removeObserver(m_previews);
        NetworkMonitor::shared().resetForTesting();
        DictationStandInTest::TearDown();
    }

    // The user speaks once the recording has started; the service answers and sends a partial text.
    void speak()
    {
        ASSERT_TRUE(m_window->dictating());
        ASSERT_TRUE(spinUntil([&] { return m_window->socketReady(); }));
        input().pushBuffers(3);
        // The preview shows a partial as its text followed by " ...", so the scripted "hello"
        // appears as "hello ...".
        ASSERT_TRUE(spinUntil([&] { return m_previewTexts.contains(QStringLiteral("hello ...")); }));
    }
    // After the stop: the last buffer ends the audio, the final text arrives and the session closes; then the
    // window's settle times pass.
    void finish()
    {
        EXPECT_FALSE(m_window->dictating());
        input().pushBuffers(1);
        ASSERT_TRUE(spinUntil([&] { return session().disconnected; }));
        // Half a second beyond finalTextDelay lets the settled final text be pasted.
        platform().fakeScheduler().advance(MicViewController::finalTextDelay + 0.5);
    }
    void expectDelivered()
    {
        const QList<FakeKeySynth::Event> pastes = platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste);
        ASSERT_EQ(pastes.size(), 1);
        EXPECT_EQ(pastes[0].pasteboardText, QStringLiteral("Hello world. "));
        EXPECT_EQ(pastes[0].frontmost->name, QStringLiteral("Editor"));
        // The history keeps the final text without the trailing space that the paste adds.
        EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).value(0), QStringLiteral("Hello world."));
        EXPECT_EQ(m_previewTexts.last(), QStringLiteral("Hello world."));
        EXPECT_TRUE(session().credentialsAccepted);
        EXPECT_TRUE(session().audioDone);
        EXPECT_EQ(session().closeCode, 1000);
        // Once the dictation is over, the audio input must be stopped and the display allowed to
        // sleep again.
        EXPECT_FALSE(input().isRunning());
        EXPECT_FALSE(platform().fakeSleepInhibitor().isHeld());
    }

    std::unique_ptr<MicViewController> m_window;
    QStringList m_previewTexts;
    NotificationCenter::ObserverToken m_previews = 0;
};

TEST_F(MainWindowDictationTest, ADictationFromTheWindowButtonIsPastedAndKeptInTheHistory)
{
    // In toggle mode the first click starts recording and the second click ends it.
    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
    QPushButton* button = m_window->findChild<QPushButton*>(QStringLiteral("micButton"));
    button->click();
    speak();
    button->click();
    finish();
    expectDelivered();
}

TEST_F(MainWindowDictationTest, ADictationHeldOnTheRecordHotKeyIsPastedAndKeptInTheHistory)
{
    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold);
    FakeKeyMonitors& keys = platform().fakeKeyMonitors();
    // In push-and-hold mode the key's down event starts recording. A second down event, flagged
    // true, comes while the key is still held, and only the up event ends the recording.
    keys.typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey));
    speak();
    keys.typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey, true));
    keys.typeInOtherApplication(FakeKeyMonitors::up(kRecordHotKey));
    finish();
    expectDelivered();
}

} // namespace
