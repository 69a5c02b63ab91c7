/*
 * Packs the log file into a zip archive and posts it to the account service. zipItem checks the
 * item and the target, loads libzip through the lazy library and drives a ZipWriter. The ZipWriter
 * opens the archive, adds folder and file entries (addTree for whole folders) and closes it,
 * discarding the archive on any early exit. uploadCurrentLog flushes the logger, zips the current
 * log into the private temporary folder and hands the archive to uploadLogsToServer, whose
 * completion removes it again. Every path reports through complete(), with 999 standing for no
 * HTTP reply.
 */
#include "core/LoggingNetworkService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <vector>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/LibzipFunctions.h"
#include "core/Log.h"
#include "core/NetworkHeadersHelper.h"
#include "core/NetworkService.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"

namespace {

// Builds one archive. The bytes of every entry stay alive here until the archive is written.
class ZipWriter
{
public:
    explicit ZipWriter(const LibzipFunctions& zip) : m_zip(zip) {}
    // An archive still open here was never closed successfully, so zip_discard drops it without
    // writing the file.
    ~ZipWriter()
    {
        if (m_archive) {
            m_zip.zip_discard(m_archive);
        }
    }

    bool open(const QString& path, QString& error)
    {
        int code = 0;
        // ZIP_EXCL makes libzip refuse an existing file. On failure only an integer code is
        // available, so it is turned into text through a temporary zip_error_t.
        m_archive = m_zip.zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
        if (!m_archive) {
            zip_error_t zipError;
            m_zip.zip_error_init_with_code(&zipError, code);
            error = QString::fromUtf8(m_zip.zip_error_strerror(&zipError));
            m_zip.zip_error_fini(&zipError);
            return false;
        }
        return true;
    }

    bool addFolder(const QString& name, QString& error)
    {
        if (m_zip.zip_dir_add(m_archive, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0) {
            error = QString::fromUtf8(m_zip.zip_strerror(m_archive));
            return false;
        }
        return true;
    }

    bool addFile(const QString& name, const QString& sourcePath, QString& error)
    {
        QFile file(sourcePath);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return false;
        }
        m_contents.push_back(file.readAll());
        const QByteArray& bytes = m_contents.back();
        // The final 0 tells libzip not to free the bytes. They stay owned by m_contents and must
        // outlive zip_close, which is when libzip reads them.
        zip_source_t* source = m_zip.zip_source_buffer(m_archive, bytes.constData(), bytes.size(), 0);
        // A source that zip_file_add rejects still belongs to the caller and is freed here; a
        // source it accepts belongs to the archive.
        if (!source || m_zip.zip_file_add(m_archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source) {
                m_zip.zip_source_free(source);
            }
            error = QString::fromUtf8(m_zip.zip_strerror(m_archive));
            return false;
        }
        return true;
    }

    bool close(QString& error)
    {
        if (m_zip.zip_close(m_archive) < 0) {
            error = QString::fromUtf8(m_zip.zip_strerror(m_archive));
            return false;
        }
        // The handle is cleared only after success, so the destructor still discards an archive
        // whose close failed.
        m_archive = nullptr;
        return true;
    }

private:
    const LibzipFunctions& m_zip;
    zip_t* m_archive = nullptr;
    // A deque would do as well; QByteArray's data does not move when the vector grows.
    std::vector<QByteArray> m_contents;
};

// Entry names are relative to the folder and placed under topName: for folder /tmp/logs with
// topName logs, /tmp/logs/a/b.log becomes logs/a/b.log. Hidden entries are included, symbolic
// links are skipped, and the first failing entry stops the walk.
bool addTree(ZipWriter& writer, const QString& folder, const QString& topName, QString& error)
{
    if (!writer.addFolder(topName, error)) {
        return false;
    }
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = topName + QLatin1Char('/') + root.relativeFilePath(path);
        const bool added = it.fileInfo().isDir() ? writer.addFolder(name, error) : writer.addFile(name, path, error);
        if (!added) {
            return false;
        }
    }
    return true;
}

// Calling an empty std::function would throw, so a missing completion is simply skipped.
void complete(const LoggingNetworkService::Completion& completion, bool ok, int code)
{
    if (completion) {
        completion(ok, code);
    }
}

} // namespace

ZipResult zipItem(const QString& item, const QString& destination)
{
    return zipItem(item, destination, LibzipFunctions::library());
}

