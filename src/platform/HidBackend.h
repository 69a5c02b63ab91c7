#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "platform/Facility.h"

// Raw HID access for dictation microphones. The watcher's thread enumerates, opens, waits, reads and closes; the
// main thread writes (the LED) and wakes the watcher at the same time, so implementations are safe across those
// two threads.
class HidBackend : public Facility
{
public:
    struct Match
    {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
    };
    struct DeviceInfo
    {
        // Where the device is opened; unique among the devices plugged in at one time.
        QString path;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        QString product;
        // The largest input report in bytes, with the leading report-number byte when the device numbers its
        // reports (the size macOS reports as the maximum input report size); 0 when unknown.
        int reportSize = 0;
        bool numberedReports = false;
        // The same for every interface of one physical device and across its reopenings (its place on the
        // bus); empty when unknown.
        QString locationId;
    };
    // An open device. Never 0 and never reused, so a handle kept after its device went away reaches nothing.
    using Handle = std::uint64_t;

    // Why a device could not be opened.
    struct OpenFailure
    {
        QString reason;
        // The device is there but this user may not open it (accessRule() says what grants it).
        bool accessDenied = false;
    };
    // What lets the user open the microphones when the system refuses: a file to install and the one command that
    // installs it. Empty when the system has no such remedy.
    struct AccessRule
    {
        QString file;
        QString installCommand;
    };

    // The devices that match one of `matches`, as the system lists them (an interface may be listed once per
    // top-level collection).
    virtual QList<DeviceInfo> enumerate(const QList<Match>& matches) const = 0;
    // 0 on failure, with the reason in `failure`.
    virtual Handle open(const QString& path, OpenFailure* failure) = 0;
    virtual void close(Handle handle) = 0;
    // Blocks until one of `handles` has an input report to read or has failed, until timeoutMs have passed, or until
    // wake() is called. Returns the handles that are ready (a handle no longer open counts as ready: its read
    // fails), none on a timeout or a wake-up. Waiting costs nothing while nothing arrives.
    virtual QList<Handle> wait(const QList<Handle>& handles, int timeoutMs) = 0;
    // Ends a wait() under way on another thread at once; when none is under way, the next one returns at once.
    virtual void wake() = 0;
    // One input report of at most maxBytes, as the device sent it (report-number byte first on a device that
    // numbers its reports). Blocks up to timeoutMs; an empty array on timeout, and on failure with `failed` set.
    virtual QByteArray read(Handle handle, int maxBytes, int timeoutMs, bool* failed) = 0;
    // Sends one output report: report[0] is the report number, 0 on a device that does not number its reports.
    virtual bool write(Handle handle, const QByteArray& report, QString* error) = 0;
    virtual AccessRule accessRule() const { return {}; }
};
