/*
 * Stands in for the account service in tests by turning each of its five request methods into an
 * entry in a public list that holds the arguments and the completion the caller passed. Nothing
 * runs until a test calls an answer method. Each answer method takes the oldest entry not yet
 * answered, tracked by a per-list counter, and invokes its completion with the reply the test
 * chose. The two recovery lists have no answer method or counter, so tests can only inspect those
 * requests. Tests compare list sizes or unanswered counts before and after an action to see
 * whether a request went out.
 */
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "account/AccountNetwork.h"
#include "core/SignInRecords.h"

// A scripted account service: every call is recorded and waits until the test answers it, so a test decides when
// (and whether) each completion runs.
class FakeAccountNetwork : public AccountNetwork
{
public:
    // One recorded sign-in check, kept whole so that answerLogin can later run its completion with
    // the reply a test chooses.
    struct LoginCall
    {
        QString username;
        QString password;
        QString loginServer;
        NetworkService::LoginCompletion completion;
    };
    struct PropertiesCall
    {
        QString username;
        QString password;
        QString loginServer;
        NetworkService::ResponseCompletion completion;
    };
    // oldpassword and unstored are optional and are copied as given, so a test can check whether
    // the caller supplied an account that is not stored yet.
    struct PasswordCall
    {
        QString newpassword;
        std::optional<QString> oldpassword;
        bool changeRequired = false;
        NetworkService::PasswordCompletion completion;
        std::optional<NetworkService::UnstoredAccount> unstored;
    };
    struct RecoveryCall
    {
        QString server;
        QString value;
        RecoveryNetworkService::Completion completion;
    };

    void checkLoginCredentials(const QString& username, const QString& password, const QString& loginServer,
                               NetworkService::LoginCompletion completion) override
    {
        // The completion is moved into the list and nothing answers it here, so the caller stays
        // waiting until a test calls answerLogin.
        logins.append({username, password, loginServer, std::move(completion)});
    }
    void getAccountProperties(const QString& username, const QString& password, const QString& loginServer,
                              NetworkService::ResponseCompletion completion) override
    {
        properties.append({username, password, loginServer, std::move(completion)});
    }
    void updateUserPassword(const QString& newpassword, const std::optional<QString>& oldpassword, bool changeRequired,
                            NetworkService::PasswordCompletion completion,
                            const std::optional<NetworkService::UnstoredAccount>& unstored) override
    {
        passwordChanges.append({newpassword, oldpassword, changeRequired, std::move(completion), unstored});
    }
    void requestUsername(const QString& server, const QString& email,
                         RecoveryNetworkService::Completion completion) override
    {
        usernameRequests.append({server, email, std::move(completion)});
    }
    void requestPasswordRecovery(const QString& server, const QString& username,
                                 RecoveryNetworkService::Completion completion) override
    {
        passwordRequests.append({server, username, std::move(completion)});
    }

    // Answers the oldest unanswered sign-in check.
    void answerLogin(const std::optional<LoginCodable>& record, int status, const std::optional<QString>& error)
    {
        // At least one login must be unanswered, or at() goes out of range. The entry is copied to
        // a local and the counter advances before the completion runs. A completion that sends
        // another check therefore appends to logins without disturbing the call being answered,
        // and that new check is the next one answerLogin reaches.
        LoginCall call = logins.at(m_loginsAnswered++);
        call.completion(record, status, error);
    }
    // Answers the oldest unanswered properties request with a status and body (status 0: no reply).
    void answerProperties(int status, const QByteArray& body)
    {
        PropertiesCall call = properties.at(m_propertiesAnswered++);
        HttpResponse response;
        response.status = status;
        response.body = body;
        // Status 0 stands for no reply at all, giving success false and a transport error. Any
        // other status, 404 or 500 included, counts as a reply that arrived, so success is true
        // and the caller has to judge the status and body itself.
        response.success = status != 0;
        response.error = status != 0 ? HttpResponse::Error::None : HttpResponse::Error::Transport;
        call.completion(response);
    }
    void answerPasswordChange(bool success, int status, const QString& message)
    {
        // Takes the oldest unanswered password change, by the same rule as answerLogin, and there
        // must be one.
        PasswordCall call = passwordChanges.at(m_passwordAnswered++);
        call.completion(success, status, message);
    }

    // size() returns qsizetype, hence the cast to int before subtracting the answered count.
    int unansweredLogins() const { return static_cast<int>(logins.size()) - m_loginsAnswered; }
    int unansweredProperties() const { return static_cast<int>(properties.size()) - m_propertiesAnswered; }
    int unansweredPasswordChanges() const { return static_cast<int>(passwordChanges.size()) - m_passwordAnswered; }

    // Public so that tests can read the arguments of any call, answered or not. The answer methods
    // never remove an entry, so indexes stay stable across answers.
    QList<LoginCall> logins;
    QList<PropertiesCall> properties;
    QList<PasswordCall> passwordChanges;
    QList<RecoveryCall> usernameRequests;
    QList<RecoveryCall> passwordRequests;

private:
    // Index of the next entry that the matching answer method will take.
    int m_loginsAnswered = 0;
    int m_propertiesAnswered = 0;
    int m_passwordAnswered = 0;
};
