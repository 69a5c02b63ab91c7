/*
 * Implements the event-destination half of the phone microphone client: the stored destination id,
 * the cached base address, and the registration, deregistration, event poll and event purge
 * requests. Each request is built from the base address, the tenant path segment and JSON headers,
 * sent through the shared HttpClient with this object as context, and its reply judged by
 * isAcceptedJsonReply before the completion receives a WirelessResult from resultOf.
 * m_destinationRegistered follows registration outcomes, and m_pollCall holds the one poll that
 * cancelPoll can abort.
 */
#include "microphones/WirelessClient.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>
#include <memory>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/NetworkHeadersHelper.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"

const QString WirelessClient::destinationKey = QStringLiteral("wireless_mic_destination");
const QString WirelessClient::observerId = QStringLiteral("12345");

namespace {

constexpr int kDestinationIdLength = 16;

// The destination calls expect JSON: a 2xx reply whose body, when it has one, says it is JSON.
bool isAcceptedJsonReply(const HttpResponse& response, QString* why)
{
    if (!response.success) {
        *why = response.description();
        return false;
    }
    // An empty 2xx body passes whatever its Content-Type says; only a body is judged by its media
    // type.
    if (response.body.isEmpty()) {
        return true;
    }
    // Parameters after ';' are dropped before comparing, so "Application/JSON; charset=utf-8"
    // passes as "application/json".
    const QString mediaType = response.header(u"Content-Type").section(QLatin1Char(';'), 0, 0).trimmed();
    if (mediaType.compare(QLatin1String("application/json"), Qt::CaseInsensitive) != 0) {
        *why = response.description() + QStringLiteral(", content type \"%1\" is not JSON").arg(mediaType);
        return false;
    }
    return true;
}

} // namespace

WirelessClient::WirelessClient(QObject* parent) : QObject(parent) {}

WirelessClient::~WirelessClient() = default;

WirelessClient& WirelessClient::shared()
{
    // QPointer turns null once the instance is destroyed, for example along with the application
    // object that parents it, so the next call builds a new client instead of returning a dangling
    // reference.
    static QPointer<WirelessClient> instance;
    if (!instance) {
        instance = new WirelessClient(QCoreApplication::instance());
    }
    return *instance;
}

void WirelessClient::generateDestinationId()
{
    // A stored empty text counts as no id and is replaced; a non-empty stored id is kept.
    if (!destinationId().isEmpty()) {
        return;
    }
    // bounded() draws without bias from the system's random source.
    QString id;
    for (int i = 0; i < kDestinationIdLength; ++i) {
        // bounded(10) yields 0 to 9, each index picking one character of the ten-digit string, so
        // the id is 16 decimal digits that may start with any digit.
        id += QLatin1Char("1234567890"[QRandomGenerator::system()->bounded(10)]);
    }
    UserDefaults::standard().set(destinationKey, id);
    UserDefaults::standard().synchronize();
}

