#include "lists/SubstitutionsNetworkService.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/DataManager.h"
#include "core/DialogHelpers.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "lists/UserListRequests.h"

namespace {
const QString kList = QStringLiteral("substitutions");
}

SubstitutionsNetworkService::SubstitutionsNetworkService(HttpClient& client, QObject* parent)
    : QObject(parent), m_client(client)
{
}

SubstitutionsNetworkService& SubstitutionsNetworkService::shared()
{
    static QPointer<SubstitutionsNetworkService> instance;
    if (!instance) {
        instance = new SubstitutionsNetworkService(HttpClient::shared(), QCoreApplication::instance());
    }
    return *instance;
}

void SubstitutionsNetworkService::getSubstitutions(FetchCompletion completion)
{
    const std::optional<QString> user = UserListRequests::signedInUserName();
    if (!user) {
        return;
    }
    HttpRequest request = UserListRequests::fetchRequest(UserListRequests::listURL(*user, kList));
    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        std::optional<QList<Substitutions>> list;
        if (UserListRequests::fetchAnswered(response)) {
            list = Substitutions::listFromJson(response.body);
        }
        if (list) {
            DataManager::shared().substitutionList = std::move(*list);
        } else {
            LOG_WARNING(QStringLiteral("Substitution list not received: ") + response.description());
            DialogHelpers::showAlert(
                QStringLiteral("Error"),
                QStringLiteral(
                    "Error retrieving substitutions. If internet connection is OK, please log out and try again"));
        }
        if (completion) {
            completion(list.has_value());
        }
    });
}

bool SubstitutionsNetworkService::modifySubstitutions(const Modify_Substitutions& modify, ChangeCompletion completion)
{
    const std::optional<QString> user = UserListRequests::signedInUserName();
    if (!user) {
        return false;
    }
    HttpRequest request = UserListRequests::changeRequest(UserListRequests::listURL(*user, kList), modify.toJson());
    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        if (completion) {
            completion(UserListRequests::changeResult(response));
        }
    });
    return true;
}

bool SubstitutionsNetworkService::deleteSubstitution(const QString& id, ChangeCompletion completion)
{
    return modifySubstitutions(Modify_Substitutions::removing(id), std::move(completion));
}
