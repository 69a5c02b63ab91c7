#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "FakePlatform.h"
#include "WavFiles.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkMonitor.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "platform/QtScheduler.h"
#include "platform/linux/audio/FileAudioInput.h"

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

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Activity
{
    double paints = 0;
    // Processor time of the whole program, as a share of one core.
    double cpuPercent = 0;
};

// Paints and processor time in one second of real time of a window that is shown and then left to whatever it
// does by itself.
Activity activityOverOneSecond(QWidget& window)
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
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer second;
    second.start();
    // Sleeps between events, as the program's own loop does, so that the processor time is the window's.
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = static_cast<double>(second.elapsed()) / 1000.0;
    return {static_cast<double>(counter.paints), 100.0 * (processCpuSeconds() - cpuBefore) / elapsed};
}

double paintsOverOneSecond(QWidget& window)
{
    return activityOverOneSecond(window).paints;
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

// Speech-like sound: a 220 Hz tone whose loudness swells and fades four times a second, as syllables do.
QByteArray syllables(double seconds)
{
    constexpr int rate = 16000;
    std::vector<qint16> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = 0.5 * (1.0 - std::cos(2.0 * M_PI * 4.0 * t));
        samples[i] = static_cast<qint16>(20000.0 * envelope * std::sin(2.0 * M_PI * 220.0 * t));
    }
    return wavBytes(pcm16(samples));
}

// The same window while it records from a sound file in real time on the real clock: the level meter, the busy
// indicator and the preview run as in a dictation. The service accepts the connection and never answers, so the
// recording holds its audio for the second measured (the time limit is three seconds away), and "speaking" and
// "silent" are the figures for speech and for silence. The idle window's figures are the floor.
void BM_DictatingWindowPaintsPerSecond(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString speech = dir.filePath(QStringLiteral("speech.wav"));
    const QString silence = dir.filePath(QStringLiteral("silence.wav"));
    writeFile(speech, syllables(3.0));
    writeFile(silence, wavBytes(QByteArray(3 * 32000, '\0')));
    QTcpServer service;
    service.listen(QHostAddress::LocalHost);
    for (auto _ : state) {
        for (const auto& [name, file] : {std::pair{"speaking", speech}, std::pair{"silent", silence}}) {
            FakePlatform& platform = FakePlatform::installFresh();
            platform.setScheduler(std::make_unique<QtScheduler>());
            platform.setAudioInput(std::make_unique<FileAudioInput>(file));
            UserDefaults::resetForTests();
            Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:%1").arg(service.serverPort()));
            DataManager::shared().userCredentials = UserData{QStringLiteral("bench"), QStringLiteral("pw"), {}};
            NetworkMonitor::shared().resetForTesting();
            NetworkMonitor::shared().startMonitoring();
            auto window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
            window->loadViewIfNeeded();
            window->startDictating();
            const Activity activity = activityOverOneSecond(*window);
            state.counters[std::string("dictating_paints_") + name] = activity.paints;
            state.counters[std::string("dictating_cpu_percent_") + name] = activity.cpuPercent;
            window->stopDictation();
            window.reset();
            NetworkMonitor::shared().resetForTesting();
            // The timers of the window and the capture go with their scheduler.
            FakePlatform::installFresh();
        }
        QWidget bare;
        bare.resize(200, 100);
        const Activity idle = activityOverOneSecond(bare);
        state.counters["bare_window_paints"] = idle.paints;
        state.counters["bare_window_cpu_percent"] = idle.cpuPercent;
    }
}
BENCHMARK(BM_DictatingWindowPaintsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
