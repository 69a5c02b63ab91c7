#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#if defined(__SANITIZE_ADDRESS__)
// Part of AddressSanitizer's run-time interface.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "FakeAudioInput.h"
#include "FakeKeySynth.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "WavFiles.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/AudioStreamer.h"
#include "dictation/Dictation.h"
#include "dictation/DictationDelegate.h"
#include "dictation/DictationSocket.h"
#include "dictation/LocalDictationReports.h"
#include "dictation/StartDictationMessage.h"
#include "dictation/TransferTextController.h"
#include "platform/linux/audio/FileAudioInput.h"

namespace {

// A socket that keeps only counts, so that long runs measure the client and not the recorder.
class CountingSocket : public DictationSocket
{
public:
    void open(const QUrl&) override {}
    bool sendText(const QByteArray& utf8) override
    {
        ++texts;
        lastText = utf8;
        return true;
    }
    bool sendBinary(const QByteArray& data) override
    {
        ++binaries;
        binaryBytes += data.size();
        return true;
    }
    void close(int) override { closed = true; }
    QString stateText() const override { return QStringLiteral("open"); }

    void deliver(const QByteArray& frame) { emit textReceived(QString::fromUtf8(frame)); }

    qint64 texts = 0;
    qint64 binaries = 0;
    qint64 binaryBytes = 0;
    QByteArray lastText;
    bool closed = false;
};

// Delivers the final text as the main window does (without its 1.0 s hand-off, which is the window's own).
class BenchWindow : public LocalDictationReports
{
public:
    void onDictationText(DictationId, const Dictation&) override { ++partials; }
    void onDictationFinalText(DictationId, const Dictation& dictationObject) override { paste(dictationObject); }
    void onEarlierDictationText(DictationId, const Dictation&) override { ++partials; }
    void onEarlierDictationFinalText(DictationId, const Dictation& dictationObject) override { paste(dictationObject); }
    void onEarlierDictationFailed(DictationId, const QString&, const QString&) override { ++errors; }
    void onWSError(bool, const QString&, bool) override { ++errors; }
    void onQuickStartStop() override {}
    void onCaptureEnded() override {}
    int partials = 0;
    int errors = 0;

private:
    static void paste(const Dictation& dictationObject)
    {
        TransferTextController::shared().pasteToFocus(dictationObject.data->substitutedText.value_or(QString()));
    }
};

const QByteArray kAnswer = R"({"apiVersion":"1.1","method":"STARTDICTATION"})";

QByteArray textFrame(bool done)
{
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("apiVersion"), QStringLiteral("1.1")},
                   {QStringLiteral("method"), QStringLiteral("TEXT")},
                   {QStringLiteral("id"), QStringLiteral("d-1")},
                   {QStringLiteral("data"),
                    QJsonObject{{QStringLiteral("kind"), QStringLiteral("HYPOTHESISTEXT")},
                                {QStringLiteral("textDone"), done},
                                {QStringLiteral("text"), QStringLiteral("the patient reports mild pain")},
                                {QStringLiteral("substitutedText"), QStringLiteral("The patient reports mild pain.")},
                                {QStringLiteral("markers"), QJsonArray()},
                                {QStringLiteral("maxAlternates"), 1}}}})
        .toJson();
}

// A recording whose session has been answered, so that every buffer goes straight out. It captures from the fake
// input unless another input is given.
struct Recording
{
    BenchWindow window;
    std::unique_ptr<AudioStreamer> streamer;
    CountingSocket* socket = nullptr;

    explicit Recording(int bufferSize, std::unique_ptr<AudioInput> input = nullptr)
    {
        FakePlatform& platform = FakePlatform::installFresh();
        if (input) {
            platform.setAudioInput(std::move(input));
        }
        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        // Loopback: the last-activity stamp of the start never leaves the machine.
        Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:9"));
        DataManager::shared().userCredentials = UserData{QStringLiteral("bench"), QStringLiteral("pw"), {}};
        streamer = std::make_unique<AudioStreamer>(&window);
        streamer->setBufferSize(bufferSize);
        streamer->setSessionFactory([this] {
            return std::make_unique<DictationDelegate>([this] {
                auto made = std::make_unique<CountingSocket>();
                socket = made.get();
                return made;
            });
        });
        streamer->setDictating(true);
        streamer->startAudioListening();
        socket->deliver(kAnswer);
    }
};

// Bytes the program holds on the heap now. Under AddressSanitizer freed blocks sit in its quarantine and would
// count as resident, so its own count of live allocations is used there.
double liveHeapKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / 1024.0;
#else
    return static_cast<double>(mallinfo2().uordblks) / 1024.0;
