/*
 * Talks to the sign-in server's shortcut services. It loads the shortcut list, keeps only its
 * Insert and Template entries, and stores them in DataManager and UserDefaults. It then posts a
 * grammar of their spoken names and keeps the returned location in the shortcutURL setting,
 * deleting the grammar it replaced. It also sends shortcut saves and deletions, uploads recorded
 * audio and asks the matching service to match it against that grammar. Most requests first call
 * forgetOtherAccount, so data stored for another user or server is dropped before it can be used.
 * Only one grammar upload runs at a time; a change that arrives during an upload is uploaded again
 * when it ends.
 */
#include "lists/ShortcutNetworkService.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NetworkHeadersHelper.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

const QString ShortcutNetworkService::storedListKey = QStringLiteral("Shortcuts");
const QString ShortcutNetworkService::ownerKey = QStringLiteral("ShortcutsOwner");
const QString ShortcutNetworkService::insertKind = QStringLiteral("Insert");
const QString ShortcutNetworkService::templateKind = QStringLiteral("Template");
const QString ShortcutNetworkService::retrieveErrorMessage =
    QStringLiteral("Error retrieving shortcuts. If internet connection is OK, please log out and try again");
const QString ShortcutNetworkService::audioLocationError =
    QStringLiteral("Unable to get shortcut audio location URL. Please try again");

namespace {

// Read on every request, so a change of sign-in server takes effect with the next call.
QString baseURL()
{
    return Defaults::get(SettingsKeys::loginServer);
}

QString shortcutsPath()
{
    return baseURL() + QStringLiteral("/SCVmcServices/rest/shortcuts");
}

// The status as the service log has always shown it: Optional(NNN), or nil without an HTTP reply.
QString statusText(const HttpResponse& response)
{
    // For example, a 404 reply gives "404", and a request that got no reply gives "nil".
    return response.hasReply() ? QString::number(response.status) : QStringLiteral("nil");
}

// Any 2xx status counts: 204 is a success, 300 is not. A missing reply leaves this to whatever
// status the response carries.
bool isSuccess(const HttpResponse& response)
{
    return response.status >= 200 && response.status <= 299;
}

// Used only for the log line: QUrl::port returns this value when the address names no port, and -1
// for a scheme other than http or https.
int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https")) {
        return 443;
    }
    if (scheme == QLatin1String("http")) {
        return 80;
    }
    return -1;
}

} // namespace

ShortcutNetworkService::ShortcutNetworkService(HttpClient& client, QObject* parent) : QObject(parent), m_client(client)
{
}

// A QPointer, so if the instance is destroyed with its application parent, the next call creates a
// new one instead of returning a dangling reference.
ShortcutNetworkService& ShortcutNetworkService::shared()
{
    static QPointer<ShortcutNetworkService> instance;
    if (!instance) {
        instance = new ShortcutNetworkService(HttpClient::shared(), QCoreApplication::instance());
    }
    return *instance;
}

// The kind is compared exactly and is case-sensitive, so any other quickTypeName is left out of
// both the stored list and the grammar.
QList<Shortcuts> ShortcutNetworkService::keptShortcuts(const QList<Shortcuts>& list)
{
    QList<Shortcuts> kept;
    for (const Shortcuts& shortcut : list) {
        if (shortcut.quickTypeName == insertKind || shortcut.quickTypeName == templateKind) {
            kept.append(shortcut);
        }
    }
    return kept;
}

// One spoken name per line, each ending in a newline: names "a" and "b" plus one shortcut without
// a name give "a\nb\n".
QByteArray ShortcutNetworkService::grammar(const QList<Shortcuts>& list)
{
    QByteArray text;
    for (const Shortcuts& shortcut : list) {
        // A shortcut without a name cannot be spoken; an empty line would only confuse the matching.
        if (shortcut.spokenForm) {
            text += shortcut.spokenForm->toUtf8();
            text += '\n';
        }
    }
    return text;
}

