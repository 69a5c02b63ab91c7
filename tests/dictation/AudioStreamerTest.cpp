/*
 * Tests AudioStreamer, which takes buffers from a fake audio input and sends them over fake
 * dictation sockets, with a fake scheduler standing in for time. Until a socket answers, buffers
 * are held in bufferQueue and counted by audioBufferCallbacks up to holdLimit; the first buffer
 * after the answer carries all held audio in one frame. stopDictation takes effect on the next
 * buffer: an answered session gets "AUDIODONE", otherwise it is closed with code 1000 as a quick
 * stop. Further tests cover buffer sizes, input failures, debug recordings, events from earlier
 * sessions and the order in which final texts reach the window.
 */
#include <QDir>
#include <QFileInfo>

#include "DictationTestSupport.h"
#include "FakeAudioFileWriter.h"
#include "FakeAudioInput.h"
#include "FakeDialogs.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "dictation/LevelMeterView.h"

namespace {

class AudioStreamerTest : public DictationTest
{
protected:
    void SetUp() override
    {
        DictationTest::SetUp();
        // The window is linked to the streamer both ways, so the fake window can act back on it,
        // for instance to stop a recording after an error.
        m_streamer = std::make_unique<AudioStreamer>(&m_window);
        m_streamer->setSessionFactory(m_sockets.sessionFactory());
        m_window.streamer = m_streamer.get();
        // Small 320-byte buffers keep expected frame sizes easy to count; three held buffers make
        // one 960-byte frame.
        m_streamer->setBufferSize(320);
    }
    void TearDown() override
    {
        // The streamer is destroyed before the base teardown, while the fakes it uses are still
        // set up.
        m_streamer.reset();
        DictationTest::TearDown();
    }

    // What the window does to start a recording.
    bool start(DictationId dictation = 0)
    {
        // The dictating flag is set before listening starts, as the window does; several tests
        // check that the streamer clears it when a recording ends.
        m_streamer->setDictating(true);
        return m_streamer->startAudioListening(dictation);
    }
    FakeAudioInput& input() { return platform().fakeAudioInput(); }
    FakeDictationSocket& socket() { return m_sockets.last(); }
    // Joins the fake input's contents for buffer numbers first to first + count - 1, which is the
    // byte string of one frame built from those buffers.
    QByteArray buffers(int first, int count) const
    {
        QByteArray bytes;
        for (int n = first; n < first + count; ++n) {
            bytes += platform().fakeAudioInput().bufferContent(n);
        }
        return bytes;
    }

    // Declared before the window and the streamer, so the sockets outlive both during destruction.
    FakeSockets m_sockets;
    FakeDictationWindow m_window;
    std::unique_ptr<AudioStreamer> m_streamer;
};

TEST_F(AudioStreamerTest, HeldAudioGoesOutWithTheFirstBufferAfterTheAnswer)
{
    // Each pass is a full recording on a new socket. buffersPushed keeps counting across passes,
    // so first marks where this pass's buffers begin.
    for (int held = 0; held <= AudioStreamer::holdLimit; ++held) {
        SCOPED_TRACE(held);
        ASSERT_TRUE(start());
        const int first = input().buffersPushed();
        input().pushBuffers(held);
        EXPECT_EQ(m_streamer->audioBufferCallbacks(), held);
        EXPECT_EQ(m_streamer->bufferQueue(), buffers(first, held));
        EXPECT_TRUE(socket().binaryFrames().isEmpty());

        socket().answer();
        input().pushBuffers(2);
        // Held audio first, then the new buffer, as one frame; then buffers one by one.
        EXPECT_EQ(socket().binaryFrames(), (QList<QByteArray>{buffers(first, held + 1), buffers(first + held + 1, 1)}));
        EXPECT_EQ(m_streamer->audioBufferCallbacks(), 0);
        EXPECT_TRUE(m_streamer->bufferQueue().isEmpty());

        m_streamer->stopDictation();
        input().pushBuffers(1);
        EXPECT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));
        socket().finalText(QStringLiteral("done"));
    }
    EXPECT_TRUE(m_window.errors.isEmpty());
    // One final text is delivered per pass, holdLimit + 1 in all.
    EXPECT_EQ(m_window.finals.size(), AudioStreamer::holdLimit + 1);
}

