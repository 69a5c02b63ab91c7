/*
 * Tests the dictation session against fake sockets and a fake dictation window that records
 * partial texts, final texts, errors and quick stops. Starting a session builds the dictation
 * address from the server and topic settings. It then opens a socket and sends a start message
 * carrying credentials, context, microphone and subscriptions chosen from the settings at that
 * moment. Audio goes out only after the socket's answer. A stop sends an audio-done message and
 * waits for the final text, up to a limit that each service message restarts, and the socket then
 * closes with code 1000. In each failure case the tests expect the session closed with at most one
 * reported error, whose alert and logout flags depend on the failure and on whether audio was
 * flowing.
 */
#include <QJsonArray>

#include "DictationTestSupport.h"
#include "FakeDialogs.h"
#include "FakeScheduler.h"

namespace {

// The fixture holds the fake socket factory, the fake window that acts as the session's delegate,
// and the session under test.
class DictationDelegateTest : public DictationTest
{
protected:
    // A session whose start has run: its socket is open and the start message went out.
    DictationDelegate& startSession()
    {
        // Replacing the session destroys the previous one, so each table case gets a fresh session
        // while the made sockets accumulate; socket() always names the newest.
        m_session = std::make_unique<DictationDelegate>(m_sockets.factory());
        m_session->setDelegate(&m_window);
        m_session->onAudioRecordingStart();
        return *m_session;
    }
    FakeDictationSocket& socket() { return m_sockets.last(); }
    // Start, answer and one buffer of audio.
    DictationDelegate& streamingSession()
    {
        DictationDelegate& session = startSession();
        // answer() plays the service's reply to the start message; from then on the session counts
        // its socket as ready and forwards audio.
        socket().answer();
        // This first buffer marks audio as flowing, which changes how a later lost connection is
        // reported.
        session.onAudioRecordingData(QByteArray(320, 'a'));
        return session;
    }

    FakeSockets m_sockets;
    FakeDictationWindow m_window;
    std::unique_ptr<DictationDelegate> m_session;
};

TEST_F(DictationDelegateTest, OpensTheDictationAddressAndSendsTheStartMessage)
{
    // These values are read when the session starts, so they must be set before startSession.
    TransferTextController::shared().setLastSNSContext(QStringLiteral("before"));
    Defaults::set(SettingsKeys::userTopic, QStringLiteral("radiology"));
    Defaults::set(SettingsKeys::activeMicName, QStringLiteral("USB Headset"));
    DictationDelegate& session = startSession();

    ASSERT_EQ(m_sockets.made.size(), 1u);
    // The topic setting ends the address, under a fixed dictation path on a secure websocket
    // scheme.
    EXPECT_EQ(socket().url, QUrl(QStringLiteral("wss://127.0.0.1:9/wsapi/v2/dictation/topics/radiology")));
    // The session is connected but not ready: the socket is open and no answer has come yet.
    EXPECT_TRUE(session.connected());
    EXPECT_FALSE(session.socketReady());
    const auto start = socket().startMessage();
    ASSERT_TRUE(start);
    const QJsonObject params = start->value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("id")), QStringLiteral("alice"));
    EXPECT_EQ(params.value(QStringLiteral("authorization")), QStringLiteral("s3cret"));
    EXPECT_EQ(params.value(QStringLiteral("snsContext")).toObject().value(QStringLiteral("dictationContextText")),
              QStringLiteral("before"));
    EXPECT_EQ(params.value(QStringLiteral("microphone")), QStringLiteral("USB Headset"));
    EXPECT_EQ(params.value(QStringLiteral("additionalParams")).toObject().value(QStringLiteral("clientVendor")),
              QStringLiteral("Dravik"));

    // A second start of the same session opens nothing more.
    session.onAudioRecordingStart();
    EXPECT_EQ(m_sockets.made.size(), 1u);
    EXPECT_EQ(socket().textMethods(), QStringList{QStringLiteral("STARTDICTATION")});
}

