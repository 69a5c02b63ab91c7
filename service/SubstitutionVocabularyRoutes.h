#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <optional>

class ZeduStandIn;

// The substitution and vocabulary lists the stand-in keeps per account, for the life of the stand-in (clear() does
// not forget them, as the service would not). Entries are kept as the JSON objects the routes serve. Safe to use
// from any thread: tests seed and inspect it while the stand-in runs on its own thread.
class UserListStore
{
public:
    enum class List { Substitutions, Vocabulary };

    QList<QJsonObject> entries(const QString& user, List list) const;
    void setEntries(const QString& user, List list, const QList<QJsonObject>& entries);
    // Adds an entry as the service would: a new id, the user as its owner unless one is given.
    QJsonObject add(const QString& user, List list, const QJsonObject& entry);

    // Applies a change request {"add": [...], "update": [...], "remove": [ids]} as a whole or not at all. The
    // reply's status and text when it is refused: 400 for a malformed request, 404 for an id the list lacks.
    struct Refusal
    {
        int status = 400;
        QByteArray text;
    };
    std::optional<Refusal> apply(const QString& user, List list, const QJsonObject& change);

    // Forgets every list of every account.
    void clear();

    // The keys an entry of the list may carry; others are dropped on the way in.
    static QStringList keys(List list);

private:
    QJsonObject addLocked(const QString& user, List list, const QJsonObject& entry);

    mutable QMutex m_mutex;
    QHash<QString, QList<QJsonObject>> m_substitutions;
    QHash<QString, QList<QJsonObject>> m_vocabulary;
    quint64 m_nextId = 1;
};

// The routes of the two lists, under the account as the account routes are: a GET answers the list as a JSON
// array; a POST applies a change request and answers the new list. Both check HTTP Basic credentials (401) and
// that the account in the path is the one signed in (403).
class SubstitutionVocabularyRoutes
{
public:
    // Route names, for requests(), lastRequest() and setFault().
    static const QString SubstitutionsGet;  // GET  /SCVmcServices/rest/accounts/{user}/substitutions
    static const QString SubstitutionsPost; // POST /SCVmcServices/rest/accounts/{user}/substitutions
    static const QString VocabularyGet;     // GET  /SCVmcServices/rest/accounts/{user}/vocabulary
    static const QString VocabularyPost;    // POST /SCVmcServices/rest/accounts/{user}/vocabulary

    static void install(ZeduStandIn& standIn);
    // The lists of a stand-in these routes are installed on.
    static UserListStore& lists(ZeduStandIn& standIn);
    // The few entries of each list the demo account starts with.
    static void addDemoEntries(ZeduStandIn& standIn, const QString& user);
};
