#include "SubstitutionVocabularyRoutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <memory>

#include "AccountRoutes.h"
#include "ZeduStandIn.h"

const QString SubstitutionVocabularyRoutes::SubstitutionsGet = QStringLiteral("substitutions.get");
const QString SubstitutionVocabularyRoutes::SubstitutionsPost = QStringLiteral("substitutions.post");
const QString SubstitutionVocabularyRoutes::VocabularyGet = QStringLiteral("vocabulary.get");
const QString SubstitutionVocabularyRoutes::VocabularyPost = QStringLiteral("vocabulary.post");

namespace {

using List = UserListStore::List;

// The store of each stand-in, so tests and the demo reach the lists of the one they run.
struct Registry
{
    QMutex mutex;
    QHash<const ZeduStandIn*, std::shared_ptr<UserListStore>> stores;
};

Registry& registry()
{
    // A function-local static is created on first use.
    static Registry instance;
    return instance;
}

QByteArray compact(const QList<QJsonObject>& entries)
{
    QJsonArray array;
    for (const QJsonObject& entry : entries) {
        array.append(entry);
    }
    // Compact output keeps the response bodies free of whitespace.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The entry with only the list's keys, each a string; none when a listed key has another type.
std::optional<QJsonObject> cleanEntry(const QJsonValue& value, List list)
{
    // Anything but an object, such as a string or number in the array, makes the entry malformed.
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    QJsonObject entry;
    for (const QString& key : UserListStore::keys(list)) {
        const QJsonValue field = object.value(key);
        // Missing or null keys are left out rather than refused, so
        // {"written":"x","soundsLike":null} keeps only "written".
        if (field.isUndefined() || field.isNull()) {
            continue;
        }
        // One listed key with a number or object refuses the whole entry; keys not listed for the
        // list are dropped without a check.
        if (!field.isString()) {
            return std::nullopt;
        }
        entry.insert(key, field);
    }
    return entry;
}

// A member of the change request: absent or null is an empty list.
std::optional<QJsonArray> member(const QJsonObject& change, const QString& key)
{
    // Lets a client send only the parts it uses, for example {"remove":["sub-3"]}.
    const QJsonValue value = change.value(key);
    if (value.isUndefined() || value.isNull()) {
        return QJsonArray();
    }
    if (!value.isArray()) {
        return std::nullopt;
    }
    return value.toArray();
}

// Linear scan, returning the first entry whose "id" equals id, or -1 when none does.
qsizetype indexOfId(const QList<QJsonObject>& entries, const QString& id)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].value(QStringLiteral("id")).toString() == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

QStringList UserListStore::keys(List list)
{
    // Substitutions also carry "spoken" and "type", vocabulary entries "soundsLike"; both share
    // "id", "written" and "ownerName".
    if (list == List::Substitutions) {
        return {QStringLiteral("id"), QStringLiteral("spoken"), QStringLiteral("written"), QStringLiteral("ownerName"),
                QStringLiteral("type")};
    }
    return {QStringLiteral("id"), QStringLiteral("written"), QStringLiteral("soundsLike"), QStringLiteral("ownerName")};
}

QList<QJsonObject> UserListStore::entries(const QString& user, List list) const
{
    QMutexLocker lock(&m_mutex);
    // value() returns a copy, and an empty list for a user who has none.
    return (list == List::Substitutions ? m_substitutions : m_vocabulary).value(user);
}

void UserListStore::setEntries(const QString& user, List list, const QList<QJsonObject>& entries)
{
    QMutexLocker lock(&m_mutex);
    (list == List::Substitutions ? m_substitutions : m_vocabulary).insert(user, entries);
}

QJsonObject UserListStore::add(const QString& user, List list, const QJsonObject& entry)
{
    QMutexLocker lock(&m_mutex);
    return addLocked(user, list, entry);
}

QJsonObject UserListStore::addLocked(const QString& user, List list, const QJsonObject& entry)
{
    QJsonObject stored = entry;
    // One counter serves both lists and every user, so a first substitution becomes "sub-1" and a
    // vocabulary entry added next becomes "voc-2".
    stored.insert(QStringLiteral("id"),
                  (list == List::Substitutions ? QStringLiteral("sub-") : QStringLiteral("voc-")) +
                      QString::number(m_nextId++));
    // An ownerName given by the caller is kept; otherwise the user named in the path owns the
    // entry.
    if (!stored.contains(QStringLiteral("ownerName"))) {
        stored.insert(QStringLiteral("ownerName"), user);
    }
    (list == List::Substitutions ? m_substitutions : m_vocabulary)[user].append(stored);
    return stored;
}

std::optional<UserListStore::Refusal> UserListStore::apply(const QString& user, List list, const QJsonObject& change)
{
    // All three members are checked before any entry is looked at, so a non-array member refuses
    // the request with 400.
    const auto add = member(change, QStringLiteral("add"));
    const auto update = member(change, QStringLiteral("update"));
    const auto remove = member(change, QStringLiteral("remove"));
    if (!add || !update || !remove) {
        return Refusal{400, "\"add\", \"update\" and \"remove\" must be arrays"};
    }
    QList<QJsonObject> added;
    QList<QJsonObject> updated;
    QStringList removed;
    for (const QJsonValue& value : *add) {
        auto entry = cleanEntry(value, list);
        if (!entry) {
            return Refusal{400, "Malformed entry in \"add\""};
        }
        // Ids sent with new entries are discarded; addLocked always assigns a fresh one.
        entry->remove(QStringLiteral("id"));
        added.append(*entry);
    }
    for (const QJsonValue& value : *update) {
        const auto entry = cleanEntry(value, list);
        // Updates must name their entry, so an entry without a string "id" refuses the request.
        if (!entry || !entry->value(QStringLiteral("id")).isString()) {
            return Refusal{400, "Malformed entry in \"update\""};
        }
        updated.append(*entry);
    }
    for (const QJsonValue& value : *remove) {
        if (!value.isString()) {
            return Refusal{400, "\"remove\" must hold ids"};
        }
        removed.append(value.toString());
    }

    // All parsing is done before this point, so the mutex is held only while ids are looked up and
    // the list is replaced.
    QMutexLocker lock(&m_mutex);
    // Works on a copy, so an early return on an unknown id leaves the stored list unchanged.
    QList<QJsonObject> entries = (list == List::Substitutions ? m_substitutions : m_vocabulary).value(user);
    for (const QJsonObject& entry : updated) {
        const QString id = entry.value(QStringLiteral("id")).toString();
        const qsizetype at = indexOfId(entries, id);
        if (at < 0) {
            return Refusal{404, "No entry with id " + id.toUtf8()};
        }
        // An update replaces the whole entry with the cleaned one; keys it omits are gone
        // afterwards and no owner is filled in.
        entries[at] = entry;
    }
    // Removals run after updates, so an id both updated and removed ends up removed; removing the
    // same id twice refuses the request with 404.
    for (const QString& id : removed) {
        const qsizetype at = indexOfId(entries, id);
        if (at < 0) {
            return Refusal{404, "No entry with id " + id.toUtf8()};
        }
        entries.removeAt(at);
    }
    (list == List::Substitutions ? m_substitutions : m_vocabulary).insert(user, entries);
    // Adds come last, so their fresh ids can never be named by this request's update or remove
    // lists.
    for (const QJsonObject& entry : added) {
        addLocked(user, list, entry);
    }
    return std::nullopt;
}

void UserListStore::clear()
{
    QMutexLocker lock(&m_mutex);
    m_substitutions.clear();
    m_vocabulary.clear();
}

void SubstitutionVocabularyRoutes::install(ZeduStandIn& standIn)
{
    auto store = std::make_shared<UserListStore>();
    {
        Registry& known = registry();
        QMutexLocker lock(&known.mutex);
        known.stores.insert(&standIn, store);
    }
    const ZeduStandIn* key = &standIn;
    QObject::connect(&standIn, &QObject::destroyed, [key] {
        Registry& known = registry();
        QMutexLocker lock(&known.mutex);
        known.stores.remove(key);
    });

    AccountStore* accounts = &standIn.accounts();
    // The account named in the path must be the one whose credentials came; the reply when it is not.
    const auto refusal = [accounts](const StandInRequest& request) -> std::optional<StandInReply> {
        const auto account = accounts->authenticate(request.header("Authorization"));
        if (!account) {
            return StandInReply::text(401, AccountRoutes::InvalidCredentials);
        }
        // The {user} segment is compared with the signed-in account, so valid credentials for "a"
        // on /accounts/b/… give 403.
        if (account->user != request.params.value(QStringLiteral("user"))) {
            return StandInReply::text(403, "AccessDeniedException");
        }
        return std::nullopt;
    };
    const auto addList = [&standIn, store, refusal](const QString& path, List list, const QString& getName,
                                                    const QString& postName) {
        standIn.addSimpleRoute("GET", path, getName, [store, refusal, list](const StandInRequest& request) {
            if (auto refused = refusal(request)) {
                return *refused;
            }
            // Answers the user's current list as a JSON array, empty when the user has none.
            return StandInReply::json(200, compact(store->entries(request.params.value(QStringLiteral("user")), list)));
        });
        standIn.addSimpleRoute("POST", path, postName, [store, refusal, list](const StandInRequest& request) {
            if (auto refused = refusal(request)) {
                return *refused;
            }
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
            // Both malformed JSON and a top-level array or value are refused with 400 before the
            // store is touched.
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                return StandInReply::text(400, "Body must be a JSON object");
            }
            const QString user = request.params.value(QStringLiteral("user"));
            // A refusal carries its own status, 400 or 404, and text into a plain-text reply.
            if (const auto refused = store->apply(user, list, document.object())) {
                return StandInReply::text(refused->status, refused->text);
            }
            // On success the reply is the whole list after the change, with the ids given to new
            // entries.
            return StandInReply::json(200, compact(store->entries(user, list)));
        });
    };
    addList(QStringLiteral("/SCVmcServices/rest/accounts/{user}/substitutions"), List::Substitutions, SubstitutionsGet,
            SubstitutionsPost);
    addList(QStringLiteral("/SCVmcServices/rest/accounts/{user}/vocabulary"), List::Vocabulary, VocabularyGet,
            VocabularyPost);
}