ZipResult zipItem(const QString& item, const QString& destination, LazyLibrary<LibzipFunctions>& library)
{
    const QFileInfo info(item);
    // With no destination given, /var/x/app.log is zipped to /var/x/app.log.zip.
    const QString target = destination.isEmpty() ? info.absoluteFilePath() + QStringLiteral(".zip") : destination;
    if (!info.exists()) {
        return {std::nullopt, QStringLiteral("No such file or folder: ") + item};
    }
    if (QFileInfo::exists(target)) {
        return {std::nullopt, QStringLiteral("The archive already exists: ") + target};
    }

    QString error;
    const LibzipFunctions* zip = library.functions(&error);
    if (!zip) {
        return {std::nullopt, error};
    }
    ZipWriter writer(*zip);
    if (!writer.open(target, error)) {
        return {std::nullopt, error};
    }
    bool added = false;
    if (info.isDir()) {
        added = addTree(writer, info.absoluteFilePath(), info.fileName(), error);
    } else {
        // A lone file goes under a folder named by an upper-case UUID without braces, for example
        // <UUID>/app.log.
        const QString folder = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        added = writer.addFolder(folder, error) &&
                writer.addFile(folder + QLatin1Char('/') + info.fileName(), info.absoluteFilePath(), error);
    }
    // A failed entry or close removes whatever this call created at the target, so a later call
    // does not hit the existing-archive check.
    if (!added || !writer.close(error)) {
        QFile::remove(target);
        return {std::nullopt, error};
    }
    Paths::makePrivateFile(target);
    return {target, QString()};
}

LoggingNetworkService::LoggingNetworkService(HttpClient& client, QObject* parent) : QObject(parent), m_client(client) {}

LoggingNetworkService& LoggingNetworkService::shared()
{
    // QPointer becomes null when the application object deletes its child, so a later call builds
    // a fresh service.
    static QPointer<LoggingNetworkService> instance;
    if (!instance) {
        instance = new LoggingNetworkService(HttpClient::shared(), QCoreApplication::instance());
    }
    return *instance;
}

QString LoggingNetworkService::currentLogFile()
{
    return Paths::logFolder() + QLatin1Char('/') + Log::identifier() + QStringLiteral(".log");
}

void LoggingNetworkService::uploadLogsToServer(const QString& file, Completion completion)
{
    const auto& credentials = DataManager::shared().userCredentials;
    if (!credentials) {
        LOG_ERROR(QStringLiteral("Unable to get username. Can't upload logs"));
        complete(completion, false, noReplyCode);
        return;
    }
    HttpRequest request;
    request.url =
        NetworkService::baseURL() + NetworkService::accountPath(credentials->userName) + QStringLiteral("/logs");
    request.method = HttpMethod::Post;
    request.headers = NetworkHeadersHelper::getGzipHeaders();

    QFile archive(file);
    if (!archive.open(QIODevice::ReadOnly)) {
        LOG_ERROR(QStringLiteral("Error uploading data. ") + archive.errorString());
        complete(completion, false, noReplyCode);
        return;
    }
    request.body = archive.readAll();
    archive.close();
    // A status outside 2xx is a failed upload, whatever the service sent with it.
    request.validate = true;

    LOG_INFO(QStringLiteral("Uploading logfile ") + QUrl::fromLocalFile(file).toString() + QStringLiteral("..."));
    // Without a reply there is no meaningful status, so the callback reports 999 instead.
    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        complete(completion, response.success, response.hasReply() ? response.status : noReplyCode);
    });
}

void LoggingNetworkService::uploadCurrentLog(Completion completion)
{
    // This is checked here as well so that no archive is made for a user who could not upload it.
    if (!DataManager::shared().userCredentials) {
        LOG_ERROR(QStringLiteral("Unable to get username. Can't upload logs"));
        complete(completion, false, noReplyCode);
        return;
    }
    // Lines still queued for the file belong in the archive.
    log().flush();
    const QString folder = Paths::privateTempFolder();
    const QString destination = folder + QLatin1Char('/') +
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".zip");
    // An empty temporary folder path is treated as a zip error, which completes with (false, 999).
    const ZipResult zipped = folder.isEmpty() ? ZipResult{std::nullopt, QStringLiteral("No temporary folder")}
                                              : zipItem(currentLogFile(), destination);
    if (!zipped.ok()) {
        LOG_ERROR(QStringLiteral("Error zipping logfile: ") + zipped.error);
        complete(completion, false, noReplyCode);
        return;
    }
    const QString archive = *zipped.path;
    // The wrapper removes the archive whatever the outcome, including an unreadable file that
    // uploadLogsToServer rejects at once.
    uploadLogsToServer(archive, [archive, completion = std::move(completion)](bool ok, int code) {
        QFile::remove(archive);
        complete(completion, ok, code);
    });
}
