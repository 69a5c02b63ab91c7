#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "AccountRoutes.h"
#include "DictationStandInTest.h"
#include "FakeKeySynth.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "LogCapture.h"
#include "SpinUntil.h"
#include "StandInCertificates.h"
#include "ZeduStandIn.h"
#include "core/TlsErrors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

namespace {

// A window that hands the final text to the delivery, as the main window does.
class DeliveringWindow : public FakeDictationWindow
{
public:
    // Stamps the fake scheduler's time when the final text arrives, so a test can measure the
    // paste delay from that moment. It then pastes the substituted text, or an empty string when
    // the dictation has none.
    void onFinalTextReceived(const Dictation& dictationObject) override
    {
        FakeDictationWindow::onFinalTextReceived(dictationObject);
        finalArrivedAt = FakePlatform::current().fakeScheduler().now();
        TransferTextController::shared().pasteToFocus(dictationObject.data->substitutedText.value_or(QString()));
    }
    // Stays 0 until a final text arrives.
    double finalArrivedAt = 0;
};

class DictationSocketTest : public DictationStandInTest
{
protected:
    void SetUp() override
    {
        DictationStandInTest::SetUp();
        // When the base setup failed fatally, m_streamer stays null, and TearDown's reset does
        // nothing with it.
        if (HasFatalFailure()) {
            return;
        }
        signIn(kUser, kPassword);
        // The streamer is built with the window and the window is given the streamer back, so the
        // two point at each other.
        m_streamer = std::make_unique<AudioStreamer>(&m_window);
        m_streamer->setBufferSize(kBuffer);
        m_window.streamer = m_streamer.get();
    }
    void TearDown() override
    {
        // The streamer goes first, before the base fixture's teardown runs.
        m_streamer.reset();
        DictationStandInTest::TearDown();
    }

    // Starts a recording and waits until the service has the start message.
    void startRecording()
    {
        // The dictating flag is set before listening starts, as the window does. Each ASSERT ends
        // the calling test when the spin gives up.
        m_streamer->setDictating(true);
        ASSERT_TRUE(m_streamer->startAudioListening());
        ASSERT_TRUE(spinUntil([&] { return session().startMessage.has_value(); }));
    }
    // Stops the recording the way the window does; the next buffer ends it.
    void stopRecording()
    {
        m_streamer->stopDictation();
        input().pushBuffers(1);
    }
    bool closed() const { return session().disconnected; }
    // Concatenates the fake input's buffers first to first+count-1. For example, buffers(0, 6)
    // joins buffers 0 through 5, and a count of 0 gives an empty array.
    QByteArray buffers(int first, int count) const
    {
        QByteArray bytes;
        for (int n = first; n < first + count; ++n) {
            bytes += platform().fakeAudioInput().bufferContent(n);
        }
        return bytes;
    }

    // Declared before m_streamer, so it is destroyed after the streamer that points at it.
    DeliveringWindow m_window;
    std::unique_ptr<AudioStreamer> m_streamer;
};

TEST_F(DictationSocketTest, HappyRoadFromStartMessageToFinalTextAndClose)
{
    // With OnRequest the service answers only when answer() is called. The events fire once the
    // service has received 4 and then 5 buffers' worth of audio bytes.
    DictationScript script;
    script.answer = DictationScript::Answer::OnRequest;
    script.events = {{4 * kBuffer, DictationScript::Event::Kind::Hypothesis, QStringLiteral("hello")},
                     {5 * kBuffer, DictationScript::Event::Kind::Stable, QStringLiteral("hello")}};
    script.finalText = QStringLiteral("hello world");
    script.finalSubstitutedText = QStringLiteral("Hello world.");
    m_player->setScript(kUser, script);

    startRecording();
    // Three buffers are held until the service answers.
    input().pushBuffers(3);
    // All three buffers were delivered to the streamer even though none has gone out yet.
    EXPECT_EQ(m_streamer->audioBufferCallbacks(), 3);
    m_player->answer();
    ASSERT_TRUE(spinUntil([&] { return m_streamer->socketReady(); }));
    input().pushBuffers(2);
    ASSERT_TRUE(spinUntil([&] { return m_window.partials.size() == 1; }));
    stopRecording();
    ASSERT_TRUE(spinUntil([&] { return m_window.finals.size() == 1 && closed(); }));

    const auto played = session();
    EXPECT_EQ(played.topic, QStringLiteral("general_medicine"));
    EXPECT_TRUE(played.credentialsAccepted);
    const QJsonObject params = played.startMessage->value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("id")), kUser);
    EXPECT_EQ(params.value(QStringLiteral("audioFormat")).toObject().value(QStringLiteral("encoding")),
              QStringLiteral("pcm-16khz"));
    // Six buffers are pushed: 3 held, 2 after the answer, and 1 from the stop. They leave as
    // 4*kBuffer, kBuffer and kBuffer, so the held buffers go out in one frame together with the
    // first buffer after the socket is ready.
    EXPECT_EQ(played.timeline,
              (QStringList{QStringLiteral("STARTDICTATION"), QStringLiteral("audio %1").arg(4 * kBuffer),
                           QStringLiteral("audio %1").arg(kBuffer), QStringLiteral("audio %1").arg(kBuffer),
                           QStringLiteral("AUDIODONE")}));
    // The bytes received equal buffers 0 to 5 in order, so nothing was lost, duplicated or
    // reordered.
    EXPECT_EQ(played.audioFrames.join(), buffers(0, 6));
    EXPECT_FALSE(played.audioAfterAudioDone);
    EXPECT_EQ(played.closeCode, 1000);

    // Only the hypothesis reaches the window (Direct Text is off); the final text carries the substituted form.
    ASSERT_EQ(m_window.partials.size(), 1);
    EXPECT_EQ(m_window.partials[0].data->kind, QStringLiteral("HYPOTHESISTEXT"));
    EXPECT_EQ(m_window.finals[0].data->substitutedText, QStringLiteral("Hello world."));
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_EQ(m_window.quickStops, 0);
    EXPECT_FALSE(input().isRunning());
    // The start stamped the account's last activity.
    EXPECT_TRUE(
        spinUntil([&] { return !m_standIn.service().requests(AccountRoutes::AccountPropertiesPost).isEmpty(); }));
}

