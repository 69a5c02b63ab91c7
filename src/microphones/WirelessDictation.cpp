// WirelessClient, continued: the requests of a phone dictation followed over HTTP (the factory that creates it,
// the text polls, audio done and the observer deregistration).

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/NetworkHeadersHelper.h"
#include "core/SettingsKeys.h"
#include "microphones/DictationFactoryPage.h"
#include "microphones/WirelessClient.h"

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The URL with `suffix` added to its path (a query, should there be one, stays a query).
QString withPathSuffix(const QUrl& url, const QString& suffix)
{
    QUrl extended = url;
    QString path = extended.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // The path was read fully encoded and is set back in StrictMode, so escapes already in it,
    // such as %2F, stay escapes and are not encoded a second time.
    extended.setPath(path + suffix, QUrl::StrictMode);
    return extended.toString(QUrl::FullyEncoded);
}

} // namespace

QVariantMap WirelessClient::factoryForm(const QString& userName, const QString& loginServer, const QString& audioURL)
{
    QString server = loginServer;
    if (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    // All values are texts, booleans and numbers included; client-observer-id is the same
    // observerId that observerDeregistrationURL later appends.
    return {
        {QStringLiteral("directText"), QStringLiteral("false")},
        {QStringLiteral("profile"), userName},
        {QStringLiteral("audio-format"), QStringLiteral("ogg")},
        {QStringLiteral("streaming"), QStringLiteral("true")},
        {QStringLiteral("delay"), QStringLiteral("0")},
        {QStringLiteral("pronunciation"), QStringLiteral("false")},
        {QStringLiteral("audio-url-complete"), QStringLiteral("false")},
        {QStringLiteral("priority"), QStringLiteral("42")},
        {QStringLiteral("audio-post-process"), QStringLiteral("false")},
        {QStringLiteral("client-observer-id"), observerId},
        {QStringLiteral("audio-url"), server + audioURL},
    };
}

std::optional<WirelessClient::DoneHeader> WirelessClient::doneHeader(const HttpHeaders& headers)
{
    // The USA and TEST environments spell it in lower case, CANADA with a capital X; header names carry no case,
    // so any other spelling counts too, after those two.
    for (const QString& preferred : {QStringLiteral("x-zedu-done"), QStringLiteral("X-zedu-done"), QString()}) {
        // The empty QString in the list marks the third, case-insensitive pass. Example: with both
        // "X-zedu-done" and "x-zedu-done" present, the lower-case one wins whatever its position;
        // "X-ZEDU-DONE: TRUE" is found in the third pass but is not done, as only the exact value
        // "true" counts.
        for (const auto& [name, value] : headers) {
            const bool matches = preferred.isEmpty()
                                     ? name.compare(QLatin1String("x-zedu-done"), Qt::CaseInsensitive) == 0
                                     : name == preferred;
            if (matches) {
                return DoneHeader{name, value, value == QLatin1String("true")};
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> WirelessClient::observerDeregistrationURL(const QString& locationURL)
{
    QUrl url(locationURL, QUrl::StrictMode);
    // Parsed strictly; a text that is not a URL, or one without a host such as a bare path, gives
    // nothing.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    // Only whole path segments change: a host or an id that merely contains the word stays as it is.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (QString& segment : segments) {
        if (segment == QLatin1String("dictations")) {
            segment = QStringLiteral("observers");
        }
    }
    // The segments came from the encoded path, so they are joined and set back in StrictMode
    // without changing their escapes.
    url.setPath(segments.join(QLatin1Char('/')), QUrl::StrictMode);
    return withPathSuffix(url, QStringLiteral("/") + observerId + QStringLiteral("/deregister"));
}

std::optional<QUrl> WirelessClient::trustedDictationURL(const QString& url)
{
    // Called only for its side effect: it fills m_loginServer on first use, so the link is judged
    // against the cached sign-in server and not an empty one.
    dictationBaseURL();
    return DictationFactoryPage::trustedLink(url, m_loginServer.value_or(QString()));
}

void WirelessClient::dictationsFactory(const QString& audioURL, DictationURLCompletion completion)
{
    // Without stored credentials nothing is sent; the completion still runs once, later, with a
    // not-sent result.
    const std::optional<UserData> credentials = DataManager::shared().userCredentials;
    if (!credentials) {
        completeLater([completion = std::move(completion)] {
            if (completion) {
                completion(std::nullopt, WirelessResult::notSent());
            }
        });
        return;
    }
    HttpRequest request;
    // The tenant word of the factory path is lower case.
    request.url = dictationBaseURL() + QStringLiteral("/rest/zedu/factory/dictations");
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Form;
    // The audio-url takes the login server setting as it is now, while the request goes to the
    // base address cached at first use; the two differ only if the setting changed during the run.
    request.parameters = factoryForm(credentials->userName, Defaults::get(SettingsKeys::loginServer), audioURL);
    request.headers = NetworkHeadersHelper::getFormHeaders();
    // Only a 2xx reply is a dictation page; an error page with two links is not.
    request.validate = true;
    LOG_DEBUG(QStringLiteral("****---->Dictation Factory Details: ") +
              QString::fromUtf8(
                  QJsonDocument(QJsonObject::fromVariantMap(request.parameters)).toJson(QJsonDocument::Compact)));

    send(std::move(request), [this, completion = std::move(completion)](const HttpResponse& response) {
        const auto finish = [&](const std::optional<QString>& url, bool success) {
            if (completion) {
                completion(url, resultOf(response, success));
            }
        };
        // A non-2xx reply, or no reply, ends here with success false before the page is read.
        if (!response.success) {
            LOG_DEBUG(QStringLiteral("AF dictationsFactory error ") + response.description());
            finish(std::nullopt, false);
            return;
        }
        // A body that is not UTF-8 is refused before the page is parsed.
        if (!utf8Text(response.body)) {
            LOG_DEBUG(QStringLiteral("AF dictationsFactory error "));
            finish(std::nullopt, false);
            return;
        }
        // Makes sure m_loginServer is set before the page's links are judged against it.
        dictationBaseURL();
        const DictationFactoryPage::Result page =
            DictationFactoryPage::read(response.body, m_loginServer.value_or(QString()));
        // Every problem ends in success false; only linkCount goes unlogged, and only an untrusted
        // link is logged as a warning rather than an error.
        switch (page.problem) {
        case DictationFactoryPage::Problem::none:
            break;
        case DictationFactoryPage::Problem::linkCount:
            finish(std::nullopt, false);
            return;
        case DictationFactoryPage::Problem::untrustedLink:
            LOG_WARNING(QStringLiteral("Not following the dictation factory's link: ") + page.detail);
            finish(std::nullopt, false);
            return;
        case DictationFactoryPage::Problem::unreadable:
        case DictationFactoryPage::Problem::missingHref:
            LOG_ERROR(page.detail);
            finish(std::nullopt, false);
            return;
        }
        LOG_DEBUG(QStringLiteral("AF dictationsFactory Dictation id: ") + page.dictationURL +
                  QStringLiteral(" Queued Jobs: --> ") + page.queuedJobs);
        const QString id = page.dictationURL.section(QLatin1Char('/'), -1);
        LOG_WARNING(QStringLiteral("****||||We are setting the dictatingID to ") + id + QStringLiteral("||||****"));
        // Set before the completion runs, so the caller already finds this dictation as the one
        // deregisterObserver will act on.
        m_dictatingID = id;
        finish(page.dictationURL, true);
    });
}

void WirelessClient::getHypothesisText(const QString& dictateURL, TextCompletion completion)
{
    // Differs from getSubstitutedText only in the path suffix; both share textRequest's checks and
    // results.
    textRequest(dictateURL, QStringLiteral("/text"), std::move(completion));
}

void WirelessClient::getSubstitutedText(const QString& dictateURL, TextCompletion completion)
{
    textRequest(dictateURL, QStringLiteral("/substitutedText"), std::move(completion));
}

void WirelessClient::textRequest(const QString& dictateURL, const QString& suffix, TextCompletion completion)
{
    // An address that is not trusted is never requested; the completion gets an empty text, done
    // false and a not-sent result from the event loop.
    const std::optional<QUrl> url = trustedDictationURL(dictateURL);
    if (!url) {
        LOG_DEBUG(QStringLiteral("AF getHypothesisText"));
        LOG_ERROR(QStringLiteral("The dictation address is not an https address; it is not polled"));
        completeLater([completion = std::move(completion)] {
            if (completion) {
                completion(QString(), false, WirelessResult::notSent());
            }
        });
        return;
    }
    HttpRequest request;
    request.url = withPathSuffix(*url, suffix);
    request.method = HttpMethod::Get;
    request.headers = NetworkHeadersHelper::getTextHeaders();
    request.validate = true;

    send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        bool done = false;
        // The done header is read before the status is checked, so it is logged even on an error
        // reply, though an error reply still reports done false.
        if (const std::optional<DoneHeader> header = doneHeader(response.headers)) {
            // Only the exact "X-zedu-done" spelling is logged as the Canada server; every other
            // spelling, including one found case-insensitively, is logged as Test or US.
            const QString source = header->name == QLatin1String("X-zedu-done")
                                       ? QStringLiteral(" (from Canada Server)")
                                       : QStringLiteral(" (from Test or US Server)");
            LOG_DEBUG(QStringLiteral("zEdu Done set to: ") + header->value + source);
            done = header->done;
        } else {
            LOG_WARNING(QStringLiteral("We can't close the dictation since we can't get the x-zedu-done status"));
        }
        if (done) {
            LOG_DEBUG(QStringLiteral("Wireless Dictation Ended"));
        }
        if (!response.success) {
            // The caller learns the status: a 4xx is a dictation that is gone, not one that is not done yet.
            LOG_ERROR(QStringLiteral("Mobile App:  getHypothesisText request error ") + response.description());
            if (completion) {
                completion(QString(), false, resultOf(response, false));
            }
            return;
        }
        const std::optional<QString> text = utf8Text(response.body);
        // A 2xx body that is not UTF-8 still counts as success: the caller gets an empty text with
        // the header's done value, so a finished dictation can still close.
        if (!text) {
            LOG_ERROR(QStringLiteral("Mobile App: getHypothesisText error when parsing response data. Most likely "
                                     "because no data available. Request status code:") +
                      QString::number(response.status));
            LOG_INFO(QStringLiteral("Returning ") + boolText(done) + QStringLiteral(" as done Status"));
            if (completion) {
                completion(QString(), done, resultOf(response, true));
            }
            return;
        }
        LOG_DEBUG(QStringLiteral("AF getHypothesisText_") + QString::number(response.status) + QLatin1Char(' ') +
                  *text + QLatin1Char(' '));
        LOG_INFO(QStringLiteral("Returning ") + boolText(done) + QStringLiteral(" as isDone Status"));
        if (completion) {
            completion(*text, done, resultOf(response, true));
        }
    });
}

void WirelessClient::sendAudioDone(const QString& dictId, ResultCompletion completion)
{
    // Captures completion by reference and moves it into the queued call, so it is used at most
    // once; each early return calls notSent once.
    const auto notSent = [this, &completion] {
        completeLater([completion = std::move(completion)] {
            if (completion) {
                completion(WirelessResult::notSent());
            }
        });
    };
    // An empty id sends nothing and completes later with a not-sent result.
    if (dictId.isEmpty()) {
        LOG_DEBUG(QStringLiteral("Unable to set Audio Done since audioURL is empty"));
        notSent();
        return;
    }
    HttpRequest request;
    request.url = dictationBaseURL() + QStringLiteral("/rest/") + HttpClient::pathSegment(m_tenantKey) +
                  QStringLiteral("/dictations/") + HttpClient::pathSegment(dictId) + QStringLiteral("/audio/done");
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Form;
    request.parameters = {{QStringLiteral("value"), QStringLiteral("true")}};
    request.headers = NetworkHeadersHelper::getFormHeaders();
    request.validate = true;

    send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        // A failed reply and a 2xx whose body is not UTF-8 both reach the completion as success
        // false.
        if (!response.success) {
            if (response.error == HttpResponse::Error::Refused) {
                LOG_DEBUG(QStringLiteral("AF setDictationDone"));
            }
            LOG_DEBUG(QStringLiteral("AF setDictationDone error ") + response.description());
            if (completion) {
                completion(resultOf(response, false));
            }
            return;
        }
        const std::optional<QString> body = utf8Text(response.body);
        if (!body) {
            LOG_DEBUG(QStringLiteral("AF setAudioDone error ") + QString::number(response.status));
            if (completion) {
                completion(resultOf(response, false));
            }
            return;
        }
        LOG_DEBUG(QStringLiteral("AF setAudioDone ") + *body + QLatin1Char(' '));
        if (completion) {
            completion(resultOf(response, true));
        }
        LOG_DEBUG(QStringLiteral("setDictationDone event success"));
    });
}

