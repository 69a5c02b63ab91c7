/*
 * Drives the HID USB delegate through the notifications the device watcher would post, then checks
 * what it tells a recording window and which defaults it writes. Each test builds a fresh delegate
 * wired to a RecordingWindow and to callbacks that log audio-input switches and store the HID
 * device name and active flag. Devices are announced, and then the fake scheduler is advanced by
 * the selection delay so that the deferred choice runs. Table-driven tests reset the defaults, the
 * window and the delegate for each row, so rows never share state.
 */
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "FakeDialogs.h"
#include "HidTestSupport.h"
#include "LogCapture.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "microphones/HIDUSBDelegate.h"

namespace {

// Expected activeMicName once the chosen microphone is removed and no other takes over.
const QString kBuiltIn = QStringLiteral("Built-in Microphone");

// Fixture that owns the delegate under test and the window it reports to; the delegate is made
// only after the base fixture has installed a fresh fake platform and reset the defaults.
class HIDUSBDelegateTest : public HidTest
{
protected:
    void SetUp() override
    {
        HidTest::SetUp();
        // Must follow HidTest::SetUp so the delegate is created against the newly installed fake
        // platform and the emptied defaults.
        makeDelegate();
    }

    void makeDelegate()
    {
        // The callbacks stand in for the delegate's outside effects, so tests can read them back:
        // audioInputs for the audio input switch, and the defaults for the HID device name and
        // active flag.
        HIDUSBDelegate::Calls calls;
        // Appends one name per call, so a test can tell one switch from several.
        calls.setDevice = [this](const HIDDevice& microphone) { audioInputs.append(microphone.name); };
        calls.setHIDDevice = [](const QString& name, bool active) {
            Defaults::set(SettingsKeys::hidDevice, name);
            Defaults::set(SettingsKeys::hidActive, active);
        };
        // Reassigning destroys any previous delegate, which lets the table rows start over within
        // one test.
        m_delegate = std::make_unique<HIDUSBDelegate>(calls);
        // The window receives the chosen device and the commands decoded from reports.
        m_delegate->setDelegate(&m_window);
    }

    // Announces the devices and lets their selection delays pass.
    void plugIn(const QList<HIDDevice>& devices)
    {
        // All devices in the list are announced at the same fake time, so the single advance below
        // runs every pending selection for this group.
        for (const HIDDevice& device : devices) {
            announce(device);
        }
        // Earlier groups' delays have already passed, so each call to plugIn settles only its own
        // group.
        scheduler().advance(HIDUSBDelegate::kSelectionDelay);
    }

    // Yields an empty string when nothing is chosen, so comparisons never dereference a null
    // device.
    QString chosenName() const { return m_window.device ? m_window.device->deviceInfo().name : QString(); }
    QStringList alertTexts() const
    {
        QStringList texts;
        for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
            // Checked per alert, so a wrong title fails even when the message texts match.
            EXPECT_EQ(alert.title, QStringLiteral("Warning"));
            texts.append(alert.message);
        }
        return texts;
    }

    // Replaced wholesale in table tests; the delegate holds a pointer to this member, not to a
    // copy.
    RecordingWindow m_window;
    // Held by unique_ptr so tests can destroy the delegate while a selection is pending or an
    // alert is showing.
    std::unique_ptr<HIDUSBDelegate> m_delegate;
    // Names passed to the setDevice callback, in call order.
    QStringList audioInputs;
};

// --- reports to commands ---

struct ReportCase
{
    const char* name;
    TestMicrophone model;
    // Written to the quillmarshkeys setting before any report is sent, selecting the alternative
    // key map.
    bool quillmarshkeys;
    // Posted in order from the chosen microphone.
    QList<QByteArray> reports;
    // Expected commands in order; an empty list means no report may run a command.
    QStringList commands;
};