// Accepts a location only if it is on the same service as the server or is an https address with a
// host, and never if it carries user info. A relative location is first resolved against the
// server. The result is fully encoded so it can be stored and sent as is.
std::optional<QString> ShortcutNetworkService::trustedLocation(const QString& location, const QString& server)
{
    const QUrl base(server);
    QUrl target(location);
    if (location.isEmpty() || !target.isValid() || !base.isValid() || base.scheme().isEmpty()) {
        return std::nullopt;
    }
    if (target.isRelative()) {
        target = base.resolved(target);
    }
    const QString scheme = target.scheme().toLower();
    const bool sameOrigin = NetworkHeadersHelper::sameService(target, base);
    // The address comes from the signed-in service over verified TLS, which may keep grammars on another of its
    // hosts: the credentials may follow it there over https, never in the clear and never written into the address.
    const bool https = scheme == QLatin1String("https") && !target.host().isEmpty();
    // User info is refused even on the same origin, so credentials never end up written into a
    // stored address.
    if ((!sameOrigin && !https) || !target.userInfo().isEmpty()) {
        return std::nullopt;
    }
    if (!sameOrigin) {
        LOG_INFO(QStringLiteral("The grammar is kept by another host than the sign-in server: ") + target.host() +
                 QStringLiteral(":%1").arg(target.port(defaultPort(scheme))));
    }
    return target.toString(QUrl::FullyEncoded);
}

// The owner is the username and the sign-in server joined by a newline, so the same user on
// another server counts as another account.
void ShortcutNetworkService::forgetOtherAccount()
{
    const QString owner = Defaults::get(SettingsKeys::username) + QLatin1Char('\n') + baseURL();
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.string(ownerKey) == owner) {
        return;
    }
    // The log line is written only when there was something to forget, but the clearing below runs
    // either way and ends by recording the new owner.
    if (defaults.hasStoredValue(storedListKey) || !Defaults::get(SettingsKeys::shortcutURL).isEmpty()) {
        LOG_INFO(QStringLiteral("Another account signed in: forgetting the stored shortcuts and grammar URL"));
    }
    defaults.remove(storedListKey);
    Defaults::remove(SettingsKeys::shortcutURL);
    DataManager::shared().localShortcutList.reset();
    defaults.set(ownerKey, owner);
}

// Completes with false when the body is empty or does not decode as a shortcut list. The status
// code is not looked at, so success depends only on the body decoding.
void ShortcutNetworkService::loadList(std::function<void(bool)> done)
{
    forgetOtherAccount();
    HttpRequest request;
    request.url = baseURL() + QStringLiteral("/SCVmcServices/rest/shortcuts?show=above");
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    m_client.send(
        std::move(request),
        [done = std::move(done)](const HttpResponse& response) {
            // An empty body is treated as a failure without being parsed.
            const std::optional<QList<Shortcuts>> decoded =
                response.body.isEmpty() ? std::nullopt : Shortcuts::listFromJson(response.body);
            if (!decoded) {
                LOG_ERROR(QStringLiteral("Shortcut list not loaded: ") + response.description());
                done(false);
                return;
            }
            DataManager& data = DataManager::shared();
            // The filtered list is both kept in memory and written to UserDefaults, so the stored
            // copy holds only Insert and Template shortcuts.
            data.localShortcutList = keptShortcuts(*decoded);
            UserDefaults::standard().set(storedListKey, Shortcuts::listToJson(*data.localShortcutList));
            done(true);
        },
        this);
}

// The alert is shown before the completion runs. The completion may be empty.
void ShortcutNetworkService::getShortcuts(BoolCompletion completion)
{
    loadList([completion = std::move(completion)](bool loaded) {
        if (!loaded) {
            DialogHelpers::showAlert(QStringLiteral("Error"), retrieveErrorMessage);
        }
        if (completion) {
            completion(loaded);
        }
    });
}

// The grammar is posted only after a successful load. It is posted as a first fetch (refresh
// false), which only changes what is logged.
void ShortcutNetworkService::getShortcutsAndGrammar()
{
    loadList([this](bool loaded) {
        if (loaded) {
            getShortcutURL();
        }
    });
}

// The id stays in m_deleting while the request is pending and is removed when the reply arrives,
// before the completion runs.
void ShortcutNetworkService::deleteShortcut(qint64 id, BoolCompletion completion)
{
    forgetOtherAccount();
    HttpRequest request;
    request.url = shortcutsPath() + QLatin1Char('/') + QString::number(id);
    request.method = HttpMethod::Delete;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    m_deleting.insert(id);
    m_client.send(
        std::move(request),
        [this, id, completion = std::move(completion)](const HttpResponse& response) {
            LOG_INFO(QStringLiteral("Delete shortcut response code: ") + statusText(response));
            m_deleting.remove(id);
            if (completion) {
                completion(isSuccess(response));
            }
        },
        this);
}