UserListStore& SubstitutionVocabularyRoutes::lists(ZeduStandIn& standIn)
{
    Registry& known = registry();
    QMutexLocker lock(&known.mutex);
    return *known.stores.value(&standIn);
}

void SubstitutionVocabularyRoutes::addDemoEntries(ZeduStandIn& standIn, const QString& user)
{
    UserListStore& store = lists(standIn);
    const auto substitution = [&](const char* spoken, const char* written) {
        store.add(user, List::Substitutions,
                  {{QStringLiteral("spoken"), QString::fromUtf8(spoken)},
                   {QStringLiteral("written"), QString::fromUtf8(written)},
                   {QStringLiteral("type"), QStringLiteral("Literal")}});
    };
    // No ownerName is given, so each entry is owned by user, and each gets the next "sub-" or
    // "voc-" id.
    substitution("my signature", "Dr. Demo, General Practice");
    substitution("normal exam", "Physical examination within normal limits.");
    substitution("b i d", "twice daily");
    const auto word = [&](const char* written, const char* soundsLike) {
        store.add(user, List::Vocabulary,
                  {{QStringLiteral("written"), QString::fromUtf8(written)},
                   {QStringLiteral("soundsLike"), QString::fromUtf8(soundsLike)}});
    };
    word("Quillmarsh", "quill marsh");
    word("zEdu", "zee edu");
    word("acetaminophen", "a seet a min o fen");
}
