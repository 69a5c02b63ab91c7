/*
 * Tests PhoneControl, the token-guarded routes that play phone key commands and dictations into a
 * ZeduStandIn service, with the test acting as the computer through plain HTTPS requests and web
 * sockets. Each test starts the harness, adds two accounts sharing one password, and installs
 * PhoneRoutes, ObserverSocketPlayer and then PhoneControl on the same service, with the step delay
 * set to zero. Computers are registered per destination with feature strings naming HTTP or
 * websocket, events are pulled one at a time with the next-event poll, and queuedCount shows what
 * the control has queued for a destination. A final test runs the built program with its control
 * file.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "ObserverSocketPlayer.h"
#include "PhoneControl.h"
#include "PhoneRoutes.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"

namespace {

const QString kUser = QStringLiteral("dr.quill");
const QString kPassword = QStringLiteral("Quill-pen-42!");
const QString kOther = QStringLiteral("dr.other");
// The preferredCommProtocol entry decides which way a played dictation takes to that computer.
// Websocket computers get an observer key to watch; http computers fetch the audio and poll its
// text.
const QString kWebsocketFeatures =
    QStringLiteral("clientVendor:Dravik,preferredCommProtocol:websocket,shortcut_types: insert");
const QString kHttpFeatures = QStringLiteral("clientVendor:Dravik,preferredCommProtocol:http,shortcut_types: insert");

// Runs the event loop until `done` holds; the limit is only a safety net, every wait ends on network activity.
template <typename Predicate> bool spinUntil(Predicate done)
{
    // The limit is 10 seconds, and each pass processes events for at most 20 ms. done is checked
    // once more after the loop, so the result reports the final state even if it turned true on
    // the last pass.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

struct Answer
{
    int status = 0;
    QByteArray body;
    // A body that is not a JSON object gives an empty object, so lookups on it read as empty
    // strings rather than failing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The stand-in with its phone routes and the control; the test plays the computer with plain requests.
class PhoneControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so a harness that
        // cannot start does not lead to requests against nothing.
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        m_standIn.addAccount(kUser, kPassword);
        m_standIn.addAccount(kOther, kPassword);
        // PhoneControl is installed last because it is handed both the phone routes and the
        // observer player, and it acts through them.
        m_phone = PhoneRoutes::install(service());
        m_observer = ObserverSocketPlayer::install(service());
        m_control = PhoneControl::install(service(), m_phone, m_observer);
        // Zero step delay lets the played steps run as fast as the event loop turns, so tests wait
        // only on network activity.
        m_control->setStepDelayMs(0);
    }

    ZeduStandIn& service() { return m_standIn.service(); }

    Answer send(const QByteArray& method, const QString& path, const QByteArray& form,
                const std::optional<QByteArray>& token, const std::optional<QString>& user = std::nullopt)
    {
        // The harness's SSL configuration is set on every request so the service's HTTPS
        // connection can be made.
        QNetworkRequest request(QUrl(m_standIn.baseUrlText() + path));
        request.setSslConfiguration(m_standIn.sslConfiguration());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        // The token header is what PhoneControl checks. user adds Basic authorization with the
        // shared password, as the computer-side routes require. For example, user "x" sends the
        // base64 of "x:" followed by the password.
        if (token) {
            request.setRawHeader(PhoneControl::TokenHeader, *token);
        }
        if (user) {
            request.setRawHeader("Authorization",
                                 "Basic " + (*user + QLatin1Char(':') + kPassword).toUtf8().toBase64());
        }
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, form);
        const bool finished = spinUntil([&] { return reply->isFinished(); });
        Answer answer;
        // On timeout the status stays 0 and the body empty, so the caller's status assertion fails
        // instead of the test hanging.
        if (finished) {
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = reply->readAll();
        }
        // The reply is deleted here whether it finished or timed out.
        delete reply;
        return answer;
    }
    Answer control(const QString& what, const QByteArray& form)
    {
        // Control routes always carry the current valid token and never Basic authorization.
        return send("POST", QStringLiteral("/standin/control/phone/") + what, form, m_control->token());
    }
    // The computer's next event, as its poll gets it; none when nothing is queued.
    std::optional<QJsonObject> nextEvent(const QString& user, const QString& destination)
    {
        const Answer answer =
            send("POST", QStringLiteral("/SCDictation/rest/zEdu/events/destination/%1/next").arg(destination), {},
                 std::nullopt, user);
        // 200 carries an event and 204 means nothing is queued. Any other status is reported, and
        // it too yields no event.
        EXPECT_TRUE(answer.status == 200 || answer.status == 204) << answer.status;
        return answer.status == 200 ? std::optional<QJsonObject>(answer.json()) : std::nullopt;
    }
    // Until the control has looked at its played dictations once more after what the test did.
    void waitForALook()
    {
        // checksMade counts the control's passes over its played dictations. Waiting for one more
        // pass than before shows the control has seen the latest request before queuedCount is
        // checked.
        const int before = m_control->checksMade();
        ASSERT_TRUE(spinUntil([&] { return m_control->checksMade() > before; }));
    }
    void registerComputer(const QString& user, const QString& destination, const QString& features)
    {
        // The display name is "Desk " plus the destination, for example "Desk 7".
        m_phone->addDestination({user, destination, QStringLiteral("Desk ") + destination, features});
    }

    // Members are destroyed in reverse order, so m_standIn, declared first, outlives the control,
    // observer player and routes installed on its service.
    StandInHarness m_standIn;
    std::shared_ptr<PhoneRoutes> m_phone;
    std::shared_ptr<ObserverSocketPlayer> m_observer;
    std::shared_ptr<PhoneControl> m_control;
    QNetworkAccessManager m_network;
};

TEST_F(PhoneControlTest, NothingIsPlayedWithoutTheToken)
{
    registerComputer(kUser, QStringLiteral("1"), kWebsocketFeatures);
    const QByteArray token = m_control->token();
    // The token is 64 characters; the bad variants below are built from it.
    ASSERT_EQ(token.size(), 64);
    QByteArray flipped = token;
    // Setting index 10 to 'b' when it is 'a', and to 'a' otherwise, always yields a token of the
    // same length that differs in exactly one character.
    flipped[10] = flipped[10] == 'a' ? 'b' : 'a';
    const struct
    {
        const char* name;
        std::optional<QByteArray> token;
    } cases[] = {
        {"none", std::nullopt},       {"empty", QByteArray()}, {"one character changed", flipped},
        {"a prefix", token.left(63)}, {"longer", token + "0"},
    };
    // Missing, empty, one-character-changed, 63-character prefix and 65-character tokens must all
    // get 403 on both routes. Because of the prefix and longer cases, a match on part of the token
    // would not pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& what : {QStringLiteral("dictation"), QStringLiteral("command")}) {
            const Answer answer =
                send("POST", QStringLiteral("/standin/control/phone/") + what, "data=sign+off", c.token);
            EXPECT_EQ(answer.status, 403);
        }
    }
    // After all ten refused requests nothing has been queued for the registered computer.
    EXPECT_EQ(m_phone->queuedCount(kUser, QStringLiteral("1")), 0);
}

TEST_F(PhoneControlTest, WithNoComputerRegisteredThePhoneSaysSo)
{
    // Only the other account has a computer, so the named user has none. Both routes answer 409
    // with a message mentioning Smartphone, and the other account's computer receives nothing.
    registerComputer(kOther, QStringLiteral("1"), kWebsocketFeatures);
    for (const QString& what : {QStringLiteral("dictation"), QStringLiteral("command")}) {
        const Answer answer = control(what, "data=sign+off&user=" + kUser.toUtf8());
        EXPECT_EQ(answer.status, 409);
        EXPECT_TRUE(answer.body.contains("Smartphone")) << answer.body.toStdString();
    }
    EXPECT_EQ(m_phone->queuedCount(kOther, QStringLiteral("1")), 0);
}

TEST_F(PhoneControlTest, AKeyCommandGoesToTheNamedAccountsComputers)
{
    registerComputer(kUser, QStringLiteral("1"), kWebsocketFeatures);
    registerComputer(kUser, QStringLiteral("2"), kHttpFeatures);
    registerComputer(kOther, QStringLiteral("3"), kHttpFeatures);

    // Form decoding turns both %20 and + into spaces, so the command text arrives as "sign off
    // now".
    const Answer answer = control(QStringLiteral("command"), "data=sign%20off+now&user=" + kUser.toUtf8());
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    // Only the named account's two computers are listed, one of each way; destination 3 belongs to
    // the other account and must stay empty.
    EXPECT_EQ(answer.json().value(QStringLiteral("computers")).toArray().size(), 2);
    for (const QString& destination : {QStringLiteral("1"), QStringLiteral("2")}) {
        SCOPED_TRACE(destination.toStdString());
        const std::optional<QJsonObject> event = nextEvent(kUser, destination);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->value(QStringLiteral("eventClass")).toString(), QStringLiteral("key-command"));
        EXPECT_EQ(event->value(QStringLiteral("eventData")).toString(), QStringLiteral("sign off now"));
        EXPECT_EQ(event->value(QStringLiteral("destinationId")).toString(), destination);
    }
    EXPECT_EQ(m_phone->queuedCount(kOther, QStringLiteral("3")), 0);
}

// Over HTTP the computer makes a dictation of the phone's audio and polls its text: the key goes up only once it
// has polled every partial text, and the audio-complete event names the dictation it made.
TEST_F(PhoneControlTest, AnHttpPhoneDictationIsReleasedOnceFollowedAndEndsWithItsText)
{
    registerComputer(kUser, QStringLiteral("7"), kHttpFeatures);
    // No user is named here. Destination 7 is the only registered computer, and the answer lists
    // it with way HTTP.
    const Answer played = control(QStringLiteral("dictation"), "text=Blood+pressure+stable.");
    ASSERT_EQ(played.status, 200) << played.body.toStdString();
    EXPECT_EQ(played.json().value(QStringLiteral("computers")).toArray().at(0).toObject().value(QStringLiteral("way")),
              QStringLiteral("HTTP"));

    const std::optional<QJsonObject> pressed = nextEvent(kUser, QStringLiteral("7"));
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->value(QStringLiteral("event")).toString(), QStringLiteral("key-pressed"));
    const QJsonObject statistics = pressed->value(QStringLiteral("statsAsProperties")).toObject();
    EXPECT_EQ(statistics.value(QStringLiteral("microphone")).toString(), PhoneControl::PhoneApp);
    // AudioURL is a path on the service; the computer prefixes the base URL and hands it to the
    // dictation factory, which answers 201.
    const QString audioUrl = statistics.value(QStringLiteral("AudioURL")).toString();
    ASSERT_FALSE(audioUrl.isEmpty());

    const QByteArray factoryForm = "audio-url=" + QUrl::toPercentEncoding(m_standIn.baseUrlText() + audioUrl);
    ASSERT_EQ(
        send("POST", QStringLiteral("/SCDictation/rest/zedu/factory/dictations"), factoryForm, std::nullopt, kUser)
            .status,
        201);
    // The factory's dictation is the first in the routes' list, and its id builds the text path
    // polled below.
    const QString dictation = m_phone->dictations().value(0).id;
    const QString textPath = QStringLiteral("/SCDictation/rest/zEdu/dictations/%1/text").arg(dictation);
    // Each text poll reveals one more word, "Blood" and then "Blood pressure", so the computer
    // follows the dictation poll by poll.
    EXPECT_EQ(send("GET", textPath, {}, std::nullopt, kUser).body, "Blood");
    waitForALook();
    // After one poll and one more control pass, no key-released is queued, because not every
    // partial text has been polled yet.
    EXPECT_EQ(m_phone->queuedCount(kUser, QStringLiteral("7")), 0) << "released before its words were followed";
    EXPECT_EQ(send("GET", textPath, {}, std::nullopt, kUser).body, "Blood pressure");

    // Once the last partial has been polled, key-released and audio-complete are both queued, so
    // the count reaches 2.
    ASSERT_TRUE(spinUntil([&] { return m_phone->queuedCount(kUser, QStringLiteral("7")) == 2; }));
    const std::optional<QJsonObject> released = nextEvent(kUser, QStringLiteral("7"));
    const std::optional<QJsonObject> complete = nextEvent(kUser, QStringLiteral("7"));
    ASSERT_TRUE(released && complete);
    EXPECT_EQ(released->value(QStringLiteral("event")).toString(), QStringLiteral("key-released"));
    EXPECT_EQ(complete->value(QStringLiteral("event")).toString(), QStringLiteral("audio-complete"));
    EXPECT_EQ(complete->value(QStringLiteral("id")).toString(), dictation);

    ASSERT_EQ(send("POST", QStringLiteral("/SCDictation/rest/zEdu/dictations/%1/audio/done").arg(dictation), {},
                   std::nullopt, kUser)
                  .status,
              200);
    // Only after audio/done is the final text served with its last word and period, and the
    // dictation marked done.
    EXPECT_EQ(send("GET", textPath, {}, std::nullopt, kUser).body, "Blood pressure stable.");
    EXPECT_TRUE(m_phone->dictations().value(0).done);
}

// Over the web socket the computer observes the phone's dictation under the observer key of the event that
// follows the key press; the key goes up once the observer has had every partial text, of the kind the computer
// asked for when it registered. No audio-complete event: the computer asks nothing of the audio in that way.
TEST_F(PhoneControlTest, AWebsocketPhoneDictationIsReleasedOnceObservedAndEndsWithItsText)
{
    const struct
    {
        const char* destination;
        QString features;
        QString partialKind;
        // Each text the piece since the one before (to be typed as it comes), rather than the whole text so far.
        bool pieces;
    } cases[] = {
        {"8", kWebsocketFeatures, QStringLiteral("HYPOTHESISTEXT"), false},
        {"9", kWebsocketFeatures + QStringLiteral(",textMode:STABLETEXT"), QStringLiteral("STABLETEXT"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const QString destination = QString::fromLatin1(c.destination);
        registerComputer(kUser, destination, c.features);
        // No text is given, so DefaultText is played and echoed back in the answer.
        const Answer played = control(QStringLiteral("dictation"), "user=" + kUser.toUtf8());
        ASSERT_EQ(played.status, 200) << played.body.toStdString();
        EXPECT_EQ(played.json().value(QStringLiteral("text")).toString(), PhoneControl::DefaultText);

        const std::optional<QJsonObject> pressed = nextEvent(kUser, destination);
        // The observer key comes as its own event, directly after key-pressed, and carries the key
        // in tObserverKey.
        const std::optional<QJsonObject> observerKey = nextEvent(kUser, destination);
        ASSERT_TRUE(pressed && observerKey);
        EXPECT_EQ(pressed->value(QStringLiteral("event")).toString(), QStringLiteral("key-pressed"));
        const QJsonObject pressStatistics = pressed->value(QStringLiteral("statsAsProperties")).toObject();
        EXPECT_FALSE(pressStatistics.value(QStringLiteral("AudioURL")).toString().isEmpty());
        ASSERT_EQ(observerKey->value(QStringLiteral("event")).toString(), QStringLiteral("observer-key"));
        const QJsonObject keyStatistics = observerKey->value(QStringLiteral("statsAsProperties")).toObject();
        const QString key = keyStatistics.value(QStringLiteral("tObserverKey")).toString();
        ASSERT_FALSE(key.isEmpty());
        waitForALook();
        EXPECT_EQ(m_phone->queuedCount(kUser, destination), 0) << "released before its words were observed";

        QWebSocket observer;
        observer.setSslConfiguration(m_standIn.sslConfiguration());
        QList<QJsonObject> texts;
        // Only messages whose method is TEXT are kept, each as its data object; all other messages
        // are ignored.
        QObject::connect(&observer, &QWebSocket::textMessageReceived, &observer, [&](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QStringLiteral("method")).toString() == QLatin1String("TEXT")) {
                texts.append(message.value(QStringLiteral("data")).toObject());
            }
        });
        // STARTDICTATION is sent only once the socket is connected, with the account as id and the
        // password as authorization.
        QObject::connect(&observer, &QWebSocket::connected, &observer, [&] {
            const QJsonObject start{
                {QStringLiteral("apiVersion"), QStringLiteral("1.1")},
                {QStringLiteral("method"), QStringLiteral("STARTDICTATION")},
                {QStringLiteral("params"),
                 QJsonObject{{QStringLiteral("id"), kUser}, {QStringLiteral("authorization"), kPassword}}},
            };
            observer.sendTextMessage(QString::fromUtf8(QJsonDocument(start).toJson()));
        });
        // The router path ends in the observer key from the event; the port is the harness's base
        // URL port.
        observer.open(
            QUrl(QStringLiteral("wss://127.0.0.1:%1/wsapi/v2/wsrouter/%2").arg(m_standIn.baseUrl().port()).arg(key)));
        // The wait ends when the last TEXT received has textDone set.
        ASSERT_TRUE(
            spinUntil([&] { return !texts.isEmpty() && texts.last().value(QStringLiteral("textDone")).toBool(); }));
        // There is one TEXT per space-separated word of DefaultText, the first being "This" in
        // either row.
        ASSERT_EQ(texts.size(), PhoneControl::DefaultText.split(QLatin1Char(' ')).size());
        EXPECT_EQ(texts.first().value(QStringLiteral("text")).toString(), QStringLiteral("This"));
        EXPECT_EQ(texts.first().value(QStringLiteral("kind")).toString(), c.partialKind);
        // Because the pieces joined with no separator equal DefaultText, each piece after the
        // first carries its own leading space. Whole texts instead grow word by word, "This" and
        // then "This is".
        if (c.pieces) {
            QString typed;
            for (const QJsonObject& text : texts) {
                typed += text.value(QStringLiteral("text")).toString();
            }
            EXPECT_EQ(typed, PhoneControl::DefaultText);
        } else {
            EXPECT_EQ(texts.at(1).value(QStringLiteral("text")).toString(), QStringLiteral("This is"));
            EXPECT_EQ(texts.last().value(QStringLiteral("text")).toString(), PhoneControl::DefaultText);
        }

        // Over the web socket only key-released is queued, so the count stops at 1 with no
        // audio-complete.
        ASSERT_TRUE(spinUntil([&] { return m_phone->queuedCount(kUser, destination) == 1; }));
        const std::optional<QJsonObject> released = nextEvent(kUser, destination);
        ASSERT_TRUE(released);
        EXPECT_EQ(released->value(QStringLiteral("event")).toString(), QStringLiteral("key-released"));
        observer.close();
        // The next row's computer is the only one.
        ASSERT_EQ(send("DELETE", QStringLiteral("/SCDictation/rest/zEdu/events/registration/") + destination, {},
                       std::nullopt, kUser)
                      .status,
                  204);
    }
}

// A played dictation whose final text the service holds back: the key goes up as usual, the final text comes that
// long later, on either way (so that the next dictation can be started meanwhile).
TEST_F(PhoneControlTest, APlayedDictationsFinalTextCanComeLate)
{
    registerComputer(kUser, QStringLiteral("5"), kHttpFeatures);
    // Both a non-numeric delay and 601 are refused with 400, and nothing is queued for the
    // computer.
    EXPECT_EQ(control(QStringLiteral("dictation"), "text=one&finalDelay=soon").status, 400);
    EXPECT_EQ(control(QStringLiteral("dictation"), "text=one&finalDelay=601").status, 400);
    EXPECT_EQ(m_phone->queuedCount(kUser, QStringLiteral("5")), 0);
    // The form's finalDelay of 0.4 seconds is 400 ms here.
    constexpr qint64 delayMs = 400;

    // Over HTTP: the text polls after the audio is done go on without "done" until the delay has passed.
    const Answer played = control(QStringLiteral("dictation"), "text=Late+words&finalDelay=0.4");
    ASSERT_EQ(played.status, 200) << played.body.toStdString();
    // The answer echoes the delay in seconds.
    EXPECT_EQ(played.json().value(QStringLiteral("finalDelay")).toDouble(), 0.4);
    const std::optional<QJsonObject> pressed = nextEvent(kUser, QStringLiteral("5"));
    ASSERT_TRUE(pressed);
    const QString audioUrl =
        pressed->value(QStringLiteral("statsAsProperties")).toObject().value(QStringLiteral("AudioURL")).toString();
    ASSERT_EQ(send("POST", QStringLiteral("/SCDictation/rest/zedu/factory/dictations"),
                   "audio-url=" + QUrl::toPercentEncoding(m_standIn.baseUrlText() + audioUrl), std::nullopt, kUser)
                  .status,
              201);
    const QString dictation = m_phone->dictations().value(0).id;
    const QString textPath = QStringLiteral("/SCDictation/rest/zEdu/dictations/%1/text").arg(dictation);
    EXPECT_EQ(send("GET", textPath, {}, std::nullopt, kUser).body, "Late");
    // Both the release and the audio-complete events are queued after only the first word has been
    // polled.
    ASSERT_TRUE(spinUntil([&] { return m_phone->queuedCount(kUser, QStringLiteral("5")) == 2; }));
    ASSERT_EQ(send("POST", QStringLiteral("/SCDictation/rest/zEdu/dictations/%1/audio/done").arg(dictation), {},
                   std::nullopt, kUser)
                  .status,
              200);
    // The timer starts when the audio is done; the final text must not appear until at least 400
    // ms after that.
    QElapsedTimer sinceReady;
    sinceReady.start();
    // Right after audio/done the poll still gives only "Late", and the dictation is not yet done.
    EXPECT_EQ(send("GET", textPath, {}, std::nullopt, kUser).body, "Late");
    EXPECT_FALSE(m_phone->dictations().value(0).done);
    // Every pass of this wait sends a fresh poll, until the full text appears.
    ASSERT_TRUE(spinUntil([&] { return send("GET", textPath, {}, std::nullopt, kUser).body == "Late words"; }));
    EXPECT_GE(sinceReady.elapsed(), delayMs);
    EXPECT_TRUE(m_phone->dictations().value(0).done);
    // Removing destination 5 leaves destination 6 as kUser's only computer for the websocket half.
    ASSERT_EQ(
        send("DELETE", QStringLiteral("/SCDictation/rest/zEdu/events/registration/5"), {}, std::nullopt, kUser).status,
        204);

    // Over the web socket: the observer has every partial text, the key goes up, and the final text follows later.
    registerComputer(kUser, QStringLiteral("6"), kWebsocketFeatures);
    // Here the delay is measured from the play request; the final text must arrive at least 400 ms
    // after it.
    QElapsedTimer sincePlayed;
    sincePlayed.start();
    ASSERT_EQ(control(QStringLiteral("dictation"), "text=Late+words&finalDelay=0.4").status, 200);
    // The first event is key-pressed; only its presence is checked before the observer key is
    // read.
    ASSERT_TRUE(nextEvent(kUser, QStringLiteral("6")));
    const std::optional<QJsonObject> observerKey = nextEvent(kUser, QStringLiteral("6"));
    ASSERT_TRUE(observerKey);
    const QString key = observerKey->value(QStringLiteral("statsAsProperties"))
                            .toObject()
                            .value(QStringLiteral("tObserverKey"))
                            .toString();
    QWebSocket observer;
    observer.setSslConfiguration(m_standIn.sslConfiguration());
    QStringList texts;
    QObject::connect(&observer, &QWebSocket::textMessageReceived, &observer, [&](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value(QStringLiteral("method")).toString() == QLatin1String("TEXT")) {
            texts.append(message.value(QStringLiteral("data")).toObject().value(QStringLiteral("text")).toString());
        }
    });
    QObject::connect(&observer, &QWebSocket::connected, &observer, [&] {
        const QJsonObject start{
            {QStringLiteral("apiVersion"), QStringLiteral("1.1")},
            {QStringLiteral("method"), QStringLiteral("STARTDICTATION")},
            {QStringLiteral("params"),
             QJsonObject{{QStringLiteral("id"), kUser}, {QStringLiteral("authorization"), kPassword}}},
        };
        observer.sendTextMessage(QString::fromUtf8(QJsonDocument(start).toJson()));
    });
    observer.open(
        QUrl(QStringLiteral("wss://127.0.0.1:%1/wsapi/v2/wsrouter/%2").arg(m_standIn.baseUrl().port()).arg(key)));
    // The key goes up with only the partial text observed, before the held-back final text, so one
    // event is queued.
    ASSERT_TRUE(spinUntil([&] { return m_phone->queuedCount(kUser, QStringLiteral("6")) == 1; }));
    const std::optional<QJsonObject> released = nextEvent(kUser, QStringLiteral("6"));
    ASSERT_TRUE(released);
    EXPECT_EQ(released->value(QStringLiteral("event")).toString(), QStringLiteral("key-released"));
    // Two texts arrive: the partial "Late" and, after the delay, the final "Late words".
    ASSERT_TRUE(spinUntil([&] { return texts.size() == 2; }));
    EXPECT_GE(sincePlayed.elapsed(), delayMs);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Late"), QStringLiteral("Late words")}));
    observer.close();
}

// A computer that never follows (the phone mode was left meanwhile, say) still gets the key released, so a
// played dictation never hangs.
TEST_F(PhoneControlTest, ABackToBackPlayStartsTheSecondDictationTheMomentTheFirstKeyGoesUp)
{
    registerComputer(kUser, QStringLiteral("1"), kWebsocketFeatures);
    // An unknown fault value is refused with 400 and nothing is queued.
    EXPECT_EQ(control(QStringLiteral("dictation"), "text=one&fault=sideways").status, 400);
    EXPECT_EQ(m_phone->queuedCount(kUser, QStringLiteral("1")), 0);

    // With a follow limit of 0 the key goes up without waiting, which matters here because nothing
    // observes the dictations.
    m_control->setFollowLimitMs(0);
    ASSERT_EQ(control(QStringLiteral("dictation"), "text=The+first+one.&fault=back-to-back").status, 200);
    // The back-to-back fault plays two dictations, each with a press, an observer key and a
    // release, for six events.
    ASSERT_TRUE(spinUntil([&] { return m_phone->queuedCount(kUser, QStringLiteral("1")) >= 6; }));
    QStringList events;
    // The loop ends at the first 204, when the queue is empty.
    while (const std::optional<QJsonObject> event = nextEvent(kUser, QStringLiteral("1"))) {
        const QJsonObject statistics = event->value(QStringLiteral("statsAsProperties")).toObject();
        // Events without tObserverKey add an empty string, hence the trailing space in
        // "key-pressed ".
        events.append(event->value(QStringLiteral("event")).toString() + QLatin1Char(' ') +
                      statistics.value(QStringLiteral("tObserverKey")).toString());
    }
    // The second press follows directly on the first release, and the observer keys are numbered 1
    // and 2 in play order.
    EXPECT_EQ(events, (QStringList{QStringLiteral("key-pressed "), QStringLiteral("observer-key phone-observer-1"),
                                   QStringLiteral("key-released "), QStringLiteral("key-pressed "),
                                   QStringLiteral("observer-key phone-observer-2"), QStringLiteral("key-released ")}));
}

TEST_F(PhoneControlTest, AComputerThatDoesNotFollowGetsTheKeyReleasedAfterTheLimit)
{
    m_control->setFollowLimitMs(0);
    registerComputer(kUser, QStringLiteral("9"), kHttpFeatures);
    ASSERT_EQ(control(QStringLiteral("dictation"), "text=Hello+there").status, 200);
    // The HTTP computer never fetches or polls, yet with a zero limit press, release and
    // audio-complete still arrive, three events.
    ASSERT_TRUE(spinUntil([&] { return m_phone->queuedCount(kUser, QStringLiteral("9")) == 3; }));
    QStringList events;
    for (int i = 0; i < 3; ++i) {
        // value_or turns a missing event into an empty object, so a gap shows as an empty name in
        // the compared list rather than a crash.
        events.append(
            nextEvent(kUser, QStringLiteral("9")).value_or(QJsonObject()).value(QStringLiteral("event")).toString());
    }
    EXPECT_EQ(events, (QStringList{QStringLiteral("key-pressed"), QStringLiteral("key-released"),
                                   QStringLiteral("audio-complete")}));
}

// The program as the demo runs it: the control file is the owner's alone and goes with the stand-in, and the
// phone command reaches the computer through it.
TEST(PhoneControlProgram, ThePhoneCommandPlaysThroughTheControlFile)
{
    // The program is looked for in the service folder beside the tests' own folder; the test is
    // skipped when it is not built there.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../service/zedu-standin");
    if (!QFileInfo(program).isExecutable()) {
        GTEST_SKIP() << "zedu-standin is not built next to the tests";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString controlPath = folder.filePath(QStringLiteral("control"));
    {
        // A file already there, readable by all, is narrowed before the token goes in.
        QFile old(controlPath);
        // The control file is created beforehand and granted read for others, so the program must
        // narrow an existing file, not only create new ones.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    QProcess standIn;
    // --control-out tells the program where to write its control file.
    standIn.start(program, {QStringLiteral("--control-out"), controlPath});
    QStringList account;
    QString port;
    // The program prints lines such as "port N" and "account NAME PASSWORD". The wait ends once
    // the account line has given its two words; stderr is shown if it never does.
    ASSERT_TRUE(spinUntil([&] {
        while (standIn.canReadLine()) {
            const QStringList words = QString::fromUtf8(standIn.readLine()).trimmed().split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("port")) {
                port = words.value(1);
            } else if (words.value(0) == QLatin1String("account")) {
                account = words.mid(1);
            }
        }
        return account.size() == 2;
    })) << standIn.readAllStandardError().toStdString();

    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(controlPath).constData(), &info), 0);
    // Masked with 0777 the mode must be 0600, owner read and write only, even though the file
    // already had ReadOther.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QString error;
    // readControlFile yields the service URL and CA path, or nothing with the reason in error.
    const std::optional<PhoneControl::ControlFile> control = PhoneControl::readControlFile(controlPath, &error);
    ASSERT_TRUE(control) << error.toStdString();
    EXPECT_EQ(control->url, QStringLiteral("https://127.0.0.1:") + port);

    // The computer registers as the program does.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The CA named in the control file is added to the default trust, so the program's HTTPS
    // certificate is accepted.
    tls.addCaCertificates(control->caPath);
    QNetworkAccessManager network;
    const auto request = [&](const QString& path) {
        QNetworkRequest r(QUrl(control->url + path));
        r.setSslConfiguration(tls);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        // Each request carries Basic authorization built from the account the program printed.
        r.setRawHeader("Authorization", "Basic " + (account[0] + QLatin1Char(':') + account[1]).toUtf8().toBase64());
        return r;
    };
    // The computer registers as destination 4815 named Desk; %3A is the colon in
    // preferredCommProtocol:websocket.
    std::unique_ptr<QNetworkReply> registration(
        network.post(request(QStringLiteral("/SCDictation/rest/zEdu/events/registration")),
                     "destinationId=4815&displayName=Desk&features=preferredCommProtocol%3Awebsocket"));
    ASSERT_TRUE(spinUntil([&] { return registration->isFinished(); }));
    ASSERT_EQ(registration->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    QProcess phone;
    // The words after "command" become the command text, "sign off", played through the control
    // file's URL and token.
    phone.start(program, {QStringLiteral("phone"), QStringLiteral("--control"), controlPath, QStringLiteral("command"),
                          QStringLiteral("sign"), QStringLiteral("off")});
    ASSERT_TRUE(phone.waitForFinished(10000));
    EXPECT_EQ(phone.exitCode(), 0) << phone.readAllStandardError().toStdString();
    // The program's output lists the reached computer by its quoted display name.
    EXPECT_TRUE(phone.readAllStandardOutput().contains("\"Desk\""));

    std::unique_ptr<QNetworkReply> event(
        network.post(request(QStringLiteral("/SCDictation/rest/zEdu/events/destination/4815/next")), QByteArray()));
    ASSERT_TRUE(spinUntil([&] { return event->isFinished(); }));
    const QJsonObject record = QJsonDocument::fromJson(event->readAll()).object();
    EXPECT_EQ(record.value(QStringLiteral("eventData")).toString(), QStringLiteral("sign off"));

    // Without the file there is no way in.
    QProcess stranger;
    // A control file that does not exist gives exit code 1, with no way to reach the service.
    stranger.start(program, {QStringLiteral("phone"), QStringLiteral("--control"),
                             folder.filePath(QStringLiteral("none")), QStringLiteral("dictate")});
    ASSERT_TRUE(stranger.waitForFinished(10000));
    EXPECT_EQ(stranger.exitCode(), 1);

    // After terminate and exit, the control file must be gone, so the token does not outlive the
    // running program.
    standIn.terminate();
    ASSERT_TRUE(standIn.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(controlPath)) << "the token outlived the stand-in";
}

} // namespace
