#include <gtest/gtest.h>

#include <QPointer>

#include "DictationTestSupport.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophone.h"
#include "dictation/PhoneMicrophoneHooks.h"

namespace {

class PhoneMicrophoneHooksTest : public DictationTest
{
protected:
    void TearDown() override
    {
        delete m_window.data();
        DictationTest::TearDown();
    }
    QPointer<MicViewController> m_window;
};

// The main window has children of every kind (layouts, widgets, its frame); the phone road must be found as
// itself, once, and never taken for one of them.
TEST_F(PhoneMicrophoneHooksTest, TheMainWindowGetsOnePhoneRoadAmongItsOtherChildren)
{
    m_window = MicViewController::openMainWindow();
    ASSERT_TRUE(m_window);
    ASSERT_FALSE(m_window->children().isEmpty());
    MainWindowHooks hooks;
    PhoneMicrophoneHooks::install(hooks);

    hooks.reRegisterDestination(MainWindowHooks::ReRegistration::recordingModeChange);
    hooks.reRegisterDestination(MainWindowHooks::ReRegistration::clientNameChange);

    const QList<QObject*> roads =
        m_window->findChildren<QObject*>(QStringLiteral("quillmarshPhoneRoad"), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(roads.size(), 1);
}

// A phone's recording of a spoken shortcut goes to the window's voice-shortcut matcher; with voice shortcuts off
// nothing would ever answer, so the window does not stay waiting for a shortcut.
TEST_F(PhoneMicrophoneHooksTest, APhonesShortcutRecordingGoesToTheWindowsMatcher)
{
    struct Recorder : MainWindowHooks::VoiceShortcutRecorder
    {
        explicit Recorder(QStringList& matched) : matched(matched) {}
        void setupMicAndStartRecording() override {}
        void matchRecording(const QString& audioUrl) override { matched.append(audioUrl); }
        QStringList& matched;
    };
    struct Case
    {
        const char* name;
        int voiceShortcutMode;
        QStringList matched;
        MicButtonState look;
    };
    const Case cases[] = {
        {"voice shortcuts on", 1, {QStringLiteral("https://s/audio/sc-7")}, MicButtonState::waitingForShortcut},
        {"voice shortcuts off", 0, {}, MicButtonState::idle},
    };
    const MainWindowHooks before = MainWindowHooks::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QStringList matched;
        Defaults::set(SettingsKeys::voiceShortcutMode, c.voiceShortcutMode);
        MainWindowHooks::shared().makeVoiceShortcutRecorder = [&matched](MicViewControllerDelegateHelper&) {
            return std::make_unique<Recorder>(matched);
        };
        m_window = MicViewController::openMainWindow();
        MainWindowHooks::shared() = before;
        ASSERT_TRUE(m_window);
        MainWindowHooks hooks;
        PhoneMicrophoneHooks::install(hooks);
        // In the local mode this only makes the road; nothing is sent.
        hooks.reRegisterDestination(MainWindowHooks::ReRegistration::clientNameChange);
        PhoneMicrophone* road = PhoneMicrophoneHooks::roadOf(*m_window);
        ASSERT_TRUE(road);
        Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);

        EventCodable event;
        event.eventClass = QStringLiteral("shortcut");
        event.event = QStringLiteral("audio-complete");
        event.statsAsProperties.AudioURL = QStringLiteral("https://s/audio/sc-7");
        road->dispatch(event);

        EXPECT_EQ(matched, c.matched);
        const MicButtonLook expected = MicButtonLooks::look(DictationModes::wirelessHttp, c.look);
        ASSERT_TRUE(m_window->appliedLook());
        EXPECT_EQ(m_window->appliedLook()->image, expected.image);
        EXPECT_EQ(m_window->appliedLook()->border, expected.border);
        EXPECT_EQ(m_window->appliedLook()->busy, expected.busy);
        TearDown();
    }
}

} // namespace
