#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>

#include "FakePlatform.h"
#include "core/NetworkMonitor.h"
#include "core/UserDefaults.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"

namespace {

// Counts the paint events of every widget while it is installed.
class PaintCounter : public QObject
{
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// Paints in one second of real time of a window that is shown and then left alone.
double paintsOverOneSecond(QWidget& window)
{
    window.show();
    QEventLoop loop;
    // Let the first showing settle before counting.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        loop.processEvents(QEventLoop::AllEvents, 50);
    }
    PaintCounter counter;
    QElapsedTimer second;
    second.start();
    while (second.elapsed() < 1000) {
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return counter.paints;
}

// The signed-in microphone window, idle, beside a bare window: both should paint nothing while nothing happens.
void BM_IdleWindowPaintsPerSecond(benchmark::State& state)
{
    for (auto _ : state) {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        NetworkMonitor::shared().resetForTesting();
        auto window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        window->loadViewIfNeeded();
        state.counters["mic_window_paints"] = paintsOverOneSecond(*window);
        window.reset();
        QWidget bare;
        bare.resize(200, 100);
        state.counters["bare_window_paints"] = paintsOverOneSecond(bare);
    }
}
BENCHMARK(BM_IdleWindowPaintsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
