#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <zip.h>

#include "LoopbackHttpServer.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/LibzipFunctions.h"
#include "core/LoggingNetworkService.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"

namespace {

// Every entry of an archive: name -> contents (folders map to empty contents). Empty when it is not a zip.
std::map<std::string, QByteArray> entriesOf(const QByteArray& archive)
{
    std::map<std::string, QByteArray> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.constData(), archive.size(), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        if (source) {
            zip_source_free(source);
        }
        zip_error_fini(&error);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, i, 0, &st);
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(zip, i, 0)) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        out[st.name] = data;
    }
    zip_close(zip);
    zip_error_fini(&error);
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(ZipItem, SingleFileGoesNextToItInAFolderOfItsOwn)
{
    QTemporaryDir dir;
    const QString item = dir.filePath(QStringLiteral("x.log"));
    writeFile(item, "line one\nline two\n");

    const ZipResult result = zipItem(item);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(*result.path, item + QStringLiteral(".zip"));
    EXPECT_EQ(QFileInfo(*result.path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Nothing else is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("x.log"), QStringLiteral("x.log.zip")}));

    const auto entries = entriesOf(readAll(*result.path));
    ASSERT_EQ(entries.size(), 2u);
    const std::string folder = entries.begin()->first;
    ASSERT_EQ(folder.size(), 37u) << folder; // a UUID and "/"
    EXPECT_EQ(entries.at(folder + "x.log"), "line one\nline two\n");
}

TEST(ZipItem, FolderIsStoredWithItselfOnTop)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("logs/a.txt")), "A");
    writeFile(dir.filePath(QStringLiteral("logs/sub/b.txt")), "B");
    const QString destination = dir.filePath(QStringLiteral("out.zip"));

    const ZipResult result = zipItem(dir.filePath(QStringLiteral("logs")), destination);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const auto entries = entriesOf(readAll(destination));
    const std::map<std::string, QByteArray> expected{
        {"logs/", ""}, {"logs/a.txt", "A"}, {"logs/sub/", ""}, {"logs/sub/b.txt", "B"}};
    EXPECT_EQ(entries, expected);
}

TEST(ZipItem, NeverOverwritesAndFailsWithoutAnArchive)
{
    QTemporaryDir dir;
    const QString item = dir.filePath(QStringLiteral("x.log"));
    writeFile(item, "data");
    const QString existing = dir.filePath(QStringLiteral("taken.zip"));
    writeFile(existing, "keep me");

    const ZipResult onExisting = zipItem(item, existing);
    EXPECT_FALSE(onExisting.ok());
    EXPECT_FALSE(onExisting.error.isEmpty());
    EXPECT_EQ(readAll(existing), "keep me");

    const ZipResult missing = zipItem(dir.filePath(QStringLiteral("absent.log")));
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("absent.log.zip"))));
}

// Without libzip no archive is made, and the error that the log uploads report says why.
TEST(ZipItem, WithoutLibzipFailsWithTheLibrarysError)
{
    QTemporaryDir dir;
    const QString item = dir.filePath(QStringLiteral("x.log"));
    writeFile(item, "data");
    const QString destination = dir.filePath(QStringLiteral("x.zip"));
    LazyLibrary<LibzipFunctions> absent("libquillmarsh-absent-zip.so.0");

    const ZipResult result = zipItem(item, destination, absent);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("The library libquillmarsh-absent-zip.so.0 cannot be loaded")))
        << result.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(destination));
}

struct UploadOutcome
{
    int calls = 0;
    bool ok = false;
    int code = -1;
};

class LoggingNetworkServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Defaults::set(SettingsKeys::loginServer, server.url(QString()));
        DataManager::shared().userCredentials =
            UserData{QStringLiteral("jane@x.org"), QStringLiteral("pw"), QStringLiteral("strong")};
    }
    void TearDown() override
    {
        DataManager::shared().resetForTesting();
        QFile::remove(LoggingNetworkService::currentLogFile());
    }
    LoggingNetworkService::Completion record()
    {
        return [this](bool ok, int code) {
            ++outcome.calls;
            outcome.ok = ok;
            outcome.code = code;
        };
    }
    void waitForCompletion()
    {
        ASSERT_TRUE(spinUntil([this] { return outcome.calls > 0; }));
        drainEvents();
        EXPECT_EQ(outcome.calls, 1);
    }
    QStringList archivesInTempFolder() const
    {
        return QDir(Paths::privateTempFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    }

    LoopbackHttpServer server;
    HttpClient client;
    LoggingNetworkService service{client};
    UploadOutcome outcome;
    QTemporaryDir dir;
};

