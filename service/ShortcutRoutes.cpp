#include "ShortcutRoutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

#include "AccountRoutes.h"
#include "ZeduStandIn.h"

// Each name is handed to addSimpleRoute as the name of the route it labels.
const QString ShortcutRoutes::List = QStringLiteral("shortcuts.list");
const QString ShortcutRoutes::Add = QStringLiteral("shortcuts.add");
const QString ShortcutRoutes::Update = QStringLiteral("shortcuts.update");
const QString ShortcutRoutes::Delete = QStringLiteral("shortcuts.delete");
const QString ShortcutRoutes::GrammarUpload = QStringLiteral("grammar.upload");
const QString ShortcutRoutes::GrammarDelete = QStringLiteral("grammar.delete");
const QString ShortcutRoutes::AudioUpload = QStringLiteral("audio.upload");
const QString ShortcutRoutes::Match = QStringLiteral("match");

namespace {

// The object name install() gives the store and store() looks it up by; the two must stay equal.
const QString kStoreName = QStringLiteral("shortcutStore");

// QJsonObject::insert replaces an existing key, so any "id" the client sent is overwritten, e.g.
// {"id":7,"spokenForm":"x"} with id 3 becomes {"id":3,"spokenForm":"x"}.
QJsonObject withId(QJsonObject shortcut, qint64 id)
{
    shortcut.insert(QStringLiteral("id"), QJsonValue(id));
    return shortcut;
}

// Only a JSON object counts: a parse error, an empty body or a top-level array such as "[1]" all
// give nullopt, which the routes turn into 400.
std::optional<QJsonObject> objectBody(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The content is spliced in as raw bytes, so callers must escape text themselves, as matchXml()
// does.
QByteArray xml(const QByteArray& inputContent)
{
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\n<result><interpretation grammar=\"session\" confidence=\"80\">"
                             "<input mode=\"speech\">") +
           inputContent + QByteArrayLiteral("</input></interpretation></result>\n");
}

QString origin(const StandInRequest& request)
{
    return QStringLiteral("https://") + QString::fromLatin1(request.header("Host"));
}

// 201 with the new resource's address, as the service answers an upload.
StandInReply created(const StandInRequest& request, const QString& folder, const QString& id)
{
    StandInReply reply = StandInReply::empty(201);
    reply.headers.append({"Location", (origin(request) + folder + id).toUtf8()});
    return reply;
}

// The last path segment of a resource URL the stand-in handed out.
QString resourceId(const QString& url, const QString& prefix)
{
    // Looks for the prefix anywhere in the URL and keeps everything after its first occurrence,
    // query included; a URL without the prefix gives an empty id, and since stored ids always
    // start with "g" or "a" it matches nothing.
    const qsizetype at = url.indexOf(prefix);
    return at < 0 ? QString() : url.mid(at + prefix.size());
}

} // namespace

// Replaces the user's whole list. Entries that already carry an "id" are stored as given; the
// others take fresh ids from the same counter add() uses.
void ShortcutStore::setShortcuts(const QString& user, const QList<QJsonObject>& shortcuts)
{
    QMutexLocker lock(&m_mutex);
    QList<QJsonObject> list;
    for (const QJsonObject& shortcut : shortcuts) {
        list.append(shortcut.contains(QStringLiteral("id")) ? shortcut : withId(shortcut, m_nextId++));
    }
    m_shortcuts.insert(user, list);
}

QList<QJsonObject> ShortcutStore::shortcuts(const QString& user) const
{
    QMutexLocker lock(&m_mutex);
    return m_shortcuts.value(user);
}

// Builds a complete, active, visible, voice-enabled record with no alternatives; it takes no lock
// and does not touch the id counter, so the caller chooses the id.
QJsonObject ShortcutStore::shortcut(qint64 id, const QString& kind, const QString& spokenForm,
                                    const QString& writtenForm, const QString& ownerType)
{
    return QJsonObject{{QStringLiteral("id"), QJsonValue(id)},     {QStringLiteral("quickTypeName"), kind},
                       {QStringLiteral("spokenForm"), spokenForm}, {QStringLiteral("writtenForm"), writtenForm},
                       {QStringLiteral("ownerType"), ownerType},   {QStringLiteral("alternatives"), QJsonArray()},
                       {QStringLiteral("active"), true},           {QStringLiteral("visible"), true},
                       {QStringLiteral("voiceEnabled"), true}};
}

QHash<QString, QByteArray> ShortcutStore::grammars() const
{
    QMutexLocker lock(&m_mutex);
    return m_grammars;
}

QHash<QString, QByteArray> ShortcutStore::recordings() const
{
    QMutexLocker lock(&m_mutex);
    return m_recordings;
}

void ShortcutStore::setMatchReply(Reply reply, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_reply = reply;
    m_replyText = text;
}

void ShortcutStore::setAudioUploadStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    m_audioUploadStatus = status;
}

int ShortcutStore::audioUploadStatus() const
{
    QMutexLocker lock(&m_mutex);
    return m_audioUploadStatus;
}

