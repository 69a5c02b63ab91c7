#include <QFile>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "LoopbackHttpServer.h"
#include "core/HttpClient.h"

namespace {

struct Outcome
{
    int calls = 0;
    HttpResponse response;
};

class HttpClientTest : public ::testing::Test
{
protected:
    HttpClient::Completion record()
    {
        return [this](const HttpResponse& r) {
            ++outcome.calls;
            outcome.response = r;
        };
    }
    // Sends and waits for the completion, then gives any stray second completion a chance to show up.
    void run(HttpRequest request)
    {
        client->send(std::move(request), record());
        ASSERT_TRUE(spinUntil([this] { return outcome.calls > 0; }));
        drainEvents();
    }

    FakeScheduler& scheduler() { return FakePlatform::current().fakeScheduler(); }

    LoopbackHttpServer server;
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>();
    Outcome outcome;
};

TEST(HttpClientTrust, ExtraCertificatesWidenTheSystemStoreAndEachIsHeldOnce)
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    if (system.isEmpty()) {
        GTEST_SKIP() << "no system certificates on this machine";
    }
    // A certificate the system store already has, named again as an extra one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("extra.pem"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(system.first().toPem());
    file.close();
    qputenv("QUILLMARSH_EXTRA_CA", QFile::encodeName(path));
    const QList<QSslCertificate> trusted = HttpClient::sslConfiguration().caCertificates();
    qunsetenv("QUILLMARSH_EXTRA_CA");

    QSet<QByteArray> distinct;
    for (const QSslCertificate& certificate : trusted) {
        distinct.insert(certificate.digest(QCryptographicHash::Sha256));
    }
    EXPECT_EQ(distinct.size(), trusted.size());
    for (const QSslCertificate& certificate : system) {
        EXPECT_TRUE(distinct.contains(certificate.digest(QCryptographicHash::Sha256)));
    }
}

TEST(HttpClientEncoding, FormEncodingIsStrict)
{
    struct Case
    {
        QVariantMap parameters;
        QByteArray expected;
    };
    const Case cases[] = {
        {{{QStringLiteral("email"), QStringLiteral("a+b@x.org")}}, "email=a%2Bb%40x.org"},
        {{{QStringLiteral("q"), QStringLiteral("two words")}}, "q=two%20words"},
        {{{QStringLiteral("r"), QStringLiteral(":/?#[]@!$&'()*+,;=")}},
         "r=%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
        {{{QStringLiteral("keep"), QStringLiteral("AZaz09-._~")}}, "keep=AZaz09-._~"},
        {{{QStringLiteral("u"), QStringLiteral("é%")}}, "u=%C3%A9%25"},
        {{{QStringLiteral("b"), 1}, {QStringLiteral("a"), true}, {QStringLiteral("c d"), QString()}},
         "a=true&b=1&c%20d="},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpClient::formEncode(c.parameters), c.expected) << c.expected.constData();
    }
}

TEST(HttpClientEncoding, QueryIsAppendedToTheUrl)
{
    struct Case
    {
        QString url;
        QVariantMap parameters;
        QString expected;
    };
    const QVariantMap email{{QStringLiteral("email"), QStringLiteral("a b")}};
    const Case cases[] = {
        {QStringLiteral("https://h/p"), email, QStringLiteral("https://h/p?email=a%20b")},
        {QStringLiteral("https://h/p?show=above"), email, QStringLiteral("https://h/p?show=above&email=a%20b")},
        {QStringLiteral("https://h/p?"), email, QStringLiteral("https://h/p?email=a%20b")},
        {QStringLiteral("https://h/p#f"), email, QStringLiteral("https://h/p?email=a%20b#f")},
        {QStringLiteral("https://h/p"), {}, QStringLiteral("https://h/p")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpClient::urlWithQuery(c.url, c.parameters), c.expected) << c.url.toStdString();
    }
}

TEST(HttpClientEncoding, PathSegmentsCannotEscapeTheirSegment)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("jane.doe"), QStringLiteral("jane.doe")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("../admin"), QStringLiteral("..%2Fadmin")},
        {QStringLiteral("x?y#z"), QStringLiteral("x%3Fy%23z")},
        {QStringLiteral("100% sure"), QStringLiteral("100%25%20sure")},
        {QStringLiteral("zoë"), QStringLiteral("zo%C3%AB")},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(HttpClient::pathSegment(in), out) << in.toStdString();
    }
}

TEST_F(HttpClientTest, HeadersGoOutVerbatimAndInOrder)
{
    server.answer(200, "OK", {}, "ok");
    HttpRequest request;
    request.url = server.url(QStringLiteral("/SCVmcServices/login"));
    request.headers = {{QStringLiteral("Authorization"), QStringLiteral("Basic Og==")},
                       {QStringLiteral("Accept"), QStringLiteral("*")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}};
    run(request);

    ASSERT_EQ(server.requests.size(), 1);
    const auto& received = server.requests.first();
    EXPECT_EQ(received.requestLine, "GET /SCVmcServices/login HTTP/1.1");
    const std::vector<std::string> expected{"Authorization: Basic Og==", "Accept: *",
                                            "Content-Type: application/x-www-form-urlencoded"};
    EXPECT_EQ(linesNamed(received.headerLines, expected), expected);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.response.success);
}