TEST_F(AudioStreamerTest, NoAnswerWithinSixBuffersEndsTheDictation)
{
    ASSERT_TRUE(start());
    // holdLimit buffers are held without complaint; the one after them ends the dictation with the
    // time-limit error and drops the queue.
    input().pushBuffers(AudioStreamer::holdLimit);
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_EQ(m_streamer->audioBufferCallbacks(), AudioStreamer::holdLimit);

    input().pushBuffers(1);
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_TRUE(m_window.errors[0].alertUser);
    EXPECT_EQ(m_window.errors[0].message, AudioStreamer::timeLimitMessage);
    EXPECT_FALSE(m_window.errors[0].forceLogout);
    EXPECT_TRUE(m_streamer->bufferQueue().isEmpty());
    EXPECT_FALSE(m_streamer->dictating());

    // The next buffer closes the session as a quick stop: no "AUDIODONE", code 1000, the capture stopped.
    input().pushBuffers(1);
    EXPECT_EQ(m_window.quickStops, 1);
    EXPECT_EQ(socket().closeCode, 1000);
    // Only the opening text went out: no audio and no "AUDIODONE".
    EXPECT_EQ(socket().textMethods(), QStringList{QStringLiteral("STARTDICTATION")});
    EXPECT_TRUE(socket().binaryFrames().isEmpty());
    EXPECT_FALSE(input().isRunning());
    EXPECT_FALSE(m_streamer->isCapturing());
}

TEST_F(AudioStreamerTest, AStopBeforeTheAnswerDropsTheHeldAudio)
{
    ASSERT_TRUE(start());
    input().pushBuffers(3);
    // The stop comes while three buffers are held, so none of that audio ever reaches the socket.
    m_streamer->stopDictation();
    input().pushBuffers(1);
    EXPECT_EQ(m_window.quickStops, 1);
    EXPECT_TRUE(m_streamer->bufferQueue().isEmpty());
    EXPECT_EQ(m_streamer->audioBufferCallbacks(), 0);
    EXPECT_TRUE(socket().binaryFrames().isEmpty());
    EXPECT_EQ(socket().closeCode, 1000);
    EXPECT_FALSE(socket().textMethods().contains(QStringLiteral("AUDIODONE")));
    EXPECT_FALSE(input().isRunning());
}

TEST_F(AudioStreamerTest, AStopAfterTheAnswerSendsTheLastBufferAndThenAudioDone)
{
    ASSERT_TRUE(start());
    socket().answer();
    input().pushBuffers(2);
    m_streamer->stopDictation();
    input().pushBuffers(1);
    EXPECT_EQ(socket().binaryFrames(), (QList<QByteArray>{buffers(0, 1), buffers(1, 1), buffers(2, 1)}));
    // The five frames are "STARTDICTATION", the three buffers, and "AUDIODONE".
    ASSERT_EQ(socket().frames.size(), 5);
    EXPECT_FALSE(socket().frames.last().binary);
    EXPECT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));
    EXPECT_FALSE(input().isRunning());
    EXPECT_EQ(input().stopCount(), 1);
    EXPECT_EQ(m_window.quickStops, 0);
    // No further buffer reaches the ended recording.
    EXPECT_FALSE(input().pushBuffer(QByteArray(320, 'z')));
}

TEST_F(AudioStreamerTest, AnEmptyBufferIsNeitherSentNorHeld)
{
    ASSERT_TRUE(start());
    // An empty buffer does not add to the held count, so it cannot bring the hold limit closer.
    input().pushBuffer(QByteArray());
    EXPECT_EQ(m_streamer->audioBufferCallbacks(), 0);
    socket().answer();
    input().pushBuffer(QByteArray());
    EXPECT_TRUE(socket().binaryFrames().isEmpty());
    // An empty buffer still ends a stopped recording.
    m_streamer->stopDictation();
    input().pushBuffer(QByteArray());
    // With no audio sent, this ending counts as a quick stop even though the socket had answered.
    EXPECT_EQ(m_window.quickStops, 1);
}

TEST_F(AudioStreamerTest, UnusableBufferSizesFallBackToTheDefault)
{
    const struct
    {
        long long requested;
        int used;
    } cases[] = {{16000, 16000},  {8000, 8000},   {320, 320},   {320000, 320000}, {0, 16000},
                 {-16000, 16000}, {15999, 16000}, {318, 16000}, {320002, 16000},  {4294967296LL, 16000}};
    for (const auto& c : cases) {
        m_streamer->setBufferSize(c.requested);
        EXPECT_EQ(m_streamer->bufferSize(), c.used) << c.requested;
    }
    // A stored size goes through the same check when reloaded, and an accepted one is what the
    // input is started with.
    Defaults::set(SettingsKeys::bufferSize, 7);
    m_streamer->reloadBufferSize();
    EXPECT_EQ(m_streamer->bufferSize(), 16000);
    Defaults::set(SettingsKeys::bufferSize, 8000);
    m_streamer->reloadBufferSize();
    ASSERT_TRUE(start());
    EXPECT_EQ(input().bufferSize(), 8000);
}

