#include <QEventLoop>
#include <QSslConfiguration>
#include <benchmark/benchmark.h>
#include <memory>

#include "DictationScriptPlayer.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"
#include "core/HttpClient.h"
#include "dictation/DictationDelegate.h"
#include "dictation/QtDictationSocket.h"

namespace {

template <typename Condition> bool runUntil(Condition condition)
{
    QEventLoop loop;
    for (int i = 0; i < 100000 && !condition(); ++i) {
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return condition();
}

// What a process pays once when QUILLMARSH_EXTRA_CA is set: Qt reading the system's trusted certificates, which
// the extra ones widen.
void BM_SystemTrustStoreRead(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(QSslConfiguration::systemCaCertificates());
    }
}
BENCHMARK(BM_SystemTrustStoreRead)->Iterations(3)->Unit(benchmark::kMillisecond);

// What every request and every socket pays for its TLS set-up once the trusted certificates are loaded.
void BM_TrustedSetUpOnceLoaded(benchmark::State& state)
{
    StandInHarness standIn;
    if (!standIn.start()) {
        state.SkipWithError(standIn.errorString().toStdString().c_str());
        return;
    }
    standIn.exportEnvironment();
    benchmark::DoNotOptimize(HttpClient::sslConfiguration());
    for (auto _ : state) {
        benchmark::DoNotOptimize(HttpClient::sslConfiguration());
    }
}
BENCHMARK(BM_TrustedSetUpOnceLoaded)->Unit(benchmark::kMicrosecond);

// One dictation socket from its open to the upgraded connection with the stand-in on loopback: TCP, the TLS
// handshake with its trusted certificates, and the web-socket upgrade.
void BM_DictationSocketOpens(benchmark::State& state)
{
    StandInHarness standIn;
    if (!standIn.start()) {
        state.SkipWithError(standIn.errorString().toStdString().c_str());
        return;
    }
    standIn.exportEnvironment();
    const std::shared_ptr<DictationScriptPlayer> player = DictationScriptPlayer::install(standIn.service());
    const std::optional<QUrl> url =
        DictationDelegate::dictationUrl(standIn.baseUrlText(), QStringLiteral("general_medicine"));
    // The one-time load of the trusted certificates is not what is measured here.
    benchmark::DoNotOptimize(HttpClient::sslConfiguration());
    for (auto _ : state) {
        auto socket = std::make_unique<QtDictationSocket>();
        socket->open(*url);
        if (!runUntil([&] { return socket->stateText() == QLatin1String("open"); })) {
            state.SkipWithError("the socket did not open");
            break;
        }
        state.PauseTiming();
        socket->close(1000);
        socket.reset();
        QEventLoop().processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DictationSocketOpens)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
