/*
 * Benchmarks reads and writes of settings through the shared user defaults store. Typed reads go
 * through Defaults with a key from SettingsKeys, and one plain read goes through the store by
 * string key for comparison. Each benchmark first calls UserDefaults::resetForTests, so a value
 * that an earlier benchmark in the same process stored cannot change which path a read takes.
 */
#include <benchmark/benchmark.h>

#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

// The typed read of a setting that holds its default: the path the audio and key handlers take most often.
void BM_TypedReadDefault(benchmark::State& state)
{
    UserDefaults::resetForTests();
    for (auto _ : state) {
        // Nothing is stored since the reset, so each read falls back to the key's default.
        benchmark::DoNotOptimize(Defaults::get(SettingsKeys::bufferSize));
    }
}
BENCHMARK(BM_TypedReadDefault);

void BM_TypedReadStored(benchmark::State& state)
{
    UserDefaults::resetForTests();
    // Stored before the loop, so each read finds a stored value instead of the default.
    Defaults::set(SettingsKeys::micHotKeyBW, quint64{0x820065});
    for (auto _ : state) {
        benchmark::DoNotOptimize(Defaults::get(SettingsKeys::micHotKeyBW));
    }
}
BENCHMARK(BM_TypedReadStored);

void BM_TypedReadText(benchmark::State& state)
{
    UserDefaults::resetForTests();
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://speech.test.example"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Defaults::get(SettingsKeys::loginServer));
    }
}
BENCHMARK(BM_TypedReadText);

void BM_TypedReadEnum(benchmark::State& state)
{
    UserDefaults::resetForTests();
    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Defaults::get(SettingsKeys::recordingBehaviour));
    }
}
BENCHMARK(BM_TypedReadEnum);

void BM_PlainReadInteger(benchmark::State& state)
{
    UserDefaults::resetForTests();
    UserDefaults& store = UserDefaults::standard();
    // A plain string key, without the typed key object, read as an integer.
    const QString key = QStringLiteral("scratchpadHotKeyBW");
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.integer(key));
    }
}
BENCHMARK(BM_PlainReadInteger);

// A write goes to disk at once; this measures the whole atomic save.
void BM_TypedWrite(benchmark::State& state)
{
    UserDefaults::resetForTests();
    bool value = false;
    for (auto _ : state) {
        // Flipping the value means each write stores the opposite of the one before it.
        value = !value;
        Defaults::set(SettingsKeys::audioDebugging, value);
    }
}
BENCHMARK(BM_TypedWrite);

} // namespace
