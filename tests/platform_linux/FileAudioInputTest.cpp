/*
 * Tests FileAudioInput, which plays a 16 kHz mono 16-bit WAV file as if it were a live microphone.
 * It reads 640 bytes (20 ms at 32000 bytes a second) each time the fake scheduler's 20 ms timer
 * fires. It hands the callback only whole buffers of the size given to start(). Each test gets a
 * fresh FakePlatform, and clock() moves time through its scheduler. The cases cover timing,
 * drain(), silence after the file ends, stopping and restarting from inside the callback, levels,
 * a clock jump, refused files and sizes, and destruction while running.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "WavFiles.h"
#include "platform/linux/audio/FileAudioInput.h"

namespace {

class FileAudioInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installing a fresh fake platform per test keeps scheduler time and pending timers from
        // leaking between tests.
        platform = &FakePlatform::installFresh();
        ASSERT_TRUE(dir.isValid());
    }

    QString wav(const QByteArray& bytes, const QString& name = QStringLiteral("input.wav"))
    {
        // Files that reuse the default name overwrite the one before.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // Starts input on a file of `seconds` of ramp samples, collecting what it hands out.
    void startRamp(FileAudioInput& input, int bufferSize)
    {
        QString error;
        // Fails the test with the reported error if start refuses. Each buffer delivered is
        // appended to received.
        ASSERT_TRUE(input.start(
            {}, bufferSize, [this](const QByteArray& b) { received.append(b); }, &error))
            << error.toStdString();
    }

    FakeScheduler& clock() { return platform->fakeScheduler(); }

    FakePlatform* platform = nullptr;
    QTemporaryDir dir;
    QList<QByteArray> received;
};

TEST_F(FileAudioInputTest, HandsOutExactBuffersInRealTime)
{
    struct Case
    {
        int bufferSize;
        double seconds;
        int expectedBuffers;
    };
    // Buffers go out at the first 20 ms read after they are complete; never early.
    const Case cases[] = {{16000, 0.48, 0}, {16000, 0.5, 1}, {16000, 2.0, 4}, {8000, 0.26, 1},
                          {8000, 1.0, 4},   {1000, 1.0, 32}, {1000, 0.04, 1}, {640, 0.1, 5}};
    // A 16000-byte buffer is 0.5 s, so at 0.48 s none is complete and at 2.0 s four are. An
    // 8000-byte buffer completes between the reads at 0.24 and 0.26 and goes out at 0.26.
    // 1000-byte buffers give 32000 / 1000 = 32 in 1 s, and at 0.04 s the 1280 bytes read make one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        SCOPED_TRACE(c.seconds);
        received.clear();
        // Three seconds of samples, longer than any case runs, so the file's end never comes into
        // play here.
        FileAudioInput input(wav(wavBytes(pcm16(rampSamples(16000 * 3)))));
        startRamp(input, c.bufferSize);
        clock().advance(c.seconds);
        ASSERT_EQ(received.size(), c.expectedBuffers);
        for (const QByteArray& buffer : received) {
            EXPECT_EQ(buffer.size(), c.bufferSize);
        }
        input.stop();
    }
}

TEST_F(FileAudioInputTest, DrainingHandsBackTheAudioUpToNowWithoutLosingOrRepeatingAnySample)
{
    const QByteArray samples = pcm16(rampSamples(16000)); // 1 s
    FileAudioInput input(wav(wavBytes(samples)));
    startRamp(input, 16000);
    clock().advance(0.7);
    ASSERT_EQ(received.size(), 1);
    // The 0.2 s after the first buffer, though no buffer is full yet.
    const QByteArray rest = input.drain();
    // By 0.7 s, 35 reads have taken 22400 bytes. 16000 went out as the first buffer, so drain
    // returns the other 6400 and the next buffer starts after them.
    EXPECT_EQ(rest, samples.mid(16000, 6400));
    EXPECT_TRUE(input.drain().isEmpty());
    EXPECT_TRUE(input.isRunning());
    clock().advance(0.3);
    ASSERT_EQ(received.size(), 1);
    clock().advance(0.5);
    ASSERT_EQ(received.size(), 2);
    // The drained bytes are not repeated. The 16000 bytes read after the drain are the file's last
    // 9600, from 22400 to 32000, followed by 6400 bytes of silence.
    EXPECT_EQ(received[1], samples.mid(22400, 9600) + QByteArray(6400, '\0'));
    input.stop();
    EXPECT_TRUE(input.drain().isEmpty());
}

TEST_F(FileAudioInputTest, PlaysTheFileInOrderThenSilence)
{
    // 12000 samples are 24000 bytes. One second reads 32000 bytes, which makes four 8000-byte
    // buffers whose last 8000 bytes are zeros. Half a second more makes two further buffers of
    // silence.
    const QByteArray samples = pcm16(rampSamples(12000)); // 0.75 s
    FileAudioInput input(wav(wavBytes(samples)));
    startRamp(input, 8000);
    clock().advance(1.0);

    ASSERT_EQ(received.size(), 4);
    QByteArray all;
    for (const QByteArray& buffer : received) {
        all += buffer;
    }
    EXPECT_EQ(all.left(samples.size()), samples);
    EXPECT_EQ(all.mid(samples.size()), QByteArray(32000 - samples.size(), '\0'));
    // The "microphone" keeps going after the end of the file.
    clock().advance(0.5);
    EXPECT_EQ(received.size(), 6);
}

TEST_F(FileAudioInputTest, NothingOfAStoppedRunArrivesEvenWhenSeveralBuffersAreDue)
{
    FileAudioInput input(wav(wavBytes(pcm16(rampSamples(16000)))));
    QString error;
    int calls = 0;
    // 320-byte buffers: two are due at every 20 ms read.
    ASSERT_TRUE(input.start(
        {}, 320,
        [&](const QByteArray&) {
            ++calls;
            // With 640 bytes per read and 320-byte buffers, the second buffer of that read must
            // not be delivered once stop() has run inside the callback. The pending count of zero
            // shows stop cancelled the timer.
            input.stop();
        },
        &error));
    clock().advance(1.0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(input.isRunning());
    EXPECT_EQ(clock().pendingCount(), 0);
}

TEST_F(FileAudioInputTest, RestartFromTheHandlerBeginsAFreshRun)
{
    const QByteArray samples = pcm16(rampSamples(16000));
    FileAudioInput input(wav(wavBytes(samples)));
    QList<QByteArray> second;
    QString error;
    bool restarted = false;
    ASSERT_TRUE(input.start(
        {}, 320,
        [&](const QByteArray&) {
            if (restarted) {
                return;
            }
            restarted = true;
            input.stop();
            // The new run starts at the file's start. Its first 640-byte buffer comes from the
            // next read at 0.04 and equals the first 640 bytes of the file.
            ASSERT_TRUE(input.start(
                {}, 640, [&](const QByteArray& b) { second.append(b); }, &error));
        },
        &error));
    clock().advance(0.02);
    EXPECT_TRUE(second.isEmpty()); // the old run's second buffer did not reach the new handler
    clock().advance(0.02);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0], samples.left(640));
}

TEST_F(FileAudioInputTest, MeasuresLevelAndPeakWhileRunning)
{
    // 8192 is a quarter of 32768, the full scale of a 16-bit sample, and -16384 is half. Sample
    // 100 falls within the first read, so after 20 ms the level is about 0.25 and the peak is 0.5.
    // Both read 0 before the first read and after stop.
    std::vector<qint16> loud(16000, 8192);
    loud[100] = -16384;
    FileAudioInput input(wav(wavBytes(pcm16(loud))));
    startRamp(input, 16000);
    EXPECT_EQ(input.level(), 0.0f);
    clock().advance(0.02);
    EXPECT_NEAR(input.level(), 0.25, 0.01);
    EXPECT_NEAR(input.peakLevel(), 0.5, 0.001);
    input.stop();
    EXPECT_EQ(input.level(), 0.0f);
    EXPECT_EQ(input.peakLevel(), 0.0f);
}

TEST_F(FileAudioInputTest, AClockJumpDoesNotDumpMinutesOfAudio)
{
    FileAudioInput input(wav(wavBytes(pcm16(rampSamples(16000)))));
    startRamp(input, 16000);
    clock().advance(0.5);
    ASSERT_EQ(received.size(), 1);
    // A 600 s jump may be caught up by at most 2 s: 2 × 32000 = 64000 bytes, or four 16000-byte
    // buffers. Then one second of real time gives exactly two more.
    clock().setNow(clock().now() + 600.0);
    clock().advance(0.02);
    EXPECT_LE(received.size(), 1 + 4); // at most two seconds caught up
    const auto afterJump = received.size();
    clock().advance(1.0);
    EXPECT_EQ(received.size(), afterJump + 2); // then real time again
}

TEST_F(FileAudioInputTest, RefusesFilesThatAreNot16kMono16BitWav)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray data = pcm16(rampSamples(1600));
    QByteArray notWave = wavBytes(data);
    // Replaces bytes 8 to 11, where a RIFF file names its form type.
    notWave.replace(8, 4, "AVI ");
    const Case cases[] = {
        {"44.1 kHz", wavBytes(data, {1, 1, 44100, 16})},
        {"stereo", wavBytes(data, {1, 2, 16000, 16})},
        {"8-bit", wavBytes(data, {1, 1, 16000, 8})},
        {"float", wavBytes(data, {3, 1, 16000, 32})},
        {"not WAVE", notWave},
        {"truncated header", wavBytes(data).left(20)},
        {"empty", QByteArray()},
        {"text", QByteArray("hello, this is not audio at all")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileAudioInput input(wav(c.bytes, QStringLiteral("bad.wav")));
        QString error;
        // Each bad file must fail start with an error, leave the input stopped and leave no timer
        // pending.
        EXPECT_FALSE(input.start(
            {}, 16000, [](const QByteArray&) {}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(input.isRunning());
        EXPECT_EQ(clock().pendingCount(), 0);
    }
}

TEST_F(FileAudioInputTest, AMissingFileIsUnavailableAndCannotStart)
{
    FileAudioInput input(dir.filePath(QStringLiteral("missing.wav")));
    // Both the reason and the start error must name the missing file.
    EXPECT_FALSE(input.isAvailable());
    EXPECT_TRUE(input.unavailableReason().contains(QStringLiteral("missing.wav")));
    QString error;
    EXPECT_FALSE(input.start(
        {}, 16000, [](const QByteArray&) {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.wav")));
}

TEST_F(FileAudioInputTest, RefusesUnusableBufferSizes)
{
    FileAudioInput input(wav(wavBytes(pcm16(rampSamples(1600)))));
    // Zero, a negative size, odd sizes and the other listed sizes must each be refused with an
    // error. Afterwards 320 must be accepted by the same object, so a refused start leaves it able
    // to start.
    for (const int size : {0, -16000, 15999, 2, 318, 320002}) {
        SCOPED_TRACE(size);
        QString error;
        EXPECT_FALSE(input.start(
            {}, size, [](const QByteArray&) {}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    EXPECT_TRUE(input.start(
        {}, 320, [](const QByteArray&) {}, &error));
}

TEST_F(FileAudioInputTest, ASecondStartWhileRunningFails)
{
    FileAudioInput input(wav(wavBytes(pcm16(rampSamples(1600)))));
    startRamp(input, 16000);
    QString error;
    // The second start must fail with an error and leave the first run going.
    EXPECT_FALSE(input.start(
        {}, 16000, [](const QByteArray&) {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(input.isRunning());
}

TEST_F(FileAudioInputTest, DestroyingARunningInputLeavesNoLiveTimer)
{
    {
        FileAudioInput input(wav(wavBytes(pcm16(rampSamples(1600)))));
        startRamp(input, 16000);
    }
    // Leaving the scope destroys a running input. If its timer were still alive, this advance
    // would deliver into received.
    clock().advance(1.0); // would reach the destroyed input if its timer were still alive
    EXPECT_TRUE(received.isEmpty());
}

} // namespace
