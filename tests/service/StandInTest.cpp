#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>
#include <functional>
#include <gtest/gtest.h>

#include "AccountRoutes.h"
#include "StandInConnection.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"
#include "core/SignInRecords.h"

namespace {

// Also bounds the blocking socket and process waits below (waitForEncrypted, waitForReadyRead,
// waitForDisconnected, waitForFinished).
constexpr int guardMs = 10000; // only a safety net: every wait ends on an event long before this

// Spins the event loop until the condition holds; false when the guard ran out. The condition is looked at
// between event batches, so what ends the wait is network activity, never a span of time.
bool spinUntil(const std::function<bool()>& condition)
{
    // A condition that already holds returns at once, without building a loop or starting timers.
    if (condition()) {
        return true;
    }
    QEventLoop loop;
    // The single-shot guard quits the loop after guardMs whether or not the condition ever held.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(guardMs);
    QTimer check;
    // Both timers and the loop live on this stack frame, so they stop and disconnect when the
    // function returns.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    // A 1 ms repeating timer tests the condition again after each pass of the loop. That pass also
    // delivers the pending socket events.
    check.start(1);
    loop.exec();
    // The condition is read again here instead of noting which timer fired, so it decides the
    // result even when it became true just as the guard ran out.
    return condition();
}

// Builds an HTTP Basic authorization value from the UTF-8 bytes of "user:password" in base64. For
// example, user "a" and password "b" give "a:b" and then "Basic YTpi".
QByteArray basic(const QString& user, const QString& password)
{
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

// Invalid JSON, or JSON whose top level is not an object, yields an empty object. Later value()
// lookups then give undefined values, and expectations fail instead of crashing.
QJsonObject jsonObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// What the client saw of one reply. status stays 0 when no HTTP status arrived, for example after
// a dropped connection. finished stays false when the guard ran out first.
struct Outcome
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
};

// One response parsed off a raw socket. head is the status line and headers without the blank line
// that ends them.
struct RawResponse
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Credentials of the account SetUp seeds. Tests sign in with them and compare stored passwords
// against them.
const QString user = QStringLiteral("dr.smith");
const QString password = QStringLiteral("Secret-123!A");

// Fields not set here keep StandInAccount's defaults. Tests use it both to add accounts and to
// reset the seeded one to a known state.
StandInAccount makeAccount(const QString& name, const QString& secret,
                           const QString& strength = QStringLiteral("strong"), bool changeRequired = false)
{
    StandInAccount account;
    account.user = name;
    account.password = secret;
    account.passwordStrength = strength;
    account.changeRequired = changeRequired;
    return account;
}

// Each test gets a freshly started harness and its own network manager.
class StandInTest : public ::testing::Test
{
protected:
    // ASSERT inside SetUp ends the test when the harness fails to start. The seeded strength
    // "medium" is what the sign-in tests later read back from the credential record.
    void SetUp() override
    {
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        StandInAccount account;
        account.user = user;
        account.password = password;
        account.passwordStrength = QStringLiteral("medium");
        account.properties.insert(QStringLiteral("topicEngine"), QStringLiteral("Radiology"));
        standIn().accounts().add(account);
    }

    ZeduStandIn& standIn() { return m_standIn.service(); }

    QNetworkReply* start(const QByteArray& method, const QByteArray& target, const StandInHeaders& headers,
                         const QByteArray& body = {})
    {
        QNetworkRequest request(QUrl::fromEncoded(m_standIn.baseUrlText().toUtf8() + target, QUrl::StrictMode));
        request.setSslConfiguration(m_standIn.sslConfiguration());
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        return m_network.sendCustomRequest(request, method, body);
    }

    // Waits for the reply, then copies out its status attribute, body and error. The reply is
    // released with deleteLater because it may still be inside its own signal handling.
    Outcome finish(QNetworkReply* reply)
    {
        Outcome outcome;
        spinUntil([&] { return reply->isFinished(); });
        outcome.finished = reply->isFinished();
        outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        outcome.body = reply->readAll();
        outcome.error = reply->error();
        reply->deleteLater();
        return outcome;
    }

    Outcome send(const QByteArray& method, const QByteArray& target, const StandInHeaders& headers,
                 const QByteArray& body = {})
    {
        return finish(start(method, target, headers, body));
    }