// The completion gets the load result whether or not a grammar refresh was started. The refresh
// itself reports nothing back.
void ShortcutNetworkService::reloadAfterChange(BoolCompletion completion)
{
    getShortcuts([this, completion = std::move(completion)](bool loaded) {
        if (loaded) {
            LOG_INFO(QStringLiteral("LoadShortcuts was successful. Refreshing Shortcut URL"));
            refreshShortcutURL();
        } else {
            LOG_INFO(QStringLiteral("LoadShortcuts failed. NO need to update Grammar as it wasn't updated."));
        }
        if (completion) {
            completion(loaded);
        }
    });
}

// Put updates the shortcut with that id. Any other method is sent as Post, which creates a new
// shortcut.
void ShortcutNetworkService::sendShortcut(const Shortcuts& shortcut, HttpMethod method,
                                          std::function<void(bool, int)> completion)
{
    forgetOtherAccount();
    const bool update = method == HttpMethod::Put;
    // This failure calls the completion at once, inside the caller's own call, with status 0.
    if (update && !shortcut.id) {
        LOG_ERROR(QStringLiteral("A shortcut without an id cannot be changed"));
        if (completion) {
            completion(false, 0);
        }
        return;
    }
    HttpRequest request;
    request.url = update ? shortcutsPath() + QLatin1Char('/') + QString::number(*shortcut.id) : shortcutsPath();
    request.method = update ? HttpMethod::Put : HttpMethod::Post;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    // Appended after the shared JSON headers, so the body's type is stated even if those headers
    // leave it out.
    request.headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/json")});
    request.body = QJsonDocument(shortcut.toJson()).toJson(QJsonDocument::Compact);
    m_client.send(
        std::move(request),
        [completion = std::move(completion)](const HttpResponse& response) {
            LOG_INFO(QStringLiteral("Shortcut saved with response code: ") + statusText(response));
            if (completion) {
                completion(isSuccess(response), response.status);
            }
        },
        this);
}

void ShortcutNetworkService::getShortcutURL()
{
    uploadGrammar(false);
}

void ShortcutNetworkService::refreshShortcutURL()
{
    uploadGrammar(true);
}

// previous is read before the request, so after a successful post the grammar this one replaces
// can be deleted.
void ShortcutNetworkService::uploadGrammar(bool refresh)
{
    forgetOtherAccount();
    if (m_grammarRunning) {
        // The list changed while a grammar was on its way: that one is already out of date.
        m_grammarDirty = true;
        return;
    }
    // The dirty flag is cleared here: only changes that arrive while this upload is in flight
    // trigger another one.
    m_grammarRunning = true;
    m_grammarDirty = false;
    const QString previous = Defaults::get(SettingsKeys::shortcutURL);

    HttpRequest request;
    request.url = baseURL() + QStringLiteral("/scgrammar/NUANCE");
    request.method = HttpMethod::Post;
    request.headers = NetworkHeadersHelper::getTextHeaders();
    // With no list loaded, an empty grammar is posted.
    request.body = grammar(DataManager::shared().localShortcutList.value_or(QList<Shortcuts>()));
    request.timeoutSeconds = 60.0;
    m_client.send(
        std::move(request),
        [this, refresh, previous](const HttpResponse& response) {
            if (!refresh) {
                LOG_INFO(QStringLiteral("We had a successful Shortcuts call so keychain is good here"));
            }
            const QString location = response.header(u"Location");
            // Without a reply, a refresh logs the status; a first fetch logs a missing location
            // instead. Either way the stored URL is kept.
            if (refresh && !response.hasReply()) {
                LOG_ERROR(QStringLiteral("Error getting grammarUrl: ") + statusText(response));
            } else if (!response.hasReply() || !response.hasHeader(u"Location")) {
                LOG_ERROR(QStringLiteral("Matching Service: Somehow we got a succesful response but no location in "
                                         "header"));
            } else if (const std::optional<QString> url = trustedLocation(location, baseURL())) {
                Defaults::set(SettingsKeys::shortcutURL, *url);
                if (!refresh) {
                    LOG_DEBUG(QStringLiteral("Location URL is: ") + *url);
                }
                // The old grammar is deleted only when the location changed, so a server that
                // hands back the same address keeps its grammar.
                if (*url != previous) {
                    deleteOldGrammar(previous);
                }
            } else {
                LOG_WARNING(QStringLiteral(
                    "Grammar location ignored: it is neither on the sign-in server nor an https address"));
            }
            // The running flag is cleared before the re-upload, so that call runs instead of just
            // marking the grammar dirty again. The re-upload is always a refresh.
            m_grammarRunning = false;
            if (m_grammarDirty) {
                uploadGrammar(true);
            }
        },
        this);
}