#endif
}

void BM_DecodeTextFrame(benchmark::State& state)
{
    const QString frame = QString::fromUtf8(textFrame(false));
    for (auto _ : state) {
        auto message = Dictation::fromFrame(frame);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_DecodeTextFrame);

void BM_EncodeStartMessage(benchmark::State& state)
{
    StartDictationMessage message;
    message.userName = QStringLiteral("dr.smith");
    message.password = QStringLiteral("Secret-123!A");
    message.contextText = QStringLiteral("pain ");
    message.clientInfo = {{QStringLiteral("clientVendor"), QStringLiteral("Dravik")},
                          {QStringLiteral("clientProduct"), QStringLiteral("Quillmarsh for macOS")},
                          {QStringLiteral("clientVersion"), QStringLiteral("QMX Version: 1.0.0, OS Version: 12.5.0")}};
    message.microphone = QStringLiteral("Built-in Microphone");
    for (auto _ : state) {
        QByteArray frame = message.toFrame();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_EncodeStartMessage);

void BM_EncodeAudioDone(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray frame = StartDictationMessage::audioDoneFrame();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_EncodeAudioDone);

// From the final "TEXT" frame to the paste keystroke. The clock is the fake one, advanced by exactly the settle
// times (0.1 s and transferTextDelay): the "added_s" counter is the virtual delay beyond them (0 when the path adds
// none), and the measured time is the work the path does.
void BM_FinalTextToKeystroke(benchmark::State& state)
{
    const QByteArray frame = textFrame(true);
    double added = 0;
    qint64 missing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Recording recording(16000);
        FakePlatform& platform = FakePlatform::current();
        platform.fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 10);
        TransferTextController::shared().setLastFocusedWindow();
        const double settle =
            TransferTextController::pasteSettleSeconds + Defaults::get(SettingsKeys::transferTextDelay);
        const double arrived = platform.fakeScheduler().now();
        state.ResumeTiming();

        recording.socket->deliver(frame);
        platform.fakeScheduler().advance(settle);

        state.PauseTiming();
        const auto pastes = platform.fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste);
        if (pastes.isEmpty()) {
            ++missing;
        } else {
            added = std::max(added, pastes.first().time - arrived - settle);
        }
        state.ResumeTiming();
    }
    state.counters["added_s"] = added;
    state.counters["missing_pastes"] = static_cast<double>(missing);
}
BENCHMARK(BM_FinalTextToKeystroke)->Iterations(200);

// A long dictation: heap in use before and after 20 minutes of 0.5 s buffers. It should stay flat: nothing of the
// audio is kept once it has gone out.
void BM_LongDictationMemory(benchmark::State& state)
{
    for (auto _ : state) {
        Recording recording(16000);
        FakeAudioInput& input = FakePlatform::current().fakeAudioInput();
        input.pushBuffers(200); // warm up allocators
        const double before = liveHeapKiB();
        input.pushBuffers(2400);
        const double after = liveHeapKiB();
        state.counters["heap_growth_KiB"] = after - before;
        state.counters["audio_MiB"] = static_cast<double>(recording.socket->binaryBytes) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_LongDictationMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same from the file input: a WAV as long as the dictation, read as it plays on the fake clock, through the
// slicer and the streamer. Nothing of the file may pile up either.
void BM_LongDictationMemoryFromFile(benchmark::State& state)
{
    constexpr int warmUpSeconds = 60;
    constexpr int measuredSeconds = 20 * 60;
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/long-dictation.wav");
    if (!folder.isValid() ||
        !writeFile(path, wavBytes(pcm16(rampSamples((warmUpSeconds + measuredSeconds) * 16000))))) {
        state.SkipWithError("cannot write the audio file");
        return;
    }
    for (auto _ : state) {
        Recording recording(16000, std::make_unique<FileAudioInput>(path));
        if (!recording.streamer->isCapturing()) {
            state.SkipWithError("the file input did not start");
            return;
        }
        FakeScheduler& clock = FakePlatform::current().fakeScheduler();
        clock.advance(warmUpSeconds);
        const double before = liveHeapKiB();
        const qint64 bytesBefore = recording.socket->binaryBytes;
        clock.advance(measuredSeconds);
        const double after = liveHeapKiB();
        state.counters["heap_growth_KiB"] = after - before;
        state.counters["audio_MiB"] =
            static_cast<double>(recording.socket->binaryBytes - bytesBefore) / (1024.0 * 1024.0);
        state.counters["frames"] = static_cast<double>(recording.socket->binaries);
    }
}
BENCHMARK(BM_LongDictationMemoryFromFile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
