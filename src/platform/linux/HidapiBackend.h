#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/HidBackend.h"

// HID devices through hidapi's hidraw backend. hidapi 0.13 hands out neither the report descriptor nor the
// device's place on the bus, so those come from sysfs.
class HidapiBackend : public HidBackend
{
public:
    // The udev rule that gives the user at the seat access to the microphones; named when access is refused.
    static constexpr const char* kUdevRule = "70-quillmarsh-microphones.rules";

    explicit HidapiBackend(QString sysfsRoot = QStringLiteral("/sys"));
    ~HidapiBackend() override;

    bool isAvailable() const override { return m_initialised; }
    QString unavailableReason() const override;

    QList<DeviceInfo> enumerate(const QList<Match>& matches) const override;
    Handle open(const QString& path, QString* error) override;
    void close(Handle handle) override;
    QByteArray read(Handle handle, int maxBytes, int timeoutMs, bool* failed) override;
    bool write(Handle handle, const QByteArray& report, QString* error) override;

private:
    struct Device;
    std::shared_ptr<Device> find(Handle handle) const;

    const QString m_sysfsRoot;
    bool m_initialised = false;
    mutable std::mutex m_mutex;
    std::map<Handle, std::shared_ptr<Device>> m_devices;
    Handle m_nextHandle = 1;
};
