#pragma once

#include <QString>
#include <functional>

class HttpClient;
struct HttpRequest;

// The recovery resource of an environment: mails a user the names registered for an address, or a password-reset
// message for a user name. Only the reply's status counts; the service does the mailing. The stored credentials go
// along only to the environment they were stored for: the user may ask another one. Main thread; every completion
// runs exactly once, on the main thread.
class RecoveryNetworkService
{
public:
    // The HTTP status, or 0 when no reply came.
    using Completion = std::function<void(int status)>;

    explicit RecoveryNetworkService(HttpClient& client);

    // GET server + "/SCVmcServices/rest/recovery" with the address in the query ("email").
    void requestUsername(const QString& server, const QString& email, Completion completion);
    // POST server + "/SCVmcServices/rest/recovery" with the user name as a form body ("username").
    void requestPasswordRecovery(const QString& server, const QString& username, Completion completion);

    static QString recoveryPath() { return QStringLiteral("/SCVmcServices/rest/recovery"); }

private:
    // Sends `request` and answers its status alone.
    void sendForStatus(HttpRequest request, Completion completion);

    HttpClient& m_client;
};