void WirelessClient::deregisterObserver(const QString& locationURL, ResultCompletion completion)
{
    const auto notSent = [this, &completion] {
        completeLater([completion = std::move(completion)] {
            if (completion) {
                completion(WirelessResult::notSent());
            }
        });
    };
    // Without a dictation set by the factory there is nothing to deregister; the completion gets a
    // not-sent result.
    if (!m_dictatingID) {
        LOG_INFO(QStringLiteral("No dictating ID available to deregister the Observer"));
        notSent();
        return;
    }
    const std::optional<QString> url = observerDeregistrationURL(locationURL);
    // The rewritten address must still pass trustedDictationURL, since the request carries the
    // stored credentials.
    if (!url || !trustedDictationURL(*url)) {
        LOG_DEBUG(QStringLiteral("AF deregisterObserver ccc"));
        notSent();
        return;
    }
    HttpRequest request;
    request.url = *url;
    request.method = HttpMethod::Post;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    request.validate = true;

    send(std::move(request), [this, completion = std::move(completion)](const HttpResponse& response) {
        if (!response.success) {
            LOG_DEBUG(QStringLiteral("AF deregisterObserver error ") + response.description());
            if (completion) {
                completion(resultOf(response, false));
            }
            return;
        }
        const std::optional<QString> body = utf8Text(response.body);
        // Any 2xx counts as success whatever its body; the body only decides whether m_dictatingID
        // is cleared.
        if (!body) {
            LOG_DEBUG(QStringLiteral("AF deregisterObserver error ") + QString::number(response.status));
        } else {
            LOG_DEBUG(QStringLiteral("AF deregisterObserver ") + *body + QLatin1Char(' '));
            const QJsonDocument document = QJsonDocument::fromJson(response.body);
            const QJsonValue id = document.object().value(QStringLiteral("dictationId"));
            // Cleared only when the reply names the dictation in progress at the time the reply
            // arrives, so a late reply for an older dictation leaves a newer one's id in place; a
            // reply that is not a JSON object never clears it.
            if (document.isObject() && id.isString() && m_dictatingID && id.toString() == *m_dictatingID) {
                m_dictatingID.reset();
            }
        }
        if (completion) {
            completion(resultOf(response, true));
        }
    });
}
