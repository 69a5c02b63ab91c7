/*
 * Tests listing and choosing audio inputs against fake devices. Inputs are listed with ids
 * counting from 1 in the order the system gives them, and an empty system list gives an empty list
 * rather than a failure. setDevice selects a known name and stores it as the microphone setting;
 * an unknown name sends no selection request and leaves both the selection and the setting alone.
 */
#include "dictation/AudioInputDevices.h"
#include "DictationTestSupport.h"
#include "FakeAudioDevices.h"

namespace {

class AudioInputDevicesTest : public DictationTest
{
protected:
    FakeAudioDevices& devices() { return platform().fakeAudioDevices(); }
};

TEST_F(AudioInputDevicesTest, ListsTheInputsInTheSystemsOrder)
{
    devices().inputs = {QStringLiteral("Built-in Microphone"), QStringLiteral("PowerMic 4")};
    const auto inputs = getInputDevices();
    ASSERT_TRUE(inputs);
    EXPECT_EQ(*inputs,
              (QList<InputDevice>{{1, QStringLiteral("Built-in Microphone")}, {2, QStringLiteral("PowerMic 4")}}));
    devices().inputs.clear();
    EXPECT_EQ(getInputDevices(), QList<InputDevice>{});
}

TEST_F(AudioInputDevicesTest, ChoosingAnInputSelectsItAndRemembersItsName)
{
    // The name appears twice, and the checks cover only the selected name and the stored setting,
    // not which of the two entries was chosen.
    devices().inputs = {QStringLiteral("USB Headset"), QStringLiteral("PowerMic 4"), QStringLiteral("PowerMic 4")};
    setDevice(QStringLiteral("PowerMic 4"));
    EXPECT_EQ(devices().selected, QStringLiteral("PowerMic 4"));
    EXPECT_EQ(Defaults::get(SettingsKeys::microphone), QStringLiteral("PowerMic 4"));
}

TEST_F(AudioInputDevicesTest, AnUnknownNameChangesNothing)
{
    devices().selected = QStringLiteral("USB Headset");
    setDevice(QStringLiteral("Speaker"));
    EXPECT_TRUE(devices().selectionRequests.isEmpty());
    EXPECT_EQ(devices().selected, QStringLiteral("USB Headset"));
    // The setting keeps the value the test starts with; the failed choice does not write "Speaker"
    // or anything else.
    EXPECT_EQ(Defaults::get(SettingsKeys::microphone), QStringLiteral("Built-in Microphone"));
}

} // namespace