TEST_F(AudioStreamerTest, AnInputThatCannotStartEndsTheDictationWithAnAlert)
{
    // The input refuses to start. The window ends the recording as a user stop would and then
    // resets as after a quick stop, and the failure reaches the user as an alert dialog, not
    // through window.errors.
    input().setStartError(QStringLiteral("no audio device"));
    EXPECT_FALSE(start());
    EXPECT_FALSE(m_streamer->dictating());
    EXPECT_FALSE(m_streamer->isCapturing());
    // The window stops the recording as the user would, then resets as after a quick stop.
    EXPECT_EQ(m_window.captureEnds, 1);
    EXPECT_EQ(m_window.quickStops, 1);
    EXPECT_TRUE(m_window.errors.isEmpty());
    ASSERT_EQ(platform().fakeDialogs().alerts.size(), 1);
    EXPECT_EQ(platform().fakeDialogs().alerts[0].title, AudioStreamer::inputErrorTitle);
    EXPECT_TRUE(platform().fakeDialogs().alerts[0].message.contains(QStringLiteral("no audio device")));
    // No socket was opened for a recording that never started.
    EXPECT_TRUE(m_sockets.made.empty());
    EXPECT_EQ(platform().fakeScheduler().pendingCount(), 0);
}

TEST_F(AudioStreamerTest, AnInputThatDiesEndsTheRecordingAndKeepsWhatWasSent)
{
    ASSERT_TRUE(start());
    socket().answer();
    input().pushBuffers(2);
    // The input fails after two buffers were sent. The recording ends with "AUDIODONE", so text
    // for the audio already sent is still delivered.
    input().failWhileRunning(QStringLiteral("device unplugged"));
    EXPECT_EQ(m_window.captureEnds, 1);
    EXPECT_FALSE(m_streamer->isCapturing());
    EXPECT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));
    ASSERT_EQ(platform().fakeDialogs().alerts.size(), 1);
    EXPECT_TRUE(platform().fakeDialogs().alerts[0].message.contains(QStringLiteral("device unplugged")));
    socket().finalText(QStringLiteral("kept"));
    EXPECT_EQ(m_window.finals.size(), 1);
}

TEST_F(AudioStreamerTest, AnInputThatDiesAfterTheUsersStopDoesNotStopTheRecordingAgain)
{
    ASSERT_TRUE(start());
    socket().answer();
    input().pushBuffers(1);
    m_streamer->stopDictation();
    // Gone before the last buffer came: the stop has been taken already; only the capture ends now.
    input().failWhileRunning(QStringLiteral("device unplugged"));
    EXPECT_EQ(m_window.captureEnds, 0);
    EXPECT_FALSE(m_streamer->isCapturing());
    EXPECT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));
}

TEST_F(AudioStreamerTest, AStalledInputStillEndsTheRecording)
{
    ASSERT_TRUE(start());
    socket().answer();
    input().pushBuffers(1);
    m_streamer->stopDictation();
    // 320 bytes are 10 ms of audio; no buffer comes.
    platform().fakeScheduler().advance(0.5);
    EXPECT_TRUE(m_streamer->isCapturing());
    platform().fakeScheduler().advance(0.1);
    EXPECT_FALSE(m_streamer->isCapturing());
    EXPECT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));
}

