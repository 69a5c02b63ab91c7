#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "platform/Facility.h"

// Raw HID access for dictation microphones.
class HidBackend : public Facility
{
public:
    struct DeviceInfo
    {
        QString path;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        QString product;
        int reportSize = 0;
    };
    virtual QList<DeviceInfo> enumerate() const = 0;
    virtual bool open(const QString& path) = 0;
    virtual void close(const QString& path) = 0;
    // Blocks up to timeoutMs; returns an empty array on timeout.
    virtual QByteArray read(const QString& path, int timeoutMs) = 0;
    virtual bool write(const QString& path, const QByteArray& report) = 0;
};