    // The sign-in call as a full client request: Basic credentials, a JSON Accept header and a
    // form Content-Type on a GET.
    Outcome signIn(const QString& name, const QString& secret)
    {
        return send("GET", "/SCVmcServices/login",
                    {{"Authorization", basic(name, secret)},
                     {"Accept", "application/json"},
                     {"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // A TLS connection that trusts only the stand-in's CA, for requests written byte by byte.
    std::unique_ptr<QSslSocket> rawConnection()
    {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(m_standIn.sslConfiguration());
        // The port comes from the harness's base URL. EXPECT instead of ASSERT means a failed
        // handshake still returns the socket, so the calling test carries on and fails on its own
        // checks.
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_standIn.baseUrl().port());
        EXPECT_TRUE(socket->waitForEncrypted(guardMs)) << socket->errorString().toStdString();
        return socket;
    }

    // Reads one response out of buffer, pulling more bytes from the socket only when needed. The
    // bytes of the consumed response are removed and any later bytes stay in buffer, so pipelined
    // responses can be read one call after another with the same buffer. Only Content-Length
    // framing is understood; a missing header means an empty body. A wait that times out returns a
    // response with status 0.
    static RawResponse readResponse(QSslSocket& socket, QByteArray& buffer)
    {
        RawResponse response;
        while (true) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QByteArray head = buffer.left(end);
                qsizetype length = 0;
                // Lines split on '\n' keep their '\r', which trimmed() removes from the value.
                // mid(15) skips the 15 characters of "content-length:". For example,
                // "Content-Length: 12\r" gives 12.
                for (const QByteArray& line : head.split('\n')) {
                    if (line.toLower().startsWith("content-length:")) {
                        length = line.mid(15).trimmed().toLongLong();
                    }
                }
                // The full response needs the head, the 4-byte blank line and length body bytes.
                // Otherwise more data is read and the search starts over.
                if (buffer.size() >= end + 4 + length) {
                    response.head = head;
                    // The status code sits at bytes 9 to 11 of the status line. For example,
                    // "HTTP/1.1 200 OK" gives "200".
                    response.status = head.mid(9, 3).toInt();
                    response.body = buffer.mid(end + 4, length);
                    buffer.remove(0, end + 4 + length);
                    return response;
                }
            }
            if (!socket.waitForReadyRead(guardMs)) {
                return response;
            }
            buffer.append(socket.readAll());
        }
    }

    StandInHarness m_standIn;
    QNetworkAccessManager m_network;
};

// Checks the shape of a successful sign-in record: which fields are strings, objects, booleans or
// numbers, including numeric values carried as strings. It also checks that the nested
// organisation uses a different timestamp key from its parent.
TEST_F(StandInTest, SignInAnswersTheFullRecordForASeededAccount)
{
    const Outcome outcome = signIn(user, password);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 200);
    const QJsonObject record = jsonObject(outcome.body);
    // A successful sign-in carries an empty error_text string, not a missing field.
    EXPECT_EQ(record.value(QStringLiteral("error_text")), QJsonValue(QString()));
    EXPECT_TRUE(record.value(QStringLiteral("user_roles")).isObject());
    EXPECT_TRUE(record.value(QStringLiteral("user_id")).isString());
    EXPECT_TRUE(record.value(QStringLiteral("compatible_version")).isString());
    bool millisOk = false;
    record.value(QStringLiteral("server_current_millis")).toString().toLongLong(&millisOk);
    EXPECT_TRUE(millisOk);
    const QJsonObject credential = record.value(QStringLiteral("credential")).toObject();
    EXPECT_EQ(credential.value(QStringLiteral("password_strength")).toString(), QStringLiteral("medium"));
    EXPECT_TRUE(credential.value(QStringLiteral("expiration_millis")).isString());
    EXPECT_TRUE(credential.value(QStringLiteral("expiration_notification_days")).isString());
    const QJsonObject flags = record.value(QStringLiteral("login-flags")).toObject();
    for (const char* key :
         {"accepted_eula", "accepted_voice_eula", "password_change_required", "settings_initialized"}) {
        EXPECT_TRUE(flags.value(QLatin1String(key)).isBool()) << key;
    }
    // False because the seeded account keeps the default changeRequired.
    EXPECT_FALSE(flags.value(QStringLiteral("password_change_required")).toBool());
    EXPECT_TRUE(flags.value(QStringLiteral("eulas")).isArray());
    const QJsonObject organisation = record.value(QStringLiteral("organizations")).toObject();
    EXPECT_TRUE(organisation.value(QStringLiteral("creationTimestamp")).isDouble());
    const QJsonObject child = organisation.value(QStringLiteral("children")).toArray().first().toObject();
    EXPECT_TRUE(child.value(QStringLiteral("creationDateTimestamp")).isDouble());
    EXPECT_FALSE(child.contains(QStringLiteral("creationTimestamp")));