void ShortcutNetworkService::deleteOldGrammar(const QString& oldShortcutURL)
{
    // Happens on the first grammar of an account, when no location has been stored yet.
    if (oldShortcutURL.isEmpty()) {
        LOG_WARNING(QStringLiteral("No shortcut URL provided. Exiting delete grammar function"));
        return;
    }
    // The stored address is checked again against the current sign-in server before any
    // credentials are sent to it.
    const std::optional<QString> url = trustedLocation(oldShortcutURL, baseURL());
    if (!url) {
        // Credentials go only to the sign-in server or over https.
        LOG_WARNING(
            QStringLiteral("Old grammar not deleted: it is neither on the sign-in server nor an https address"));
        return;
    }
    HttpRequest request;
    request.url = *url;
    request.method = HttpMethod::Delete;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    request.timeoutSeconds = 60.0;
    m_client.send(
        std::move(request),
        [](const HttpResponse& response) {
            if (!response.hasReply()) {
                LOG_ERROR(QStringLiteral("Error deleting old grammar"));
                return;
            }
            LOG_INFO(QStringLiteral("Successfully deleted grammar. Response code: ") +
                     QString::number(response.status));
        },
        this);
}

// The completion always runs later from the event loop, never inside this call. Success is
// reported with the Location header's value as the audio URL.
void ShortcutNetworkService::uploadAudioForShortcutName(const QString& filePath, UploadCompletion completion)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString message = QStringLiteral("Error uploading shortcut audio: ") + file.errorString();
        LOG_ERROR(message);
        // Never inside the caller's own call: every outcome arrives later, as a reply would.
        QMetaObject::invokeMethod(
            this, [completion, message] { completion(std::nullopt, ResponseType::clientError, message); },
            Qt::QueuedConnection);
        return;
    }
    HttpRequest request;
    request.url = baseURL() + QStringLiteral("/SCFileserver/audio");
    request.method = HttpMethod::Post;
    // The JSON set and no type of its own: the file service has always taken the recording as the HTTP stack
    // announces a bare body.
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    // The whole file is read into memory and sent as the body.
    request.body = file.readAll();
    m_client.send(
        std::move(request),
        [completion = std::move(completion)](const HttpResponse& response) {
            // The "Location" is the answer; the file service does not always say it with a 2xx status.
            if (response.hasReply() && response.hasHeader(u"Location")) {
                completion(response.header(u"Location"), ResponseType::success, QStringLiteral("Success"));
                return;
            }
            LOG_ERROR(QStringLiteral("Shortcut audio not stored: ") + response.description());
            completion(std::nullopt, ResponseType::serverError, audioLocationError);
        },
        this);
}

// Posts the audio URL, the stored grammar URL and the recognition type as a form. Only a 200 reply
// is passed on, as success.
void ShortcutNetworkService::getShortcutMatch(const QString& audioUrl, MatchCompletion completion)
{
    HttpRequest request;
    request.url = baseURL() + QStringLiteral("/matchingwebservice/form");
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Form;
    // The form encoder writes the keys in sorted order, which is the order the service has always seen.
    request.parameters = {{QStringLiteral("audio-url"), audioUrl},
                          {QStringLiteral("grammar-url"), Defaults::get(SettingsKeys::shortcutURL)},
                          {QStringLiteral("reco-type"), QStringLiteral("NUANCE")}};
    request.headers = NetworkHeadersHelper::getFormHeaders();
    m_client.send(
        std::move(request),
        [completion = std::move(completion)](const HttpResponse& response) {
            // For example, a 204 with an empty body passes this check but is not 200, so it is
            // reported as a server error, "Matching service failed. Error: 204".
            const bool emptyAllowed = response.status == 204 || response.status == 205;
            if (!response.hasReply() || (response.body.isEmpty() && !emptyAllowed)) {
                // A 200 without a body is as unusable as no reply at all: something went wrong on the way.
                const QString why = response.errorText.isEmpty()
                                        ? QStringLiteral("The reply (status %1) was empty").arg(response.status)
                                        : response.errorText;
                completion(std::nullopt, ResponseType::clientError, QStringLiteral("Network Error occurred:\n") + why);
            } else if (response.status == 200) {
                // Whatever else its body holds: one that says nothing usable is read as no match.
                completion(response, ResponseType::success, QStringLiteral("Success"));
            } else {
                // Any reply other than 200 that has a body (or is an empty 204 or 205) ends here,
                // with the status in the message.
                completion(std::nullopt, ResponseType::serverError,
                           QStringLiteral("Matching service failed. Error: ") + QString::number(response.status));
            }
        },
        this);
}
