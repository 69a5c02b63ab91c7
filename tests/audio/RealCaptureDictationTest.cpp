#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "../integration/DictationStandInTest.h"
#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "SoundServer.h"
#include "core/HttpClient.h"
#include "core/NetworkMonitor.h"
#include "dictation/AudioStreamer.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "platform/linux/audio/QtAudioDevices.h"
#include "platform/linux/audio/QtAudioInput.h"

using namespace SoundServer;

namespace {

// The main window dictating from the real capture of the test sound server to the stand-in over TLS; the text
// goes out through the fake clipboard and keystrokes, and the window's own delays run on the fake clock.
class RealCaptureDictationTest : public DictationStandInTest
{
protected:
    // The default half second: the service's answer must come within six buffers of real time, which a loaded
    // machine's TLS handshake can take longer than six tenths of a second.
    static constexpr int kCaptureBuffer = AudioInput::defaultBufferSize;

    void SetUp() override
    {
        QM_REQUIRE_SOUND_SERVER();
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The program signs in over HTTPS before its first dictation, and that first connection reads the trusted
        // certificates for the whole process: with the stand-in's certificate added, the system's store too, which
        // takes seconds on a busy machine. The sign-in faked below makes no connection, so the read is done here;
        // at the first click it would use up the capture's time limit for the service's answer.
        HttpClient::sslConfiguration();
        platform().setAudioDevices(std::make_unique<QtAudioDevices>());
        platform().setAudioInput(std::make_unique<QtAudioInput>());

        DictationScript script;
        script.events = {{2 * kCaptureBuffer, DictationScript::Event::Kind::Hypothesis, QStringLiteral("hello")}};
        script.finalText = QStringLiteral("hello world");
        script.finalSubstitutedText = QStringLiteral("Hello world.");
        m_player->setScript(kUser, script);

        Defaults::set(SettingsKeys::bufferSize, kCaptureBuffer);
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
        signIn(kUser, kPassword);
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);
        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        m_window->loadViewIfNeeded();
        m_button = m_window->findChild<QPushButton*>(QStringLiteral("micButton"));
    }
    void TearDown() override
    {
        m_window.reset();
        NetworkMonitor::shared().resetForTesting();
        DictationStandInTest::TearDown();
    }

    // The window's settle times pass once the session has ended; then the text must have gone out.
    void expectDelivered()
    {
        ASSERT_TRUE(spinUntil([&] { return session().disconnected; }));
        platform().fakeScheduler().advance(MicViewController::finalTextDelay + 0.5);
        const QList<FakeKeySynth::Event> pastes = platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste);
        ASSERT_EQ(pastes.size(), 1);
        EXPECT_EQ(pastes[0].pasteboardText, QStringLiteral("Hello world. "));
        EXPECT_EQ(pastes[0].frontmost->name, QStringLiteral("Editor"));
        EXPECT_TRUE(session().audioDone);
        EXPECT_EQ(session().closeCode, 1000);
        EXPECT_FALSE(Platform::current().audioInput().isRunning());
    }

    std::vector<qint16> receivedSamples() const
    {
        QByteArray audio;
        for (const QByteArray& frame : session().audioFrames) {
            audio += frame;
        }
        return samplesOf(audio);
    }

    std::unique_ptr<MicViewController> m_window;
    QPushButton* m_button = nullptr;
};

TEST_F(RealCaptureDictationTest, WhatTheMicrophoneHearsReachesTheServiceAndTheFinalTextIsPasted)
{
    m_button->click();
    ASSERT_TRUE(m_window->dictating());
    // The service answers, unless the capture's time limit for its answer has ended the dictation first.
    ASSERT_TRUE(spinUntil([&] { return m_window->socketReady() || !m_window->dictating(); }));
    ASSERT_TRUE(m_window->socketReady()) << "the dictation ended before the service answered";

    const Signal signal = testSignal();
    Player player(signal.samples);
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(spinUntil([&] { return player.finished(); }));
    // Half a second more, so that the end of the signal has been captured and sent too.
    const qint64 sentAtEnd = session().audioBytes;
    ASSERT_TRUE(
        spinUntil([&] { return session().audioBytes >= sentAtEnd + AudioInput::bytesPerSecond / 2 + kCaptureBuffer; }));
    m_button->click();
    expectDelivered();

    // The service received the played signal unchanged, whole buffers of it.
    EXPECT_EQ(session().audioBytes % kCaptureBuffer, 0);
    const std::vector<qint16> received = receivedSamples();
    const auto first = std::find_if(received.begin(), received.end(), [](qint16 s) { return s != 0; });
    ASSERT_NE(first, received.end()) << "the service received only silence";
    const size_t offset = static_cast<size_t>(first - received.begin());
    const size_t start = static_cast<size_t>(signal.loud.front().first);
    const size_t length = signal.samples.size() - start;
    ASSERT_LE(offset + length, received.size());
    EXPECT_TRUE(std::equal(signal.samples.begin() + static_cast<std::ptrdiff_t>(start), signal.samples.end(),
                           received.begin() + static_cast<std::ptrdiff_t>(offset)));
}

TEST_F(RealCaptureDictationTest, AMicrophoneThatGoesAwayEndsTheDictationWithWhatWasSaidAndTellsTheUser)
{
    const QString unplugged = QStringLiteral("Quillmarsh Unplugged Microphone");
    ExtraSource source(QStringLiteral("quillmarsh_unplugged"), unplugged);
    ASSERT_TRUE(source.listed());
    Defaults::set(SettingsKeys::microphone, unplugged);

    m_button->click();
    ASSERT_TRUE(m_window->dictating());
    ASSERT_TRUE(spinUntil([&] { return m_window->socketReady() || !m_window->dictating(); }));
    ASSERT_TRUE(m_window->socketReady()) << "the dictation ended before the service answered";
    ASSERT_TRUE(spinUntil([&] { return session().audioBytes >= 3 * kCaptureBuffer; }));
    source.remove();

    ASSERT_TRUE(spinUntil([&] { return !m_window->dictating(); }));
    const QList<FakeDialogs::Alert>& alerts = platform().fakeDialogs().alerts;
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, AudioStreamer::inputErrorTitle);
    EXPECT_TRUE(alerts[0].message.startsWith(QStringLiteral("Recording stopped: "))) << alerts[0].message.toStdString();
    expectDelivered();
}

} // namespace
