#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "../dictation/DictationTestSupport.h"
#include "DictationScriptPlayer.h"
#include "FakeAudioInput.h"
#include "FakeKeyMonitors.h"
#include "FakeKeySynth.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "FakeWorkspace.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PreviewWindowController.h"

namespace {

const QString kUser = QStringLiteral("dr.quill");
const QString kPassword = QStringLiteral("Quill-pen-42!");
constexpr int kBuffer = 3200; // 0.1 s of audio
constexpr quint32 kRecordHotKey = 0x800078;

template <typename Predicate> bool spinUntil(Predicate done)
{
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The main window against the stand-in over TLS: the audio comes from the fake input, the text goes out through
// the fake clipboard and keystrokes, and the window's own delays run on the fake clock.
class MainWindowDictationTest : public DictationTest
{
protected:
    void SetUp() override
    {
        DictationTest::SetUp();
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        m_standIn.addAccount(kUser, kPassword);
        m_standIn.exportEnvironment();
        m_player = DictationScriptPlayer::install(m_standIn.service());
        DictationScript script;
        script.events = {{2 * kBuffer, DictationScript::Event::Kind::Hypothesis, QStringLiteral("hello")}};
        script.finalText = QStringLiteral("hello world");
        script.finalSubstitutedText = QStringLiteral("Hello world.");
        m_player->setScript(kUser, script);

        Defaults::set(SettingsKeys::loginServer, m_standIn.baseUrlText());
        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        signIn(kUser, kPassword);
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);

        m_previews = NotificationCenter::shared().addObserver(
            PreviewNotifications::updatePreviewDictation, nullptr, [this](const Notification& notification) {
                m_previewTexts.append(notification.userInfo.value(PreviewNotifications::textKey).toString());
            });
        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        m_window->loadViewIfNeeded();
    }
    void TearDown() override
    {
        m_window.reset();
        NotificationCenter::shared().removeObserver(m_previews);
        NetworkMonitor::shared().resetForTesting();
        m_standIn.stop();
        DictationTest::TearDown();
    }

    FakeAudioInput& input() { return platform().fakeAudioInput(); }
    DictationScriptPlayer::Session session() const
    {
        return m_player->lastSession().value_or(DictationScriptPlayer::Session{});
    }

    // The user speaks once the recording has started; the service answers and sends a partial text.
    void speak()
    {
        ASSERT_TRUE(m_window->dictating());
        ASSERT_TRUE(spinUntil([&] { return m_window->socketReady(); }));
        input().pushBuffers(3);
        ASSERT_TRUE(spinUntil([&] { return m_previewTexts.contains(QStringLiteral("hello ...")); }));
    }
    // After the stop: the last buffer ends the audio, the final text arrives and the session closes; then the
    // window's settle times pass.
    void finish()
    {
        EXPECT_FALSE(m_window->dictating());
        input().pushBuffers(1);
        ASSERT_TRUE(spinUntil([&] { return session().disconnected; }));
        platform().fakeScheduler().advance(MicViewController::finalTextDelay + 0.5);
    }
    void expectDelivered()
    {
        const QList<FakeKeySynth::Event> pastes = platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste);
        ASSERT_EQ(pastes.size(), 1);
        EXPECT_EQ(pastes[0].pasteboardText, QStringLiteral("Hello world. "));
        EXPECT_EQ(pastes[0].frontmost->name, QStringLiteral("Editor"));
        EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).value(0), QStringLiteral("Hello world."));
        EXPECT_EQ(m_previewTexts.last(), QStringLiteral("Hello world."));
        EXPECT_TRUE(session().credentialsAccepted);
        EXPECT_TRUE(session().audioDone);
        EXPECT_EQ(session().closeCode, 1000);
        EXPECT_FALSE(input().isRunning());
        EXPECT_FALSE(platform().fakeSleepInhibitor().isHeld());
    }

    StandInHarness m_standIn;
    std::shared_ptr<DictationScriptPlayer> m_player;
    std::unique_ptr<MicViewController> m_window;
    QStringList m_previewTexts;
    NotificationCenter::ObserverToken m_previews = 0;
};

TEST_F(MainWindowDictationTest, ADictationFromTheWindowButtonIsPastedAndKeptInTheHistory)
{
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
    keys.typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey));
    speak();
    keys.typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey, true));
    keys.typeInOtherApplication(FakeKeyMonitors::up(kRecordHotKey));
    finish();
    expectDelivered();
}

} // namespace
