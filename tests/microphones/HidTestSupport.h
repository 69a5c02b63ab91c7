/*
 * Shared setup for the HID tests: the three model descriptions, a builder for fake backend device
 * info, a byte-array builder, a window that records what it was told, and a base fixture. The
 * fixture installs a fresh fake platform and resets the defaults before each test, then posts the
 * watcher's connect, disconnect and data notifications through the shared NotificationCenter. A
 * connect notification carries the whole HIDDevice record, while disconnect and data carry only
 * its id and backend handle, so later notifications are matched to devices by those two values.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <initializer_list>

#include "FakeHidBackend.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "core/Defaults.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "microphones/HIDDevice.h"
#include "microphones/HIDMonitor.h"
#include "microphones/HIDUSBDelegateHelper.h"
#include "microphones/RFDevice.h"

// The three supported models as the tests plug them in.
struct TestMicrophone
{
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char* product;
    // Report size the model announces unless a test overrides it.
    int reportSize;
};
inline constexpr TestMicrophone kPowerMicII{0x0554, 0x1001, "PowerMicII-NS", 3};
inline constexpr TestMicrophone kSpeechMikeIII{0x0911, 0x0C1C, "SpeechMike III", 9};
inline constexpr TestMicrophone kPowerMic4{0x0554, 0x0064, "PowerMic 4", 9};

inline HidBackend::DeviceInfo deviceInfo(const TestMicrophone& model, const QString& path, int reportSize = -1,
                                         bool numbered = false)
{
    // A negative reportSize keeps the model's own, so record(kSpeechMikeIII, 1, 64) gives a
    // 64-byte device and record(kPowerMicII, 1) gives a 3-byte one.
    return FakeHidBackend::device(path, model.vendorId, model.productId, QString::fromLatin1(model.product),
                                  reportSize < 0 ? model.reportSize : reportSize, numbered);
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values) {
        // Each value is stored as a single byte, so values such as 128 fit the QByteArray.
        out.append(static_cast<char>(value));
    }
    return out;
}

// The main window's side of the HID delegate: what it was told.
class RecordingWindow : public HIDUSBDelegateHelper
{
public:
    RFDevice* connectedDevice() const override { return device; }
    void setConnectedDevice(RFDevice* next) override
    {
        device = next;
        // Every call is kept, including those with null, so a test can tell whether any call
        // happened at all.
        devicesSet.append(next);
    }
    void runCommand(const QString& command) override { commands.append(command); }

    RFDevice* device = nullptr;
    QList<RFDevice*> devicesSet;
    QStringList commands;
};

class HidTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets new fakes and empty defaults, so state never carries over from an earlier
        // test.
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
    }

    static FakePlatform& platform() { return FakePlatform::current(); }
    static FakeHidBackend& hid() { return platform().fakeHid(); }
    static FakeScheduler& scheduler() { return platform().fakeScheduler(); }

    // The notifications as the watcher posts them on the main thread.
    static void announce(const HIDDevice& device)
    {
        NotificationCenter::shared().post(HIDNotifications::deviceConnected, {},
                                          QVariantMap{{HIDNotifications::deviceKey, QVariant::fromValue(device)}});
    }
    static void remove(const HIDDevice& device)
    {
        NotificationCenter::shared().post(
            HIDNotifications::deviceDisconnected, {},
            QVariantMap{{HIDNotifications::idKey, device.id},
                        {HIDNotifications::deviceKey, QVariant::fromValue(static_cast<qulonglong>(device.device))}});
    }
    static void report(const HIDDevice& device, const QByteArray& data)
    {
        NotificationCenter::shared().post(
            HIDNotifications::dataReceived, {},
            QVariantMap{{HIDNotifications::dataKey, data},
                        {HIDNotifications::idKey, device.id},
                        {HIDNotifications::deviceKey, QVariant::fromValue(static_cast<qulonglong>(device.device))}});
    }

    // A record as the watcher builds it for an opened device.
    static HIDDevice record(const TestMicrophone& model, HidBackend::Handle handle, int reportSize = -1)
    {
        // The path follows the handle, so handle 2 gives "/dev/hidraw2", and the record is built
        // with that same handle.
        return HIDDevice::init(deviceInfo(model, QStringLiteral("/dev/hidraw%1").arg(handle), reportSize), handle);
    }
};