    // And the client's own strict decoder takes it whole.
    QString error;
    // Besides the field checks, the body must also pass the client's own decoder.
    const auto decoded = LoginCodable::fromJson(outcome.body, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_TRUE(decoded->login_flags && decoded->organizations);
}

// Each case changes the seeded account (or only the credentials sent), signs in, and resets the
// account afterwards, so the cases do not add up. A 401 carries the fixed invalid-credentials
// body. A 403 still carries a full record whose error_text names the account's state, and a
// disabled account still gets 200.
TEST_F(StandInTest, SignInStatusFollowsTheAccountState)
{
    struct Case
    {
        const char* name;
        std::function<void(StandInAccount&)> change;
        QByteArray authorization;
        int status;
        QString errorText; // for 403 records
    };
    const QByteArray good = basic(user, password);
    const Case cases[] = {
        {"wrong password", nullptr, basic(user, QStringLiteral("nope")), 401, {}},
        {"unknown user", nullptr, basic(QStringLiteral("nobody"), password), 401, {}},
        {"no basic scheme", nullptr, "Bearer abc", 401, {}},
        {"broken base64", nullptr, "Basic ###", 401, {}},
        {"change required", [](StandInAccount& a) { a.changeRequired = true; }, good, 403,
         QStringLiteral("PasswordChangeRequiredException")},
        {"expired", [](StandInAccount& a) { a.expired = true; }, good, 403, QStringLiteral("PasswordExpiredException")},
        {"locked out", [](StandInAccount& a) { a.loginError = QStringLiteral("AccountLockoutException"); }, good, 403,
         QStringLiteral("AccountLockoutException")},
        {"disabled still signs in", [](StandInAccount& a) { a.enabled = false; }, good, 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change) {
            // update applies the case's change to the stored account found by user name.
            standIn().accounts().update(user, c.change);
        }
        const Outcome outcome = send("GET", "/SCVmcServices/login", {{"Authorization", c.authorization}});
        EXPECT_EQ(outcome.status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(outcome.body, AccountRoutes::InvalidCredentials);
        } else {
            const QJsonObject record = jsonObject(outcome.body);
            EXPECT_EQ(record.value(QStringLiteral("error_text")).toString(), c.errorText);
            // The decoded strength "medium" shows the 403 record is built from the same account
            // data as a 200 one.
            const auto decoded = LoginCodable::fromJson(outcome.body); // a 403 still carries the whole record
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->credential.password_strength, QStringLiteral("medium"));
        }
        // Replaces the whole account with a fresh one that has the seeded password and strength.
        // This undoes changeRequired, expired, loginError and enabled from the case; the fresh
        // account does not carry over the seeded topicEngine property.
        standIn().accounts().update(
            user, [](StandInAccount& a) { a = makeAccount(a.user, password, QStringLiteral("medium")); });
    }
}

// The user name holds a space, a plus, a slash and a non-ASCII letter. In the path, %20, %2F and
// %C3%A4 decode to these, while '+' stays a literal plus because a path has no form encoding. The
// recorded path keeps its escapes, and the route parameter holds the decoded name.
TEST_F(StandInTest, AccountPropertiesRoundTripWithPercentDecodedUser)
{
    const QString oddUser = QStringLiteral("ann lee+x/\u00e4");
    standIn().accounts().add(makeAccount(oddUser, password));
    const QByteArray path = "/SCVmcServices/rest/accounts/ann%20lee+x%2F%C3%A4/properties";
    const StandInHeaders headers{
        {"Authorization", basic(oddUser, password)}, {"Accept", "*"}, {"Content-Type", "application/json"}};

    // The posted property comes back on GET along with an "enabled" entry. Both values are
    // strings.
    const Outcome posted = send("POST", path, headers, R"({"QMX_Last_Activity":"1700000000123"})");
    EXPECT_EQ(posted.status, 200);
    const Outcome read =
        send("GET", path, {{"Authorization", basic(oddUser, password)}, {"Accept", "application/json"}});
    EXPECT_EQ(read.status, 200);
    const QJsonObject properties = jsonObject(read.body);
    EXPECT_EQ(properties.value(QStringLiteral("QMX_Last_Activity")).toString(), QStringLiteral("1700000000123"));
    EXPECT_EQ(properties.value(QStringLiteral("enabled")).toString(), QStringLiteral("true"));

    const auto recorded = standIn().lastRequest(AccountRoutes::AccountPropertiesGet);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->path, path);
    EXPECT_EQ(recorded->params.value(QStringLiteral("user")), oddUser);
    EXPECT_EQ(recorded->status, 200);
}

// The seeded account is disabled before all cases, which the first case sees as "enabled":"false"
// while its requests still succeed. "other" exists, so the 403 comes from asking for another
// user's properties, not from an unknown name. A POST body that is a JSON array is refused with
// 400.
TEST_F(StandInTest, AccountPropertiesRefuseOthersAndBadBodies)
{
    standIn().accounts().add(makeAccount(QStringLiteral("other"), password));
    standIn().accounts().update(user, [](StandInAccount& a) { a.enabled = false; });
    const QByteArray own = "/SCVmcServices/rest/accounts/dr.smith/properties";
    struct Case
    {
        const char* name;
        QByteArray method;
        QByteArray target;
        QByteArray authorization;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"disabled shows false", "GET", own, basic(user, password), {}, 200},
        {"wrong password", "GET", own, basic(user, QStringLiteral("x")), {}, 401},
        {"someone else's", "GET", "/SCVmcServices/rest/accounts/other/properties", basic(user, password), {}, 403},
        {"body not an object", "POST", own, basic(user, password), "[1]", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = send(c.method, c.target, {{"Authorization", c.authorization}}, c.body);
        EXPECT_EQ(outcome.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(jsonObject(outcome.body).value(QStringLiteral("enabled")).toString(), QStringLiteral("false"));
        }
    }
}

