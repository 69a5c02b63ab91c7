// The account service's replies as our REST clients read them: the sign-in check, the account properties and the
// recovery requests, each answered with the status and body the fuzzer gives. The replies come from a network
// manager that answers without a network, so every call goes through the real HTTP client.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <memory>

#include "FuzzCheck.h"
#include "account/AccountProperties.h"
#include "account/RecoveryNetworkService.h"
#include "core/HttpClient.h"
#include "core/NetworkService.h"
#include "platform/Platform.h"
#include "platform/QtScheduler.h"

namespace {

// A finished HTTP reply with the given status (none for 0, as when no reply came) and body; the network error is
// the one Qt gives such a status.
class CannedReply : public QNetworkReply
{
public:
    // A reply that has already finished as soon as it is built; its body is handed out through
    // readData.
    CannedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, int status, QByteArray body,
                QObject* parent)
        : QNetworkReply(parent), m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        // Status 0 means no reply came at all: the reply gets the refused-connection error and an
        // empty body.
        if (status == 0) {
            setError(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
            m_body.clear();
        } else {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
            // Content-Length matches the body that readData will hand out.
            setRawHeader("Content-Length", QByteArray::number(m_body.size()));
            // Only statuses of 400 and up carry a network error; 2xx and 3xx replies finish
            // without one.
            if (status >= 400) {
                setError(errorFor(status), QStringLiteral("Server replied with %1").arg(status));
            }
        }
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // The finishing signals are queued because createRequest returns the reply before the
        // client can connect to it; signals emitted here would be lost.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFinished(true);
                emit metaDataChanged();
                emit readyRead();
                emit finished();
            },
            Qt::QueuedConnection);
    }

    // Nothing is in flight, so there is nothing to abort.
    void abort() override {}
    bool isSequential() const override { return true; }
    // Unread body bytes plus whatever QIODevice has buffered.
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Hands out the next slice of the body and returns -1 once every byte has been read.
        const qint64 count = qMin(maxSize, m_body.size() - m_read);
        if (count <= 0) {
            return -1;
        }
        memcpy(data, m_body.constData() + m_read, static_cast<size_t>(count));
        m_read += count;
        return count;
    }

private:
    // Known statuses map to their own Qt error; any other status maps by range, so 418 gives
    // UnknownContentError and 502 gives UnknownServerError.
    static QNetworkReply::NetworkError errorFor(int status)
    {
        switch (status) {
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
        }
    }

    QByteArray m_body;
    // Read offset into m_body.
    qint64 m_read = 0;
};

// Answers every request with the status and body set for the current input; nothing leaves the
// process.
class CannedAccess : public QNetworkAccessManager
{
public:
    int status = 200;
    QByteArray body;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override
    {
        return new CannedReply(operation, request, status, body, this);
    }
};

// Never destroyed: the process ends from inside libFuzzer, after the statics Qt would need to tear it down.
QCoreApplication* g_app = nullptr;
CannedAccess* g_access = nullptr;
HttpClient* g_client = nullptr;

const QString kServer = QStringLiteral("https://service.example");

// Strict UTF-8 decoding: a body with invalid bytes, such as a lone 0xFF, gives nullopt rather than
// replacement characters.
std::optional<QString> utf8(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The application object has to exist before the clients; the platform with its Qt scheduler is
// installed before any service uses it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_app = new QCoreApplication(*argc, *argv);
    auto platform = std::make_unique<Platform>();
    platform->setScheduler(std::make_unique<QtScheduler>());
    Platform::install(std::move(platform));
    g_access = new CannedAccess;
    g_client = new HttpClient(g_access, g_app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fewer than two bytes cannot choose a status.
    if (size < 2) {
        return 0;
    }
    // Two bytes choose the status (0 standing for no reply at all), the rest is the body.
    const int status = ((data[0] << 8) | data[1]) % 600;
    // For example, 0x00 0xC8 gives status 200, and 0x02 0x58 gives 600 % 600 = 0, which means no
    // reply.
    const QByteArray body = FuzzCheck::bytes(data + 2, size - 2);
    g_access->status = status;
    g_access->body = body;

    NetworkService service(*g_client);
    RecoveryNetworkService recovery(*g_client);
    // One count for each of the four calls below; each callback decrements it.
    int pending = 4;
    // Counts how many times the sign-in callback runs, so the end can check it ran exactly once.
    int loginCalls = 0;
    service.checkLoginCredentials(
        QStringLiteral("user"), QStringLiteral("password"), kServer,
        [&](const std::optional<LoginCodable>& record, int answered, const std::optional<QString>& message) {
            ++loginCalls;
            --pending;
            FUZZ_CHECK(answered == status);
            // Without a reply, there is no record and the message must not be empty.
            if (status == 0) {
                FUZZ_CHECK(!record && message && !message->isEmpty());
                return;
            }
            // A 200 or 403 body is decoded as a sign-in record. An empty body gives no record and
            // a present but empty message.
            if (status == 200 || status == 403) {
                if (body.isEmpty()) {
                    FUZZ_CHECK(!record && message == QString());
                    return;
                }
                const std::optional<LoginCodable> expected = LoginCodable::fromJson(body);
                FUZZ_CHECK(record == expected);
                FUZZ_CHECK(!message.has_value());
                return;
            }
            // Any other status gives no record; the message is the body as UTF-8, or empty if the
            // body is not valid UTF-8.
            FUZZ_CHECK(!record && message.has_value());
            FUZZ_CHECK(*message == utf8(body).value_or(QString()));
        });
    service.getAccountProperties(QStringLiteral("user"), QStringLiteral("password"), kServer,
                                 [&](const HttpResponse& response) {
                                     --pending;
                                     FUZZ_CHECK(response.status == status);
                                     // Without a reply the body is empty, whatever the input held.
                                     FUZZ_CHECK(response.body == (status == 0 ? QByteArray() : body));
                                     (void)AccountProperties::fromJson(response.body);
                                 });
    recovery.requestUsername(kServer, QStringLiteral("someone@example.com"), [&](int answered) {
        --pending;
        FUZZ_CHECK(answered == status);
    });
    recovery.requestPasswordRecovery(kServer, QStringLiteral("user"), [&](int answered) {
        --pending;
        FUZZ_CHECK(answered == status);
    });
    // The replies finish on queued calls, so events are processed until all four callbacks have
    // run, for at most 1000 turns.
    for (int turns = 0; pending > 0 && turns < 1000; ++turns) {
        QCoreApplication::processEvents();
    }
    // Every call completed, each exactly once.
    FUZZ_CHECK(pending == 0 && loginCalls == 1);
    return 0;
}
