#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/HidBackend.h"

// HID devices on Linux: hidapi lists them; their hidraw nodes are read and written directly, so that a read can
// wait in poll(2) beside a wake-up descriptor and a write from another thread needs no lock (hidapi's device object
// keeps state that a read and a write share). hidapi 0.13 hands out neither the report descriptor nor the device's
// place on the bus, so those come from sysfs.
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
    Handle open(const QString& path, OpenFailure* failure) override;
    void close(Handle handle) override;
    QList<Handle> wait(const QList<Handle>& handles, int timeoutMs) override;
    void wake() override;
    QByteArray read(Handle handle, int maxBytes, int timeoutMs, bool* failed) override;
    bool write(Handle handle, const QByteArray& report, QString* error) override;
    // The rule file shipped beside the program (or in the source tree's packaging/) and the command that installs
    // it into udev's rules and applies it to the plugged-in devices.
    AccessRule accessRule() const override;

private:
    struct Device;
    std::shared_ptr<Device> find(Handle handle) const;

    const QString m_sysfsRoot;
    bool m_initialised = false;
    // An eventfd that wake() signals and wait() polls beside the devices.
    int m_wakeFd = -1;
    mutable std::mutex m_mutex;
    std::map<Handle, std::shared_ptr<Device>> m_devices;
    Handle m_nextHandle = 1;
};