TEST_F(DictationDelegateTest, SubscriptionsAndMicrophoneFollowTheSettingsAtTheStart)
{
    // Direct text alone adds stable text to the subscriptions, an open scratch pad brings them
    // back to hypothesis text only, and wireless HTTP mode sends an empty microphone name.
    const struct
    {
        bool directText;
        bool scratchPadOpen;
        DictationModes mode;
        QJsonArray subscriptions;
        QString microphone;
    } cases[] = {
        {false, false, DictationModes::localWebsockets, {QStringLiteral("HYPOTHESISTEXT")}, QStringLiteral("Mic")},
        {true,
         false,
         DictationModes::localWebsockets,
         {QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("STABLETEXT")},
         QStringLiteral("Mic")},
        {true, true, DictationModes::localWebsockets, {QStringLiteral("HYPOTHESISTEXT")}, QStringLiteral("Mic")},
        {false, false, DictationModes::wirelessHttp, {QStringLiteral("HYPOTHESISTEXT")}, QString()},
    };
    Defaults::set(SettingsKeys::activeMicName, QStringLiteral("Mic"));
    // The settings are applied before each fresh session starts, because the subscriptions are
    // fixed at the start.
    for (const auto& c : cases) {
        Defaults::set(SettingsKeys::useDirectText, c.directText);
        Defaults::set(SettingsKeys::dictationMode, c.mode);
        DictationState::scratchPadOpen = c.scratchPadOpen;
        startSession();
        const QJsonObject params = socket().startMessage()->value(QStringLiteral("params")).toObject();
        EXPECT_EQ(params.value(QStringLiteral("returnSubscriptions")).toArray(), c.subscriptions);
        EXPECT_EQ(params.value(QStringLiteral("microphone")).toString(), c.microphone);
    }
}

TEST_F(DictationDelegateTest, DictationAddressTakesOnlyAHostFromTheSetting)
{
    const struct
    {
        QString server;
        QString topic;
        QString expected; // empty: no address
    } cases[] = {
        {QStringLiteral("https://www.speech.example/"), QStringLiteral("general_medicine"),
         QStringLiteral("wss://speech.example/wsapi/v2/dictation/topics/general_medicine")},
        {QStringLiteral("https://127.0.0.1:8443"), QStringLiteral("cardiology"),
         QStringLiteral("wss://127.0.0.1:8443/wsapi/v2/dictation/topics/cardiology")},
        {QStringLiteral("https://speech.example"), QStringLiteral("a/b c"),
         QStringLiteral("wss://speech.example/wsapi/v2/dictation/topics/a%2Fb%20c")},
        {QString(), QStringLiteral("general_medicine"), QString()},
        {QStringLiteral("https://speech.example/other/path"), QStringLiteral("general_medicine"), QString()},
        {QStringLiteral("https://user:pw@speech.example"), QStringLiteral("general_medicine"), QString()},
        {QStringLiteral("https://speech.example?x=1"), QStringLiteral("general_medicine"), QString()},
        {QStringLiteral("https://speech.example"), QString(), QString()},
    };
    for (const auto& c : cases) {
        const auto url = DictationDelegate::dictationUrl(c.server, c.topic);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(url) << c.server.toStdString();
        } else {
            ASSERT_TRUE(url) << c.server.toStdString();
            // FullyEncoded keeps the escapes visible, so the topic "a/b c" appears as "a%2Fb%20c".
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), c.expected);
        }
    }
}

TEST_F(DictationDelegateTest, AnUnusableServerSettingEndsTheDictationWithoutASocket)
{
    // A path after the host makes the server setting unusable for an address.
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://speech.example/x"));
    DictationDelegate& session = startSession();
    // No socket is made at all; the session closes and alerts once with the bad-address message.
    EXPECT_TRUE(m_sockets.made.empty());
    EXPECT_TRUE(session.isClosed());
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_TRUE(m_window.errors[0].alertUser);
    EXPECT_EQ(m_window.errors[0].message, DictationDelegate::badAddressMessage);
}

TEST_F(DictationDelegateTest, MissingCredentialsAreToldAndNoStartMessageGoesOut)
{
    const struct
    {
        bool signedIn;
        QString title;
    } cases[] = {{false, QStringLiteral("Error retrieving username")},
                 {true, QStringLiteral("Error retrieving password")}};
    // Without a sign-in, the alert is about the user name; signed in without a password, it is
    // about the password. In both cases the socket carries no frames.
    for (const auto& c : cases) {
        platform().fakeDialogs().reset();
        // Clearing the credentials keeps the previous case's sign-in from carrying over.
        DataManager::shared().userCredentials.reset();
        if (c.signedIn) {
            signIn(QStringLiteral("alice"), std::nullopt);
        }
        startSession();
        EXPECT_TRUE(socket().frames.isEmpty());
        ASSERT_EQ(platform().fakeDialogs().alerts.size(), 1);
        EXPECT_EQ(platform().fakeDialogs().alerts[0].title, c.title);
    }
}