TEST_F(HttpClientTest, ParametersAreEncodedAsAsked)
{
    struct Case
    {
        HttpMethod method;
        ParameterEncoding encoding;
        QByteArray requestLine;
        QByteArray contentType; // empty: none expected
        QByteArray body;
    };
    const QVariantMap parameters{{QStringLiteral("name"), QStringLiteral("a+b c")}, {QStringLiteral("n"), 2}};
    const Case cases[] = {
        {HttpMethod::Get, ParameterEncoding::Query, "GET /p?n=2&name=a%2Bb%20c HTTP/1.1", "", ""},
        {HttpMethod::Post, ParameterEncoding::Form, "POST /p HTTP/1.1", "application/x-www-form-urlencoded",
         "n=2&name=a%2Bb%20c"},
        {HttpMethod::Put, ParameterEncoding::Json, "PUT /p HTTP/1.1", "application/json", R"({"n":2,"name":"a+b c"})"},
        {HttpMethod::Delete, ParameterEncoding::Query, "DELETE /p?n=2&name=a%2Bb%20c HTTP/1.1", "", ""},
    };
    server.answer(204, "No Content", {}, {});
    for (const Case& c : cases) {
        server.requests.clear();
        outcome = {};
        HttpRequest request;
        request.url = server.url(QStringLiteral("/p"));
        request.method = c.method;
        request.encoding = c.encoding;
        request.parameters = parameters;
        run(request);
        ASSERT_EQ(server.requests.size(), 1) << c.requestLine.constData();
        const auto& received = server.requests.first();
        EXPECT_EQ(received.requestLine, c.requestLine);
        EXPECT_EQ(received.body, c.body) << c.requestLine.constData();
        const bool hasType = received.headerLines.contains("Content-Type: " + c.contentType);
        EXPECT_EQ(hasType, !c.contentType.isEmpty()) << c.requestLine.constData();
        EXPECT_EQ(outcome.response.status, 204);
    }
}

TEST_F(HttpClientTest, GivenContentTypeIsNotDuplicated)
{
    server.answer(200, "OK", {}, {});
    HttpRequest request;
    request.url = server.url();
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Json;
    request.parameters = {{QStringLiteral("password"), QStringLiteral("x")}};
    request.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                       {QStringLiteral("Accept"), QStringLiteral("*")}};
    run(request);
    ASSERT_EQ(server.requests.size(), 1);
    const auto lines = server.requests.first().headerLines;
    const std::vector<std::string> expected{"Content-Type: application/json", "Accept: *"};
    EXPECT_EQ(linesNamed(lines, expected), expected);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QByteArray& l) { return l.toLower().startsWith("content-type:"); }),
              1);
}

TEST_F(HttpClientTest, RawBodyIsSentAsItIs)
{
    server.answer(201, "Created", {}, {});
    static const char raw[] = "PK\x03\x04\x00\xff binary";
    const QByteArray bytes(raw, sizeof raw - 1);
    HttpRequest request;
    request.url = server.url(QStringLiteral("/logs"));
    request.method = HttpMethod::Post;
    request.body = bytes;
    request.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/x-gzip")}};
    run(request);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first().body, bytes);
    EXPECT_EQ(outcome.response.status, 201);
}

TEST_F(HttpClientTest, ResponseHeadersAreFoundWithoutRegardToCase)
{
    server.answer(201, "Created", {"Location: https://h/grammar/7", "x-zedu-done: true"}, "body");
    HttpRequest request;
    request.url = server.url();
    run(request);
    const HttpResponse& r = outcome.response;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "body");
    for (const QString name : {QStringLiteral("location"), QStringLiteral("LOCATION"), QStringLiteral("Location")}) {
        EXPECT_EQ(r.header(name), QStringLiteral("https://h/grammar/7"));
    }
    EXPECT_EQ(r.header(u"X-Zedu-Done"), QStringLiteral("true"));
    EXPECT_TRUE(r.hasHeader(u"X-ZEDU-DONE"));
    EXPECT_FALSE(r.hasHeader(u"X-Missing"));
    EXPECT_TRUE(r.header(u"X-Missing").isEmpty());
}