TEST_F(AudioStreamerTest, TheDebugRecordingKeepsEveryBufferAndIsClosed)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("debug-audio"));
    // The debug recording takes in all four buffers: the two held before the answer, the one after
    // it, and the one that ends the recording.
    Defaults::set(SettingsKeys::audioDebugDirectory, QUrl::fromLocalFile(folder));
    Defaults::set(SettingsKeys::audioDebugging, true);
    ASSERT_TRUE(start());
    input().pushBuffers(2);
    socket().answer();
    input().pushBuffers(1);
    m_streamer->stopDictation();
    input().pushBuffers(1);

    const auto& recordings = platform().fakeAudioFileWriter().recordings;
    ASSERT_EQ(recordings.size(), 1);
    EXPECT_EQ(QFileInfo(recordings[0]->path).absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(QFileInfo(recordings[0]->path).fileName().startsWith(QStringLiteral("xqmdebug_")));
    EXPECT_TRUE(recordings[0]->path.endsWith(QStringLiteral(".caf")));
    EXPECT_EQ(recordings[0]->format, AudioFileWriter::Format::CafPcm16);
    EXPECT_EQ(recordings[0]->sampleRate, 16000);
    EXPECT_EQ(recordings[0]->channels, 1);
    EXPECT_EQ(recordings[0]->data, buffers(0, 4));
    EXPECT_TRUE(recordings[0]->closed);
}

TEST_F(AudioStreamerTest, ADebugRecordingThatCannotBeWrittenIsDroppedWhileTheDictationGoesOn)
{
    Defaults::set(SettingsKeys::audioDebugging, true);
    Defaults::set(SettingsKeys::audioDebugDirectory, QUrl::fromLocalFile(QDir::tempPath()));
    FakeAudioFileWriter& writer = platform().fakeAudioFileWriter();

    // The file cannot be opened, and the dictation still sends its audio. The second run then
    // fails on a write, which closes the file and clears its path while all three buffers still go
    // out.
    writer.setOpenError(QStringLiteral("read-only folder"));
    ASSERT_TRUE(start());
    socket().answer();
    input().pushBuffers(1);
    EXPECT_TRUE(writer.recordings.isEmpty());
    EXPECT_EQ(socket().binaryFrames().size(), 1);
    m_streamer->stopDictation();
    input().pushBuffers(1);

    writer.setOpenError(QString());
    ASSERT_TRUE(start());
    socket().answer();
    input().pushBuffers(1);
    writer.setWriteError(QStringLiteral("disk full"));
    input().pushBuffers(2);
    ASSERT_EQ(writer.recordings.size(), 1);
    EXPECT_TRUE(writer.recordings[0]->closed);
    EXPECT_TRUE(m_streamer->debugRecordingPath().isEmpty());
    EXPECT_EQ(socket().binaryFrames().size(), 3);
    EXPECT_TRUE(m_window.errors.isEmpty());
}

TEST_F(AudioStreamerTest, NoDebugRecordingWhenDebuggingIsOff)
{
    ASSERT_TRUE(start());
    // Debugging is turned on after the start, so no recording begins in the middle of a dictation.
    Defaults::set(SettingsKeys::audioDebugging, true);
    input().pushBuffers(2);
    EXPECT_TRUE(platform().fakeAudioFileWriter().recordings.isEmpty());
}

TEST_F(AudioStreamerTest, ALateEventOfAnEarlierSessionNeverChangesTheCurrentOne)
{
    // The first recording is stopped and waits for its final text when the second starts.
    ASSERT_TRUE(start());
    // References to earlier sockets stay valid because the fake sockets keep every session they
    // made.
    FakeDictationSocket& first = socket();
    first.answer();
    input().pushBuffers(1);
    m_streamer->stopDictation();
    input().pushBuffers(1);
    ASSERT_EQ(first.textMethods().last(), QStringLiteral("AUDIODONE"));

    ASSERT_TRUE(start());
    FakeDictationSocket& second = socket();
    ASSERT_NE(&first, &second);
    EXPECT_FALSE(m_streamer->socketReady());
    input().pushBuffers(2);
    // The earlier session's answer, partial text and failure touch nothing of the second recording.
    first.answer();
    first.text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("old"));
    EXPECT_FALSE(m_streamer->socketReady());
    EXPECT_EQ(m_streamer->audioBufferCallbacks(), 2);
    EXPECT_TRUE(m_window.partials.isEmpty());
    first.fail(DictationSocket::Failure::LostConnection);
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_TRUE(m_streamer->dictating());

    second.answer();
    input().pushBuffers(1);
    EXPECT_EQ(second.binaryFrames().size(), 1);
    // The two buffers held for the second session and the new one go out as one 960-byte frame.
    EXPECT_EQ(second.binaryFrames()[0].size(), 3 * 320);
}

