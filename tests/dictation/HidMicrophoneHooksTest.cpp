/*
 * Drives HidMicrophoneHooks on a fake HID backend and a fake scheduler, with no window, and checks
 * what the window's callbacks receive. SetUp plugs one fake device before install fills m_hooks
 * with functions that use m_monitor. start registers the callbacks for commands and for the
 * connected device. processUntil pumps the event loop while advancing the fake clock until a
 * callback has fired. The tests then check the device handed over, a button command, the light
 * written back, the audio input chosen, and that stopping hands back null and closes the device.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

#include "DictationTestSupport.h"
#include "FakeAudioDevices.h"
#include "FakeHidBackend.h"
#include "FakeScheduler.h"
#include "dictation/HidMicrophoneHooks.h"
#include "microphones/HIDMonitor.h"
#include "microphones/HIDUSBDelegate.h"
#include "microphones/RFDevice.h"

namespace {

// The main window's HID hooks on the fake backend, without a window: what the window is told and when.
class HidMicrophoneHooksTest : public DictationTest
{
protected:
    inline static const QString kPath = QStringLiteral("/dev/hidraw0");

    void SetUp() override
    {
        DictationTest::SetUp();
        // The device is plugged before install and start, so it is present as soon as monitoring
        // begins.
        platform().fakeHid().plug(FakeHidBackend::device(kPath, 0x0554, 0x1001, QStringLiteral("PowerMicII-NS"), 3));
        HidMicrophoneHooks::install(m_hooks, m_monitor);
    }
    void TearDown() override
    {
        // The stop hook is called only when install set one; the monitor is stopped directly as
        // well.
        if (m_hooks.stopHidMonitoring) {
            m_hooks.stopHidMonitoring();
        }
        m_monitor.stopMonitoring();
        DictationTest::TearDown();
    }

    void start()
    {
        // connected also receives the null device that a stop announces, so tests read its last
        // entry.
        m_hooks.startHidMonitoring([this](const QString& command) { commands.append(command); },
                                   [this](RFDevice* device) { connected.append(device); });
    }
    // Runs the event loop, with the selection delay passing on the fake clock, until `done` holds; the limit only
    // ends a test that has already failed.
    template <typename Predicate> bool processUntil(Predicate done)
    {
        // Ten seconds of real time on the deadline.
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Each turn advances the fake clock by the whole selection delay, so a delayed
            // selection becomes due after one turn.
            platform().fakeScheduler().advance(HIDUSBDelegate::kSelectionDelay);
        }
        // Re-checks done() so that the result reflects the final state, and is false on a timeout.
        return done();
    }

    HIDMonitor m_monitor{0.01};
    MainWindowHooks m_hooks;
    QStringList commands;
    QList<RFDevice*> connected;
};

TEST_F(HidMicrophoneHooksTest, TheChosenMicrophoneReachesTheWindowAndIsTakenBackBeforeItGoes)
{
    start();
    // ASSERT ends the test if the device never arrives, since the steps below use it.
    ASSERT_TRUE(processUntil([&] { return !connected.isEmpty(); }));
    RFDevice* microphone = connected.last();
    ASSERT_NE(microphone, nullptr);
    EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), QStringLiteral("PowerMicII-NS"));

    // A raw input report from the plugged device.
    platform().fakeHid().pushReport(kPath, QByteArray::fromHex("000400"));
    ASSERT_TRUE(processUntil([&] { return !commands.isEmpty(); }));
    EXPECT_EQ(commands, QStringList{QStringLiteral("RECORD")});

    // The light follows the device's own model, whatever the window passes along.
    m_hooks.writeMicrophoneLight(*microphone, QStringLiteral("Green"), QStringLiteral("PowerMic 4"));
    // Exactly one report is written for the light.
    ASSERT_EQ(platform().fakeHid().writes().size(), 1);
    EXPECT_EQ(platform().fakeHid().writes()[0].report, QByteArray::fromHex("00020000"));

    m_hooks.stopHidMonitoring();
    // Stopping hands the window a null device, so the window drops its pointer before the device
    // object goes.
    EXPECT_EQ(connected.last(), nullptr);
    EXPECT_FALSE(m_monitor.isMonitoring());
    // No device handle remains open after the stop.
    EXPECT_EQ(platform().fakeHid().openCount(), 0);
}

TEST_F(HidMicrophoneHooksTest, AStartAfterAStopAnnouncesThePluggedMicrophoneAgain)
{
    start();
    ASSERT_TRUE(processUntil([&] { return !connected.isEmpty(); }));
    m_hooks.stopHidMonitoring();
    // Clearing the record after the stop means that only announcements from the second start
    // count.
    connected.clear();
    start();
    // Waits for a non-null entry, so a null that the restart might announce does not end the wait.
    ASSERT_TRUE(processUntil([&] { return !connected.isEmpty() && connected.last() != nullptr; }));
    EXPECT_EQ(connected.last()->deviceInfo().name, QStringLiteral("PowerMicII-NS"));
}

TEST_F(HidMicrophoneHooksTest, TheChosenMicrophoneRecordsFromTheInputTheSoundServerNamedAfterIt)
{
    // Sound servers describe an input by product and profile, and list the monitors of outputs among the inputs.
    FakeAudioDevices& audio = platform().fakeAudioDevices();
    audio.inputs = {QStringLiteral("Built-in Audio Analog Stereo"), QStringLiteral("PowerMicII-NS Mono"),
                    QStringLiteral("Monitor of PowerMicII-NS Mono")};
    start();
    ASSERT_TRUE(processUntil([&] { return !connected.isEmpty(); }));
    // The input named after the device is chosen, not the monitor entry whose name also contains
    // it.
    EXPECT_EQ(audio.selected, QStringLiteral("PowerMicII-NS Mono"));
    EXPECT_EQ(Defaults::get(SettingsKeys::microphone), QStringLiteral("PowerMicII-NS Mono"));
    EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), QStringLiteral("PowerMicII-NS"));
}

TEST_F(HidMicrophoneHooksTest, AMicrophoneWithoutAnInputOfItsOwnLeavesTheChosenInput)
{
    FakeAudioDevices& audio = platform().fakeAudioDevices();
    audio.inputs = {QStringLiteral("Built-in Audio Analog Stereo"), QStringLiteral("USB Headset Mono")};
    audio.selected = QStringLiteral("USB Headset Mono");
    start();
    ASSERT_TRUE(processUntil([&] { return !connected.isEmpty(); }));
    // No selection is requested at all, and the microphone setting is never stored.
    EXPECT_TRUE(audio.selectionRequests.isEmpty());
    EXPECT_EQ(audio.selected, QStringLiteral("USB Headset Mono"));
    EXPECT_FALSE(Defaults::hasStoredValue(SettingsKeys::microphone));
}

} // namespace