TEST_F(DictationDelegateTest, TheHappyRoadEndsWithTheFinalTextAndACloseOf1000)
{
    DictationDelegate& session = startSession();
    socket().answer();
    EXPECT_TRUE(session.socketReady());
    // Audio sent after the answer goes out unchanged as one binary frame.
    session.onAudioRecordingData(QByteArray(4, 'x'));
    socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("hel"));
    session.onAudioRecordingStop();
    // finalText delivers text marked as done. The session hands it to the window as final and
    // closes the socket normally.
    socket().finalText(QStringLiteral("hello"));

    EXPECT_EQ(socket().binaryFrames(), QList<QByteArray>{QByteArray(4, 'x')});
    EXPECT_EQ(socket().textMethods(), (QStringList{QStringLiteral("STARTDICTATION"), QStringLiteral("AUDIODONE")}));
    ASSERT_EQ(m_window.partials.size(), 1);
    EXPECT_EQ(m_window.partials[0].data->text, QStringLiteral("hel"));
    ASSERT_EQ(m_window.finals.size(), 1);
    EXPECT_EQ(m_window.finals[0].data->substitutedText, QStringLiteral("hello"));
    EXPECT_EQ(socket().closeCode, 1000);
    EXPECT_FALSE(session.connected());
    EXPECT_FALSE(session.socketReady());
    // A failure the closed socket might still report is never seen.
    emit socket().failed(DictationSocket::Failure::Other, QStringLiteral("late"));
    EXPECT_TRUE(m_window.errors.isEmpty());
}

// The kind is chosen when the session starts, and stays: Direct Text switched, or a pad opened, during the
// dictation changes nothing of it.
TEST_F(DictationDelegateTest, PartialTextOfTheKindChosenAtTheStartIsPassedOn)
{
    // Without direct text only hypothesis text passes, with direct text only stable text passes,
    // with direct text and an open pad hypothesis text passes again, and an unknown kind never
    // passes.
    const struct
    {
        bool directText;
        bool scratchPadOpen;
        QString kind;
        bool passed;
    } cases[] = {
        {false, false, QStringLiteral("HYPOTHESISTEXT"), true}, {false, false, QStringLiteral("STABLETEXT"), false},
        {true, false, QStringLiteral("STABLETEXT"), true},      {true, false, QStringLiteral("HYPOTHESISTEXT"), false},
        {true, true, QStringLiteral("HYPOTHESISTEXT"), true},   {true, true, QStringLiteral("STABLETEXT"), false},
        {false, false, QStringLiteral("OTHER"), false},
    };
    for (const auto& c : cases) {
        Defaults::set(SettingsKeys::useDirectText, c.directText);
        DictationState::scratchPadOpen = c.scratchPadOpen;
        startSession();
        socket().answer();
        // Flipping both settings after the start shows that the kind was fixed when the session
        // started.
        Defaults::set(SettingsKeys::useDirectText, !c.directText);
        DictationState::scratchPadOpen = !c.scratchPadOpen;
        // The window is shared by all cases, so the count is taken relative to the previous total.
        const qsizetype before = m_window.partials.size();
        socket().text(c.kind, QStringLiteral("words"));
        EXPECT_EQ(m_window.partials.size() - before, c.passed ? 1 : 0) << c.kind.toStdString();
    }
    // Partial texts of any kind are never counted as final.
    EXPECT_TRUE(m_window.finals.isEmpty());
}

TEST_F(DictationDelegateTest, MessagesThatCarryNothingToDoAreIgnored)
{
    DictationDelegate& session = startSession();
    socket().answer();
    // A command message, a text message without data, an unknown method with a done flag, a
    // message without a method and a binary frame reach neither the window nor the session's
    // state.
    socket().receive(QStringLiteral(R"({"method":"COMMAND","commandData":{"word":"next field"}})"));
    socket().receive(QStringLiteral(R"({"method":"TEXT"})"));
    socket().receive(QStringLiteral(R"({"method":"SOMETHINGELSE","data":{"textDone":true}})"));
    socket().receive(QStringLiteral(R"({"data":{"textDone":true}})"));
    emit socket().binaryReceived(QByteArray("\x01\x02", 2));
    EXPECT_TRUE(m_window.partials.isEmpty());
    EXPECT_TRUE(m_window.finals.isEmpty());
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_TRUE(session.connected());
}

TEST_F(DictationDelegateTest, AnUndecodableFrameIsSkippedAndTheDictationGoesOn)
{
    DictationDelegate& session = streamingSession();
    // Malformed JSON and a done flag of the wrong type are both dropped without an error, and a
    // later well-formed final text still arrives.
    socket().receive(QStringLiteral("{garbage"));
    socket().receive(QStringLiteral(R"({"method":"TEXT","data":{"textDone":"yes"}})"));
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_TRUE(session.connected());
    socket().finalText(QStringLiteral("still here"));
    ASSERT_EQ(m_window.finals.size(), 1);
    EXPECT_EQ(m_window.finals[0].data->text, QStringLiteral("still here"));
}

