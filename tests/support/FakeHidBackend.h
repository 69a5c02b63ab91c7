#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/HidBackend.h"

// Scripted HID devices: the test plugs and unplugs them and queues their input reports; it reads back what was
// opened, closed and written. Safe to drive from the test while the watcher's thread uses it; a read waits (up to
// its timeout) for a report the test queues.
class FakeHidBackend : public HidBackend
{
public:
    struct Write
    {
        QString path;
        QByteArray report;
    };

    // A supported microphone's entry; reportSize and numbering as given.
    static DeviceInfo device(const QString& path, std::uint16_t vendorId, std::uint16_t productId,
                             const QString& product, int reportSize, bool numbered = false,
                             const QString& locationId = {});

    // Adds an entry to what enumerate() lists (the same path twice lists it twice, as one interface with two
    // top-level collections is listed).
    void plug(const DeviceInfo& info);
    // Takes every entry of that path out of the list; its open handles then fail to read and write.
    void unplug(const QString& path);
    void pushReport(const QString& path, const QByteArray& report);
    // open() of that path fails with the error until cleared with an empty text; accessDenied as the system says.
    void failOpen(const QString& path, const QString& error, bool accessDenied = false);
    void failWrites(bool fail);

    QList<Write> writes() const;
    int openCount() const;
    int openCalls(const QString& path) const;
    int enumerateCalls() const;
    // How many wait() calls returned, and how many of them with nothing ready (a timeout or a wake-up).
    int waits() const;
    int idleWaits() const;
    // The timeout of every wait() so far, in order.
    QList<int> waitTimeouts() const;

    AccessRule rule{QStringLiteral("/opt/quillmarsh/70-quillmarsh-microphones.rules"),
                    QStringLiteral("sudo install-the-rule")};

    QList<DeviceInfo> enumerate(const QList<Match>& matches) const override;
    Handle open(const QString& path, OpenFailure* failure) override;
    void close(Handle handle) override;
    // Waits for real (up to timeoutMs) until a report is queued for one of the handles, one goes away, or wake().
    QList<Handle> wait(const QList<Handle>& handles, int timeoutMs) override;
    void wake() override;
    AccessRule accessRule() const override { return rule; }
    QByteArray read(Handle handle, int maxBytes, int timeoutMs, bool* failed) override;
    bool write(Handle handle, const QByteArray& report, QString* error) override;

private:
    bool pluggedLocked(const QString& path) const;
    bool readyLocked(Handle handle) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_reportArrived;
    QList<DeviceInfo> m_devices;
    std::map<QString, std::deque<QByteArray>> m_reports;
    QMap<QString, OpenFailure> m_openErrors;
    std::map<Handle, QString> m_open;
    QMap<QString, int> m_openCalls;
    QList<Write> m_writes;
    Handle m_nextHandle = 1;
    mutable int m_enumerateCalls = 0;
    bool m_failWrites = false;
    bool m_woken = false;
    int m_waits = 0;
    int m_idleWaits = 0;
    QList<int> m_waitTimeouts;
};
