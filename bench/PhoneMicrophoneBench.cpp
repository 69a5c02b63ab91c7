/*
 * Benchmarks two phone-microphone readers: decoding a queued phone event from JSON, and reading a
 * dictation factory's HTML page for its links. Each benchmark first runs its reader once on the
 * sample input and skips with an error if that fails, so the timing never measures a failure path.
 * The page benchmark runs at two page sizes and reports bytes processed, so the cost of scanning
 * the page can be compared between sizes.
 */
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "microphones/DictationFactoryPage.h"
#include "microphones/EventCodable.h"

namespace {

// A polled phone event as the service queues it, statistics and all.
const QByteArray kEvent = R"({
    "destinationId": "4815162342000001", "user": "dr.quill", "eventClass": "dictation", "event": "observer-key",
    "eventData": null, "referencedItem": null, "id": "e-20261212-0001", "profile": "dr.quill",
    "url": "https://speech.example/SCDictation/rest/zEdu/events/e-20261212-0001",
    "statsString": "connection-type=wifi;audio-format=ogg;microphone=Quillmarsh Mobile Microphone 1.21.0",
    "done": false, "queuedTime": 1765531200123.0,
    "statsAsProperties": {"connection-type": "wifi", "timeKeyPressedVedi": "1765531199000", "audio-format": "ogg",
                          "microphone": "Quillmarsh Mobile Microphone 1.21.0", "destinationId": "4815162342000001",
                          "AudioURL": "/SCDictation/rest/zEdu/audio/a-77", "tObserverKey": "obs-77-abcdef"}
})";

// The factory's page: a small HTML document with its two links, padded with the markup a service page carries.
QByteArray factoryPage(int paragraphs)
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Dictation created</title>"
                      "<style>body { font-family: sans-serif; }</style></head><body>\n";
    for (int i = 0; i < paragraphs; ++i) {
        // Each padding paragraph holds an escaped ampersand, so the reader must pass over entity
        // text before it reaches the links.
        page += "<p class=\"note\">Status line " + QByteArray::number(i) + " of the dictation &amp; its jobs</p>\n";
    }
    // The two links come last, after all padding, so the reader scans the whole page before it
    // finds them.
    page += "<p>Dictation: <a href=\"https://speech.example/SCDictation/rest/zEdu/dictations/d-77\">d-77</a></p>\n"
            "<p>Queued jobs: <a href=\"https://speech.example/SCDictation/rest/zEdu/queuedJobs\">jobs</a></p>\n"
            "</body></html>\n";
    return page;
}

void BM_PhoneEventDecode(benchmark::State& state)
{
    // Decoded once outside the loop: a sample that stops decoding would otherwise be timed as a
    // fast failure.
    if (!EventCodable::fromJsonData(kEvent)) {
        state.SkipWithError("the event does not decode");
        return;
    }
    for (auto _ : state) {
        auto event = EventCodable::fromJsonData(kEvent);
        benchmark::DoNotOptimize(event);
    }
}
BENCHMARK(BM_PhoneEventDecode);

void BM_FactoryPageRead(benchmark::State& state)
{
    const QByteArray page = factoryPage(static_cast<int>(state.range(0)));
    const QString server = QStringLiteral("https://speech.example");
    // The page must read with Problem::none against this server, or every iteration would measure
    // the rejection path.
    if (DictationFactoryPage::read(page, server).problem != DictationFactoryPage::Problem::none) {
        state.SkipWithError("the page does not read");
        return;
    }
    for (auto _ : state) {
        auto result = DictationFactoryPage::read(page, server);
        benchmark::DoNotOptimize(result);
    }
    // Throughput is the iteration count times the page length; for example, 1000 iterations of a
    // 4000-byte page report 4 MB.
    state.SetBytesProcessed(state.iterations() * page.size());
}
// Arg(0) gives only the head and the two links; Arg(50) adds fifty status paragraphs in front of
// them.
BENCHMARK(BM_FactoryPageRead)->Arg(0)->Arg(50);

} // namespace