// Two requests go out in a single write. The first has a chunked body, headers in non-alphabetical
// order, and two header names that differ only in case. The test then checks that the service
// splits the stream correctly and records each request exactly as sent.
TEST_F(StandInTest, RecordsRequestsVerbatimWithHeadersInOrder)
{
    // Chunk sizes are hexadecimal: 8 bytes, then 0x16 = 22 bytes, which include the five trailing
    // spaces, then the 0 chunk that ends the body. The recorded body therefore keeps those spaces.
    auto socket = rawConnection();
    // Two pipelined requests in one write: a chunked POST and a GET; both must be read, recorded and answered.
    socket->write("POST /SCVmcServices/rest/transactions/d%2017/additionalProperties?x=1&y=a+b HTTP/1.1\r\n"
                  "Host: 127.0.0.1\r\n"
                  "Zeta: last-alphabetically\r\n"
                  "Authorization: " +
                  basic(user, password) +
                  "\r\n"
                  "Accept: *\r\n"
                  "X-Dup: one\r\n"
                  "x-dup: two\r\n"
                  "Transfer-Encoding: chunked\r\n"
                  "\r\n"
                  "8\r\n{\"client\r\n"
                  "16\r\nVendor\":\"Dravik\"}     \r\n"
                  "0\r\n\r\n"
                  "GET /SCVmcServices/login HTTP/1.1\r\n"
                  "Host: 127.0.0.1\r\n"
                  "Authorization: " +
                  basic(user, password) + "\r\n\r\n");
    QByteArray buffer;
    // Both responses come out of the same buffer in order, showing the second pipelined request
    // was answered after the first.
    EXPECT_EQ(readResponse(*socket, buffer).status, 200);
    EXPECT_EQ(readResponse(*socket, buffer).status, 200);

    const QList<StandInRequest> requests = standIn().requests();
    ASSERT_EQ(requests.size(), 2);
    const StandInRequest& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    // The recorded path and query stay encoded. Decoding happens only in formValue ('+' becomes a
    // space) and in route parameters (%20 becomes a space).
    EXPECT_EQ(first.path, "/SCVmcServices/rest/transactions/d%2017/additionalProperties");
    EXPECT_EQ(first.query, "x=1&y=a+b");
    EXPECT_EQ(StandInRequest::formValue(first.queryItems(), QStringLiteral("y")), QStringLiteral("a b"));
    EXPECT_EQ(first.route, AccountRoutes::TransactionProperties);
    EXPECT_EQ(first.params.value(QStringLiteral("id")), QStringLiteral("d 17"));
    const StandInHeaders expected{{"Host", "127.0.0.1"},
                                  {"Zeta", "last-alphabetically"},
                                  {"Authorization", basic(user, password)},
                                  {"Accept", "*"},
                                  {"X-Dup", "one"},
                                  {"x-dup", "two"},
                                  {"Transfer-Encoding", "chunked"}};
    // Header names and order are kept as sent, and both duplicate headers stay.
    EXPECT_EQ(first.headers, expected);
    EXPECT_EQ(first.body, "{\"clientVendor\":\"Dravik\"}     ");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(requests[1].route, AccountRoutes::Login);
    EXPECT_LT(first.sequence, requests[1].sequence);
    // The chunked JSON body was stored as the transaction's properties under the decoded id.
    const auto stored = standIn().accounts().transactionProperties(QStringLiteral("d 17"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("clientVendor")).toString(), QStringLiteral("Dravik"));

    // clear() empties the request record.
    standIn().clear();
    EXPECT_TRUE(standIn().requests().isEmpty());
}

// The network manager may add headers of its own. The recorded headers are therefore filtered down
// to the names this test sent, and only their relative order is compared.
TEST_F(StandInTest, ClientHeadersArriveInTheOrderTheyWereSet)
{
    const StandInHeaders sent{
        {"Authorization", basic(user, password)}, {"Accept", "*"}, {"Content-Type", "application/x-gzip"}};
    send("POST", "/SCVmcServices/rest/accounts/dr.smith/logs", sent, QByteArray("PK\x03\x04", 4) + "zip");
    const auto recorded = standIn().lastRequest(AccountRoutes::LogUpload);
    ASSERT_TRUE(recorded);
    StandInHeaders ours;
    for (const auto& header : recorded->headers) {
        for (const auto& wanted : sent) {
            if (header.first == wanted.first) {
                ours.append(header);
            }
        }
    }
    EXPECT_EQ(ours, sent);
}

// A reply fault replaces the status and body, and may set a content type. A drop closes the
// connection without an answer, so the client gets a network error and status 0, and the record
// also keeps status 0. Each case sets a new fault on the same route before signing in.
TEST_F(StandInTest, FaultsReplaceOrHoldTheAnswer)
{
    struct Case
    {
        const char* name;
        StandInFault fault;
        int status;
        QByteArray body;
        bool networkError;
    };
    const Case cases[] = {
        {"reply", StandInFault::reply(503, "busy"), 503, "busy", false},
        {"reply with JSON", StandInFault::reply(403, "{}", "application/json"), 403, "{}", false},
        {"drop", StandInFault::drop(), 0, {}, true},
        {"delayed drop", StandInFault::drop().after(20), 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn().setFault(AccountRoutes::Login, c.fault);
        const Outcome outcome = signIn(user, password);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.body, c.body);
        // Counts as a network error only when Qt reports an error and no HTTP status arrived at
        // all.
        EXPECT_EQ(outcome.error != QNetworkReply::NoError && outcome.status == 0, c.networkError);
        const auto recorded = standIn().lastRequest(AccountRoutes::Login);
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->status, c.status);
    }
    // Once the fault is cleared, sign-in answers normally again.
    standIn().clearFault(AccountRoutes::Login);
    EXPECT_EQ(signIn(user, password).status, 200);
}