QString WirelessClient::destinationId()
{
    const QVariant stored = UserDefaults::standard().storedValue(destinationKey);
    // A value of another type, such as a number, reads as empty, which also makes
    // generateDestinationId write a fresh id over it.
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

QString WirelessClient::dictationBaseURL()
{
    // The login server is read once; later changes to the setting move neither this client's
    // requests nor the server that trustedDictationURL judges links against.
    if (!m_loginServer) {
        m_loginServer = Defaults::get(SettingsKeys::loginServer);
        m_dictationBaseURL = *m_loginServer + QStringLiteral("/SCDictation");
    }
    return m_dictationBaseURL;
}

WirelessResult WirelessClient::resultOf(const HttpResponse& response, bool success)
{
    // noReply follows hasReply, and timedOut and cancelled come from the transport error, so a
    // cancelled poll reports cancelled true with success false.
    WirelessResult result{response.status, !response.hasReply(), success};
    result.timedOut = response.error == HttpResponse::Error::Timeout;
    result.cancelled = response.error == HttpResponse::Error::Cancelled;
    return result;
}

std::optional<QString> WirelessClient::utf8Text(const QByteArray& body)
{
    // Stateless decoding of the whole body at once: any invalid UTF-8 sequence sets hasError,
    // while an empty body decodes to an empty text and still counts as UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

HttpClient::CallId WirelessClient::send(HttpRequest request, std::function<void(const HttpResponse&)> handler)
{
    return HttpClient::shared().send(std::move(request), std::move(handler), this);
}

void WirelessClient::cancelPoll()
{
    // The stored id is taken and cleared before cancelling, so a second call does nothing and the
    // poll's own handler finds m_pollCall already empty.
    if (const std::optional<HttpClient::CallId> call = std::exchange(m_pollCall, std::nullopt)) {
        HttpClient::shared().cancel(*call);
    }
}

void WirelessClient::completeLater(std::function<void()> completion)
{
    if (!completion) {
        return;
    }
    // Queued on this object's event loop, so the completion runs after the current call has
    // returned.
    QMetaObject::invokeMethod(this, std::move(completion), Qt::QueuedConnection);
}

QString WirelessClient::features(bool useWebsockets, bool useDirectText)
{
    // Without systemInfo the OS version is left empty rather than failing.
    const auto& systemInfo = DataManager::shared().systemInfo;
    QString text = QStringLiteral("clientVendor:Dravik,clientProduct:") + QStringLiteral("Quillmarsh for macOS") +
                   QStringLiteral(",clientVersion: ") + appAbbreviation + QStringLiteral(" Version ") +
                   Bundle::infoValue(QStringLiteral("CFBundleVersion")) + QStringLiteral(" OS Version ") +
                   (systemInfo ? systemInfo->os : QString()) + QStringLiteral(",preferredCommProtocol:") +
                   (useWebsockets ? QStringLiteral("websocket") : QStringLiteral("http")) +
                   QStringLiteral(",shortcut_types: insert, shortcut_voice: true,splitObserverKey:true");
    // Example: websockets and direct text both on give
    // "...preferredCommProtocol:websocket,...splitObserverKey:true,textMode:STABLETEXT".
    if (useDirectText) {
        text += QStringLiteral(",textMode:STABLETEXT");
    }
    return text;
}

QVariantMap WirelessClient::registrationForm(const QString& destinationId, const QString& displayName)
{
    // Both settings are read on every call, so a registration carries the values current when it
    // is sent.
    return {
        {QStringLiteral("destinationId"), destinationId},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("features"),
         features(Defaults::get(SettingsKeys::useWebsockets), Defaults::get(SettingsKeys::useDirectText))},
    };
}

void WirelessClient::registerDestination(const QString& displayName, DestinationCompletion completion)
{
    HttpRequest request;
    request.url = dictationBaseURL() + QStringLiteral("/rest/") + HttpClient::pathSegment(m_tenantKey) +
                  QStringLiteral("/events/registration");
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Form;
    request.parameters = registrationForm(destinationId(), displayName);
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    request.validate = true;

    QStringList fields;
    for (auto it = request.parameters.cbegin(); it != request.parameters.cend(); ++it) {
        fields.append(it.key() + QStringLiteral(": ") + it.value().toString());
    }
    LOG_DEBUG(QStringLiteral("**Register destination parameters: ") + fields.join(QStringLiteral(", ")));

    send(std::move(request), [this, completion = std::move(completion)](const HttpResponse& response) {
        QString why;
        if (!isAcceptedJsonReply(response, &why)) {
            if (response.error == HttpResponse::Error::Refused) {
                LOG_DEBUG(QStringLiteral("Registering the wireless destination"));
            }
            // The flag is cleared before the completion runs, so the completion already sees
            // destinationRegistered false.
            m_destinationRegistered = false;
            if (completion) {
                completion(std::nullopt, resultOf(response, false));
            }
            LOG_DEBUG(QStringLiteral("getRegisteredDestinations error ") + why);
            return;
        }
        // A 2xx without a body is a success for the result, yet leaves the destination
        // unregistered and gives the completion no destination.
        if (response.body.isEmpty()) {
            m_destinationRegistered = false;
            if (completion) {
                completion(std::nullopt, resultOf(response, true));
            }
            return;
        }
        LOG_DEBUG(QStringLiteral("Register destination success ") + QString::fromUtf8(response.body));
        const std::optional<DestinationCodable> destination = DestinationCodable::fromJsonData(response.body);
        // The flag is set even when the body does not decode; the completion then gets success
        // true with no destination.
        m_destinationRegistered = true;
        if (completion) {
            completion(destination, resultOf(response, true));
        }
    });
}

void WirelessClient::deregisterDestination(ResultCompletion completion)
{
    LOG_INFO(QStringLiteral("Calling the de-register function"));
    const QString id = destinationId();
    HttpRequest request;
    request.url = dictationBaseURL() + QStringLiteral("/rest/") + HttpClient::pathSegment(m_tenantKey) +
                  QStringLiteral("/events/registration/") + HttpClient::pathSegment(id);
    request.method = HttpMethod::Delete;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    request.validate = true;
    LOG_INFO(QStringLiteral("deRegister request URL: ") + request.url);

    // Cleared at once, before any reply, so nothing treats the destination as registered while the
    // deregistration is out.
    m_destinationRegistered = false;
    // Whatever the answer, the caller hears of it: a registration that follows a deregistration must not hang on
    // a destination the service no longer knows (404). The HTTP dictation's id is not this call's business.
    send(std::move(request), [this, id, completion = std::move(completion)](const HttpResponse& response) {
        QString why;
        // A failed deregistration still reaches the completion with success false; the id captured
        // at call time names the destination in the log even if the stored id changes meanwhile.
        if (!isAcceptedJsonReply(response, &why)) {
            if (response.error == HttpResponse::Error::Refused) {
                LOG_DEBUG(QStringLiteral("AF Deregister Wireless Microphone"));
            }
            LOG_INFO(QStringLiteral("Wireless Mic Deregister for destination ID ") + id + QStringLiteral(" FAILED: ") +
                     why);
            if (completion) {
                completion(resultOf(response, false));
            }
            return;
        }
        LOG_INFO(QStringLiteral("Wireless Mic Deregister for destination ID ") + id + QStringLiteral(" Successful"));
        m_destinationRegistered = false;
        if (completion) {
            completion(resultOf(response, true));
        }
    });
}

void WirelessClient::popNextEvent(EventCompletion completion)
{
    HttpRequest request;
    request.url = dictationBaseURL() + QStringLiteral("/rest/") + HttpClient::pathSegment(m_tenantKey) +
                  QStringLiteral("/events/destination/") + HttpClient::pathSegment(destinationId()) +
                  QStringLiteral("/next");
    request.method = HttpMethod::Post;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    request.validate = true;

    // send returns the call id only after the handler is built, so the handler shares this slot
    // and reads its own id when the reply comes.
    const auto call = std::make_shared<HttpClient::CallId>(0);
    *call = send(std::move(request), [this, call, completion = std::move(completion)](const HttpResponse& response) {
        // Only this poll's own entry is cleared; if a newer poll has replaced m_pollCall, the
        // older reply leaves it alone.
        if (m_pollCall == *call) {
            m_pollCall.reset();
        }
        const auto finish = [&](const std::optional<EventCodable>& event, bool success) {
            if (completion) {
                completion(event, resultOf(response, success));
            }
        };
        QString why;
        if (!isAcceptedJsonReply(response, &why)) {
            if (response.error == HttpResponse::Error::Refused) {
                LOG_ERROR(QStringLiteral("popNextEvent - Unable to generate URLRequest string"));
            }
            // 401 and 403 alike reach the caller with their status: both mean the credentials were refused.
            LOG_DEBUG(QStringLiteral("AF popNextEvent error ") + why);
            finish(std::nullopt, false);
            return;
        }
        if (response.status != 200) {
            // 204: nothing queued. Any other 2xx is passed on as it came, so the caller's poll goes on.
            finish(std::nullopt, true);
            return;
        }
        // A 200 whose body is not UTF-8 is still a success with no event, so the caller's poll
        // continues.
        if (!utf8Text(response.body)) {
            LOG_DEBUG(QStringLiteral("AF popNextEvent error "));
            finish(std::nullopt, true);
            return;
        }
        const std::optional<EventCodable> event = EventCodable::fromJsonData(response.body);
        // An undecodable event is logged, then passed on as success true with no event.
        if (!event) {
            LOG_ERROR(QStringLiteral("popNextEvent - Error decoding event"));
        }
        finish(event, true);
    });
    // Recorded once send has returned the id; this is the call cancelPoll aborts.
    m_pollCall = *call;
}

void WirelessClient::deleteAllEventsFromDestination(ResultCompletion completion)
{
    const QString id = destinationId();
    LOG_INFO(QStringLiteral("Deleting all orphaned events from destination ID: ") + id);
    HttpRequest request;
    // The tenant word of this path is lower case, unlike the other event paths.
    request.url = dictationBaseURL() + QStringLiteral("/rest/zedu/events/destination/") + HttpClient::pathSegment(id);
    request.method = HttpMethod::Delete;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    request.validate = true;

    send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        QString why;
        // The handler touches no member, so it does not capture this; any rejected reply, such as
        // a 404 for an unknown destination, is logged and reported with success false.
        const bool success = isAcceptedJsonReply(response, &why);
        if (!success) {
            LOG_WARNING(QStringLiteral("Error deleting events: ") + why +
                        QStringLiteral(". Most likely destination ID no longer exists"));
        }
        if (completion) {
            completion(resultOf(response, success));
        }
    });
}
