/*
 * Supplies the default AccountNetwork as a private final class. It forwards sign-in checks,
 * account properties and password updates to the shared NetworkService. Username and password
 * recovery go to its own RecoveryNetworkService, built on the shared HttpClient. standard()
 * returns one function-local instance made on first use.
 */
#include "account/AccountNetwork.h"

#include "core/HttpClient.h"

namespace {

class StandardAccountNetwork final : public AccountNetwork
{
public:
    // The recovery service is bound to the shared HttpClient once, when standard() first builds
    // the instance.
    StandardAccountNetwork() : m_recovery(HttpClient::shared()) {}

    void checkLoginCredentials(const QString& username, const QString& password, const QString& loginServer,
                               NetworkService::LoginCompletion completion) override
    {
        NetworkService::shared().checkLoginCredentials(username, password, loginServer, std::move(completion));
    }
    void getAccountProperties(const QString& username, const QString& password, const QString& loginServer,
                              NetworkService::ResponseCompletion completion) override
    {
        NetworkService::shared().getAccountProperties(username, password, loginServer, std::move(completion));
    }
    // unstored is passed through unchanged; NetworkService decides how it is used.
    void updateUserPassword(const QString& newpassword, const std::optional<QString>& oldpassword, bool changeRequired,
                            NetworkService::PasswordCompletion completion,
                            const std::optional<NetworkService::UnstoredAccount>& unstored) override
    {
        NetworkService::shared().updateUserPassword(newpassword, oldpassword, changeRequired, std::move(completion),
                                                    unstored);
    }
    void requestUsername(const QString& server, const QString& email,
                         RecoveryNetworkService::Completion completion) override
    {
        m_recovery.requestUsername(server, email, std::move(completion));
    }
    void requestPasswordRecovery(const QString& server, const QString& username,
                                 RecoveryNetworkService::Completion completion) override
    {
        m_recovery.requestPasswordRecovery(server, username, std::move(completion));
    }

private:
    RecoveryNetworkService m_recovery;
};

} // namespace

AccountNetwork& AccountNetwork::standard()
{
    // Initialization of a function-local static happens once even with concurrent first calls, and
    // the instance lives until the program ends, so callers may keep the reference.
    static StandardAccountNetwork instance;
    return instance;
}
