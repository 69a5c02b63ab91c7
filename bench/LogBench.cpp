#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "core/Log.h"
#include "core/MaskPassword.h"
#include "core/RotatingLogSink.h"

namespace {

const std::string kMessage = "Received STARTDICTATION answer for dictation 1f6c2a, socket ready after 184 ms";
const std::string kSecretMessage = R"(Headers: {"Authorization": "Basic dXNlcjpwYXNzd29yZA==", "Accept": "*"})";

void BM_LogLineFormat(benchmark::State& state)
{
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RotatingLogSink::formatLine(now, LogLevel::Info, "com.dravik.quillmarsh", kMessage));
    }
}
BENCHMARK(BM_LogLineFormat);

// Most lines hold no credential: the redaction should cost a scan, not a regular expression.
void BM_LogRedactPlain(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(RotatingLogSink::redact(kMessage));
    }
}
BENCHMARK(BM_LogRedactPlain);

void BM_LogRedactCredential(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(RotatingLogSink::redact(kSecretMessage));
    }
}
BENCHMARK(BM_LogRedactCredential);

// What the write thread does per line: redact, format, write, rotate at 1,000,000 bytes.
void BM_LogSinkWrite(benchmark::State& state)
{
    QTemporaryDir folder;
    RotatingLogSink::Options options;
    options.folder = folder.path();
    RotatingLogSink sink(options);
    sink.open();
    for (auto _ : state) {
        sink.write(std::chrono::system_clock::now(), LogLevel::Info, kMessage);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMessage.size() + 50));
}
BENCHMARK(BM_LogSinkWrite);

// A call site's cost plus the write thread's, up to the line being in the file.
void BM_LogCallToFile(benchmark::State& state)
{
    QTemporaryDir folder;
    RotatingLogSink::Options options;
    options.folder = folder.path();
    auto sink = std::make_shared<RotatingLogSink>(options);
    sink->open();
    const LogLevel previous = log().outputLevel();
    log().setOutputLevel(LogLevel::Info);
    log().setDestination(sink);
    const QString message = QString::fromStdString(kMessage);
    for (auto _ : state) {
        LOG_INFO(message);
    }
    log().flush();
    log().shutdown();
    log().setOutputLevel(previous);
}
BENCHMARK(BM_LogCallToFile);

// A debug line at the info level: the message is never built.
void BM_LogFilteredDebug(benchmark::State& state)
{
    const LogLevel previous = log().outputLevel();
    log().setOutputLevel(LogLevel::Info);
    int value = 0;
    for (auto _ : state) {
        LOG_DEBUG(QStringLiteral("value %1").arg(++value));
        benchmark::ClobberMemory();
    }
    log().setOutputLevel(previous);
}
BENCHMARK(BM_LogFilteredDebug);

void BM_MaskPassword(benchmark::State& state)
{
    const QJsonObject message{
        {QStringLiteral("apiVersion"), QStringLiteral("1.1")},
        {QStringLiteral("method"), QStringLiteral("STARTDICTATION")},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("id"), QStringLiteral("1f6c2a")},
                     {QStringLiteral("authorization"), QStringLiteral("Basic dXNlcjpwYXNzd29yZA==")},
                     {QStringLiteral("topic"), QStringLiteral("general_medicine")}}},
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(MaskPassword::maskPassword(message));
    }
}
BENCHMARK(BM_MaskPassword);

} // namespace