// Operator[] creates an empty list for a user seen for the first time, so adding never fails for
// an unknown account.
qint64 ShortcutStore::add(const QString& user, QJsonObject shortcut)
{
    QMutexLocker lock(&m_mutex);
    const qint64 id = m_nextId++;
    m_shortcuts[user].append(withId(std::move(shortcut), id));
    return id;
}

// The return value is the HTTP status the update route sends: 404 when the user has no shortcut
// with this id, 403 when the stored one's ownerType is anything but "user", else 200. The new
// object replaces the old one whole, keeping only the id.
int ShortcutStore::update(const QString& user, qint64 id, QJsonObject shortcut)
{
    QMutexLocker lock(&m_mutex);
    for (QJsonObject& existing : m_shortcuts[user]) {
        if (existing.value(QStringLiteral("id")).toInteger() == id) {
            if (existing.value(QStringLiteral("ownerType")).toString() != QLatin1String("user")) {
                return 403;
            }
            existing = withId(std::move(shortcut), id);
            return 200;
        }
    }
    return 404;
}

// Same lookup and ownership rule as update(), but success answers 204 and the entry is removed
// from the list.
int ShortcutStore::remove(const QString& user, qint64 id)
{
    QMutexLocker lock(&m_mutex);
    QList<QJsonObject>& list = m_shortcuts[user];
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].value(QStringLiteral("id")).toInteger() == id) {
            if (list[i].value(QStringLiteral("ownerType")).toString() != QLatin1String("user")) {
                return 403;
            }
            list.removeAt(i);
            return 204;
        }
    }
    return 404;
}

// Grammars and recordings draw from one counter, so after grammar "gN" the next recording is
// "a(N+1)"; ids of the two kinds never share a number.
QString ShortcutStore::addGrammar(const QByteArray& text)
{
    QMutexLocker lock(&m_mutex);
    const QString id = QStringLiteral("g%1").arg(m_nextResource++);
    m_grammars.insert(id, text);
    return id;
}

bool ShortcutStore::removeGrammar(const QString& id)
{
    QMutexLocker lock(&m_mutex);
    return m_grammars.remove(id) > 0;
}

QString ShortcutStore::addRecording(const QByteArray& audio)
{
    QMutexLocker lock(&m_mutex);
    const QString id = QStringLiteral("a%1").arg(m_nextResource++);
    m_recordings.insert(id, audio);
    return id;
}

std::optional<QByteArray> ShortcutStore::grammar(const QString& id) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_grammars.constFind(id);
    return it == m_grammars.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
}

bool ShortcutStore::hasRecording(const QString& id) const
{
    QMutexLocker lock(&m_mutex);
    return m_recordings.contains(id);
}

std::pair<ShortcutStore::Reply, QString> ShortcutStore::matchReply() const
{
    QMutexLocker lock(&m_mutex);
    return {m_reply, m_replyText};
}

// The name is HTML-escaped before it goes into the XML, e.g. "A&B" becomes "A&amp;B".
QByteArray ShortcutRoutes::matchXml(const QString& name)
{
    return xml(name.toHtmlEscaped().toUtf8());
}

QByteArray ShortcutRoutes::noMatchXml()
{
    return xml(QByteArrayLiteral("<nomatch/>"));
}

QByteArray ShortcutRoutes::noInputXml()
{
    return xml(QByteArrayLiteral("<noinput>silence</noinput>"));
}

ShortcutStore& ShortcutRoutes::store(ZeduStandIn& standIn)
{
    return *standIn.findChild<ShortcutStore*>(kStoreName, Qt::FindDirectChildrenOnly);
}

