#include "lists/VocabularyNetworkService.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/DataManager.h"
#include "core/DialogHelpers.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "lists/UserListRequests.h"

namespace {
const QString kList = QStringLiteral("vocabulary");
}

VocabularyNetworkService::VocabularyNetworkService(HttpClient& client, QObject* parent)
    : QObject(parent), m_client(client)
{
}

VocabularyNetworkService& VocabularyNetworkService::shared()
{
    static QPointer<VocabularyNetworkService> instance;
    if (!instance) {
        instance = new VocabularyNetworkService(HttpClient::shared(), QCoreApplication::instance());
    }
    return *instance;
}

void VocabularyNetworkService::getVocabulary(FetchCompletion completion)
{
    const std::optional<QString> user = UserListRequests::signedInUserName();
    if (!user) {
        return;
    }
    HttpRequest request = UserListRequests::fetchRequest(UserListRequests::listURL(*user, kList));
    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        std::optional<QList<Vocabulary>> list;
        if (UserListRequests::fetchAnswered(response)) {
            list = Vocabulary::listFromJson(response.body);
        }
        if (list) {
            DataManager::shared().vocabularyList = std::move(*list);
        } else {
            LOG_WARNING(QStringLiteral("Vocabulary not received: ") + response.description());
            DialogHelpers::showAlert(
                QStringLiteral("Error"),
                QStringLiteral(
                    "Error retrieving vocabularies. If internet connection is OK, please log out and try again"));
        }
        if (completion) {
            completion(list ? HTTPStatusCode::ResponseType::success : HTTPStatusCode::ResponseType::serverError);
        }
    });
}

bool VocabularyNetworkService::modifyVocabulary(const Modify_Vocabulary& modify, ChangeCompletion completion)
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

bool VocabularyNetworkService::deleteVocabulary(const QString& id, ChangeCompletion completion)
{
    return modifyVocabulary(Modify_Vocabulary::removing(id), std::move(completion));
}
