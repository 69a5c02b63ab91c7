#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "account/RecoveryNetworkService.h"
#include "core/NetworkService.h"

// What the sign-in, recovery and change-password windows ask of the service. The standard implementation goes
// through NetworkService and RecoveryNetworkService; tests put a scripted one in its place. Every completion runs
// exactly once, on the main thread; a call refused before anything is sent may complete before it returns.
class AccountNetwork
{
public:
    virtual ~AccountNetwork() = default;

    virtual void checkLoginCredentials(const QString& username, const QString& password, const QString& loginServer,
                                       NetworkService::LoginCompletion completion) = 0;
    virtual void getAccountProperties(const QString& username, const QString& password, const QString& loginServer,
                                      NetworkService::ResponseCompletion completion) = 0;
    virtual void updateUserPassword(const QString& newpassword, const std::optional<QString>& oldpassword,
                                    bool changeRequired, NetworkService::PasswordCompletion completion,
                                    const std::optional<NetworkService::UnstoredAccount>& unstored) = 0;
    virtual void requestUsername(const QString& server, const QString& email,
                                 RecoveryNetworkService::Completion completion) = 0;
    virtual void requestPasswordRecovery(const QString& server, const QString& username,
                                         RecoveryNetworkService::Completion completion) = 0;

    // The process-wide implementation over the shared REST clients.
    static AccountNetwork& standard();
};
