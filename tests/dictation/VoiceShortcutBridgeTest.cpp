#include <functional>
#include <gtest/gtest.h>

#include "FakeAudioFileWriter.h"
#include "MicViewControllerTestFixture.h"
#include "dictation/AudioStreamer.h"
#include "dictation/ShortcutHooks.h"

namespace {

// The main window with the voice-shortcut recorder the program gives it, on fake service calls: what the window
// shows, which light the connected microphone gets, and where a matched shortcut's text goes.
class VoiceShortcutBridgeTest : public MicViewControllerTest
{
protected:
    void SetUp() override
    {
        MicViewControllerTest::SetUp();
        UserDefaults::standard().set(
            QStringLiteral("Shortcuts"),
            QByteArray(R"([{"spokenForm":"sign off","quickTypeName":"Insert","writtenForm":"Kind regards"}])"));
    }

    MicViewController& loadWithBridge()
    {
        MainWindowHooks hooks = m_hooks.hooks();
        hooks.makeVoiceShortcutRecorder = [this](MicViewControllerDelegateHelper& window) {
            MatchingServiceHelper::Network network;
            network.upload = [this](const QString&, ShortcutNetworkService::UploadCompletion completion) {
                upload = std::move(completion);
            };
            network.match = [this](const QString&, ShortcutNetworkService::MatchCompletion completion) {
                match = std::move(completion);
            };
            auto light = [this](RFDevice&, const QString& command, const QString& model) {
                lights.append(command + QLatin1Char('/') + model);
            };
            return std::make_unique<VoiceShortcutBridge>(window, light,
                                                         std::make_unique<MatchingServiceHelper>(network, nullptr));
        };
        m_window = std::make_unique<MicViewController>(hooks, nullptr);
        m_window->audioStreamer().setSessionFactory(m_sockets.sessionFactory());
        m_window->loadViewIfNeeded();
        return *m_window;
    }

    ShortcutNetworkService::UploadCompletion upload;
    ShortcutNetworkService::MatchCompletion match;
    QStringList lights;
};

TEST_F(VoiceShortcutBridgeTest, TheWindowShowsTheRecordingAndPastesTheMatchedShortcut)
{
    Defaults::set(SettingsKeys::hidDevice, QStringLiteral("PowerMic 4"));
    MicViewController& main = loadWithBridge();
    alignas(std::max_align_t) static unsigned char device[64];
    main.setConnectedDevice(reinterpret_cast<RFDevice*>(device));

    main.vcShortcutBtn();
    clock().runDue();
    ASSERT_TRUE(main.appliedLook());
    EXPECT_EQ(main.appliedLook()->image, MicButtonLooks::micShortcutImage);
    EXPECT_EQ(main.appliedLook()->border, MicButtonLooks::shortcutBorderColorIndex);
    EXPECT_TRUE(main.appliedLook()->hideShortcut);
    EXPECT_FALSE(main.appliedLook()->disable);
    EXPECT_EQ(lights, QStringList{"Green/PowerMic 4"});
    input().setLevels(0.1f, 0.6f);
    clock().advance(0.04);
    EXPECT_FLOAT_EQ(main.levelIndicator()->levelProvider()->level, 0.6f);

    clock().advance(2.0);
    ASSERT_TRUE(upload);
    EXPECT_EQ(lights, (QStringList{"Green/PowerMic 4", "Off/PowerMic 4"}));
    EXPECT_FLOAT_EQ(main.levelIndicator()->levelProvider()->level, 0.0f);
    upload(QStringLiteral("https://s/a1"), HTTPStatusCode::ResponseType::success, QStringLiteral("Success"));
    ASSERT_TRUE(match);
    HttpResponse reply;
    reply.status = 200;
    reply.body = "<result><interpretation><input>sign off</input></interpretation></result>";
    match(reply, HTTPStatusCode::ResponseType::success, QStringLiteral("Success"));
    clock().advance(1.0);
    EXPECT_EQ(platform().fakeKeySynth().pastedTexts(), QStringList{"Kind regards "});
    EXPECT_EQ(main.appliedLook()->image, MicButtonLooks::micImage);
}

TEST_F(VoiceShortcutBridgeTest, AVoiceShortcutDuringADictationIsIgnored)
{
    struct Case
    {
        const char* name;
        std::function<void(MicViewController&)> start;
    };
    const Case cases[] = {
        {"button", [](MicViewController& main) { main.vcShortcutBtn(); }},
        {"hot key", [this](MicViewController&) { keys().typeInOtherApplication(FakeKeyMonitors::down(0x800063)); }},
        {"microphone", [this](MicViewController&) { command(QStringLiteral("VOICESHORTCUT")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        lights.clear();
        upload = nullptr;
        MicViewController& main = loadWithBridge();
        alignas(std::max_align_t) static unsigned char device[64];
        main.setConnectedDevice(reinterpret_cast<RFDevice*>(device));
        startAnsweredRecording();
        const auto recordingLook = main.appliedLook();
        ASSERT_TRUE(recordingLook);

        c.start(main);
        clock().advance(3.0);
        EXPECT_TRUE(recording());
        EXPECT_EQ(input().startCount(), 1);
        EXPECT_EQ(main.appliedLook()->image, recordingLook->image);
        EXPECT_EQ(main.appliedLook()->border, recordingLook->border);
        EXPECT_TRUE(lights.isEmpty());
        EXPECT_TRUE(platform().fakeDialogs().popups.isEmpty());
        EXPECT_FALSE(upload);
        // The dictation still hears of its own microphone's failure.
        input().failWhileRunning(QStringLiteral("unplugged"));
        EXPECT_EQ(alertTitles(), QStringList{AudioStreamer::inputErrorTitle});
        m_window.reset();
    }
}

TEST_F(VoiceShortcutBridgeTest, InAPhoneModeTheButtonIsDisabledWithThePhoneImage)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    MicViewController& main = loadWithBridge();
    main.vcShortcutBtn();
    ASSERT_TRUE(main.appliedLook());
    EXPECT_EQ(main.appliedLook()->image, MicButtonLooks::wmShortcutImage);
    EXPECT_TRUE(main.appliedLook()->disable);
    // No microphone connected: no light is written.
    clock().advance(3.0);
    EXPECT_TRUE(lights.isEmpty());
}

} // namespace