// Runs the service on the test's own thread and swaps its delay runner for one that only records
// the requested delay and the pending work. The test then ends the delay by calling that work
// itself, so no real time passes and the state in between can be checked.
TEST(StandInOnCallerThread, DelayedAnswerWaitsForTheDelay)
{
    StandInHarness harness(StandInHarness::Threading::CallerThread);
    ASSERT_TRUE(harness.start()) << harness.errorString().toStdString();
    harness.addAccount(user, password);
    ZeduStandIn& service = harness.service();
    QList<QPair<int, std::function<void()>>> waiting;
    service.setDelayRunner([&](int ms, std::function<void()> work) { waiting.append({ms, std::move(work)}); });

    struct Case
    {
        const char* name;
        StandInFault fault;
        int status;
    };
    const Case cases[] = {
        {"delay only", StandInFault::delay(150), 200},
        {"delayed reply", StandInFault::reply(504).after(2000), 504},
    };
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl::fromEncoded(harness.baseUrlText().toUtf8() + "/SCVmcServices/login"));
    request.setSslConfiguration(harness.sslConfiguration());
    request.setRawHeader("Authorization", basic(user, password));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waiting.clear();
        service.setFault(AccountRoutes::Login, c.fault);
        QNetworkReply* reply = network.get(request);
        ASSERT_TRUE(spinUntil([&] { return !waiting.isEmpty(); }));
        // The runner receives exactly the fault's delayMs, both for a plain delay and for a reply
        // with after().
        EXPECT_EQ(waiting.first().first, c.fault.delayMs);
        EXPECT_FALSE(reply->isFinished());
        // While the delay is pending the request is already recorded, but its status stays 0 until
        // the answer goes out.
        EXPECT_EQ(service.lastRequest(AccountRoutes::Login)->status, 0);
        waiting.first().second(); // the delay is over
        ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        // The reply is deleted right away because this test owns it and spins no further loop for
        // it.
        delete reply;
    }
}

// The route's own fault is used before the AnyRoute fault. only(1) lets it apply to a single
// request, after which the AnyRoute fault answers.
TEST_F(StandInTest, FaultsCountDownAndRouteFaultsWinOverAnyRoute)
{
    standIn().setFault(ZeduStandIn::AnyRoute, StandInFault::reply(500, "down"));
    standIn().setFault(AccountRoutes::Login, StandInFault::reply(502).only(1));
    EXPECT_EQ(signIn(user, password).status, 502);
    EXPECT_EQ(signIn(user, password).status, 500); // the one-shot is used up; the catch-all remains
    standIn().clearFault(ZeduStandIn::AnyRoute);
    EXPECT_EQ(signIn(user, password).status, 200);
}

// noAnswer keeps the request open and counts it in heldCount. The fault is cleared before
// releaseHeld, and the released request then gets the normal 200.
TEST_F(StandInTest, WithheldRequestIsAnsweredWhenReleased)
{
    standIn().setFault(AccountRoutes::Login, StandInFault::noAnswer());
    QNetworkReply* reply = start("GET", "/SCVmcServices/login", {{"Authorization", basic(user, password)}});
    ASSERT_TRUE(spinUntil([&] { return standIn().heldCount() == 1; }));
    EXPECT_FALSE(reply->isFinished());
    standIn().clearFault(AccountRoutes::Login);
    standIn().releaseHeld();
    const Outcome outcome = finish(reply);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(standIn().heldCount(), 0);
}

// A raw socket is used so the test can see that no byte of answer arrives. clear() closes the held
// connection, resets heldCount and drops the Login fault, as the final successful sign-in shows.
TEST_F(StandInTest, ClearDropsWithheldRequestsAndForgetsFaults)
{
    standIn().setFault(AccountRoutes::Login, StandInFault::noAnswer());
    auto socket = rawConnection();
    socket->write("GET /SCVmcServices/login HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + basic(user, password) +
                  "\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return standIn().heldCount() == 1; }));
    standIn().clear();
    // The withheld client sees its connection end without a single byte of answer.
    EXPECT_TRUE(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(guardMs));
    EXPECT_TRUE(socket->readAll().isEmpty());
    EXPECT_EQ(standIn().heldCount(), 0);
    EXPECT_EQ(signIn(user, password).status, 200);
}

// The client aborts while its request is held. The test waits until the service has no
// StandInConnection children, meaning it has noticed the departure, and only then releases the
// held request.
TEST(StandInOnCallerThread, AnsweringAfterTheClientLeftIsHarmless)
{
    // On the caller's thread the test can see the stand-in notice the departure before it answers.
    StandInHarness harness(StandInHarness::Threading::CallerThread);
    ASSERT_TRUE(harness.start()) << harness.errorString().toStdString();
    harness.addAccount(user, password);
    ZeduStandIn& service = harness.service();
    service.setFault(AccountRoutes::Login, StandInFault::noAnswer());
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl::fromEncoded(harness.baseUrlText().toUtf8() + "/SCVmcServices/login"));
    request.setSslConfiguration(harness.sslConfiguration());
    request.setRawHeader("Authorization", basic(user, password));
    QNetworkReply* reply = network.get(request);
    ASSERT_TRUE(spinUntil([&] { return service.heldCount() == 1; }));
    reply->abort();
    delete reply;
    ASSERT_TRUE(spinUntil([&] { return service.findChildren<StandInConnection*>().isEmpty(); }));

    service.clearFault(AccountRoutes::Login);
    service.releaseHeld();
    // Releasing after the client left sends nothing, so the recorded request keeps status 0, and a
    // new request is still answered with 200.
    EXPECT_EQ(service.requests(AccountRoutes::Login).first().status, 0);
    reply = network.get(request);
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;
}

