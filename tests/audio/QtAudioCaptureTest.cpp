#include <QMediaDevices>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "FakePlatform.h"
#include "SoundServer.h"
#include "platform/linux/audio/QtAudioDevices.h"
#include "platform/linux/audio/QtAudioInput.h"

using namespace SoundServer;

namespace {

// What one capture run collected: every buffer, and the input's level and peak at the moment it arrived.
struct Recording
{
    QList<QByteArray> buffers;
    std::vector<float> levels;
    std::vector<float> peaks;

    std::vector<qint16> samples() const
    {
        QByteArray all;
        for (const QByteArray& buffer : buffers) {
            all += buffer;
        }
        return samplesOf(all);
    }
};

// Where the played signal starts in the capture: its first loud sample lines up with the first sound recorded.
std::optional<int> offsetOf(const Signal& signal, const std::vector<qint16>& captured)
{
    for (size_t i = 0; i < captured.size(); ++i) {
        if (captured[i] != 0) {
            return static_cast<int>(i) - signal.loud.front().first;
        }
    }
    return std::nullopt;
}

// The real capture through the test sound server, with the platform's real device list.
class QtAudioCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QM_REQUIRE_SOUND_SERVER();
        FakePlatform& platform = FakePlatform::installFresh();
        platform.setAudioDevices(std::make_unique<QtAudioDevices>());
    }
    void TearDown() override { m_input.stop(); }

    AudioDevices& devices() { return Platform::current().audioDevices(); }

    // Captures from `device` (empty: the chosen or default input) while `signal` plays into `sink`, until the
    // whole signal and a little more has been recorded.
    Recording record(const Signal& signal, int bufferSize, const QString& device = {}, const QString& sink = kSink)
    {
        Recording out;
        QString error;
        const bool started = m_input.start(
            device, bufferSize,
            [&](const QByteArray& buffer) {
                out.buffers.append(buffer);
                out.levels.push_back(m_input.level());
                out.peaks.push_back(m_input.peakLevel());
            },
            &error);
        EXPECT_TRUE(started) << error.toStdString();
        if (!started) {
            return out;
        }
        // The capture is live once the first buffer is in; only then does the signal play.
        EXPECT_TRUE(spinUntil([&] { return !out.buffers.isEmpty(); }));
        const qsizetype before = out.buffers.size();
        Player player(signal.samples, sink);
        EXPECT_TRUE(player.started());
        EXPECT_TRUE(spinUntil([&] { return player.finished(); }));
        EXPECT_TRUE(player.succeeded());
        // Enough buffers after the start of playback to hold all of it, with half a second to spare.
        const qsizetype wanted =
            before + (static_cast<qsizetype>(signal.samples.size()) * 2 + bytesPerHalfSecond) / bufferSize + 1;
        EXPECT_TRUE(spinUntil([&] { return out.buffers.size() >= wanted; }));
        m_input.stop();
        return out;
    }

    static constexpr qsizetype bytesPerHalfSecond = AudioInput::bytesPerSecond / 2;
    QtAudioInput m_input;
};