TEST_F(DictationSocketTest, TheFinalTextIsPastedAfterTheSettleTimes)
{
    FakeWorkspace& workspace = platform().fakeWorkspace();
    // The frontmost app is recorded as the last focused window, and the later paste is checked to
    // land there.
    workspace.frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);
    TransferTextController::shared().setLastFocusedWindow();

    startRecording();
    ASSERT_TRUE(spinUntil([&] { return m_streamer->socketReady(); }));
    input().pushBuffers(2);
    stopRecording();
    ASSERT_TRUE(spinUntil([&] { return m_window.finals.size() == 1; }));

    FakeScheduler& clock = platform().fakeScheduler();
    // The paste must not happen at 0.349 s after the final arrives but must have happened by 0.351
    // s. The timing check pins it at 0.35 s within 1e-6.
    clock.advance(0.349);
    EXPECT_TRUE(platform().fakeKeySynth().events.isEmpty());
    clock.advance(0.002);
    const auto pastes = platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste);
    ASSERT_EQ(pastes.size(), 1);
    EXPECT_NEAR(pastes[0].time - m_window.finalArrivedAt, 0.35, 1e-6);
    // The pasted text ends with a space after the words.
    EXPECT_EQ(pastes[0].pasteboardText, QStringLiteral("hello world "));
    EXPECT_EQ(pastes[0].frontmost->name, QStringLiteral("Editor"));
}

TEST_F(DictationSocketTest, NoAnswerEndsTheDictationAtTheTimeLimit)
{
    DictationScript script;
    script.answer = DictationScript::Answer::Never;
    m_player->setScript(kUser, script);
    startRecording();
    // The buffer one past AudioStreamer::holdLimit, still with no answer, raises the time-limit
    // error synchronously. No spin is needed before checking errors.
    input().pushBuffers(AudioStreamer::holdLimit + 1);
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_EQ(m_window.errors[0].message, AudioStreamer::timeLimitMessage);
    // The next buffer ends the recording as a quick stop.
    input().pushBuffers(1);
    EXPECT_EQ(m_window.quickStops, 1);
    ASSERT_TRUE(spinUntil([&] { return closed(); }));
    // Only the start message reached the service, so none of the held audio was sent.
    EXPECT_EQ(session().timeline, QStringList{QStringLiteral("STARTDICTATION")});
    EXPECT_EQ(session().closeCode, 1000);
}