// Only the body labelled zip is accepted, with 201. The gzip header and an empty body get 400, and
// another user's folder gets 403. The stored list must hold exactly the one accepted upload, byte
// for byte.
TEST_F(StandInTest, LogUploadAcceptsOnlyZipArchives)
{
    struct Case
    {
        const char* name;
        QByteArray target;
        QByteArray body;
        int status;
    };
    const QByteArray own = "/SCVmcServices/rest/accounts/dr.smith/logs";
    const Case cases[] = {
        {"zip", own, QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'), 201},
        {"gzip is not zip", own, QByteArray("\x1f\x8b\x08\x00", 4), 400},
        {"empty", own, {}, 400},
        {"someone else's folder", "/SCVmcServices/rest/accounts/other/logs", QByteArray("PK\x03\x04", 4), 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome =
            send("POST", c.target,
                 {{"Authorization", basic(user, password)}, {"Accept", "*"}, {"Content-Type", "application/x-gzip"}},
                 c.body);
        EXPECT_EQ(outcome.status, c.status);
    }
    const QList<QByteArray> stored = standIn().accounts().uploadedLogs(user);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first(), cases[0].body);
}

// Each case re-adds the user with the case's strength and changeRequired set, so every case starts
// from the original password. A 200 stores the new password and clears changeRequired. A 400 keeps
// both unchanged and returns a non-empty reason.
TEST_F(StandInTest, PasswordChangeHoldsTheAccountsRules)
{
    struct Case
    {
        QString strength;
        QString newPassword;
        int status;
    };
    // The cases fix the rules as seen here. Weak refuses 3 and 21 characters but takes four
    // spaces. Medium needs the digit that separates its two passwords, and strong needs the
    // capital letter that separates its two.
    const Case cases[] = {
        {QStringLiteral("weak"), QStringLiteral("abc"), 400},
        {QStringLiteral("weak"), QStringLiteral("    "), 200},
        {QStringLiteral("medium"), QStringLiteral("abcdefg"), 400},
        {QStringLiteral("medium"), QStringLiteral("abcdef1"), 200},
        {QStringLiteral("strong"), QStringLiteral("abcdef1!"), 400},
        {QStringLiteral("strong"), QStringLiteral("Abcdef1!"), 200},
        {QString(), QStringLiteral("abcdefg1"), 400}, // an empty requirement is a strong one
        {QStringLiteral("weak"), QStringLiteral("a").repeated(21), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.strength + QLatin1Char('/') + c.newPassword).toStdString());
        standIn().accounts().add(makeAccount(user, password, c.strength, true));
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("password"), c.newPassword}}).toJson();
        const Outcome outcome = send(
            "PUT", "/SCVmcServices/rest/user/password",
            {{"Authorization", basic(user, password)}, {"Accept", "*"}, {"Content-Type", "application/json"}}, body);
        EXPECT_EQ(outcome.status, c.status);
        const StandInAccount after = standIn().accounts().find(user).value();
        EXPECT_EQ(after.password, c.status == 200 ? c.newPassword : password);
        EXPECT_EQ(after.changeRequired, c.status != 200);
        if (c.status == 400) {
            EXPECT_FALSE(outcome.body.isEmpty()); // the reason the client shows
        }
    }
    // Wrong credentials on the password change get 401.
    EXPECT_EQ(send("PUT", "/SCVmcServices/rest/user/password", {{"Authorization", basic(user, QStringLiteral("x"))}},
                   R"({"password":"Abcdef1!"})")
                  .status,
              401);
}

// Recovery is sent with empty Basic credentials. A GET takes an email query, in which %2B and %40
// decode to '+' and '@'. A POST takes a username form field, in which '+' becomes a space and %26
// becomes '&'. Requests missing the expected field get 400. The list checked at the end holds only
// the two accepted requests, in order.
TEST_F(StandInTest, RecoveryTakesAnEmailQueryOrAUserNameForm)
{
    const StandInHeaders json{{"Authorization", basic(QString(), QString())}, {"Accept", "application/json"}};
    EXPECT_EQ(send("GET", "/SCVmcServices/rest/recovery?email=a.b%2Bc%40example.org", json).status, 200);
    EXPECT_EQ(send("GET", "/SCVmcServices/rest/recovery", json).status, 400);
    StandInHeaders form = json;
    form.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    EXPECT_EQ(send("POST", "/SCVmcServices/rest/recovery", form, "username=ann+lee%26co").status, 200);
    EXPECT_EQ(send("POST", "/SCVmcServices/rest/recovery", form, "user=x").status, 400);
    const QList<QPair<QString, QString>> expected{{QStringLiteral("email"), QStringLiteral("a.b+c@example.org")},
                                                  {QStringLiteral("username"), QStringLiteral("ann lee&co")}};
    EXPECT_EQ(standIn().accounts().recoveryRequests(), expected);
}

