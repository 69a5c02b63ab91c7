#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

#include "lists/HTTPStatusCode.h"

class HttpClient;

// What the REST clients of the user's lists share: the fetch into DataManager's cache and the sending of change
// requests, for one list under the signed-in account. Main thread only. Every call needs a signed-in user: without
// one the user is told, nothing is sent and the completion never runs. Otherwise the completion runs exactly once, on
// the main thread. The subclasses name the list and decode its records.
class UserListNetworkService : public QObject
{
    Q_OBJECT
public:
    using ChangeCompletion = std::function<void(HTTPStatusCode::ResponseType)>;

    // The list's names and texts.
    struct Names
    {
        // The last segment of the list's address.
        QString list;
        // Logged before the reply when a fetch fails.
        QString fetchFailedLog;
        // The alert's message when a fetch fails.
        QString fetchFailedAlert;
    };

protected:
    UserListNetworkService(HttpClient& client, Names names, QObject* parent);

    // GET the list. Only a 2xx reply whose body store accepts (decodes and caches) counts; otherwise store is not
    // asked or refused it, and the user is alerted before done runs with false.
    void fetchList(std::function<bool(const QByteArray&)> store, std::function<void(bool)> done);
    // POST the change request. success only for a 2xx reply; clientError for 4xx; serverError for 5xx and when no
    // reply came. False when nothing was sent (nobody signed in); the completion then never runs.
    bool sendChange(const QJsonObject& change, ChangeCompletion completion);

private:
    HttpClient& m_client;
    Names m_names;
};