TEST_F(LoggingNetworkServiceTest, UploadSendsTheArchiveBytesAsTheyAre)
{
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    writeFile(file, QByteArray("PK\x03\x04 not really", 15));
    server.answer(201, "Created", {}, {});
    service.uploadLogsToServer(file, record());
    waitForCompletion();

    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.code, 201);
    ASSERT_EQ(server.requests.size(), 1);
    const auto& r = server.requests.first();
    EXPECT_EQ(r.requestLine, "POST /SCVmcServices/rest/accounts/jane%40x.org/logs HTTP/1.1");
    // "jane@x.org:pw"
    const std::vector<std::string> headers{"Authorization: Basic amFuZUB4Lm9yZzpwdw==", "Accept: *",
                                           "Content-Type: application/x-gzip"};
    EXPECT_EQ(linesNamed(r.headerLines, headers), headers);
    EXPECT_EQ(r.body, readAll(file));
    // The caller's file stays where it is.
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(LoggingNetworkServiceTest, OnlyASuccessStatusCountsAsUploaded)
{
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    writeFile(file, "zip");
    struct Case
    {
        QString base;
        int status;
        bool ok;
        int code;
    };
    const Case cases[] = {
        {server.url(QString()), 200, true, 200},
        {server.url(QString()), 404, false, 404},
        {server.url(QString()), 500, false, 500},
        {refusedUrl(QString()), 0, false, 999},
    };
    for (const Case& c : cases) {
        outcome = {};
        Defaults::set(SettingsKeys::loginServer, c.base);
        server.answer(c.status, "Status", {}, "text");
        service.uploadLogsToServer(file, record());
        waitForCompletion();
        EXPECT_EQ(outcome.ok, c.ok) << c.status;
        EXPECT_EQ(outcome.code, c.code) << c.status;
    }
}

TEST_F(LoggingNetworkServiceTest, NoUserOrUnreadableFileFailsWithoutSending)
{
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    writeFile(file, "zip");
    DataManager::shared().userCredentials.reset();
    service.uploadLogsToServer(file, record());
    waitForCompletion();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, 999);

    outcome = {};
    DataManager::shared().userCredentials = UserData{QStringLiteral("jane"), QStringLiteral("pw"), {}};
    service.uploadLogsToServer(dir.filePath(QStringLiteral("missing.zip")), record());
    waitForCompletion();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, 999);

    drainEvents();
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(LoggingNetworkServiceTest, CurrentLogIsZippedUploadedAndTheArchiveRemoved)
{
    writeFile(LoggingNetworkService::currentLogFile(), "2024-01-01 10:00:00.000 [Info] [x] > hello\n");
    server.answer(201, "Created", {}, {});
    service.uploadCurrentLog(record());
    waitForCompletion();

    EXPECT_TRUE(outcome.ok);
    ASSERT_EQ(server.requests.size(), 1);
    const auto entries = entriesOf(server.requests.first().body);
    ASSERT_EQ(entries.size(), 2u);
    const QString logName = QFileInfo(LoggingNetworkService::currentLogFile()).fileName();
    EXPECT_EQ(std::prev(entries.end())->second, "2024-01-01 10:00:00.000 [Info] [x] > hello\n");
    EXPECT_TRUE(QString::fromStdString(std::prev(entries.end())->first).endsWith(QLatin1Char('/') + logName));
    EXPECT_TRUE(archivesInTempFolder().isEmpty());

    // A failed upload removes its archive too.
    outcome = {};
    server.answer(500, "Error", {}, {});
    service.uploadCurrentLog(record());
    waitForCompletion();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, 500);
    EXPECT_TRUE(archivesInTempFolder().isEmpty());
}

TEST_F(LoggingNetworkServiceTest, MissingLogFailsWithoutSending)
{
    QFile::remove(LoggingNetworkService::currentLogFile());
    service.uploadCurrentLog(record());
    waitForCompletion();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, 999);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(archivesInTempFolder().isEmpty());
}

} // namespace
