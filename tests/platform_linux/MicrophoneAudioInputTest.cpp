/*
 * Matches a dictation microphone, known by its hidraw node and product name, to the audio input it
 * records on. The fixture lays out a small sysfs tree in a temporary directory. soundCardNames
 * follows that tree from the node to the sound card on the same USB device and gives the card's
 * udev-style and ALSA names. find looks for those names, then for the product name, in a list of
 * inputs and returns an index or -1. The last test uses the real device list instead.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/audio/MicrophoneAudioInput.h"

namespace {

using Input = MicrophoneAudioInput::Input;

// A sysfs tree of a laptop with an onboard sound card and two dictation microphones on USB: a PowerMic 4 (its
// buttons on hidraw3, its sound card card1) and a SpeechMike III (buttons on hidraw5, sound card card2, with a
// serial number), plus an RF receiver (hidraw6) that has no sound card.
class MicrophoneAudioInputTest : public ::testing::Test
{
protected:
    // The USB bus under its PCI controller, relative to the tree's root; each device and its
    // interfaces sit below it as they do in sysfs.
    inline static const QString kPci = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1");

    // Each hidraw node and each USB sound card hang off different interfaces of one device, so a
    // card is found only by going up from the node's interface to the device.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        usbDevice(QStringLiteral("1-2"), "2", "Nuance", "PowerMic 4", "");
        usbDevice(QStringLiteral("1-3"), "3", "Speech Processing Solutions GmbH", "SpeechMike III", "SN 0042");
        // The receiver: no name files are written for it and no sound card is added.
        usbDevice(QStringLiteral("1-4"), "4", "", "", "");
        hidraw(QStringLiteral("hidraw3"), kPci + QStringLiteral("/1-2/1-2:1.3/0003:0554:0064.0005"));
        hidraw(QStringLiteral("hidraw5"), kPci + QStringLiteral("/1-3/1-3:1.2/0003:0911:0C1C.0007"));
        hidraw(QStringLiteral("hidraw6"), kPci + QStringLiteral("/1-4/1-4:1.0/0003:0554:1001.0008"));
        // card0 sits on the PCI controller, under no USB device, so no node's lookup reaches it.
        soundCard(QStringLiteral("card0"), QStringLiteral("devices/pci0000:00/0000:00:1f.3"), "PCH");
        soundCard(QStringLiteral("card1"), kPci + QStringLiteral("/1-2/1-2:1.0"), "PowerMic4");
        soundCard(QStringLiteral("card2"), kPci + QStringLiteral("/1-3/1-3:1.0"), "III");
    }

    // Parent directories are made first, since the tree is written file by file.
    void write(const QString& relative, const QByteArray& contents)
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Symbolic links stand for sysfs class entries, whose device link points into the devices
    // tree.
    void link(const QString& target, const QString& linkName)
    {
        QDir().mkpath(QFileInfo(m_root.filePath(linkName)).path());
        ASSERT_TRUE(QFile::link(m_root.filePath(target), m_root.filePath(linkName)));
    }
    // Name files are left out when empty, as real devices may lack them. The vendor and product
    // ids are the same for every device, so only the tree's links tell the devices apart.
    void usbDevice(const QString& name, const QByteArray& devpath, const QByteArray& manufacturer,
                   const QByteArray& product, const QByteArray& serial)
    {
        const QString dir = kPci + QLatin1Char('/') + name + QLatin1Char('/');
        write(dir + QStringLiteral("busnum"), "1\n");
        write(dir + QStringLiteral("devpath"), devpath + "\n");
        write(dir + QStringLiteral("idVendor"), "0554\n");
        write(dir + QStringLiteral("idProduct"), "1001\n");
        if (!manufacturer.isEmpty()) {
            write(dir + QStringLiteral("manufacturer"), manufacturer + "\n");
        }
        if (!product.isEmpty()) {
            write(dir + QStringLiteral("product"), product + "\n");
        }
        if (!serial.isEmpty()) {
            write(dir + QStringLiteral("serial"), serial + "\n");
        }
    }
    void hidraw(const QString& node, const QString& device)
    {
        write(device + QStringLiteral("/uevent"), "DRIVER=hid-generic\n");
        link(device, QStringLiteral("class/hidraw/") + node + QStringLiteral("/device"));
    }
    // The card's interface number is that of the audio interface it sits on.
    void soundCard(const QString& card, const QString& interface, const QByteArray& alsaId)
    {
        // This 00 becomes the trailing -00 of the udev-style name.
        write(interface + QStringLiteral("/bInterfaceNumber"), "00\n");
        // The ALSA card id, given back as CARD=<id>.
        write(QStringLiteral("class/sound/") + card + QStringLiteral("/id"), alsaId + "\n");
        link(interface, QStringLiteral("class/sound/") + card + QStringLiteral("/device"));
    }

    QTemporaryDir m_root;
};

TEST_F(MicrophoneAudioInputTest, TheSoundCardOnTheMicrophonesUsbDeviceIsNamedAsUdevNamesIt)
{
    // hidraw3 leads to device 1-2 and card1. Manufacturer and product, with spaces turned to
    // underscores and joined by one, then a hyphen and the interface number, give the udev-style
    // name, which comes before the ALSA one.
    EXPECT_EQ(MicrophoneAudioInput::soundCardNames(QStringLiteral("/dev/hidraw3"), m_root.path()),
              (QStringList{QStringLiteral("usb-Nuance_PowerMic_4-00"), QStringLiteral("CARD=PowerMic4")}));
    // The serial, present on device 1-3 only, follows the product in the same way.
    EXPECT_EQ(MicrophoneAudioInput::soundCardNames(QStringLiteral("/dev/hidraw5"), m_root.path()),
              (QStringList{QStringLiteral("usb-Speech_Processing_Solutions_GmbH_SpeechMike_III_SN_0042-00"),
                           QStringLiteral("CARD=III")}));
    // A node whose device has no card and a node absent from the tree both give an empty list.
    EXPECT_TRUE(MicrophoneAudioInput::soundCardNames(QStringLiteral("/dev/hidraw6"), m_root.path()).isEmpty());
    EXPECT_TRUE(MicrophoneAudioInput::soundCardNames(QStringLiteral("/dev/hidraw9"), m_root.path()).isEmpty());
}

TEST_F(MicrophoneAudioInputTest, TheMicrophonesInputIsFoundByItsUsbDeviceElseByItsName)
{
    const Input onboard{QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"),
                        QStringLiteral("Built-in Audio Analog Stereo")};
    const Input webcam{QStringLiteral("alsa_input.usb-046d_HD_Pro_Webcam_C920-02.analog-stereo"),
                       QStringLiteral("HD Pro Webcam C920 Analog Stereo")};
    struct Case
    {
        const char* what;
        QList<Input> inputs;
        const char* node;
        const char* product;
        int expected;
    };
    // Read together, the cases rank the rules: an id holding the udev-style name matches, but a
    // monitor's does not; an ALSA id holding CARD=<id> matches; with no card in the tree, a
    // description holding the product name in any case matches. Where the id alone names the card,
    // a description without the product name still matches, and where only a monitor is named
    // after it, nothing does.
    const QList<Case> cases = {
        {"PulseAudio: its card's input, not the monitor named after it",
         {onboard,
          {QStringLiteral("alsa_output.usb-Nuance_PowerMic_4-00.mono-fallback.monitor"),
           QStringLiteral("Monitor of PowerMic 4 Mono")},
          {QStringLiteral("alsa_input.usb-Nuance_PowerMic_4-00.mono-fallback"), QStringLiteral("PowerMic 4 Mono")},
          webcam},
         "/dev/hidraw3",
         "PowerMic 4",
         2},
        {"PipeWire describes the card by the hardware database's name",
         {onboard,
          {QStringLiteral("alsa_input.usb-Nuance_PowerMic_4-00.mono-fallback"),
           QStringLiteral("Nuance PowerMic IV Mono")}},
         "/dev/hidraw3",
         "PowerMic 4",
         1},
        {"a serial number in the card's name",
         {{QStringLiteral("alsa_input.usb-Speech_Processing_Solutions_GmbH_SpeechMike_III_SN_0042-00.analog-stereo"),
           QStringLiteral("Dictation Microphone Analog Stereo")},
          onboard},
         "/dev/hidraw5",
         "SpeechMike III",
         0},
        {"ALSA device names",
         {{QStringLiteral("hw:CARD=PowerMic4,DEV=0"), QStringLiteral("PowerMic 4, USB Audio")},
          {QStringLiteral("hw:CARD=PCH,DEV=0"), QStringLiteral("HDA Intel PCH")}},
         "/dev/hidraw3",
         "PowerMic 4",
         0},
        {"no card known: the description holding the product name",
         {onboard,
          {QStringLiteral("alsa_input.usb-SPS_SpeechMike-00.analog-stereo"),
           QStringLiteral("SpeechMike III Analog Stereo")}},
         "/dev/hidraw9",
         "SpeechMike III",
         1},
        {"the name is compared ignoring case",
         {{QStringLiteral("input-7"), QStringLiteral("POWERMIC 4 Mono")}, onboard},
         "/dev/hidraw9",
         "PowerMic 4",
         0},
        {"a microphone without a sound card of its own", {onboard, webcam}, "/dev/hidraw6", "PowerMicII-NS", -1},
        {"only the monitor is named after it",
         {onboard,
          {QStringLiteral("alsa_output.usb-Nuance_PowerMic_4-00.mono-fallback.monitor"),
           QStringLiteral("Monitor of PowerMic 4 Mono")}},
         "/dev/hidraw3",
         "PowerMic 4",
         -1},
        {"no product name", {onboard, webcam}, "/dev/hidraw9", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MicrophoneAudioInput::find(c.inputs, QString::fromLatin1(c.node), QString::fromLatin1(c.product),
                                             m_root.path()),
                  c.expected);
    }
}

// The real device list of a computer without any audio input: an empty list is an answer, and the preferences
// must not take it for a failure (which switches the user to the phone).
TEST(LinuxAudioDevicesTest, AComputerWithoutInputsListsNoneAndIsNoFailure)
{
    // Uses the real device list, not the fake tree, and only goes on where the computer lists no
    // audio inputs.
    auto platform = makeLinuxPlatform();
    AudioDevices& devices = platform->audioDevices();
    if (!devices.inputDeviceNames().isEmpty()) {
        GTEST_SKIP() << "this computer has audio inputs";
    }
    EXPECT_TRUE(devices.isAvailable()) << devices.unavailableReason().toStdString();
    // With no inputs, no microphone has one: the answer is an empty name.
    EXPECT_EQ(devices.inputOfMicrophone(QStringLiteral("/dev/hidraw0"), QStringLiteral("PowerMic 4")), QString());
}

} // namespace