void ShortcutRoutes::install(ZeduStandIn& standIn)
{
    auto* store = new ShortcutStore(&standIn);
    store->setObjectName(kStoreName);
    AccountStore* accounts = &standIn.accounts();
    // The user whose credentials came, or none.
    const auto user = [accounts](const StandInRequest& request) -> std::optional<QString> {
        const auto account = accounts->authenticate(request.header("Authorization"));
        return account ? std::optional<QString>(account->user) : std::nullopt;
    };
    const auto unauthorized = [] { return StandInReply::text(401, AccountRoutes::InvalidCredentials); };

    standIn.addSimpleRoute("GET", QStringLiteral("/SCVmcServices/rest/shortcuts"), List,
                           [=](const StandInRequest& request) {
                               const auto owner = user(request);
                               if (!owner) {
                                   return unauthorized();
                               }
                               QJsonArray array;
                               for (const QJsonObject& shortcut : store->shortcuts(*owner)) {
                                   array.append(shortcut);
                               }
                               return StandInReply::json(200, QJsonDocument(array).toJson(QJsonDocument::Compact));
                           });
    standIn.addSimpleRoute(
        "POST", QStringLiteral("/SCVmcServices/rest/shortcuts"), Add, [=](const StandInRequest& request) {
            const auto owner = user(request);
            if (!owner) {
                return unauthorized();
            }
            const auto body = objectBody(request.body);
            if (!body) {
                return StandInReply::text(400, "Bad shortcut");
            }
            const qint64 id = store->add(*owner, *body);
            return StandInReply::json(201, QJsonDocument(withId(*body, id)).toJson(QJsonDocument::Compact));
        });
    standIn.addSimpleRoute("PUT", QStringLiteral("/SCVmcServices/rest/shortcuts/{id}"), Update,
                           [=](const StandInRequest& request) {
                               const auto owner = user(request);
                               if (!owner) {
                                   return unauthorized();
                               }
                               const auto body = objectBody(request.body);
                               if (!body) {
                                   return StandInReply::text(400, "Bad shortcut");
                               }
                               // A non-numeric id converts to 0, which the store then looks up
                               // like any other id.
                               const qint64 id = request.params.value(QStringLiteral("id")).toLongLong();
                               return StandInReply::empty(store->update(*owner, id, *body));
                           });
    standIn.addSimpleRoute("DELETE", QStringLiteral("/SCVmcServices/rest/shortcuts/{id}"), Delete,
                           [=](const StandInRequest& request) {
                               const auto owner = user(request);
                               if (!owner) {
                                   return unauthorized();
                               }
                               const qint64 id = request.params.value(QStringLiteral("id")).toLongLong();
                               return StandInReply::empty(store->remove(*owner, id));
                           });
    // Grammar upload stores the body as-is, empty or not, and answers 201 with the new grammar's
    // Location.
    standIn.addSimpleRoute(
        "POST", QStringLiteral("/scgrammar/NUANCE"), GrammarUpload, [=](const StandInRequest& request) {
            if (!user(request)) {
                return unauthorized();
            }
            return created(request, QStringLiteral("/scgrammar/grammars/"), store->addGrammar(request.body));
        });
    standIn.addSimpleRoute(
        "DELETE", QStringLiteral("/scgrammar/grammars/{id}"), GrammarDelete, [=](const StandInRequest& request) {
            if (!user(request)) {
                return unauthorized();
            }
            return StandInReply::empty(store->removeGrammar(request.params.value(QStringLiteral("id"))) ? 204 : 404);
        });
    standIn.addSimpleRoute(
        "POST", QStringLiteral("/SCFileserver/audio"), AudioUpload, [=](const StandInRequest& request) {
            if (!user(request)) {
                return unauthorized();
            }
            // The recording is stored and the Location set before the status is replaced by the
            // scripted one, so a test setting an error status still finds the upload in
            // recordings().
            StandInReply reply =
                created(request, QStringLiteral("/SCFileserver/audio/"), store->addRecording(request.body));
            reply.status = store->audioUploadStatus();
            return reply;
        });
    standIn.addSimpleRoute(
        "POST", QStringLiteral("/matchingwebservice/form"), Match, [=](const StandInRequest& request) {
            if (!user(request)) {
                return unauthorized();
            }
            // The grammar and audio URLs are the Locations the two upload routes handed out;
            // resourceId() strips them back to store ids.
            const auto form = request.formItems();
            const QString grammarId = resourceId(StandInRequest::formValue(form, QStringLiteral("grammar-url")),
                                                 QStringLiteral("/scgrammar/grammars/"));
            const QString audioId = resourceId(StandInRequest::formValue(form, QStringLiteral("audio-url")),
                                               QStringLiteral("/SCFileserver/audio/"));
            const std::optional<QByteArray> grammar = store->grammar(grammarId);
            // 400 when the grammar or recording id is unknown or reco-type is anything but
            // "NUANCE"; only then is the scripted reply consulted.
            if (!grammar || !store->hasRecording(audioId) ||
                StandInRequest::formValue(form, QStringLiteral("reco-type")) != QLatin1String("NUANCE")) {
                return StandInReply::text(400, "Unknown grammar or audio");
            }
            // The scripted kind decides the answer; Match uses the scripted text as the
            // interpretation, while Default falls through to derive one from the grammar.
            const auto [kind, text] = store->matchReply();
            switch (kind) {
            case ShortcutStore::Reply::Match:
                return StandInReply::text(200, matchXml(text));
            case ShortcutStore::Reply::NoMatch:
                return StandInReply::text(200, noMatchXml());
            case ShortcutStore::Reply::NoInput:
                return StandInReply::text(200, noInputXml());
            case ShortcutStore::Reply::Garbage:
                // A body that is not well-formed XML, for exercising a client's parse-error path.
                return StandInReply::text(200, "<result><interpretation><input>unclosed");
            case ShortcutStore::Reply::EmptyBody:
                return StandInReply::empty(200);
            case ShortcutStore::Reply::Default:
                break;
            }
            // Default uses the grammar's first line as the match, e.g. grammar "call home\nopen
            // mail" answers a match of "call home"; an empty grammar answers nomatch.
            const QString first = QString::fromUtf8(grammar->left(grammar->indexOf('\n')));
            return StandInReply::text(200, grammar->isEmpty() ? noMatchXml() : matchXml(first));
        });
}