TEST_F(DictationDelegateTest, AnAnswerWithAnotherErrorReasonIsAPlainAnswer)
{
    DictationDelegate& session = startSession();
    // Only the auth-failed reason turns an answer into an error; any other reason is treated as a
    // normal answer.
    socket().answer(QStringLiteral("SOMETHING_ELSE"));
    EXPECT_TRUE(session.socketReady());
    EXPECT_TRUE(m_window.errors.isEmpty());
}

TEST_F(DictationDelegateTest, RefusedCredentialsForceALogoutAndNoAudioIsSent)
{
    DictationDelegate& session = startSession();
    // Refused credentials alert the user, force a logout and close the socket with 1000, and the
    // socket never becomes ready.
    socket().answer(QStringLiteral("AUTH_FAILED"));
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_TRUE(m_window.errors[0].alertUser);
    EXPECT_TRUE(m_window.errors[0].forceLogout);
    EXPECT_EQ(m_window.errors[0].message, DictationDelegate::authFailedMessage);
    EXPECT_FALSE(session.socketReady());
    EXPECT_EQ(socket().closeCode, 1000);

    // After the refusal, audio and the stop send nothing more.
    session.onAudioRecordingData(QByteArray(8, 'a'));
    session.onAudioRecordingStop();
    EXPECT_TRUE(socket().binaryFrames().isEmpty());
    EXPECT_EQ(socket().textMethods(), QStringList{QStringLiteral("STARTDICTATION")});
    // One report only: the stop adds no second error.
    EXPECT_EQ(m_window.errors.size(), 1);
}

TEST_F(DictationDelegateTest, EveryTerminalSocketErrorClosesTheSession)
{
    // A lost connection is reported with an alert only once audio is flowing, and is silent before
    // that. Other failures are reported without an alert or message. A failed connect alerts with
    // its message filled in with the failure's text.
    const struct
    {
        DictationSocket::Failure kind;
        bool audioFlowing;
        bool reported;
        bool alertUser;
        QString message;
    } cases[] = {
        {DictationSocket::Failure::LostConnection, true, true, true, DictationDelegate::lostConnectionMessage},
        {DictationSocket::Failure::LostConnection, false, false, false, QString()},
        {DictationSocket::Failure::Other, true, true, false, QString()},
        {DictationSocket::Failure::Other, false, true, false, QString()},
        // A connection that cannot be made ends the dictation at once, naming the cause.
        {DictationSocket::Failure::ConnectFailed, false, true, true,
         DictationDelegate::connectFailedMessage.arg(QStringLiteral("fake failure"))},
    };
    for (const auto& c : cases) {
        // A fresh fake window clears the errors recorded by the previous case.
        m_window = FakeDictationWindow();
        DictationDelegate& session = c.audioFlowing ? streamingSession() : startSession();
        // The streaming session has already answered, so both paths fail from a socket that is
        // ready.
        if (!c.audioFlowing) {
            socket().answer();
        }
        socket().fail(c.kind);
        EXPECT_TRUE(session.isClosed());
        EXPECT_FALSE(session.connected());
        EXPECT_FALSE(session.socketReady());
        ASSERT_EQ(m_window.errors.size(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(m_window.errors[0].alertUser, c.alertUser);
            EXPECT_EQ(m_window.errors[0].message, c.message);
            EXPECT_FALSE(m_window.errors[0].forceLogout);
        }
    }
}

TEST_F(DictationDelegateTest, AFailedAudioSendWhileConnectedEndsTheDictation)
{
    DictationDelegate& session = streamingSession();
    // failBinary makes the fake socket's next binary send fail, which the session treats as the
    // end of the dictation.
    socket().failBinary = true;
    session.onAudioRecordingData(QByteArray(8, 'b'));
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_EQ(m_window.errors[0].message, DictationDelegate::sendFailedMessage);
    EXPECT_TRUE(m_window.errors[0].alertUser);
    EXPECT_TRUE(session.isClosed());
    // A stop after the session has closed reports nothing more.
    session.onAudioRecordingStop();
    EXPECT_EQ(m_window.errors.size(), 1);
}

TEST_F(DictationDelegateTest, AFailedAudioDoneEndsTheDictationInsteadOfWaitingForEver)
{
    DictationDelegate& session = streamingSession();
    // failText makes the audio-done send fail. The session reports a lost connection and closes
    // instead of waiting for a final text that cannot come.
    socket().failText = true;
    session.onAudioRecordingStop();
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_TRUE(m_window.errors[0].alertUser);
    EXPECT_EQ(m_window.errors[0].message, DictationDelegate::lostConnectionMessage);
    EXPECT_TRUE(session.isClosed());
    // Audio had flowed, so this ending is not counted as a quick stop.
    EXPECT_EQ(m_window.quickStops, 0);
}

TEST_F(DictationDelegateTest, AConnectionLostBeforeAudioIsReportedWhenTheAudioDoneCannotGoOut)
{
    // Lost after the answer but before any audio: nothing to report yet. The audio that follows is dropped, and the
    // stop's "AUDIODONE" cannot go out: that ends the dictation once.
    DictationDelegate& session = startSession();
    socket().answer();
    // Audio is not flowing yet, so this loss is silent for now.
    socket().fail(DictationSocket::Failure::LostConnection);
    EXPECT_TRUE(m_window.errors.isEmpty());
    session.onAudioRecordingData(QByteArray(8, 'c'));
    // The lost connection is reported here, when the audio-done message cannot be sent.
    session.onAudioRecordingStop();
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_EQ(m_window.errors[0].message, DictationDelegate::lostConnectionMessage);
    EXPECT_TRUE(socket().binaryFrames().isEmpty());
}

TEST_F(DictationDelegateTest, AStopBeforeAnyAudioClosesAndReportsAQuickStop)
{
    DictationDelegate& session = startSession();
    // Stopping before any audio sends no audio-done message, closes with 1000 and tells the window
    // of a quick stop.
    session.onAudioRecordingStop();
    EXPECT_EQ(m_window.quickStops, 1);
    EXPECT_EQ(socket().closeCode, 1000);
    EXPECT_EQ(socket().textMethods(), QStringList{QStringLiteral("STARTDICTATION")});
    EXPECT_FALSE(session.socketReady());
    // A late answer cannot revive a closed session.
    socket().answer();
    EXPECT_FALSE(session.socketReady());
}

TEST_F(DictationDelegateTest, AudioBeforeTheAnswerIsDroppedButCounts)
{
    DictationDelegate& session = startSession();
    // Audio that arrives before the answer is not sent, but it still marks the session as
    // processing audio.
    session.onAudioRecordingData(QByteArray(8, 'd'));
    EXPECT_TRUE(session.processingAudio());
    EXPECT_TRUE(socket().binaryFrames().isEmpty());
}

} // namespace