TEST_F(AudioStreamerTest, TheEarlierSessionsFinalTextIsStillDelivered)
{
    // The dictation id 777 is the one the later delivery must name.
    ASSERT_TRUE(start(777));
    FakeDictationSocket& first = socket();
    first.answer();
    input().pushBuffers(1);
    m_streamer->stopDictation();
    input().pushBuffers(1);
    ASSERT_TRUE(start());
    first.finalText(QStringLiteral("earlier words"));
    // Delivered as the earlier dictation's words, naming that dictation; the recording goes on.
    EXPECT_TRUE(m_window.finals.isEmpty());
    ASSERT_EQ(m_window.earlierFinals.size(), 1);
    EXPECT_EQ(m_window.earlierFinals[0].data->substitutedText, QStringLiteral("earlier words"));
    EXPECT_EQ(m_window.earlierDictations, QList<DictationId>{777});
    EXPECT_EQ(first.closeCode, 1000);
    EXPECT_TRUE(m_streamer->dictating());
}

TEST_F(AudioStreamerTest, ARecordingStartedBeforeTheLastBufferOfThePreviousOneStillEndsThePreviousOne)
{
    ASSERT_TRUE(start());
    FakeDictationSocket& first = socket();
    first.answer();
    input().pushBuffers(1);
    m_streamer->stopDictation();
    // The user starts again before the input has filled the buffer that would end the first recording.
    const QByteArray tail(100, 'z');
    // A partial 100-byte buffer is waiting in the input when the next start comes. It becomes the
    // first session's last audio instead of being lost or given to the second session.
    input().setPending(tail);
    ASSERT_TRUE(start());
    FakeDictationSocket& second = socket();
    ASSERT_NE(&first, &second);

    // The first recording keeps its last words and asks for its final text.
    EXPECT_EQ(first.binaryFrames(), (QList<QByteArray>{buffers(0, 1), tail}));
    EXPECT_EQ(first.textMethods().last(), QStringLiteral("AUDIODONE"));
    EXPECT_FALSE(first.closeCode.has_value());
    // The second one records on a fresh capture, untouched by the end of the first.
    EXPECT_TRUE(m_streamer->dictating());
    EXPECT_TRUE(input().isRunning());
    // The second recording starts a new capture; it does not reuse the stopped one.
    EXPECT_EQ(input().startCount(), 2);
    EXPECT_EQ(m_window.quickStops, 0);
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_EQ(second.textMethods(), QStringList{QStringLiteral("STARTDICTATION")});

    first.finalText(QStringLiteral("first words"));
    ASSERT_EQ(m_window.earlierFinals.size(), 1);
    EXPECT_EQ(m_window.earlierFinals[0].data->substitutedText, QStringLiteral("first words"));
}

TEST_F(AudioStreamerTest, AStoppedRecordingWithoutAnAnswerIsClosedWhenTheNextStartsAndResetsNothing)
{
    ASSERT_TRUE(start());
    FakeDictationSocket& first = socket();
    input().pushBuffers(2);
    m_streamer->stopDictation();
    // The first session never answered, so the new start ends it as a quick stop, without
    // resetting the window for the recording now starting.
    input().setPending(QByteArray(100, 'z'));
    ASSERT_TRUE(start());
    // A quick stop of the first: closed, no "AUDIODONE"; the recording now starting is not reset by it.
    EXPECT_EQ(first.closeCode, 1000);
    EXPECT_FALSE(first.textMethods().contains(QStringLiteral("AUDIODONE")));
    EXPECT_EQ(m_window.quickStops, 0);
    EXPECT_TRUE(m_streamer->dictating());
    EXPECT_TRUE(m_streamer->bufferQueue().isEmpty());
}

class FinalOrderTest : public AudioStreamerTest
{
protected:
    // A dictation that has sent its audio and waits for its final text.
    FakeDictationSocket& dictateAndStop()
    {
        // Runs one full recording: start, answer, one buffer, stop, and the buffer that sends
        // "AUDIODONE". It returns the session, which then waits for its final text.
        EXPECT_TRUE(start());
        FakeDictationSocket& session = socket();
        session.answer();
        input().pushBuffers(1);
        m_streamer->stopDictation();
        input().pushBuffers(1);
        EXPECT_EQ(session.textMethods().last(), QStringLiteral("AUDIODONE"));
        return session;
    }
};

