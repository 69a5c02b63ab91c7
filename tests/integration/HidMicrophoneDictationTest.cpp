#include <gtest/gtest.h>
#include <memory>

#include "DictationStandInTest.h"
#include "FakeHidBackend.h"
#include "FakeKeySynth.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "SpinUntil.h"
#include "core/NetworkMonitor.h"
#include "dictation/HidMicrophoneHooks.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "microphones/HIDMonitor.h"
#include "microphones/HIDUSBDelegate.h"

namespace {

// Builds a 9-byte report with a fixed first byte and the button state in the last byte. The test
// sends 1 to press the record button and 0 to release it; every other byte stays zero.
QByteArray report(int button)
{
    QByteArray bytes(9, '\0');
    bytes[0] = static_cast<char>(128);
    bytes[8] = static_cast<char>(button);
    return bytes;
}

// A PowerMic 4 on the fake HID backend, watched on its own thread, drives the main window through the real hooks;
// the dictation runs against the stand-in over TLS.
class HidMicrophoneDictationTest : public DictationStandInTest
{
protected:
    inline static const QString kPath = QStringLiteral("/dev/hidraw0");

    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        DictationScript script;
        // The partial "hello" is sent once 2 * kBuffer = 6400 bytes have arrived, which happens
        // within the three buffers pushed while recording.
        script.events = {{2 * kBuffer, DictationScript::Event::Kind::Hypothesis, QStringLiteral("hello")}};
        script.finalText = QStringLiteral("hello world");
        script.finalSubstitutedText = QStringLiteral("Hello world.");
        m_player->setScript(kUser, script);
        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        // Push-and-hold makes the button-down report start recording and the button-up report end
        // it.
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold);
        signIn(kUser, kPassword);
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);

        platform().fakeHid().plug(FakeHidBackend::device(kPath, 0x0554, 0x0064, QStringLiteral("PowerMic 4"), 9, true,
                                                         QStringLiteral("1-2")));
        // install fills m_hooks, and the window is handed m_hooks when it is built, so the hooks
        // must be installed first.
        HidMicrophoneHooks::install(m_hooks, m_monitor);
        m_window = std::make_unique<MicViewController>(m_hooks, nullptr);
        m_window->loadViewIfNeeded();
        // The microphone is announced from the watcher's thread and chosen after the selection delay.
        ASSERT_TRUE(spinUntil([&] {
            // Each spin advances the fake clock by one selection delay, so the delayed selection
            // can fire without real time passing.
            platform().fakeScheduler().advance(HIDUSBDelegate::kSelectionDelay);
            return m_window->connectedDevice() != nullptr;
        }));
    }
    void TearDown() override
    {
        // The hook is empty when SetUp returned before installing it, hence the check. The watcher
        // is stopped before the window is destroyed.
        if (m_hooks.stopHidMonitoring) {
            m_hooks.stopHidMonitoring();
        }
        m_window.reset();
        NetworkMonitor::shared().resetForTesting();
        DictationStandInTest::TearDown();
    }

    // Collects every report written to the device, in order, so a test can compare the whole light
    // history.
    QList<QByteArray> lights() const
    {
        QList<QByteArray> sent;
        for (const FakeHidBackend::Write& write : platform().fakeHid().writes()) {
            sent.append(write.report);
        }
        return sent;
    }

    HIDMonitor m_monitor{0.01};
    MainWindowHooks m_hooks;
    std::unique_ptr<MicViewController> m_window;
};

TEST_F(HidMicrophoneDictationTest, TheRecordButtonHeldAndReleasedDictatesWithTheLightRedMeanwhile)
{
    // Choosing the device stores its product name as the HID device setting.
    EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), QStringLiteral("PowerMic 4"));
    const QByteArray red = QByteArray::fromHex("0200000000000c0000");
    const QByteArray off = QByteArray::fromHex("020000000000000000");

    platform().fakeHid().pushReport(kPath, report(1));
    ASSERT_TRUE(spinUntil([&] { return m_window->dictating(); }));
    // Exactly one write so far: the light turned red when recording began.
    EXPECT_EQ(lights(), QList<QByteArray>{red});
    ASSERT_TRUE(spinUntil([&] { return m_window->socketReady(); }));
    input().pushBuffers(3);

    platform().fakeHid().pushReport(kPath, report(0));
    ASSERT_TRUE(spinUntil([&] { return !m_window->dictating(); }));
    EXPECT_EQ(lights(), (QList<QByteArray>{red, off}));
    // This buffer, pushed after the release, ends the audio, which lets the session close.
    input().pushBuffers(1);
    ASSERT_TRUE(spinUntil([&] { return session().disconnected; }));
    // The final text waits finalTextDelay before it is pasted; advancing half a second past that
    // lets the paste go out.
    platform().fakeScheduler().advance(MicViewController::finalTextDelay + 0.5);

    const QList<FakeKeySynth::Event> pastes = platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste);
    ASSERT_EQ(pastes.size(), 1);
    // The paste is the substituted final text with a trailing space added.
    EXPECT_EQ(pastes[0].pasteboardText, QStringLiteral("Hello world. "));
    EXPECT_EQ(pastes[0].frontmost->name, QStringLiteral("Editor"));
    EXPECT_TRUE(session().audioDone);
    // 1000 is the WebSocket normal-closure code.
    EXPECT_EQ(session().closeCode, 1000);
}

} // namespace