// Each route registers a hook that records the decoded route parameter, sends "ready" and echoes
// every binary message. The upgrade runs on the HTTPS port, and the test checks the recorded 101
// upgrade and the frames sent in each direction.
TEST_F(StandInTest, WebSocketUpgradesReachTheHookOnTheSamePort)
{
    struct Case
    {
        QString route;
        QByteArray path;
        QString param;
        QString value;
    };
    const Case cases[] = {
        {ZeduStandIn::DictationSocket, "/wsapi/v2/dictation/topics/general_medicine", QStringLiteral("topic"),
         QStringLiteral("general_medicine")},
        {ZeduStandIn::RouterSocket, "/wsapi/v2/wsrouter/key%2017", QStringLiteral("key"), QStringLiteral("key 17")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        // Clearing first means the request and frame counts below cover only this case.
        standIn().clear();
        QString seenParam;
        ZeduStandIn* service = &standIn();
        // The hook captures service by value, so the nested echo lambda does not depend on this
        // loop iteration's stack frame.
        service->setWebSocketHandler(c.route, [&, service](const StandInRequest& upgrade, QWebSocket* socket) {
            seenParam = upgrade.params.value(c.param);
            service->sendText(socket, QStringLiteral("ready"));
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [service, socket](const QByteArray& data) { service->sendBinary(socket, data); });
        });

        QWebSocket client;
        client.setSslConfiguration(m_standIn.sslConfiguration());
        QStringList texts;
        QList<QByteArray> binaries;
        QObject::connect(&client, &QWebSocket::textMessageReceived, &client,
                         [&](const QString& text) { texts.append(text); });
        QObject::connect(&client, &QWebSocket::binaryMessageReceived, &client,
                         [&](const QByteArray& data) { binaries.append(data); });
        QUrl url = QUrl::fromEncoded("wss://127.0.0.1:" + QByteArray::number(m_standIn.baseUrl().port()) + c.path);
        client.open(url);
        ASSERT_TRUE(spinUntil([&] { return texts.size() == 1; }));
        EXPECT_EQ(texts.first(), QStringLiteral("ready"));
        client.sendBinaryMessage("\x01\x02pcm");
        ASSERT_TRUE(spinUntil([&] { return binaries.size() == 1; }));
        EXPECT_EQ(binaries.first(), "\x01\x02pcm");
        client.close();

        EXPECT_EQ(seenParam, c.value);
        const auto upgrade = standIn().lastRequest(c.route);
        ASSERT_TRUE(upgrade);
        EXPECT_EQ(upgrade->path, c.path);
        EXPECT_EQ(upgrade->status, 101);
        const QList<StandInFrame> frames = standIn().frames();
        // Three frames: the server's "ready", the client's binary message and the server's echo.
        ASSERT_EQ(frames.size(), 3);
        EXPECT_FALSE(frames[0].fromClient);
        EXPECT_EQ(frames[0].data, "ready");
        EXPECT_TRUE(frames[1].fromClient);
        EXPECT_TRUE(frames[1].binary);
        EXPECT_EQ(frames[1].data, "\x01\x02pcm");
        EXPECT_EQ(frames[1].route, c.route);
        EXPECT_FALSE(frames[2].fromClient);
        // Unregisters the hook so the next case registers its own handler on a clean slate.
        service->setWebSocketHandler(c.route, nullptr);
    }
}

// A path no route matches, and a dictation upgrade under a 401 reply fault, both end in a
// disconnect or an error, and the hook never runs. The dictation path is sent second, so its 401
// is the last recorded request.
TEST_F(StandInTest, WebSocketUpgradeToAnUnknownPathOrUnderAFaultIsRefused)
{
    bool hookCalled = false;
    standIn().setWebSocketHandler(ZeduStandIn::DictationSocket,
                                  [&](const StandInRequest&, QWebSocket*) { hookCalled = true; });
    standIn().setFault(ZeduStandIn::DictationSocket, StandInFault::reply(401));
    const QByteArray port = QByteArray::number(m_standIn.baseUrl().port());
    for (const QByteArray& path : {QByteArray("/wsapi/v2/nothing/here"), QByteArray("/wsapi/v2/dictation/topics/x")}) {
        SCOPED_TRACE(path.toStdString());
        QWebSocket client;
        client.setSslConfiguration(m_standIn.sslConfiguration());
        bool failed = false;
        QObject::connect(&client, &QWebSocket::disconnected, &client, [&] { failed = true; });
        QObject::connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &client,
                         [&](QAbstractSocket::SocketError) { failed = true; });
        client.open(QUrl::fromEncoded("wss://127.0.0.1:" + port + path));
        ASSERT_TRUE(spinUntil([&] { return failed; }));
        EXPECT_NE(client.state(), QAbstractSocket::ConnectedState);
    }
    EXPECT_FALSE(hookCalled);
    EXPECT_EQ(standIn().requests().last().status, 401);
}