TEST_F(FinalOrderTest, AFinalTextThatArrivesEarlyWaitsForTheEarlierDictations)
{
    FakeDictationSocket& first = dictateAndStop();
    FakeDictationSocket& second = dictateAndStop();

    // The later final text arrives first and is held, so words never reach the window out of
    // order.
    second.finalText(QStringLiteral("second"));
    EXPECT_TRUE(m_window.finals.isEmpty());
    EXPECT_TRUE(m_window.earlierFinals.isEmpty());

    first.finalText(QStringLiteral("first"));
    ASSERT_EQ(m_window.earlierFinals.size(), 1);
    EXPECT_EQ(m_window.earlierFinals[0].data->substitutedText, QStringLiteral("first"));
    // The last dictation's own final text ends it in full, after the earlier one.
    ASSERT_EQ(m_window.finals.size(), 1);
    EXPECT_EQ(m_window.finals[0].data->substitutedText, QStringLiteral("second"));
}

TEST_F(FinalOrderTest, AnEarlierDictationThatEndsWithoutFinalTextHoldsNothingBack)
{
    FakeDictationSocket& first = dictateAndStop();
    FakeDictationSocket& second = dictateAndStop();
    second.finalText(QStringLiteral("second"));
    ASSERT_TRUE(m_window.finals.isEmpty());

    // A failure of the earlier session also releases the later session's held text.
    first.fail(DictationSocket::Failure::LostConnection);
    ASSERT_EQ(m_window.finals.size(), 1);
    EXPECT_EQ(m_window.finals[0].data->substitutedText, QStringLiteral("second"));
}

TEST_F(FinalOrderTest, AnEarlierDictationThatNeitherAnswersNorEndsHoldsTheLaterOneBackForALimitedTime)
{
    FakeDictationSocket& first = dictateAndStop();
    FakeDictationSocket& second = dictateAndStop();
    second.finalText(QStringLiteral("second"));

    // At finalOrderLimit the held text is released, even though the earlier session neither
    // answered nor ended.
    platform().fakeScheduler().advance(AudioStreamer::finalOrderLimit - 0.01);
    EXPECT_TRUE(m_window.finals.isEmpty());
    platform().fakeScheduler().advance(0.01);
    ASSERT_EQ(m_window.finals.size(), 1);
    EXPECT_EQ(m_window.finals[0].data->substitutedText, QStringLiteral("second"));

    // The earlier one was not given up: its words still go out when they come.
    EXPECT_FALSE(first.finished);
    first.finalText(QStringLiteral("first"));
    ASSERT_EQ(m_window.earlierFinals.size(), 1);
    EXPECT_EQ(m_window.earlierFinals[0].data->substitutedText, QStringLiteral("first"));
}

TEST_F(AudioStreamerTest, AnErrorAfterAudioLeavesTheNextRecordingToItsOwnAnswer)
{
    ASSERT_TRUE(start());
    socket().answer();
    input().pushBuffers(1);
    socket().fail(DictationSocket::Failure::LostConnection);
    ASSERT_EQ(m_window.errors.size(), 1);
    input().pushBuffers(1); // the window has cleared the flag: the recording ends

    ASSERT_TRUE(start());
    input().pushBuffers(1);
    // Held for the new session, not handed to it before it answered.
    EXPECT_EQ(m_streamer->audioBufferCallbacks(), 1);
    EXPECT_TRUE(socket().binaryFrames().isEmpty());
}

TEST_F(AudioStreamerTest, TheMeterShowsTheCaptureLevelWhileRecording)
{
    LevelMeterView meter;
    m_streamer->setLevelIndicator(&meter);
    // Levels are read as soon as capture starts (0.4 gives 0.6) and again at each meterInterval
    // tick (0.8 gives 1.0).
    input().setLevels(0.4f, 0.9f);
    ASSERT_TRUE(start());
    EXPECT_FLOAT_EQ(m_streamer->lastLevels().level, 0.6f);
    EXPECT_FLOAT_EQ(m_streamer->lastLevels().peakLevel, 0.9f);
    input().setLevels(0.8f, 1.0f);
    platform().fakeScheduler().advance(AudioStreamer::meterInterval);
    EXPECT_FLOAT_EQ(m_streamer->lastLevels().level, 1.0f);
    ASSERT_TRUE(meter.levelProvider());
    EXPECT_DOUBLE_EQ(meter.level(), 1.0);

    m_streamer->stopDictation();
    // The stop detaches the meter and clears the levels, and later scheduler ticks do not fill
    // them again.
    EXPECT_EQ(meter.levelProvider(), AudioLevels{});
    input().setLevels(0.5f, 0.5f);
    platform().fakeScheduler().advance(1.0);
    EXPECT_EQ(m_streamer->lastLevels(), AudioLevels{});
}

} // namespace
