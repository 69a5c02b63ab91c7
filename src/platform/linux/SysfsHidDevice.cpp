#include "platform/linux/SysfsHidDevice.h"

#include <QFileInfo>

#include "platform/linux/SysfsUsb.h"

SysfsHidDevice SysfsHidDevice::read(const QString& devnode, const QString& sysfsRoot)
{
    SysfsHidDevice result;
    const QString node = QFileInfo(devnode).fileName();
    if (!node.startsWith(QLatin1String("hidraw"))) {
        return result;
    }
    const QString hidDevice = SysfsUsb::classDevice(sysfsRoot, QStringLiteral("class/hidraw/") + node);
    if (hidDevice.isEmpty()) {
        return result;
    }
    // A report descriptor is at most 4096 bytes (HID_MAX_DESCRIPTOR_SIZE).
    const QByteArray descriptor = SysfsUsb::attribute(hidDevice + QStringLiteral("/report_descriptor"), 4096);
    if (!descriptor.isEmpty()) {
        result.descriptor = HidReportDescriptor::parse(descriptor);
    }

    const QString usb = SysfsUsb::deviceOf(hidDevice, sysfsRoot);
    if (!usb.isEmpty()) {
        result.locationId = SysfsUsb::textAttribute(usb + QStringLiteral("/busnum")) + QLatin1Char('-') +
                            SysfsUsb::textAttribute(usb + QStringLiteral("/devpath"));
        return result;
    }
    result.locationId = QFileInfo(hidDevice).fileName();
    return result;
}
