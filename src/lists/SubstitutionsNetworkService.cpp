/*
 * Specialises the shared list client for the substitutions list. The path segment and the
 * fetch-failure texts go to the base class. The store step decodes the body and replaces
 * DataManager's cached list, returning false when it does not decode. Deletes are sent as removing
 * change requests.
 */
#include "lists/SubstitutionsNetworkService.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/DataManager.h"
#include "core/HttpClient.h"

SubstitutionsNetworkService::SubstitutionsNetworkService(HttpClient& client, QObject* parent)
    : UserListNetworkService(
          client,
          {QStringLiteral("substitutions"), QStringLiteral("Substitution list not received: "),
           QStringLiteral(
               "Error retrieving substitutions. If internet connection is OK, please log out and try again")},
          parent)
{
}

SubstitutionsNetworkService& SubstitutionsNetworkService::shared()
{
    // Created on first use with the application object as parent; if that instance is ever
    // deleted, the QPointer empties and the next call creates a new one.
    static QPointer<SubstitutionsNetworkService> instance;
    if (!instance) {
        instance = new SubstitutionsNetworkService(HttpClient::shared(), QCoreApplication::instance());
    }
    return *instance;
}

void SubstitutionsNetworkService::getSubstitutions(FetchCompletion completion)
{
    fetchList(
        [](const QByteArray& body) {
            std::optional<QList<Substitutions>> list = Substitutions::listFromJson(body);
            if (list) {
                DataManager::shared().substitutionList = std::move(*list);
            }
            return list.has_value();
        },
        [completion = std::move(completion)](bool stored) {
            if (completion) {
                completion(stored);
            }
        });
}

bool SubstitutionsNetworkService::modifySubstitutions(const Modify_Substitutions& modify, ChangeCompletion completion)
{
    return sendChange(modify.toJson(), std::move(completion));
}

bool SubstitutionsNetworkService::deleteSubstitution(const QString& id, ChangeCompletion completion)
{
    return modifySubstitutions(Modify_Substitutions::removing(id), std::move(completion));
}
