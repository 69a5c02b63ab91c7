#pragma once

#include <QString>

#include "platform/linux/HidReportDescriptor.h"

// What sysfs tells about a hidraw device node: its report descriptor and where it sits on the bus. The root is
// "/sys" on a running system and a fixture tree in tests.
struct SysfsHidDevice
{
    HidReportDescriptor descriptor;
    // busnum-devpath of the USB device the interface belongs to ("1-2.3"), the same for all its interfaces and
    // for as long as it stays in that port; the HID device's own name when it is not on USB; "" when unknown.
    QString locationId;

    // `devnode` is the hidraw device node, e.g. "/dev/hidraw3".
    static SysfsHidDevice read(const QString& devnode, const QString& sysfsRoot = QStringLiteral("/sys"));
};
