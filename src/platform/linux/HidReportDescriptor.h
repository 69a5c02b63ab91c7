#pragma once

#include <QByteArray>
#include <QMap>

// What the watcher needs of a HID report descriptor: how long each input report is and whether the reports are
// numbered. hidapi 0.13 does not hand the descriptor out, so it is read from sysfs and parsed here.
struct HidReportDescriptor
{
    // Input report length in bytes by report number (0 when the device does not number its reports), without
    // the report-number byte.
    QMap<int, int> inputReportBytes;
    bool numberedReports = false;
    bool valid = false;

    // The largest input report as it arrives from hidraw: report-number byte included when there is one.
    int maxInputReportSize() const;

    // Reads the items of the descriptor; a truncated item, or an input report longer than the kernel accepts
    // (16383 bytes), marks the result invalid.
    static HidReportDescriptor parse(const QByteArray& descriptor);
};