TEST_F(DictationSocketTest, RefusedCredentialsForceALogoutAndNoAudioGoesOut)
{
    // Signing in again with a wrong password makes the service refuse the credentials carried with
    // the start message.
    signIn(kUser, QStringLiteral("not the password"));
    startRecording();
    ASSERT_TRUE(spinUntil([&] { return !m_window.errors.isEmpty(); }));
    EXPECT_FALSE(session().credentialsAccepted);
    EXPECT_TRUE(m_window.errors[0].forceLogout);
    EXPECT_EQ(m_window.errors[0].message, DictationDelegate::authFailedMessage);
    // Buffers pushed after the refusal still reach the streamer, but the timeline shows none were
    // sent.
    input().pushBuffers(3);
    ASSERT_TRUE(spinUntil([&] { return closed(); }));
    EXPECT_EQ(session().timeline, QStringList{QStringLiteral("STARTDICTATION")});
    EXPECT_EQ(session().closeCode, 1000);
    EXPECT_EQ(m_window.errors.size(), 1);
}

TEST_F(DictationSocketTest, ADroppedConnectionEndsTheDictationWithTheLostConnectionAlert)
{
    // Each case injects one fault into an otherwise default script. The same streamer is reused
    // across cases, so each pass also checks that it starts cleanly after the previous failure.
    const struct
    {
        const char* name;
        std::function<void(DictationScript&)> fault;
    } cases[] = {
        {"cut while streaming",
         [](DictationScript& s) {
             // The connection is cut once the service has received 2*kBuffer bytes, which is right
             // after the two pushed buffers.
             s.events = {{2 * kBuffer, DictationScript::Event::Kind::Drop, {}}};
         }},
        {"closed by the service while streaming",
         [](DictationScript& s) {
             // The service closes with code 1011 at the same point.
             s.events = {{2 * kBuffer, DictationScript::Event::Kind::Close, {}, 1011}};
         }},
        {"cut at the end of the audio", [](DictationScript& s) { s.dropOnAudioDone = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the window clears its streamer pointer, so it is set again on the next line.
        m_window = DeliveringWindow();
        m_window.streamer = m_streamer.get();
        DictationScript script;
        c.fault(script);
        m_player->setScript(kUser, script);
        startRecording();
        ASSERT_TRUE(spinUntil([&] { return m_streamer->socketReady(); }));
        input().pushBuffers(2);
        // Only the audio-done fault needs a stop, because it fires when AUDIODONE arrives.
        if (script.dropOnAudioDone) {
            stopRecording();
        }
        ASSERT_TRUE(spinUntil([&] { return !m_window.errors.isEmpty(); }));
        EXPECT_EQ(m_window.errors.size(), 1);
        EXPECT_TRUE(m_window.errors[0].alertUser);
        EXPECT_EQ(m_window.errors[0].message, DictationDelegate::lostConnectionMessage);
        EXPECT_TRUE(m_streamer->delegate()->isClosed());
        // The window has cleared the recording flag: the next buffer tears the recording down, quietly.
        input().pushBuffers(1);
        EXPECT_FALSE(m_streamer->isCapturing());
        EXPECT_EQ(m_window.errors.size(), 1);
        EXPECT_TRUE(m_window.finals.isEmpty());
    }
}

TEST_F(DictationSocketTest, CommandsAndGarbageDoNotDisturbTheDictation)
{
    DictationScript script;
    // All three messages are sent once the service has received one buffer: a command, text that
    // is not JSON, and a TEXT message whose data is not an object.
    script.events = {{kBuffer, DictationScript::Event::Kind::Command, QStringLiteral("next field")},
                     {kBuffer, DictationScript::Event::Kind::Garbage, QStringLiteral("{not json")},
                     {kBuffer, DictationScript::Event::Kind::Garbage, QStringLiteral(R"({"method":"TEXT","data":1})")}};
    m_player->setScript(kUser, script);
    startRecording();
    ASSERT_TRUE(spinUntil([&] { return m_streamer->socketReady(); }));
    input().pushBuffers(2);
    // Waits until the service has sent four messages in all, so every scripted event has gone out
    // before the stop.
    ASSERT_TRUE(spinUntil([&] { return session().sent.size() == 4; }));
    stopRecording();
    ASSERT_TRUE(spinUntil([&] { return m_window.finals.size() == 1 && closed(); }));
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_TRUE(m_window.partials.isEmpty());
    EXPECT_EQ(session().closeCode, 1000);
}

TEST_F(DictationSocketTest, AQuickStopBeforeTheAnswerClosesWithoutAudio)
{
    DictationScript script;
    // The answer is never requested, so the stop below happens while the connection is still
    // pending.
    script.answer = DictationScript::Answer::OnRequest;
    m_player->setScript(kUser, script);
    startRecording();
    input().pushBuffers(2);
    stopRecording();
    // The quick stop is counted at once, before any spin.
    EXPECT_EQ(m_window.quickStops, 1);
    ASSERT_TRUE(spinUntil([&] { return closed(); }));
    EXPECT_EQ(session().timeline, QStringList{QStringLiteral("STARTDICTATION")});
    EXPECT_EQ(session().closeCode, 1000);
}

TEST_F(DictationSocketTest, AConnectionThatCannotBeMadeEndsTheDictationAtOnceNamingTheCause)
{
    // A port where nothing listens.
    QTcpServer closedPort;
    // Binding to an ephemeral port and closing it again leaves a local port that refuses
    // connections.
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost));
    const quint16 port = closedPort.serverPort();
    closedPort.close();

    const struct
    {
        const char* name;
        std::function<void()> arrange;
        QString cause;
    } cases[] = {
        {"untrusted certificate", [] { qunsetenv("QUILLMARSH_EXTRA_CA"); }, TlsErrors::untrustedCertificateText},
        {"refused",
         [port] { Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:%1").arg(port)); },
         QStringLiteral("The connection was refused")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only errors are cleared between cases. The arrange steps stay in effect for later cases.
        m_window.errors.clear();
        c.arrange();
        LogCapture log;
        const double started = platform().fakeScheduler().now();
        m_streamer->setDictating(true);
        ASSERT_TRUE(m_streamer->startAudioListening());
        // No audio buffer, no time passing: the failure alone ends it.
        ASSERT_TRUE(spinUntil([&] { return !m_window.errors.isEmpty(); }));
        // The fake clock has not moved, so the failure ended the dictation by itself and no timer
        // did.
        EXPECT_EQ(platform().fakeScheduler().now(), started);
        ASSERT_EQ(m_window.errors.size(), 1);
        EXPECT_TRUE(m_window.errors[0].alertUser);
        EXPECT_TRUE(m_window.errors[0].message.contains(c.cause)) << m_window.errors[0].message.toStdString();
        EXPECT_FALSE(m_window.errors[0].forceLogout);
        EXPECT_FALSE(m_streamer->dictating());
        // The service never saw a session.
        EXPECT_EQ(m_player->sessionCount(), 0);
        EXPECT_TRUE(m_streamer->delegate()->isClosed());
        const QString logged = log.text();
        EXPECT_TRUE(logged.contains(c.cause)) << logged.toStdString();
        // The log must name the real cause and must not describe the failure as a close by the
        // service.
        EXPECT_FALSE(logged.contains(QStringLiteral("closed by the service")));
        input().pushBuffers(1); // the capture ends at its next buffer
        EXPECT_FALSE(input().isRunning());
    }
}

TEST_F(DictationSocketTest, EveryRecordingsConnectionTrustsTheCertificatesReadOnceForTheProcess)
{
    DictationScript script;
    script.answer = DictationScript::Answer::OnRequest;
    m_player->setScript(kUser, script);
    QString error;
    // A second, independent certificate authority whose PEM is written over the trusted CA file in
    // recording 2.
    const std::optional<StandInCertificates> otherAuthority = StandInCertificates::make(&error);
    ASSERT_TRUE(otherAuthority) << error.toStdString();

    for (int recording = 1; recording <= 3; ++recording) {
        SCOPED_TRACE(recording);
        if (recording == 2) {
            // The file now holds another authority, under the time it had: the certificates read for the first
            // connection are the ones the later connections trust, with no read of the file in between.
            const QString path = m_standIn.caPath();
            const QDateTime modified = QFileInfo(path).lastModified();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(otherAuthority->caCertificatePem);
            ASSERT_TRUE(file.flush());
            // The file's old modification time is restored, so a check based on that time would
            // see the file as unchanged.
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
            file.close();
            ASSERT_EQ(QFileInfo(path).lastModified(), modified);
        }
        // The start message reaches the service only over a connection that trusted its certificate.
        m_streamer->setDictating(true);
        ASSERT_TRUE(m_streamer->startAudioListening());
        ASSERT_TRUE(spinUntil([&] {
            // The spin also ends when an error appears, so a trust failure stops at the next
            // assertion instead of waiting for a start message that never comes.
            return (m_player->sessionCount() == recording && session().startMessage) || !m_window.errors.isEmpty();
        }));
        // The streamed message is only evaluated when errors is not empty, that is, when the
        // assertion fails.
        ASSERT_TRUE(m_window.errors.isEmpty()) << m_window.errors[0].message.toStdString();
        stopRecording();
        ASSERT_TRUE(spinUntil([&] { return closed(); }));
    }
    // Each of the three recordings is stopped before any answer, because OnRequest is never
    // answered here, so each counts as a quick stop.
    EXPECT_EQ(m_window.quickStops, 3);
}

} // namespace