TEST_F(StandInTest, UntrustedClientsCannotConnect)
{
    QNetworkRequest request(QUrl::fromEncoded(m_standIn.baseUrlText().toUtf8() + "/SCVmcServices/login"));
    const Outcome outcome = finish(m_network.get(request)); // default trust store only
    EXPECT_EQ(outcome.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(standIn().requests().isEmpty());
}

// Omitted fields default to strength "strong" and enabled. A fully specified account survives a
// round trip through toJson and fromJson.
TEST(StandInAccounts, ReadsAListOfAccountsAndRefusesMistakes)
{
    QString error;
    const auto accounts = StandInAccount::listFromJson(
        R"([{"user":"a","password":"p"},
            {"user":"b","password":"q","passwordStrength":"weak","enabled":false,"changeRequired":true,
             "expired":true,"loginError":"AccountDisabledException","userId":"u-9",
             "properties":{"topicEngine":"Cardiology"}}])",
        &error);
    ASSERT_TRUE(accounts) << error.toStdString();
    ASSERT_EQ(accounts->size(), 2);
    EXPECT_EQ(accounts->at(0).passwordStrength, QStringLiteral("strong"));
    EXPECT_TRUE(accounts->at(0).enabled);
    const StandInAccount& b = accounts->at(1);
    EXPECT_FALSE(b.enabled);
    EXPECT_TRUE(b.changeRequired && b.expired);
    EXPECT_EQ(b.loginError, QStringLiteral("AccountDisabledException"));
    EXPECT_EQ(b.properties.value(QStringLiteral("topicEngine")).toString(), QStringLiteral("Cardiology"));
    EXPECT_EQ(StandInAccount::fromJson(b.toJson(), nullptr)->toJson(), b.toJson());

    // Each of these is rejected with an error text: a top-level object, a missing password, an
    // empty user, a string for enabled, a numeric password, array properties, truncated JSON, and
    // a non-object element.
    for (const char* wrong : {R"({"user":"a","password":"p"})", R"([{"user":"a"}])", R"([{"user":"","password":"p"}])",
                              R"([{"user":"a","password":"p","enabled":"yes"}])", R"([{"user":"a","password":1}])",
                              R"([{"user":"a","password":"p","properties":[]}])", "[", R"([1])"}) {
        SCOPED_TRACE(wrong);
        error.clear();
        EXPECT_FALSE(StandInAccount::listFromJson(wrong, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// With the service on the caller's thread, spinning the loop in the test is what lets it accept
// and answer the request.
TEST(StandInOnCallerThread, AnswersInTheCallersEventLoop)
{
    StandInHarness harness(StandInHarness::Threading::CallerThread);
    ASSERT_TRUE(harness.start()) << harness.errorString().toStdString();
    harness.addAccount(user, password);
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl::fromEncoded(harness.baseUrlText().toUtf8() + "/SCVmcServices/login"));
    request.setSslConfiguration(harness.sslConfiguration());
    request.setRawHeader("Authorization", basic(user, password));
    QNetworkReply* reply = network.get(request);
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;
}

// exportEnvironment points the URL variable at the harness and the CA variable at the CA file it
// wrote. When the harness is destroyed, the URL variable returns to its earlier value and the CA
// variable, unset before, is unset again.
TEST(StandInHarnessEnvironment, ExportsTheTestEnvironmentAndRestoresIt)
{
    qputenv("QUILLMARSH_URL_TEST", "https://before.example");
    qunsetenv("QUILLMARSH_EXTRA_CA");
    {
        StandInHarness harness;
        ASSERT_TRUE(harness.start());
        harness.exportEnvironment();
        EXPECT_EQ(qgetenv("QUILLMARSH_URL_TEST"), harness.baseUrlText().toUtf8());
        EXPECT_EQ(QString::fromLocal8Bit(qgetenv("QUILLMARSH_EXTRA_CA")), harness.caPath());
        EXPECT_TRUE(QFileInfo(harness.caPath()).isFile());
    }
    EXPECT_EQ(qgetenv("QUILLMARSH_URL_TEST"), "https://before.example");
    EXPECT_FALSE(qEnvironmentVariableIsSet("QUILLMARSH_EXTRA_CA"));
    qunsetenv("QUILLMARSH_URL_TEST");
}

// Launches the standalone program on port 0 and reads the "key value" lines it prints to standard
// output: port, CA file and account. It then signs in with that account, trusting that CA, and
// checks that terminating the program exits normally and removes the CA file.
TEST(StandInProgram, StartsOnItsOwnAndAnswersTheSignInCheck)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../service/zedu-standin");
    if (!QFileInfo(program).isExecutable()) {
        GTEST_SKIP() << "zedu-standin is not built next to the tests";
    }
    QProcess process;
    process.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    QMap<QString, QString> lines;
    ASSERT_TRUE(spinUntil([&] {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            // A line without a space has index -1. left(-1) returns the whole line and mid(0) does
            // too, so such a line becomes both key and value.
            lines.insert(line.left(space), line.mid(space + 1));
        }
        return lines.contains(QStringLiteral("account"));
    })) << process.readAllStandardError().toStdString();
    // The account value is "user password", split on its single space.
    const QStringList account = lines.value(QStringLiteral("account")).split(QLatin1Char(' '));
    ASSERT_EQ(account.size(), 2);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The program's CA is added on top of the default trust store.
    tls.addCaCertificates(lines.value(QStringLiteral("ca")));
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("https://127.0.0.1:%1/SCVmcServices/login").arg(lines.value(QStringLiteral("port")))));
    request.setSslConfiguration(tls);
    request.setRawHeader("Authorization", basic(account[0], account[1]));
    QNetworkReply* reply = network.get(request);
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;

    process.terminate();
    EXPECT_TRUE(process.waitForFinished(guardMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFileInfo::exists(lines.value(QStringLiteral("ca")))); // its private CA file went with it
}

} // namespace
