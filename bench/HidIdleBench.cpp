#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "FakePlatform.h"
#include "microphones/HIDDeviceMonitor.h"
#include "microphones/HIDMonitor.h"
#include "platform/linux/HidapiBackend.h"

namespace {

// The real backend with one microphone plugged in and left alone: a named pipe listed as a PowerMic 4, which
// nothing ever writes to. It notes the watcher thread's id.
class OneIdleMicrophone : public HidapiBackend
{
public:
    explicit OneIdleMicrophone(QString node) : m_node(std::move(node)) {}

    QList<DeviceInfo> enumerate(const QList<Match>&) const override
    {
        DeviceInfo info;
        info.path = m_node;
        info.vendorId = 0x0554;
        info.productId = 0x0064;
        info.product = QStringLiteral("PowerMic 4");
        info.reportSize = 9;
        info.locationId = QStringLiteral("1-2");
        return {info};
    }
    QList<Handle> wait(const QList<Handle>& handles, int timeoutMs) override
    {
        watcher = static_cast<pid_t>(::gettid());
        ++waits;
        return HidapiBackend::wait(handles, timeoutMs);
    }

    std::atomic<pid_t> watcher{0};
    std::atomic<int> waits{0};

private:
    QString m_node;
};

// What a thread has cost so far: how often it woke from sleep, and its time on a processor.
struct ThreadCost
{
    double wakeUps = 0;
    double cpuSeconds = 0;
};

ThreadCost costOf(pid_t thread)
{
    ThreadCost cost;
    const QString task = QStringLiteral("/proc/self/task/%1/").arg(thread);
    QFile status(task + QStringLiteral("status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                cost.wakeUps = line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            }
        }
    }
    QFile schedstat(task + QStringLiteral("schedstat"));
    if (schedstat.open(QIODevice::ReadOnly)) {
        cost.cpuSeconds = schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return cost;
}

// The HID watcher as the program runs it (a listing a second) with one open microphone that sends nothing, over
// five seconds: its wake-ups and processor time per second.
void BM_HidWatcherWithAnIdleMicrophone(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("hidraw0"));
        if (::mkfifo(QFile::encodeName(node).constData(), 0600) != 0) {
            state.SkipWithError("no named pipe");
            return;
        }
        FakePlatform::installFresh();
        auto owned = std::make_unique<OneIdleMicrophone>(node);
        OneIdleMicrophone& backend = *owned;
        FakePlatform::current().setHid(std::move(owned));

        std::atomic<int> connected{0};
        HIDDeviceMonitor monitor(HIDMonitor::supportedDevices(), HIDMonitor::kReportSize);
        monitor.setSink([&](const HIDEvent& event) { connected += event.kind == HIDEvent::Kind::connected ? 1 : 0; });
        monitor.start();
        while (connected == 0 || backend.watcher == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const ThreadCost before = costOf(backend.watcher);
        const int waitsBefore = backend.waits;
        constexpr double seconds = 5.0;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const ThreadCost after = costOf(backend.watcher);
        const int waits = backend.waits - waitsBefore;
        monitor.stop();

        state.counters["watcher_wakeups_per_s"] = (after.wakeUps - before.wakeUps) / seconds;
        state.counters["watcher_cpu_us_per_s"] = (after.cpuSeconds - before.cpuSeconds) * 1e6 / seconds;
        state.counters["waits_per_s"] = waits / seconds;
    }
}
BENCHMARK(BM_HidWatcherWithAnIdleMicrophone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
