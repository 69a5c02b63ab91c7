#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include "platform/HidBackend.h"

// One announced HID device, as the watcher found and opened it. Fixed once built.
struct HIDDevice
{
    // Stays the same for one physical device (its place on the bus, standing in for the macOS location id); ""
    // when the system does not say.
    QString id;
    qint64 vendorId = 0;
    qint64 productId = 0;
    // The largest input report, report-number byte included.
    qint64 reportSize = 0;
    // The open device. Reports and removals name it, so two interfaces of one microphone are told apart.
    HidBackend::Handle device = 0;
    // The product string, e.g. "PowerMic 4"; "" when the device has none.
    QString name;
    // Whether the device numbers its reports: output reports then carry the number in their first byte.
    bool numberedReports = false;
    QString path;

    static HIDDevice init(const HidBackend::DeviceInfo& info, HidBackend::Handle device)
    {
        HIDDevice record;
        record.id = info.locationId;
        record.vendorId = info.vendorId;
        record.productId = info.productId;
        record.reportSize = info.reportSize;
        record.device = device;
        record.name = info.product;
        record.numberedReports = info.numberedReports;
        record.path = info.path;
        return record;
    }
};

Q_DECLARE_METATYPE(HIDDevice)