namespace {

// After "AUDIODONE" the session waits for the final text only so long after the service's last word: a service
// still sending text is waited for, a silent one ends the dictation as a lost connection would.
TEST_F(DictationDelegateTest, ASilentServiceAfterTheEndOfTheAudioEndsTheDictationCountedFromItsLastMessage)
{
    // The fake scheduler drives the wait for the final text, so the limit can be crossed without
    // real waiting.
    FakeScheduler& clock = platform().fakeScheduler();
    DictationDelegate& session = streamingSession();
    session.onAudioRecordingStop();
    ASSERT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));

    // One second short of the limit, a partial message restarts the wait, so a second stretch of
    // the limit minus one second passes without an error.
    clock.advance(DictationDelegate::finalTextWaitLimit - 1.0);
    socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("still working"));
    clock.advance(DictationDelegate::finalTextWaitLimit - 1.0);
    EXPECT_TRUE(m_window.errors.isEmpty());
    EXPECT_FALSE(session.isClosed());

    // Two more seconds put the clock one second past the limit, counted from the last message:
    // that message came at the limit minus 1, and the clock is now at twice the limit. The session
    // then reports a lost connection and closes with 1000.
    clock.advance(2.0);
    ASSERT_EQ(m_window.errors.size(), 1);
    EXPECT_TRUE(m_window.errors[0].alertUser);
    EXPECT_EQ(m_window.errors[0].message, DictationDelegate::lostConnectionMessage);
    EXPECT_TRUE(session.isClosed());
    EXPECT_EQ(socket().closeCode, 1000);
}

TEST_F(DictationDelegateTest, TheFinalTextInTimeEndsTheWaitForIt)
{
    FakeScheduler& clock = platform().fakeScheduler();
    DictationDelegate& session = streamingSession();
    session.onAudioRecordingStop();
    socket().finalText(QStringLiteral("done"));
    // The final text ended the wait, so even three times the limit later nothing fires.
    clock.advance(3 * DictationDelegate::finalTextWaitLimit);
    EXPECT_EQ(m_window.finals.size(), 1);
    EXPECT_TRUE(m_window.errors.isEmpty());
}

} // namespace
