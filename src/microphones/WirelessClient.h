#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/HttpClient.h"
#include "microphones/DestinationCodable.h"
#include "microphones/EventCodable.h"

// How one call to the service ended. Every call of WirelessClient completes exactly once, on the main thread and
// never inside the call itself, with one of these.
struct WirelessResult
{
    // The HTTP status; 0 when no reply came.
    int status = 0;
    // No HTTP reply: refused, dropped, timed out, or the request could not be sent at all.
    bool noReply = true;
    // The reply passed the call's checks (a 2xx status, and JSON where the call expects JSON).
    bool success = false;
    // No reply within the request's time limit: a held poll that nothing answered, not an error of the service.
    bool timedOut = false;
    // Aborted on this side (cancelPoll()).
    bool cancelled = false;

    static WirelessResult notSent() { return {}; }
};

// The phone microphone's REST client: this computer as an event destination on the service (its id, registration,
// the event queue), and the requests of a phone dictation followed over HTTP (WirelessDictation.cpp). Main thread
// only. Every request goes to the sign-in server of the first request of the run + "/SCDictation" and carries the
// stored credentials; the HTTP dictation's links are only followed over https (on whatever host the service names).
class WirelessClient : public QObject
{
    Q_OBJECT
public:
    using DestinationCompletion =
        std::function<void(const std::optional<DestinationCodable>& destination, const WirelessResult& result)>;
    using EventCompletion = std::function<void(const std::optional<EventCodable>& event, const WirelessResult& result)>;
    using ResultCompletion = std::function<void(const WirelessResult& result)>;
    using DictationURLCompletion =
        std::function<void(const std::optional<QString>& dictationURL, const WirelessResult& result)>;
    using TextCompletion = std::function<void(const QString& text, bool done, const WirelessResult& result)>;

    // The plain settings key of this computer's destination id.
    static const QString destinationKey;
    // This computer's observer id in the HTTP dictation.
    static const QString observerId;

    explicit WirelessClient(QObject* parent = nullptr);
    ~WirelessClient() override;

    // The one client of the run, created on first use.
    static WirelessClient& shared();

    QString tenantKey() const { return m_tenantKey; }
    void setTenantKey(const QString& key) { m_tenantKey = key; }
    // The HTTP dictation in progress: set by the factory, cleared by the observer deregistration that names it.
    std::optional<QString> dictatingID() const { return m_dictatingID; }
    void setDictatingID(const std::optional<QString>& id) { m_dictatingID = id; }
    // True once a registration was answered with a body; false after a failed or empty registration and from the
    // moment a deregistration is sent.
    bool destinationRegistered() const { return m_destinationRegistered; }

    // Stores 16 random digits under destinationKey unless it already holds a text.
    static void generateDestinationId();
    // The stored id; the empty text when nothing or something other than text is stored.
    static QString destinationId();

    // loginServer + "/SCDictation" as it was at the first call of this client; never recomputed.
    QString dictationBaseURL();

    void registerDestination(const QString& displayName, DestinationCompletion completion = {});
    void deregisterDestination(ResultCompletion completion = {});
    // The event comes only with status 200; 204 means nothing is queued.
    virtual void popNextEvent(EventCompletion completion = {});
    virtual void deleteAllEventsFromDestination(ResultCompletion completion = {});
    // Aborts the poll that is out, if any; its completion sees a cancelled result.
    void cancelPoll();

    // --- a phone dictation followed over HTTP ---
    // Creates the dictation of the phone's audio; its address, when the reply page holds a trusted one.
    void dictationsFactory(const QString& audioURL, DictationURLCompletion completion = {});
    // The text so far and whether the service is done with the dictation.
    void getHypothesisText(const QString& dictateURL, TextCompletion completion = {});
    void getSubstitutedText(const QString& dictateURL, TextCompletion completion = {});
    void sendAudioDone(const QString& dictId, ResultCompletion completion = {});
    void deregisterObserver(const QString& locationURL, ResultCompletion completion = {});

    // --- the pieces of the requests, public for tests ---
    // The "features" field of the registration.
    static QString features(bool useWebsockets, bool useDirectText);
    // The registration form for the current settings and system.
    static QVariantMap registrationForm(const QString& destinationId, const QString& displayName);
    static QVariantMap factoryForm(const QString& userName, const QString& loginServer, const QString& audioURL);
    // The done header of a text reply: "x-zedu-done" in any letter case (the exact lower-case spelling first, then
    // "X-zedu-done", then any other), done only for the exact value "true". None when the reply carries none.
    struct DoneHeader
    {
        QString name;
        QString value;
        bool done = false;
    };
    static std::optional<DoneHeader> doneHeader(const HttpHeaders& headers);
    // The dictation address with every path segment "dictations" made "observers", then the observer id and
    // "deregister" appended to the path. None when the address is not a URL.
    static std::optional<QString> observerDeregistrationURL(const QString& locationURL);

private:
    static WirelessResult resultOf(const HttpResponse& response, bool success);
    // The body as text; none when it is not UTF-8.
    static std::optional<QString> utf8Text(const QByteArray& body);
    HttpClient::CallId send(HttpRequest request, std::function<void(const HttpResponse&)> handler);
    // Runs a completion of a call that sent nothing, from the event loop (never inside the call).
    void completeLater(std::function<void()> completion);
    void textRequest(const QString& dictateURL, const QString& suffix, TextCompletion completion);
    // The dictation address, when it may carry the credentials (https, without credentials in it).
    std::optional<QUrl> trustedDictationURL(const QString& url);

    QString m_tenantKey = QStringLiteral("zEdu");
    std::optional<QString> m_dictatingID;
    bool m_destinationRegistered = false;
    std::optional<QString> m_loginServer;
    QString m_dictationBaseURL;
    std::optional<HttpClient::CallId> m_pollCall;
};
