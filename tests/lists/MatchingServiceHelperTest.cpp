/*
 * Tests the parsing of match replies, the half-rate decimator and the record, upload and match
 * cycle of MatchingServiceHelper, all run through fakes. FakeWindow stands in for the delegate and
 * logs every call the helper makes on it. The fixture's network lambdas keep the upload and match
 * completions, so each test decides when and how a call finishes. Time passes only through the
 * fake scheduler's advance or runDue. The usual order is a press, then the recording time running
 * out, then the upload completion with an audio URL, then the match completion, which runs a
 * shortcut or shows a popup. Table-driven tests call SetUp again for each case so that every case
 * starts from fresh state.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

#include "FakeAudioFileWriter.h"
#include "FakeAudioInput.h"
#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "lists/HalfRateDecimator.h"
#include "lists/MatchingServiceHelper.h"

namespace {

using Kind = MatchingServiceHelper::MatchReply::Kind;
using ResponseType = HTTPStatusCode::ResponseType;

// For a plain match, the text of nested elements inside input is dropped ("a<b>inner</b>c" gives
// "ac"), but inside noinput the child's text is kept and joined ("silence for 2 s"). An empty
// input is still a match. A missing input, a wrong root, truncated XML, an empty string and JSON
// are all unusable.
TEST(MatchReplyTest, ReadsTheResultInterpretationInputPath)
{
    // One reply body with the kind and UTF-8 text it must parse to.
    struct Case
    {
        const char* xml;
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"<result><interpretation><input mode=\"speech\">sign off</input></interpretation></result>", Kind::match,
         "sign off"},
        {"<?xml version=\"1.0\"?><result><interpretation><input>a<b>inner</b>c</input></interpretation></result>",
         Kind::match, "ac"},
        {"<result><interpretation><input><nomatch/></input></interpretation></result>", Kind::noMatch, ""},
        {"<result><interpretation><input><noinput>quiet</noinput></input></interpretation></result>", Kind::noInput,
         "quiet"},
        {"<result><interpretation><input><noinput><reason>silence</reason> for 2 s</noinput></input></interpretation>"
         "</result>",
         Kind::noInput, "silence for 2 s"},
        {"<result><interpretation><input>x</input><input><nomatch/></input></interpretation></result>", Kind::noMatch,
         ""},
        {"<result><interpretation><input></input></interpretation></result>", Kind::match, ""},
        {"<result><interpretation/></result>", Kind::unusable, ""},
        {"<other><interpretation><input>x</input></interpretation></other>", Kind::unusable, ""},
        {"<result><interpretation><input>unclosed", Kind::unusable, ""},
        {"", Kind::unusable, ""},
        {"{\"json\": true}", Kind::unusable, ""},
    };
    for (const Case& c : cases) {
        const MatchingServiceHelper::MatchReply reply = MatchingServiceHelper::parseMatchReply(c.xml);
        // Streaming the XML into the failure message names the failing case.
        EXPECT_EQ(reply.kind, c.kind) << c.xml;
        EXPECT_EQ(reply.text, QString::fromUtf8(c.text)) << c.xml;
    }
}

// A sine of `frequency` at 16 kHz, `count` samples from sample `first` on, as 16-bit little-endian bytes.
QByteArray tone(double frequency, double amplitude, int first, int count)
{
    // Left uninitialised because the loop writes every byte.
    QByteArray bytes(2 * count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // The phase uses the absolute sample index first + i, so a tone built in pieces with
        // matching first values continues without a jump in time.
        const double value = amplitude * std::sin(2.0 * std::numbers::pi * frequency * (first + i) / 16000.0);
        // With the amplitudes used here (at most 16000), the rounded value stays well inside the
        // qint16 range.
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(value)), bytes.data() + 2 * i);
    }
    return bytes;
}

// Packs the samples as 16-bit little-endian, the same layout tone produces.
QByteArray pcm(const std::vector<qint16>& samples)
{
    QByteArray bytes(static_cast<qsizetype>(samples.size()) * 2, Qt::Uninitialized);
    qToLittleEndian<qint16>(samples.data(), static_cast<qsizetype>(samples.size()), bytes.data());
    return bytes;
}

QList<qint16> samplesOf(const QByteArray& bytes)
{
    // The integer division drops an odd trailing byte.
    QList<qint16> samples(bytes.size() / 2);
    qFromLittleEndian<qint16>(bytes.constData(), samples.size(), samples.data());
    return samples;
}

// The level of the audio away from its two ends, where a tone starts and stops abruptly.
double rms(const QByteArray& bytes, int skip)
{
    const QList<qint16> samples = samplesOf(bytes);
    double sum = 0;
    int count = 0;
    // Covers the indices from skip up to size - skip, exclusive. For example, 8000 samples with
    // skip 100 sum 7800 samples. If 2 * skip is at least the size, count stays 0 and the result is
    // 0.
    for (qsizetype i = skip; i + skip < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
        ++count;
    }
    return count ? std::sqrt(sum / count) : 0.0;
}

double decibels(double ratio)
{
    // Clamping at 1e-9 gives a floor of -180 dB, so a silent output gives a finite value inside
    // the -200 dB lower bounds instead of minus infinity.
    return 20.0 * std::log10(std::max(ratio, 1e-9));
}

// Gain is the output level over the input level. The passband must stay within ±0.2 dB up to 3
// kHz, with 3400 Hz allowed down to -0.5 dB. Tones from 4600 Hz up must come out at least 60 dB
// down.
TEST(HalfRateDecimatorTest, KeepsTheSpeechBandAndRemovesWhatWouldFoldIntoIt)
{
    struct Case
    {
        double frequency;
        double lowestDb;
        double highestDb;
    };
    // At 8 kHz a tone above 4 kHz would come back at 8 kHz minus its frequency.
    const Case cases[] = {
        {300, -0.2, 0.2},  {1000, -0.2, 0.2}, {3000, -0.2, 0.2}, {3400, -0.5, 0.2},
        {4600, -200, -60}, {5000, -200, -60}, {6000, -200, -60}, {7500, -200, -60},
    };
    for (const Case& c : cases) {
        // One second at 16 kHz with amplitude 16000.
        const QByteArray in = tone(c.frequency, 16000, 0, 16000);
        const QByteArray out = HalfRateDecimator::convert(in);
        // Half the bytes means one 16-bit output for every two input samples.
        ASSERT_EQ(out.size(), in.size() / 2);
        // Skipping 100 output samples and 200 input samples cuts off the same 12.5 ms at each end,
        // because 100 samples at 8 kHz span the same time as 200 at 16 kHz.
        const double gain = decibels(rms(out, 100) / rms(in, 200));
        EXPECT_GE(gain, c.lowestDb) << c.frequency << " Hz";
        EXPECT_LE(gain, c.highestDb) << c.frequency << " Hz";
    }
}

TEST(HalfRateDecimatorTest, TheOutputDoesNotDependOnHowTheAudioArrives)
{
    // 3201 + 1000 = 4201 samples, an odd count, so the last output has only one input sample
    // behind it.
    const QByteArray in = tone(440, 12000, 0, 3201) + tone(2500, 9000, 3201, 1000);
    const QByteArray whole = HalfRateDecimator::convert(in);
    // One output for every two samples, rounded up; output n lies on sample 2n.
    ASSERT_EQ(whole.size(), 2 * 2101);
    // The tolerance of 40 leaves room for the filter's effect on a 440 Hz tone while still
    // checking that no delay shifts the output.
    EXPECT_NEAR(samplesOf(whole)[1000], samplesOf(in)[2000], 40);
    // Piece sizes are in bytes: 2 is a single sample, 6 is three samples (so pieces alternate odd
    // and even sample alignment), and 3200 does not divide the 8402 input bytes, so the last piece
    // is short. mid clamps that last piece at the end.
    for (const int piece : {2, 6, 998, 3200}) {
        HalfRateDecimator decimator;
        QByteArray out;
        for (qsizetype at = 0; at < in.size(); at += piece) {
            out += decimator.process(in.mid(at, piece));
        }
        // finish returns what the decimator still holds, including the final rounded-up output.
        out += decimator.finish();
        EXPECT_EQ(out, whole) << piece << " bytes at a time";
        // After finish() it starts afresh.
        QByteArray again = decimator.process(in);
        again += decimator.finish();
        EXPECT_EQ(again, whole);
    }
}

// The main window as the helper sees it, recording what it is told.
class FakeWindow : public MatchingServiceHelper::Delegate
{
public:
    // The scratchpadOpen field below decides the answer. setLastFocusedWindow is logged as
    // "target".
    bool isScratchpadOpen() const override { return scratchpadOpen; }
    void setLastFocusedWindow() override { events.append(QStringLiteral("target")); }
    void writeMicrophoneLight(const QString& command) override { lights.append(command); }
    void showShortcutLook() override { events.append(QStringLiteral("shortcutLook")); }
    void showIdleLook() override { events.append(QStringLiteral("idle")); }
    // Only the first level is kept; tests read the last one recorded.
    void setMeterLevels(float level, float) override { levels.append(level); }
    // No indicator widget is given to the helper.
    QWidget* activeIndicator() const override { return nullptr; }
    void processShortcut(const QString& name) override { shortcuts.append(name); }

    // Set by a test to make the helper see the scratchpad as open.
    bool scratchpadOpen = false;
    // Look and focus changes, in the order they were called.
    QStringList events;
    // Every light command written, such as "Green" or "Off".
    QStringList lights;
    QList<float> levels;
    // Names handed to processShortcut, that is, the shortcuts run.
    QStringList shortcuts;
};

// Builds a helper wired to FakeWindow and to network lambdas that only record calls. Completions
// are fired by hand, and time is moved through the fake platform's scheduler.
class MatchingServiceHelperTest : public ::testing::Test
{
protected:
    // Also called once per table case, so it first destroys any helper left over before the
    // window, user defaults and platform it used are replaced.
    void SetUp() override
    {
        helper.reset();
        window = FakeWindow();
        uploads.clear();
        matches.clear();
        UserDefaults::resetForTests();
        FakePlatform::installFresh();
        MatchingServiceHelper::Network network;
        // Records the uploaded path and keeps the completion. Each upload overwrites the
        // completion kept from the one before.
        network.upload = [this](const QString& path, ShortcutNetworkService::UploadCompletion completion) {
            uploads.append(path);
            uploadCompletion = std::move(completion);
        };
        // Same for match calls: the URL is recorded and the latest completion is kept.
        network.match = [this](const QString& url, ShortcutNetworkService::MatchCompletion completion) {
            matches.append(url);
            matchCompletion = std::move(completion);
        };
        helper = std::make_unique<MatchingServiceHelper>(network, nullptr);
        helper->setDelegate(&window);
    }
    void TearDown() override
    {
        helper.reset();
        UserDefaults::resetForTests();
    }

    FakePlatform& platform() { return FakePlatform::current(); }
    FakeScheduler& clock() { return platform().fakeScheduler(); }
    // Texts of the transient popups, in the order they were shown.
    QStringList popups()
    {
        QStringList texts;
        for (const auto& popup : platform().fakeDialogs().popups) {
            texts.append(popup.transient.text);
        }
        return texts;
    }
    // A recording that has been uploaded and whose audio URL came back.
    void recordAndUpload()
    {
        helper->setupMicAndStartRecording();
        // Advancing by the default recording time ends the recording and starts the upload. An
        // ASSERT failing here returns only from this helper, so the calling test carries on.
        clock().advance(Defaults::get(SettingsKeys::scTimeoutValue));
        ASSERT_EQ(uploads.size(), 1);
        // The URL handed back is what the helper then asks to match, as the first test checks.
        uploadCompletion(QStringLiteral("https://s/SCFileserver/audio/a1"), ResponseType::success, "Success");
        ASSERT_EQ(matches.size(), 1);
    }
    // A successful 200 response carrying the given body.
    static HttpResponse reply(const QByteArray& body)
    {
        HttpResponse response;
        response.status = 200;
        response.body = body;
        response.success = true;
        return response;
    }

    FakeWindow window;
    std::unique_ptr<MatchingServiceHelper> helper;
    QStringList uploads;
    QStringList matches;
    ShortcutNetworkService::UploadCompletion uploadCompletion;
    ShortcutNetworkService::MatchCompletion matchCompletion;
};

TEST_F(MatchingServiceHelperTest, RecordsForTheConfiguredTimeWithTheLightGreenThenUploadsOnce)
{
    // A 3 s recording time.
    Defaults::set(SettingsKeys::scTimeoutValue, 3);
    helper->setupMicAndStartRecording();
    // Runs the work already due without moving time, enough for the light and the looks to change.
    clock().runDue();
    EXPECT_EQ(window.lights, QStringList{"Green"});
    EXPECT_EQ(window.events, (QStringList{"target", "shortcutLook"}));
    ASSERT_EQ(platform().fakeAudioFileWriter().recordings.size(), 1);
    const auto recording = platform().fakeAudioFileWriter().recordings.first();
    EXPECT_EQ(recording->format, AudioFileWriter::Format::WavMuLaw);
    // The file is µ-law WAV, 8 kHz and mono, half the rate of the 16 kHz buffers pushed in.
    // TheRecordingHoldsTheSpeechBandOnly checks that halving.
    EXPECT_EQ(recording->sampleRate, 8000);
    EXPECT_EQ(recording->channels, 1);
    EXPECT_TRUE(recording->path.endsWith(QStringLiteral("/scAudio.wav")));
    // Never a shared name in the common temporary folder: a folder of this process's own.
    const QFileInfo folder(QFileInfo(recording->path).absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QDir(QDir::tempPath()).absolutePath());
    // No read, write or execute bits for group or others on the folder.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther |
                                      QFileDevice::WriteGroup | QFileDevice::ExeOther | QFileDevice::ExeGroup),
              QFileDevice::Permissions());

    platform().fakeAudioInput().setLevels(0.2f, 0.5f);
    platform().fakeAudioInput().pushBuffers(3);
    // At 2.9 of the 3 s, nothing is uploaded yet.
    clock().advance(2.9);
    EXPECT_TRUE(uploads.isEmpty());
    // The level logged by the window is the 0.5 given as the fake input's second level.
    EXPECT_FLOAT_EQ(window.levels.last(), 0.5f);
    // A second press while recording must not start a second run.
    helper->setupMicAndStartRecording();
    // The upload arrives at the original 3 s mark, so the second press did not restart the timer.
    clock().advance(0.1);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first(), recording->path);
    EXPECT_TRUE(recording->closed);
    // Three capture buffers, each halved by decimation.
    EXPECT_EQ(recording->data.size(), 3 * MatchingServiceHelper::captureBufferBytes / 2);
    EXPECT_FALSE(platform().fakeAudioInput().isRunning());
    // The meter falls back to zero once recording stops.
    EXPECT_FLOAT_EQ(window.levels.last(), 0.0f);
    // Off before any match reply.
    EXPECT_EQ(window.lights, (QStringList{"Green", "Off"}));
    EXPECT_EQ(helper->state(), MatchingServiceHelper::State::uploading);

    // Presses while uploading and matching are ignored as well.
    helper->setupMicAndStartRecording();
    // The URL returned by the upload, not the file path, is what gets matched.
    uploadCompletion(QStringLiteral("https://s/a1"), ResponseType::success, "Success");
    helper->setupMicAndStartRecording();
    // Ten more seconds bring neither a second upload nor a second start of the audio input.
    clock().advance(10);
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_EQ(matches, QStringList{"https://s/a1"});
    EXPECT_EQ(platform().fakeAudioInput().startCount(), 1);
}

// A match runs the returned text as a shortcut name. Both noinput forms give the same popup, and
// an unusable body is reported as "No match found", just like nomatch.
TEST_F(MatchingServiceHelperTest, TheMatchReplyRunsTheNameOrTellsWhyNot)
{
    struct Case
    {
        QByteArray body;
        QStringList shortcuts;
        QStringList popups;
    };
    const Case cases[] = {
        {"<result><interpretation><input>sign off</input></interpretation></result>", {"sign off"}, {}},
        {"<result><interpretation><input><nomatch/></input></interpretation></result>", {}, {"No match found"}},
        {"<result><interpretation><input><noinput/></input></interpretation></result>",
         {},
         {"No audio input received"}},
        {"<result><interpretation><input><noinput><timeout>2000</timeout></noinput></input></interpretation></result>",
         {},
         {"No audio input received"}},
        {"garbage", {}, {"No match found"}},
    };
    for (const Case& c : cases) {
        // A fresh helper and fakes for each case.
        SetUp();
        recordAndUpload();
        // Leaves only the looks set after the reply.
        window.events.clear();
        matchCompletion(reply(c.body), ResponseType::success, "Success");
        // Some outcomes are delivered through scheduled work, so it must run before checking.
        clock().runDue();
        EXPECT_EQ(window.shortcuts, c.shortcuts) << c.body.constData();
        EXPECT_EQ(popups(), c.popups) << c.body.constData();
        // Running a shortcut brings back the idle look itself; every other answer does it here.
        EXPECT_EQ(window.events.contains(QStringLiteral("idle")), c.shortcuts.isEmpty()) << c.body.constData();
        EXPECT_EQ(helper->state(), MatchingServiceHelper::State::idle);
    }
}

// Every failure popup is "Server error uploading shortcut " or "Client error uploading shortcut "
// followed by the message, even when it is the match call that fails.
TEST_F(MatchingServiceHelperTest, FailedCallsShowTheirMessageAndTheIdleLook)
{
    struct Case
    {
        bool atUpload;
        ResponseType code;
        QString message;
        QString popup;
    };
    const Case cases[] = {
        {true, ResponseType::serverError, ShortcutNetworkService::audioLocationError,
         "Server error uploading shortcut Unable to get shortcut audio location URL. Please try again"},
        {true, ResponseType::clientError, "Error uploading shortcut audio: gone",
         "Client error uploading shortcut Error uploading shortcut audio: gone"},
        {false, ResponseType::serverError, "Matching service failed. Error: 500",
         "Server error uploading shortcut Matching service failed. Error: 500"},
        {false, ResponseType::clientError, "Network Error occurred:\nrefused",
         "Client error uploading shortcut Network Error occurred:\nrefused"},
    };
    for (const Case& c : cases) {
        SetUp();
        helper->setupMicAndStartRecording();
        // The upload assertion requires the default recording time to be over within these 2 s.
        clock().advance(2);
        ASSERT_EQ(uploads.size(), 1);
        if (c.atUpload) {
            // No URL comes with the error code, so the match is never asked for.
            uploadCompletion(std::nullopt, c.code, c.message);
        } else {
            uploadCompletion(QStringLiteral("https://s/a1"), ResponseType::success, "Success");
            matchCompletion(std::nullopt, c.code, c.message);
        }
        EXPECT_EQ(popups(), QStringList{c.popup});
        EXPECT_EQ(window.events.last(), QStringLiteral("idle"));
        EXPECT_EQ(window.lights, (QStringList{"Green", "Off"}));
        EXPECT_EQ(helper->state(), MatchingServiceHelper::State::idle);
        // The next press records again.
        helper->setupMicAndStartRecording();
        EXPECT_EQ(helper->state(), MatchingServiceHelper::State::recording);
    }
}

// matchRecording goes straight to the match call with a URL that has already been uploaded.
TEST_F(MatchingServiceHelperTest, APhonesRecordingIsMatchedWithoutRecordingHere)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> body;
        ResponseType code;
        QStringList shortcuts;
        QStringList popups;
    };
    const Case cases[] = {
        {"match",
         "<result><interpretation><input>sign off</input></interpretation></result>",
         ResponseType::success,
         {"sign off"},
         {}},
        {"nomatch",
         "<result><interpretation><input><nomatch/></input></interpretation></result>",
         ResponseType::success,
         {},
         {"No match found"}},
        {"server error", std::nullopt, ResponseType::serverError, {}, {"Server error uploading shortcut down"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        helper->matchRecording(QStringLiteral("https://s/SCFileserver/audio/phone-7"));
        EXPECT_EQ(matches, QStringList{"https://s/SCFileserver/audio/phone-7"});
        // The phone recorded and uploaded; nothing of this computer's microphone or light is touched.
        EXPECT_TRUE(uploads.isEmpty());
        EXPECT_EQ(platform().fakeAudioInput().startCount(), 0);
        EXPECT_TRUE(window.lights.isEmpty());
        // One shortcut at a time: a start here waits until the phone's is matched.
        helper->setupMicAndStartRecording();
        EXPECT_EQ(helper->state(), MatchingServiceHelper::State::matching);

        // The error case has no body, and its message "down" is what follows the server error
        // prefix.
        matchCompletion(c.body ? std::optional<HttpResponse>(reply(*c.body)) : std::nullopt, c.code,
                        c.body ? QStringLiteral("Success") : QStringLiteral("down"));
        clock().runDue();
        EXPECT_EQ(window.shortcuts, c.shortcuts);
        EXPECT_EQ(popups(), c.popups);
        EXPECT_EQ(window.events.contains(QStringLiteral("idle")), c.shortcuts.isEmpty());
        EXPECT_EQ(helper->state(), MatchingServiceHelper::State::idle);
    }
}

TEST_F(MatchingServiceHelperTest, ARecordingThatCannotStartLeavesTheLightOff)
{
    struct Case
    {
        bool inputFails;
        bool fileFails;
    };
    // Each case enables one failure: the audio input or the file writer.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SetUp();
        if (c.inputFails) {
            platform().fakeAudioInput().setStartError(QStringLiteral("no device"));
        }
        if (c.fileFails) {
            platform().fakeAudioFileWriter().setOpenError(QStringLiteral("disk full"));
        }
        helper->setupMicAndStartRecording();
        clock().advance(5);
        // Both start failures show the same popup.
        EXPECT_EQ(popups(), QStringList{"Unknown error occured"});
        // The light was either never set or ended Off.
        EXPECT_TRUE(window.lights.isEmpty() || window.lights.last() == QStringLiteral("Off"))
            << window.lights.join(",").toStdString();
        EXPECT_FALSE(window.lights.contains(QStringLiteral("Green")));
        EXPECT_EQ(window.events.last(), QStringLiteral("idle"));
        EXPECT_TRUE(uploads.isEmpty());
        EXPECT_EQ(helper->state(), MatchingServiceHelper::State::idle);
    }
}

TEST_F(MatchingServiceHelperTest, AMicrophoneLostWhileRecordingEndsTheRecordingWithTheLightOff)
{
    helper->setupMicAndStartRecording();
    clock().runDue();
    // The input fails only after recording has begun with the light green.
    platform().fakeAudioInput().failWhileRunning(QStringLiteral("unplugged"));
    clock().advance(5);
    EXPECT_EQ(window.lights, (QStringList{"Green", "Off"}));
    EXPECT_EQ(popups(), QStringList{"Unknown error occured"});
    EXPECT_TRUE(uploads.isEmpty());
    EXPECT_EQ(helper->state(), MatchingServiceHelper::State::idle);
}

TEST_F(MatchingServiceHelperTest, TheRecordingHoldsTheSpeechBandOnly)
{
    struct Case
    {
        double frequency;
        double lowestDb;
        double highestDb;
    };
    const Case cases[] = {{1000, -0.5, 0.5}, {5000, -200, -50}};
    for (const Case& c : cases) {
        SetUp();
        helper->setupMicAndStartRecording();
        // Samples per capture buffer: two bytes each.
        const int perBuffer = MatchingServiceHelper::captureBufferBytes / 2;
        QByteArray spoken;
        for (int n = 0; n < 20; ++n) {
            // Passing n * perBuffer as the start keeps the buffers joined into one continuous
            // tone.
            const QByteArray buffer = tone(c.frequency, 16000, n * perBuffer, perBuffer);
            spoken += buffer;
            ASSERT_TRUE(platform().fakeAudioInput().pushBuffer(buffer));
        }
        clock().advance(2);
        ASSERT_EQ(uploads.size(), 1);
        const QByteArray recorded = platform().fakeAudioFileWriter().recordings.first()->data;
        // Decimation halves the sample count.
        ASSERT_EQ(recorded.size(), spoken.size() / 2);
        // The same skips as the decimator test. Here 1000 Hz must stay within ±0.5 dB and 5000 Hz
        // must come out at least 50 dB down.
        const double gain = decibels(rms(recorded, 100) / rms(spoken, 200));
        EXPECT_GE(gain, c.lowestDb) << c.frequency << " Hz";
        EXPECT_LE(gain, c.highestDb) << c.frequency << " Hz";
    }
}

TEST_F(MatchingServiceHelperTest, TheAudioNotYetHandedOutWhenTheTimeIsUpIsRecorded)
{
    helper->setupMicAndStartRecording();
    FakeAudioInput& input = platform().fakeAudioInput();
    // 19 full buffers are handed over while recording.
    input.pushBuffers(19);
    // The last 0.06 s: less than a buffer, still with the input when the time is up.
    const QByteArray rest = pcm(std::vector<qint16>(960, 3000));
    input.setPending(rest);
    clock().advance(2);
    ASSERT_EQ(uploads.size(), 1);
    const auto recording = platform().fakeAudioFileWriter().recordings.first();
    EXPECT_TRUE(recording->closed);
    // The pending samples are written after the buffers, and all of it is halved.
    EXPECT_EQ(recording->data.size(), (19 * MatchingServiceHelper::captureBufferBytes + rest.size()) / 2);
    const QList<qint16> recorded = samplesOf(recording->data);
    // A sample 100 from the end falls inside the decimated pending samples (480 of them), so the
    // tail holds that audio rather than silence.
    EXPECT_NEAR(recorded[recorded.size() - 100], 3000, 30);
}

TEST_F(MatchingServiceHelperTest, AStartWhileADictationRecordsIsIgnored)
{
    FakeAudioInput& input = platform().fakeAudioInput();
    QStringList dictationErrors;
    input.setErrorHandler([&](const QString& error) { dictationErrors.append(error); });
    // Another user takes the audio input before the press.
    ASSERT_TRUE(input.start(
        QString(), 3200, [](const QByteArray&) {}, nullptr));

    helper->setupMicAndStartRecording();
    clock().advance(5);
    // The press leaves the state idle and touches no light, look, popup, file or upload.
    EXPECT_EQ(helper->state(), MatchingServiceHelper::State::idle);
    EXPECT_TRUE(window.lights.isEmpty());
    EXPECT_TRUE(window.events.isEmpty());
    EXPECT_TRUE(popups().isEmpty());
    EXPECT_TRUE(platform().fakeAudioFileWriter().recordings.isEmpty());
    EXPECT_TRUE(uploads.isEmpty());
    // The dictation still hears of its own input's failure.
    input.failWhileRunning(QStringLiteral("unplugged"));
    // The failure goes to the dictation's own handler and shows no popup from the helper.
    EXPECT_EQ(dictationErrors, QStringList{"unplugged"});
    EXPECT_TRUE(popups().isEmpty());

    // Once the dictation has ended, a voice shortcut records again.
    helper->setupMicAndStartRecording();
    EXPECT_EQ(helper->state(), MatchingServiceHelper::State::recording);
}

TEST_F(MatchingServiceHelperTest, WithTheScratchPadOpenNothingStarts)
{
    window.scratchpadOpen = true;
    helper->setupMicAndStartRecording();
    clock().advance(5);
    // One alert is shown, and neither the microphone, the light nor the looks are touched.
    ASSERT_EQ(platform().fakeDialogs().alerts.size(), 1);
    EXPECT_EQ(platform().fakeDialogs().alerts.first().title, QStringLiteral("Not Yet Supported"));
    EXPECT_TRUE(window.lights.isEmpty());
    EXPECT_TRUE(window.events.isEmpty());
    EXPECT_EQ(platform().fakeAudioInput().startCount(), 0);
}

} // namespace