TEST_F(HIDUSBDelegateTest, ReportsOfTheChosenMicrophoneBecomeCommands)
{
    // press and release differ only in their last byte, which is what the held-and-released rows
    // exercise.
    const QByteArray press = bytes({128, 0, 0, 0, 0, 0, 0, 0, 1});
    const QByteArray release = bytes({128, 0, 0, 0, 0, 0, 0, 0, 0});
    // Rows of 9-byte models show a key acting once until a different report arrives, while the
    // 3-byte rows show that model's family acting on every report and being read from the start
    // instead of the end.
    const std::vector<ReportCase> cases = {
        {"a held record button acts once, its release once",
         kPowerMic4,
         false,
         {press, press, release},
         {"RECORD", "RELEASE"}},
        {"the same button after a release acts again",
         kSpeechMikeIII,
         false,
         {press, release, press},
         {"RECORD", "RELEASE", "RECORD"}},
        {"keys joined without a separator collide",
         kPowerMic4,
         false,
         {bytes({12, 0, 0, 0, 0, 0, 0, 80, 1}), bytes({128, 0, 0, 0, 0, 0, 0, 0, 1})},
         {"RECORD"}},
        {"a longer report is read from its end",
         kPowerMic4,
         false,
         {bytes({7, 128, 0, 0, 0, 0, 0, 0, 0, 2})},
         {"STOP"}},
        {"a report of 8 bytes is ignored, and is no release",
         kPowerMic4,
         false,
         {press, bytes({128, 0, 0, 0, 0, 0, 0, 0}), press},
         {"RECORD"}},
        {"play is a voice shortcut on the standard map",
         kPowerMic4,
         false,
         {bytes({128, 0, 0, 0, 0, 0, 0, 0, 4})},
         {"VOICESHORTCUT"}},
        {"play does nothing on the Quillmarsh map", kPowerMic4, true, {bytes({128, 0, 0, 0, 0, 0, 0, 0, 4})}, {}},
        {"end of line transfers on the standard map only",
         kSpeechMikeIII,
         false,
         {bytes({128, 0, 0, 0, 0, 0, 0, 0, 32})},
         {"TRANSFERTEXT"}},
        {"F2, info, moving and laid down give nothing",
         kPowerMic4,
         false,
         {bytes({128, 0, 0, 0, 0, 0, 0, 4, 0}), bytes({128, 0, 0, 0, 0, 0, 0, 0, 128}),
          bytes({158, 0, 0, 0, 0, 0, 0, 0, 0}), bytes({158, 0, 0, 0, 0, 0, 0, 0, 1})},
         {}},
        {"F1 and F4 open the history and the picker",
         kPowerMic4,
         true,
         {bytes({128, 0, 0, 0, 0, 0, 0, 2, 0}), bytes({128, 0, 0, 0, 0, 0, 0, 16, 0})},
         {"CLIPHISTORY", "SCPOPUP"}},
        {"a 3-byte report acts every time",
         kPowerMicII,
         false,
         {bytes({0, 4, 0}), bytes({0, 4, 0})},
         {"RECORD", "RECORD"}},
        {"the transfer button on the standard map", kPowerMicII, false, {bytes({0, 0, 1})}, {}},
        {"the transfer button on the Quillmarsh map", kPowerMicII, true, {bytes({0, 0, 1})}, {"TRANSFERTEXT"}},
        {"accept dictation differs between the maps", kPowerMicII, true, {bytes({0, 1, 0})}, {"VOICESHORTCUT"}},
        {"3-byte navigation and side buttons",
         kPowerMicII,
         false,
         {bytes({0, 2, 0}), bytes({0, 8, 0}), bytes({0, 128, 0}), bytes({0, 0, 2}), bytes({0, 0, 0})},
         {"PREVFIELD", "NEXTFIELD", "SCPOPUP", "CLIPHISTORY", "RELEASE"}},
        {"a 3-byte family report shorter than 3 bytes is ignored", kPowerMicII, false, {bytes({0, 4})}, {}},
        {"a longer 3-byte family report is read from its start", kPowerMicII, false, {bytes({0, 4, 0, 9})}, {"RECORD"}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Defaults, window and delegate are all renewed, so a chosen device or a setting from the
        // previous row cannot leak in.
        UserDefaults::resetForTests();
        m_window = RecordingWindow{};
        makeDelegate();
        // Set after the fresh delegate exists but before the microphone is plugged in and reports
        // arrive.
        Defaults::set(SettingsKeys::quillmarshkeys, c.quillmarshkeys);
        const HIDDevice microphone = record(c.model, 1);
        plugIn({microphone});
        // On failure this ends the whole test, skipping the later rows, since no commands could be
        // expected without a chosen device.
        ASSERT_EQ(chosenName(), QString::fromLatin1(c.model.product));
        for (const QByteArray& data : c.reports) {
            report(microphone, data);
        }
        EXPECT_EQ(m_window.commands, c.commands);
    }
}

// An undecodable report clears the active key but keeps the last pressed one, so the same button
// is still treated as held afterwards.
TEST_F(HIDUSBDelegateTest, ARepeatedKeyIsKeptAsTheLastPressedAcrossUndecodableReports)
{
    const HIDDevice microphone = record(kPowerMic4, 1);
    plugIn({microphone});
    report(microphone, bytes({128, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(m_delegate->activeKey(), QStringLiteral("12801"));
    // A 3-byte report from a 9-byte model cannot be decoded.
    report(microphone, bytes({128, 0, 0}));
    EXPECT_EQ(m_delegate->activeKey(), QString());
    EXPECT_EQ(m_delegate->lastKeyPressed(), QStringLiteral("12801"));
}

// Without advancing past the selection delay nothing is chosen, so the delegate logs that it
// cannot get the product ID and drops the report.
TEST_F(HIDUSBDelegateTest, AReportBeforeAnyMicrophoneIsChosenGivesNoCommand)
{
    LogCapture logs;
    const HIDDevice microphone = record(kPowerMic4, 1);
    announce(microphone);
    report(microphone, bytes({128, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(m_window.commands.isEmpty());
    EXPECT_TRUE(logs.messages().contains(QStringLiteral("Unable to get product ID")));
}

// Two devices of the same model: the first announced is chosen, and reports are matched to it by
// device handle, not by model.
TEST_F(HIDUSBDelegateTest, TheButtonsOfARefusedSecondMicrophoneDoNothing)
{
    const HIDDevice chosen = record(kPowerMic4, 1);
    const HIDDevice refused = record(kPowerMic4, 2);
    plugIn({chosen, refused});
    ASSERT_EQ(m_window.device->deviceInfo().device, chosen.device);
    report(refused, bytes({128, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(m_window.commands.isEmpty());
    report(chosen, bytes({128, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(m_window.commands, QStringList{QStringLiteral("RECORD")});
}

// --- choosing the microphone ---

TEST_F(HIDUSBDelegateTest, TheFirstSupportedMicrophoneIsChosenOneAndAHalfSecondsAfterItsAnnouncement)
{
    // The selection fires exactly at the delay: 0.1 before it the device is neither chosen nor
    // even listed, and at the full delay every effect appears together.
    const HIDDevice microphone = record(kSpeechMikeIII, 1);
    announce(microphone);
    scheduler().advance(HIDUSBDelegate::kSelectionDelay - 0.1);
    EXPECT_EQ(m_window.device, nullptr);
    EXPECT_TRUE(m_delegate->devices().isEmpty());
    scheduler().advance(0.1);
    EXPECT_EQ(chosenName(), QStringLiteral("SpeechMike III"));
    EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), QStringLiteral("SpeechMike III"));
    EXPECT_TRUE(Defaults::get(SettingsKeys::hidActive));
    EXPECT_EQ(Defaults::get(SettingsKeys::activeMicName), QStringLiteral("SpeechMike III"));
    EXPECT_EQ(audioInputs, QStringList{QStringLiteral("SpeechMike III")});
}

struct SelectionCase
{
    const char* name;
    // E.g. two groups give two plugIn calls, so the second group's warnings come after the first
    // group has been settled.
    QList<QList<HIDDevice>> announcements; // each group followed by the selection delay
    // Backend handle of the device the window should end up with.
    HidBackend::Handle chosen;             // 0: none
    // Expected alert messages in the order they were raised.
    QStringList warnings;
};

TEST_F(HIDUSBDelegateTest, SelectionAndWarnings)
{
    // Warning texts come from the delegate's own function, so the rows compare against the exact
    // messages without spelling them out.
    const QString pm4Warning = HIDUSBDelegate::multipleMicrophonesWarning(QStringLiteral("PowerMic 4"));
    const QString pmiiWarning = HIDUSBDelegate::multipleMicrophonesWarning(QStringLiteral("PowerMicII-NS"));
    // In the last row the second announcement warns about device 2; the third warns about device 2
    // again and then about device 3, giving three alerts in that order.
    const std::vector<SelectionCase> cases = {
        {"of two SpeechMike interfaces only the one with 9-byte reports is used, without a warning",
         {{record(kSpeechMikeIII, 1, 64), record(kSpeechMikeIII, 2, 9)}},
         2,
         {}},
        {"a PowerMic 4 after a PowerMicII-NS is refused with its warning",
         {{record(kPowerMicII, 1)}, {record(kPowerMic4, 2)}},
         1,
         {pm4Warning}},
        {"a PowerMicII-NS of any report size is supported", {{record(kPowerMicII, 1, 64)}}, 1, {}},
        {"a PowerMic 4 without 9-byte reports is not supported", {{record(kPowerMic4, 1, 3)}}, 0, {}},
        {"an unknown product is listed but never chosen",
         {{HIDDevice::init(FakeHidBackend::device(QStringLiteral("/dev/hidraw1"), 0x0554, 0x0064, QString(), 9), 1)}},
         0,
         {}},
        {"each announcement warns again about every further microphone",
         {{record(kPowerMic4, 1)}, {record(kPowerMicII, 2)}, {record(kPowerMic4, 3)}},
         1,
         {pmiiWarning, pmiiWarning, pm4Warning}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        // Alerts are cleared per row, since the fake dialogs outlive makeDelegate.
        platform().fakeDialogs().reset();
        m_window = RecordingWindow{};
        makeDelegate();
        int listed = 0;
        for (const QList<HIDDevice>& group : c.announcements) {
            plugIn(group);
            // Every announced device is counted, including unsupported, unknown and refused ones,
            // because devices() lists them all.
            listed += static_cast<int>(group.size());
        }
        EXPECT_EQ(m_delegate->devices().size(), listed);
        // 0 when the window has no device.
        EXPECT_EQ(m_window.device ? m_window.device->deviceInfo().device : 0, c.chosen);
        // hidActive is true exactly when some device was chosen.
        EXPECT_EQ(Defaults::get(SettingsKeys::hidActive), c.chosen != 0);
        EXPECT_EQ(alertTexts(), c.warnings);
    }
}

// The delegate is destroyed with its selection still scheduled; when the timer fires, the window
// is never told of a device and the defaults stay at their reset values.
TEST_F(HIDUSBDelegateTest, ASelectionDueAfterTheDelegateIsGoneDoesNothing)
{
    announce(record(kPowerMic4, 1));
    m_delegate.reset();
    scheduler().advance(HIDUSBDelegate::kSelectionDelay);
    EXPECT_TRUE(m_window.devicesSet.isEmpty());
    EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), QString());
    EXPECT_FALSE(Defaults::get(SettingsKeys::hidActive));
}

TEST_F(HIDUSBDelegateTest, AWarningDuringWhichTheDelegateIsDroppedEndsTheWalk)
{
    // The first device is chosen and the second is refused, so the next announcement has one
    // further microphone to warn about before device 3.
    plugIn({record(kPowerMic4, 1), record(kPowerMic4, 2)});
    platform().fakeDialogs().reset();
    // Destroying the delegate at the first alert must stop the walk, so device 3 gets no warning
    // of its own.
    platform().fakeDialogs().onAlert = [this](const FakeDialogs::Alert&) { m_delegate.reset(); };
    plugIn({record(kPowerMicII, 3)});
    EXPECT_EQ(alertTexts(), QStringList{HIDUSBDelegate::multipleMicrophonesWarning(QStringLiteral("PowerMic 4"))});
}

// The chosen device is removed while the warning for the refused ones is showing; afterwards the
// choice, the stored name and the listing must all agree on the second device.
TEST_F(HIDUSBDelegateTest, AWarningDuringWhichTheChosenMicrophoneGoesAwayLeavesAConsistentChoice)
{
    const HIDDevice first = record(kPowerMic4, 1);
    const HIDDevice second = record(kSpeechMikeIII, 2);
    const HIDDevice third = record(kPowerMicII, 3);
    plugIn({first, second});
    platform().fakeDialogs().reset();
    bool removed = false;
    // The guard removes the device only once, even if further alerts are shown during the same
    // walk.
    platform().fakeDialogs().onAlert = [&](const FakeDialogs::Alert&) {
        if (!removed) {
            removed = true;
            remove(first);
        }
    };
    plugIn({third});
    ASSERT_NE(m_window.device, nullptr);
    EXPECT_EQ(m_window.device->deviceInfo().device, second.device);
    EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), QStringLiteral("SpeechMike III"));
    // The removed first device is gone, leaving the second and third.
    EXPECT_EQ(m_delegate->devices().size(), 2);
}

// --- removal ---

struct RemovalCase
{
    const char* name;
    // Announced with one plugIn call, so the first in the list is the one chosen.
    QList<HIDDevice> plugged;
    // Announced or not; a never-announced device must change nothing.
    HIDDevice removed;
    // Backend handle expected on the window after the removal; 0 means none.
    HidBackend::Handle chosenAfter; // 0: none
    QString hidDevice;
    bool hidActive;
    QString activeMicName;
};

TEST_F(HIDUSBDelegateTest, Removals)
{
    const HIDDevice pm4 = record(kPowerMic4, 1);
    const HIDDevice pmii = record(kPowerMicII, 2);
    // Handle 9 is never plugged in by any row.
    const HIDDevice stranger = record(kSpeechMikeIII, 9);
    const std::vector<RemovalCase> cases = {
        {"the chosen microphone", {pm4}, pm4, 0, QString(), false, kBuiltIn},
        {"a microphone never listed changes nothing",
         {pm4},
         stranger,
         1,
         QStringLiteral("PowerMic 4"),
         true,
         QStringLiteral("PowerMic 4")},
        {"the refused second microphone leaves the choice",
         {pm4, pmii},
         pmii,
         1,
         QStringLiteral("PowerMic 4"),
         true,
         QStringLiteral("PowerMic 4")},
        {"a refused microphone's going raises no warning about a third",
         {pm4, pmii, record(kSpeechMikeIII, 3)},
         pmii,
         1,
         QStringLiteral("PowerMic 4"),
         true,
         QStringLiteral("PowerMic 4")},
        {"the chosen one with a second plugged in hands over to it",
         {pm4, pmii},
         pm4,
         2,
         QStringLiteral("PowerMicII-NS"),
         true,
         QStringLiteral("PowerMicII-NS")},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        m_window = RecordingWindow{};
        makeDelegate();
        plugIn(c.plugged);
        // Alerts raised while plugging in are cleared, so the check below sees only what the
        // removal itself raised.
        platform().fakeDialogs().reset();
        remove(c.removed);
        EXPECT_EQ(m_window.device ? m_window.device->deviceInfo().device : 0, c.chosenAfter);
        EXPECT_EQ(Defaults::get(SettingsKeys::hidDevice), c.hidDevice);
        EXPECT_EQ(Defaults::get(SettingsKeys::hidActive), c.hidActive);
        EXPECT_EQ(Defaults::get(SettingsKeys::activeMicName), c.activeMicName);
        // Neither a handover to a refused microphone nor the loss of one may raise a warning.
        EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
        // The removed device must be dropped from the listing in every row.
        for (const std::shared_ptr<RFDevice>& device : m_delegate->devices()) {
            EXPECT_NE(device->deviceInfo().device, c.removed.device);
        }
    }
}

// A removal posted before the delay runs cancels the pending choice; the device is never even
// listed.
TEST_F(HIDUSBDelegateTest, AMicrophoneUnpluggedWithinTheSelectionDelayIsNeverChosen)
{
    const HIDDevice microphone = record(kPowerMic4, 1);
    announce(microphone);
    remove(microphone);
    scheduler().advance(HIDUSBDelegate::kSelectionDelay);
    EXPECT_TRUE(m_delegate->devices().isEmpty());
    EXPECT_EQ(m_window.device, nullptr);
    EXPECT_FALSE(Defaults::get(SettingsKeys::hidActive));
}

} // namespace
