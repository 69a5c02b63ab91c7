#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "microphones/HIDDevice.h"
#include "platform/HidBackend.h"

// One row of the table of watched devices.
struct HIDMonitorData
{
    qint64 vendorId = 0;
    qint64 productId = 0;
};

// What the watcher saw, handed out on its own thread in the order it happened.
struct HIDEvent
{
    // accessDenied: a matching device is there but may not be opened (reported once until it goes away).
    enum class Kind { connected, removed, report, accessDenied };
    Kind kind = Kind::connected;
    // The device: the full record for a connection; for a removal and a report the same record as announced; for a
    // refused device its record without a handle.
    HIDDevice device;
    QByteArray data;
};

// Watches for the listed devices on a worker thread of its own: about once a second it lists them, opens the new
// ones and announces them, announces the ones that went away, and in between waits for their input reports, asleep
// until one arrives, the next listing is due or a stop wakes it. hidraw has no arrival callback, hence the listing.
class HIDDeviceMonitor
{
public:
    using Sink = std::function<void(const HIDEvent& event)>;

    HIDDeviceMonitor(QList<HIDMonitorData> vp, qint64 reportSize, double pollSeconds = 1.0);
    ~HIDDeviceMonitor();
    HIDDeviceMonitor(const HIDDeviceMonitor&) = delete;
    HIDDeviceMonitor& operator=(const HIDDeviceMonitor&) = delete;

    // Called on the worker thread; set while the watcher is stopped.
    void setSink(Sink sink) { m_sink = std::move(sink); }

    // Starts the worker on the platform's HID backend and returns at once; does nothing while it runs.
    void start();
    // Stops the worker, waking it from its wait, and waits for it; its devices are closed and forgotten. Returns
    // at once when not running.
    void stop();
    bool isRunning() const { return m_worker.joinable(); }
    bool listenForEvents() const { return m_listenForEvents.load(); }

    // The worker's steps, open to tests that drive them without the thread (never while the worker runs).
    void scan(HidBackend& backend);
    void readReports(HidBackend& backend, int timeoutMs);
    void closeAll(HidBackend& backend);
    int openDeviceCount() const { return static_cast<int>(m_open.size()); }

    const QList<HIDMonitorData>& vp() const { return m_vp; }
    qint64 reportSize() const { return m_reportSize; }

private:
    struct Open
    {
        HIDDevice record;
        bool readFailed = false;
    };
    void run(HidBackend& backend);
    void emitEvent(const HIDEvent& event);

    const QList<HIDMonitorData> m_vp;
    const qint64 m_reportSize;
    const double m_pollSeconds;
    Sink m_sink;

    std::thread m_worker;
    HidBackend* m_backend = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_listenForEvents{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;

    // Worker-thread state, by path, in the order the devices were announced.
    std::map<QString, Open> m_open;
    QList<QString> m_order;
    // Paths whose opening failed and was reported, so a device left without access is not reported every second.
    QSet<QString> m_openFailuresLogged;
};
