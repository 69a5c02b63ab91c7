#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/HttpClient.h"

struct LibzipFunctions;
template <typename Api> class LazyLibrary;

// The outcome of zipItem(): the archive's path, or an error text.
struct ZipResult
{
    std::optional<QString> path;
    QString error;

    bool ok() const { return path.has_value(); }
};

// Zips a file or a folder. The archive goes to `destination`, or next to the item under its name + ".zip". A folder
// is stored with itself as the top entry; a single file inside a folder named by a fresh UUID. An existing
// destination is never overwritten. The archive is readable by its owner only.
ZipResult zipItem(const QString& item, const QString& destination = QString());
// The same with libzip from `library`; without it the result is the library's error.
ZipResult zipItem(const QString& item, const QString& destination, LazyLibrary<LibzipFunctions>& library);

// Sends the log to the account service for support staff to read.
class LoggingNetworkService : public QObject
{
    Q_OBJECT
public:
    // (uploaded, the HTTP status or 999 when no reply came)
    using Completion = std::function<void(bool, int)>;
    static constexpr int noReplyCode = 999;

    explicit LoggingNetworkService(HttpClient& client, QObject* parent = nullptr);
    static LoggingNetworkService& shared();

    // POSTs the archive's bytes as they are to loginServer + "/SCVmcServices/rest/accounts/<user>/logs" for the
    // signed-in user. Only a 2xx reply counts as uploaded. No signed-in user or an unreadable file completes at once
    // with (false, 999). The completion runs exactly once; the file is left where it is.
    void uploadLogsToServer(const QString& file, Completion completion);

    // Zips the current log file into the private temporary folder, uploads it and removes the archive again.
    void uploadCurrentLog(Completion completion);

    // The file the logger writes to.
    static QString currentLogFile();

private:
    HttpClient& m_client;
};
