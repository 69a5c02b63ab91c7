/*
 * Specialises UserListNetworkService for vocabulary, passing it the resource name and the log and
 * alert texts. A fetch parses the reply body into Vocabulary entries and stores them in
 * DataManager. Changes are sent as Modify_Vocabulary JSON through sendChange, and a delete is
 * simply the change built by Modify_Vocabulary::removing.
 */
#include "lists/VocabularyNetworkService.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/DataManager.h"
#include "core/HttpClient.h"

VocabularyNetworkService::VocabularyNetworkService(HttpClient& client, QObject* parent)
    : UserListNetworkService(
          client,
          {QStringLiteral("vocabulary"), QStringLiteral("Vocabulary not received: "),
           QStringLiteral("Error retrieving vocabularies. If internet connection is OK, please log out and try again")},
          parent)
{
}

VocabularyNetworkService& VocabularyNetworkService::shared()
{
    // The QPointer is cleared if the instance, owned by the application object, is destroyed. A
    // later call then builds a new instance rather than returning a dangling reference.
    static QPointer<VocabularyNetworkService> instance;
    if (!instance) {
        instance = new VocabularyNetworkService(HttpClient::shared(), QCoreApplication::instance());
    }
    return *instance;
}

void VocabularyNetworkService::getVocabulary(FetchCompletion completion)
{
    // The first lambda stores a list only when the body parses and reports whether it did; the
    // second turns that flag into success or serverError. A body that does not parse as a list
    // therefore reports serverError.
    fetchList(
        [](const QByteArray& body) {
            std::optional<QList<Vocabulary>> list = Vocabulary::listFromJson(body);
            if (list) {
                DataManager::shared().vocabularyList = std::move(*list);
            }
            return list.has_value();
        },
        [completion = std::move(completion)](bool stored) {
            // A default-constructed completion is allowed and simply skipped.
            if (completion) {
                completion(stored ? HTTPStatusCode::ResponseType::success : HTTPStatusCode::ResponseType::serverError);
            }
        });
}

bool VocabularyNetworkService::modifyVocabulary(const Modify_Vocabulary& modify, ChangeCompletion completion)
{
    return sendChange(modify.toJson(), std::move(completion));
}

bool VocabularyNetworkService::deleteVocabulary(const QString& id, ChangeCompletion completion)
{
    return modifyVocabulary(Modify_Vocabulary::removing(id), std::move(completion));
}