TEST_F(HttpClientTest, ValidationDecidesWhetherAnErrorStatusFails)
{
    struct Case
    {
        int status;
        bool validate;
        bool success;
    };
    const Case cases[] = {{404, true, false}, {404, false, true}, {500, true, false},
                          {500, false, true}, {299, true, true},  {302, true, false}};
    for (const Case& c : cases) {
        outcome = {};
        server.answer(c.status, "Status", {}, "reason text");
        HttpRequest request;
        request.url = server.url();
        request.validate = c.validate;
        run(request);
        const HttpResponse& r = outcome.response;
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.success, c.success) << c.status << " validate " << c.validate;
        EXPECT_EQ(r.error, c.success ? HttpResponse::Error::None : HttpResponse::Error::Status);
        // The reply's body is kept either way: callers show the service's text. (Qt keeps no body of a redirect.)
        if (c.status < 300 || c.status >= 400) {
            EXPECT_EQ(r.body, "reason text") << c.status;
        }
    }
}

TEST_F(HttpClientTest, RefusedConnectionCompletesOnceWithStatusZero)
{
    HttpRequest request;
    request.url = refusedUrl();
    run(request);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.response.success);
    EXPECT_EQ(outcome.response.status, 0);
    EXPECT_FALSE(outcome.response.hasReply());
    EXPECT_EQ(outcome.response.error, HttpResponse::Error::Transport);
    EXPECT_FALSE(outcome.response.errorText.isEmpty());
}

TEST_F(HttpClientTest, TimeoutFiresThroughTheSchedulerAfterSixtySeconds)
{
    server.neverAnswer();
    HttpRequest request;
    request.url = server.url();
    client->send(request, record());
    ASSERT_TRUE(spinUntil([this] { return server.requests.size() == 1; }));

    scheduler().advance(59.9);
    drainEvents();
    EXPECT_EQ(outcome.calls, 0);

    scheduler().advance(0.1);
    ASSERT_TRUE(spinUntil([this] { return outcome.calls > 0; }));
    drainEvents();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.response.status, 0);
    EXPECT_EQ(outcome.response.error, HttpResponse::Error::Timeout);
    EXPECT_EQ(client->pendingCount(), 0);
}

TEST_F(HttpClientTest, FinishedCallLeavesNoTimerBehind)
{
    server.answer(200, "OK", {}, {});
    HttpRequest request;
    request.url = server.url();
    const int timersBefore = scheduler().pendingCount();
    run(request);
    EXPECT_EQ(scheduler().pendingCount(), timersBefore);
    scheduler().advance(120);
    drainEvents();
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(HttpClientTest, RefusedRequestsNeverLeaveTheMachineAndCompleteAfterSendReturns)
{
    const QString urls[] = {
        QStringLiteral("http://speech.test.zedu.example/SCVmcServices/login"), // plain http off loopback
        QStringLiteral("ftp://127.0.0.1/x"),
        QStringLiteral("not a url"),
    };
    for (const QString& url : urls) {
        outcome = {};
        HttpRequest request;
        request.url = url;
        client->send(request, record());
        EXPECT_EQ(outcome.calls, 0) << "completion ran inside send() for " << url.toStdString();
        ASSERT_TRUE(spinUntil([this] { return outcome.calls > 0; }));
        drainEvents();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.response.status, 0);
        EXPECT_EQ(outcome.response.error, HttpResponse::Error::Refused) << url.toStdString();
    }
}

TEST_F(HttpClientTest, HeaderWithLineBreakIsRefused)
{
    HttpRequest request;
    request.url = server.url();
    request.headers = {{QStringLiteral("X-A"), QStringLiteral("v\r\nInjected: 1")}};
    run(request);
    EXPECT_EQ(outcome.response.error, HttpResponse::Error::Refused);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(HttpClientTest, DestroyingTheClientStillCompletesEveryCallOnce)
{
    server.neverAnswer();
    HttpRequest request;
    request.url = server.url();
    client->send(request, record());
    ASSERT_TRUE(spinUntil([this] { return server.requests.size() == 1; }));
    client.reset();
    ASSERT_TRUE(spinUntil([this] { return outcome.calls > 0; }));
    drainEvents();
    scheduler().advance(120);
    drainEvents();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.response.error, HttpResponse::Error::Cancelled);
    EXPECT_EQ(outcome.response.status, 0);
}

TEST_F(HttpClientTest, CancelCompletesOnceAndDeadContextDropsTheCompletion)
{
    server.neverAnswer();
    HttpRequest request;
    request.url = server.url();
    const auto id = client->send(request, record());
    client->cancel(id);
    EXPECT_EQ(outcome.calls, 0);
    ASSERT_TRUE(spinUntil([this] { return outcome.calls > 0; }));
    client->cancel(id);
    drainEvents();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.response.error, HttpResponse::Error::Cancelled);

    outcome = {};
    server.answer(200, "OK", {}, {});
    auto context = std::make_unique<QObject>();
    client->send(request, record(), context.get());
    context.reset();
    ASSERT_TRUE(spinUntil([this] { return client->pendingCount() == 0; }));
    drainEvents();
    EXPECT_EQ(outcome.calls, 0);
}

} // namespace
