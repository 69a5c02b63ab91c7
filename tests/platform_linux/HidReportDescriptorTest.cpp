#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

#include "platform/linux/HidReportDescriptor.h"
#include "platform/linux/HidapiBackend.h"
#include "platform/linux/SysfsHidDevice.h"

namespace {

// Report descriptors laid out as each microphone family's reports are: hand-assembled from the HID item encoding,
// since no device was at hand to dump one from.
// 3-byte family: one unnumbered 3-byte input report and a 3-byte output report.
const QByteArray kThreeByteFamily = QByteArray::fromHex("050c0901a101150026ff007508950309018102950309019102c0");
// 9-byte family: input report 0x80 of 8 bytes and output report 2 of 8 bytes, numbered.
const QByteArray kNineByteFamily =
    QByteArray::fromHex("0600ff0901a101858075089508150026ff00090181028502950809029102c0");
// A second interface of the same microphone: a keyboard-like unnumbered report of 8 bytes with bit fields, a
// Push/Pop pair and a long item.
const QByteArray kBitFields = QByteArray::fromHex("05010906a101a4750195081500250105071ae0002ae7008102b4"
                                                  "7508950181038102fe0201aabbc0");

struct DescriptorCase
{
    const char* name;
    QByteArray descriptor;
    bool valid;
    bool numbered;
    QMap<int, int> inputBytes;
    int maxInputReportSize;
};

TEST(HidReportDescriptorTest, InputReportLengthsAndNumbering)
{
    const std::vector<DescriptorCase> cases = {
        {"3-byte family", kThreeByteFamily, true, false, {{0, 3}}, 3},
        {"9-byte family, numbered: the number byte counts", kNineByteFamily, true, true, {{0x80, 8}}, 9},
        {"bit fields, push and pop, a long item", kBitFields, true, false, {{0, 3}}, 3},
        {"two numbered input reports: the larger one",
         QByteArray::fromHex("85017508950281028502750895098102"),
         true,
         true,
         {{1, 2}, {2, 9}},
         10},
        {"no input report", QByteArray::fromHex("750895039102"), true, false, {}, 0},
        {"a truncated item", QByteArray::fromHex("750895"), false, false, {}, 0},
        {"a long item whose data runs past the end", QByteArray::fromHex("fe0501aabb"), false, false, {}, 0},
        // The kernel refuses a device that declares a report of more than 16383 bytes (its 16 KiB buffer less the
        // number byte).
        {"the longest report hidraw hands out",
         QByteArray::fromHex("750896ff3f8102"),
         true,
         false,
         {{0, 16383}},
         16383},
        {"a report one byte longer", QByteArray::fromHex("75089600408102"), false, false, {}, 0},
        {"a report of 2^64 bits", QByteArray::fromHex("77ffffffff97ffffffff81028102"), false, false, {}, 0},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HidReportDescriptor parsed = HidReportDescriptor::parse(c.descriptor);
        EXPECT_EQ(parsed.valid, c.valid);
        if (!c.valid) {
            continue;
        }
        EXPECT_EQ(parsed.numberedReports, c.numbered);
        EXPECT_EQ(parsed.inputReportBytes, c.inputBytes);
        EXPECT_EQ(parsed.maxInputReportSize(), c.maxInputReportSize);
    }
}

// A sysfs tree as the kernel lays it out for hidraw nodes: one USB microphone with two interfaces and one HID
// device that is not on USB.
class SysfsHidDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QString usb = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-2");
        write(QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/busnum"), "1\n");
        write(QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/devpath"), "0\n");
        write(usb + QStringLiteral("/busnum"), "1\n");
        write(usb + QStringLiteral("/devpath"), "2\n");
        node(QStringLiteral("hidraw0"), usb + QStringLiteral("/1-2:1.0/0003:0911:0C1C.0001"), kNineByteFamily);
        node(QStringLiteral("hidraw1"), usb + QStringLiteral("/1-2:1.1/0003:0911:0C1C.0002"), kBitFields);
        node(QStringLiteral("hidraw2"), QStringLiteral("devices/virtual/misc/uhid/0003:0554:1001.0003"),
             kThreeByteFamily);
    }

    void write(const QString& relative, const QByteArray& contents)
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    void node(const QString& name, const QString& device, const QByteArray& descriptor)
    {
        write(device + QStringLiteral("/report_descriptor"), descriptor);
        const QString classDir = m_root.filePath(QStringLiteral("class/hidraw/") + name);
        QDir().mkpath(classDir);
        ASSERT_TRUE(QFile::link(m_root.filePath(device), classDir + QStringLiteral("/device")));
    }

    QTemporaryDir m_root;
};

TEST_F(SysfsHidDeviceTest, TheInterfacesOfOneUsbDeviceShareItsLocation)
{
    const SysfsHidDevice first = SysfsHidDevice::read(QStringLiteral("/dev/hidraw0"), m_root.path());
    const SysfsHidDevice second = SysfsHidDevice::read(QStringLiteral("/dev/hidraw1"), m_root.path());
    EXPECT_EQ(first.locationId, QStringLiteral("1-2"));
    EXPECT_EQ(second.locationId, QStringLiteral("1-2"));
    EXPECT_EQ(first.descriptor.maxInputReportSize(), 9);
    EXPECT_TRUE(first.descriptor.numberedReports);
    EXPECT_EQ(second.descriptor.maxInputReportSize(), 3);
}

TEST_F(SysfsHidDeviceTest, ADeviceOffUsbIsKnownByItsHidName)
{
    const SysfsHidDevice device = SysfsHidDevice::read(QStringLiteral("/dev/hidraw2"), m_root.path());
    EXPECT_EQ(device.locationId, QStringLiteral("0003:0554:1001.0003"));
    EXPECT_EQ(device.descriptor.maxInputReportSize(), 3);
}

TEST_F(SysfsHidDeviceTest, AnUnknownNodeGivesNothing)
{
    for (const QString& node : {QStringLiteral("/dev/hidraw7"), QStringLiteral("/dev/input/event0")}) {
        const SysfsHidDevice device = SysfsHidDevice::read(node, m_root.path());
        EXPECT_EQ(device.locationId, QString());
        EXPECT_FALSE(device.descriptor.valid);
    }
}

// The real adapter, as far as a machine without a microphone allows.
TEST(HidapiBackendTest, WithNoMicrophonePresentNothingIsListedAndNothingOpens)
{
    HidapiBackend backend;
    ASSERT_TRUE(backend.isAvailable()) << backend.unavailableReason().toStdString();
    EXPECT_TRUE(backend.enumerate({{0x0911, 0x0C1D}, {0x0911, 0x0C1C}, {0x0554, 0x1001}, {0x0554, 0x0064}}).isEmpty());
    HidBackend::OpenFailure failure;
    EXPECT_EQ(backend.open(QStringLiteral("/dev/hidraw-none"), &failure), 0u);
    EXPECT_FALSE(failure.reason.isEmpty());
    EXPECT_FALSE(failure.accessDenied);
    QString error;
    bool failed = false;
    EXPECT_TRUE(backend.read(1, 64, 0, &failed).isEmpty());
    EXPECT_TRUE(failed);
    EXPECT_FALSE(backend.write(1, QByteArray(4, '\0'), &error));
}

} // namespace
