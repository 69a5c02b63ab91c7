/*
 * Checks that an RFDevice, built on a fake HID backend, turns a colour and a model name into one
 * LED output report, or into no write and a log line. Each case plugs a fake device, opens it,
 * wraps the resulting HIDDevice in an RFDevice, writes once and then inspects the writes the fake
 * backend recorded. Further tests check that a write without a model uses the model the device was
 * opened with rather than the setting, that a removed device stays silent, and that a failing
 * write is logged only once.
 */
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "HidTestSupport.h"
#include "LogCapture.h"

namespace {

// Fixture on top of HidTest, whose hid() is the fake backend that devices are plugged into and
// whose writes are read back.
class RFDeviceTest : public HidTest
{
protected:
    // A microphone opened on the fake backend, as the watcher would have announced it.
    HIDDevice opened(const QString& model, int reportSize, bool numbered)
    {
        // Each call takes the next hidraw path, so two devices opened in one test never share a
        // path on the fake backend.
        const QString path = QStringLiteral("/dev/hidraw%1").arg(m_next++);
        hid().plug(FakeHidBackend::device(path, 0x0554, 0x0064, model, reportSize, numbered));
        const HidBackend::Handle handle = hid().open(path, nullptr);
        // A zero handle means the fake backend could not open the path, and the HIDDevice below
        // would then have nothing to write to.
        EXPECT_NE(handle, 0u);
        // The same description is built a second time so that HIDDevice::init sees the model,
        // report size and numbering the backend was given.
        HidBackend::DeviceInfo info = FakeHidBackend::device(path, 0x0554, 0x0064, model, reportSize, numbered);
        return HIDDevice::init(info, handle);
    }

    // Counter behind the device paths; the first device of a test is /dev/hidraw0.
    int m_next = 0;
};

struct LedCase
{
    const char* name;
    const char* model;
    const char* colour;
    int reportSize;
    bool numbered;
    // The exact bytes the backend should receive, or nullopt when the write must be refused and
    // nothing sent.
    std::optional<QByteArray> sent;
};

TEST_F(RFDeviceTest, TheLedReportForEachModelColourAndReportSize)
{
    // An unnumbered device gets a report number 0 in front, so a 9-byte report is written as 10
    // bytes. A longer report size is padded: the 3-byte model with size 6 writes 0 plus six bytes,
    // seven in all. A size of 2 is shorter than the model's bytes, so nothing is sent.
    const std::vector<LedCase> cases = {
        {"SpeechMike III red, numbered", "SpeechMike III", "Red", 9, true, bytes({0x02, 0, 0, 0, 0, 0, 0x0C, 0, 0})},
        {"SpeechMike III red, unnumbered: report number 0 in front", "SpeechMike III", "Red", 9, false,
         bytes({0, 0x02, 0, 0, 0, 0, 0, 0x0C, 0, 0})},
        {"PowerMic 4 green", "PowerMic 4", "Green", 9, true, bytes({0x02, 0, 0, 0, 0, 0, 0x03, 0, 0})},
        {"PowerMic 4 off", "PowerMic 4", "Off", 9, true, bytes({0x02, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"PowerMicII-NS green, unnumbered", "PowerMicII-NS", "Green", 3, false, bytes({0, 0x02, 0, 0})},
        {"PowerMicII-NS red, numbered", "PowerMicII-NS", "Red", 3, true, bytes({0x01, 0, 0})},
        {"PowerMicII-NS off", "PowerMicII-NS", "Off", 3, false, bytes({0, 0, 0, 0})},
        {"a longer report is padded with zeros", "PowerMicII-NS", "Red", 6, false, bytes({0, 0x01, 0, 0, 0, 0, 0})},
        {"a report shorter than the bytes sends nothing", "PowerMic 4", "Off", 2, true, std::nullopt},
        {"a colour outside the table sends nothing", "SpeechMike III", "Blue", 9, true, std::nullopt},
        {"colours are exact text", "PowerMicII-NS", "red", 3, false, std::nullopt},
        {"a model outside the table sends nothing", "PowerMic 5", "Red", 9, true, std::nullopt},
    };
    for (const LedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reinstalled for every case so that the write list checked below holds only this case's
        // writes.
        FakePlatform::installFresh();
        RFDevice device(opened(QString::fromLatin1(c.model), c.reportSize, c.numbered));
        device.write(QString::fromLatin1(c.colour), QString::fromLatin1(c.model));
        const QList<FakeHidBackend::Write> writes = hid().writes();
        if (!c.sent) {
            EXPECT_TRUE(writes.isEmpty());
            continue;
        }
        ASSERT_EQ(writes.size(), 1);
        // Compared as spaced hex so that a failing case prints readable bytes.
        EXPECT_EQ(writes[0].report.toHex(' '), c.sent->toHex(' '));
    }
}

TEST_F(RFDeviceTest, ALogLineTellsWhyNothingWasSent)
{
    // Collects every log message from here on, one entry per rejected write in call order.
    LogCapture logs;
    RFDevice shortReports(opened(QStringLiteral("PowerMic 4"), 2, true));
    shortReports.write(QStringLiteral("Off"), QStringLiteral("PowerMic 4"));
    RFDevice speechMike(opened(QStringLiteral("SpeechMike III"), 9, true));
    speechMike.write(QStringLiteral("Blue"), QStringLiteral("SpeechMike III"));
    // An empty model gives the device message with nothing after the colon.
    speechMike.write(QStringLiteral("Red"), QString());
    EXPECT_EQ(logs.messages(),
              (QStringList{QStringLiteral("Invalid input data received"), QStringLiteral("Invalid command sent Blue"),
                           QStringLiteral("Invalid device sent: ")}));
}

TEST_F(RFDeviceTest, TheLightFollowsTheModelTheDeviceAnnouncedNotTheSetting)
{
    RFDevice device(opened(QStringLiteral("PowerMicII-NS"), 3, false));
    // The setting is changed after opening to name a model whose report has a different shape.
    Defaults::set(SettingsKeys::hidDevice, QStringLiteral("PowerMic 4"));
    device.write(QStringLiteral("Red"));
    ASSERT_EQ(hid().writes().size(), 1);
    // The 3-byte report of the announced model, with the leading 0 of an unnumbered device, shows
    // that the setting was ignored.
    EXPECT_EQ(hid().writes()[0].report, bytes({0, 0x01, 0, 0}));
}

TEST_F(RFDeviceTest, AfterItsRemovalAMicrophoneSendsNothing)
{
    LogCapture logs;
    RFDevice device(opened(QStringLiteral("PowerMic 4"), 9, true));
    // After markRemoved a write neither reaches the backend nor logs a reason.
    device.markRemoved();
    device.write(QStringLiteral("Red"));
    EXPECT_TRUE(hid().writes().isEmpty());
    EXPECT_TRUE(logs.messages().isEmpty());
}

TEST_F(RFDeviceTest, AFailedWriteIsLoggedOnce)
{
    LogCapture logs;
    RFDevice device(opened(QStringLiteral("PowerMic 4"), 9, true));
    hid().failWrites(true);
    device.write(QStringLiteral("Red"));
    device.write(QStringLiteral("Off"));
    // Two writes both fail, yet the failure message appears exactly once.
    EXPECT_EQ(logs.messages().filter(QStringLiteral("Unable to set the microphone light")).size(), 1);
}

} // namespace