TEST_F(QtAudioCaptureTest, BuffersAreExactlyTheAskedSizeAndCarryThePlayedSignalSampleForSample)
{
    const Signal signal = testSignal();
    // The smallest size, one that no read of the server lines up with, and the default half second.
    for (const int bufferSize : {AudioInput::minBufferSize, 3202, AudioInput::defaultBufferSize}) {
        SCOPED_TRACE(bufferSize);
        const Recording recording = record(signal, bufferSize);
        ASSERT_FALSE(recording.buffers.isEmpty());
        for (const QByteArray& buffer : recording.buffers) {
            ASSERT_EQ(buffer.size(), bufferSize);
        }
        const std::vector<qint16> captured = recording.samples();
        const std::optional<int> offset = offsetOf(signal, captured);
        ASSERT_TRUE(offset) << "nothing but silence was captured";
        ASSERT_GE(*offset + static_cast<int>(signal.samples.size()), 0);
        ASSERT_LE(*offset + signal.samples.size(), captured.size());
        // Sample for sample: a lost, doubled or reordered piece of audio anywhere shows as a difference.
        int differences = 0;
        for (int i = signal.loud.front().first; i < static_cast<int>(signal.samples.size()); ++i) {
            differences += captured[static_cast<size_t>(*offset + i)] != signal.samples[static_cast<size_t>(i)];
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST_F(QtAudioCaptureTest, TheLevelFollowsLoudAndSilentStretches)
{
    const Signal signal = testSignal();
    constexpr int bufferSize = 1600; // 50 ms
    constexpr int samplesPerBuffer = bufferSize / 2;
    constexpr int margin = kRate / 8;
    const Recording recording = record(signal, bufferSize);
    const std::optional<int> offset = offsetOf(signal, recording.samples());
    ASSERT_TRUE(offset);

    // Whether the signal's samples [begin, end) lie wholly in a loud stretch, or wholly in silence, with a margin.
    const auto inLoud = [&](int begin, int end) {
        for (const auto& [from, to] : signal.loud) {
            if (begin >= from + margin && end <= to - margin) {
                return true;
            }
        }
        return false;
    };
    const auto inSilence = [&](int begin, int end) {
        if (begin < signal.loud.front().first + margin || end > static_cast<int>(signal.samples.size())) {
            return false; // before the signal the server may have played nothing or anything
        }
        for (const auto& [from, to] : signal.loud) {
            if (end > from - margin && begin < to + margin) {
                return false;
            }
        }
        return true;
    };
    int loudSeen = 0;
    int silentSeen = 0;
    for (size_t k = 0; k < recording.levels.size(); ++k) {
        const int begin = static_cast<int>(k) * samplesPerBuffer - *offset;
        const int end = begin + samplesPerBuffer;
        if (inLoud(begin, end)) {
            ++loudSeen;
            EXPECT_GT(recording.levels[k], 0.2f) << "buffer " << k;
            EXPECT_GT(recording.peaks[k], 0.4f) << "buffer " << k;
        } else if (inSilence(begin, end)) {
            ++silentSeen;
            EXPECT_LT(recording.levels[k], 0.01f) << "buffer " << k;
            EXPECT_LT(recording.peaks[k], 0.01f) << "buffer " << k;
        }
    }
    // Both kinds of stretch were met several times, so the checks above did look at something.
    EXPECT_GE(loudSeen, 10);
    EXPECT_GE(silentSeen, 10);
    EXPECT_EQ(m_input.level(), 0.0f); // stopped
}

TEST_F(QtAudioCaptureTest, TheChosenInputIsTheOneRecordedRatherThanTheDefault)
{
    const QString quiet = QStringLiteral("Quillmarsh Quiet Microphone");
    ExtraSource quietSource(QStringLiteral("quillmarsh_quiet"), quiet);
    ASSERT_TRUE(quietSource.listed());
    const QStringList names = devices().inputDeviceNames();
    EXPECT_TRUE(names.contains(kMicrophone)) << names.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(names.contains(quiet));
    EXPECT_EQ(devices().defaultInputName(), kMicrophone);

    const Signal signal = testSignal();
    const auto heard = [&](const Recording& recording) {
        const std::vector<qint16> samples = recording.samples();
        return std::any_of(samples.begin(), samples.end(), [](qint16 s) { return s != 0; });
    };

    // The signal plays into the default input's sink; the chosen quiet input hears none of it.
    ASSERT_TRUE(devices().selectInput(quiet));
    EXPECT_EQ(devices().selectedInputName(), quiet);
    const Recording chosenQuiet = record(signal, 3200);
    ASSERT_FALSE(chosenQuiet.buffers.isEmpty());
    EXPECT_FALSE(heard(chosenQuiet));

    // Chosen again, the test microphone records it: the choice is followed each time a capture starts.
    ASSERT_TRUE(devices().selectInput(kMicrophone));
    const Recording chosenLoud = record(signal, 3200);
    EXPECT_TRUE(heard(chosenLoud));
}

TEST_F(QtAudioCaptureTest, AMicrophonesInputIsFoundByItsNameAmongTheServersInputs)
{
    // A name the server's microphone and the monitor of its speaker share: the monitor never counts. No sound card
    // shares a USB device with a node that does not exist, so the name decides.
    EXPECT_EQ(devices().inputOfMicrophone(QStringLiteral("/dev/hidraw-none"), QStringLiteral("Quillmarsh Test")),
              kMicrophone);
    EXPECT_EQ(devices().inputOfMicrophone(QStringLiteral("/dev/hidraw-none"), QStringLiteral("Speaker")), QString());
}

TEST_F(QtAudioCaptureTest, AnInputThatGoesAwayEndsTheCaptureWithAReason)
{
    const QString unplugged = QStringLiteral("Quillmarsh Unplugged Microphone");
    ExtraSource source(QStringLiteral("quillmarsh_unplugged"), unplugged);
    ASSERT_TRUE(source.listed());
    ASSERT_TRUE(devices().selectInput(unplugged));

    int buffers = 0;
    int buffersAfterError = 0;
    QStringList errors;
    m_input.setErrorHandler([&](const QString& error) { errors.append(error); });
    QString error;
    ASSERT_TRUE(m_input.start(
        {}, 1600,
        [&](const QByteArray&) {
            ++buffers;
            buffersAfterError += !errors.isEmpty();
        },
        &error))
        << error.toStdString();
    ASSERT_TRUE(spinUntil([&] { return buffers >= 2; }));

    source.remove();
    ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("The audio input stopped: "))) << errors.first().toStdString();
    EXPECT_FALSE(m_input.isRunning());
    EXPECT_EQ(m_input.level(), 0.0f);
    // Nothing of the ended run arrived after its end was reported.
    EXPECT_EQ(buffersAfterError, 0);
}

} // namespace
