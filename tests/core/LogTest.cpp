#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/LoggerSetup.h"
#include "core/RotatingLogSink.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

using Clock = std::chrono::system_clock;

Clock::time_point localTime(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    const QDateTime when(QDate(year, month, day), QTime(hour, minute, second, ms));
    return Clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The message part of every formatted line (marker lines and others are skipped).
QStringList messages(const QStringList& lines)
{
    static const QRegularExpression line(QStringLiteral("^[^\\[]+\\[[A-Za-z]+\\] \\[[^\\]]+\\] > (.*)$"));
    QStringList out;
    for (const QString& text : lines) {
        const auto match = line.match(text);
        if (match.hasMatch()) {
            out.append(match.captured(1));
        }
    }
    return out;
}

mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetForTests();
        m_folder = m_temp.path() + QStringLiteral("/Logs/Quillmarsh");
    }
    void TearDown() override
    {
        log().shutdown();
        log().setOutputLevel(LogLevel::Info);
        UserDefaults::resetForTests();
    }

    RotatingLogSink::Options options() const
    {
        RotatingLogSink::Options o;
        o.folder = m_folder;
        return o;
    }
    QString logFile() const { return m_folder + QLatin1Char('/') + Log::identifier() + QStringLiteral(".log"); }
    void configure() { LoggerSetup::configure(options()); }
    QStringList flushedLines()
    {
        EXPECT_TRUE(log().flush());
        return readLines(logFile());
    }

    QTemporaryDir m_temp;
    QString m_folder;
};

TEST(LogFormatTest, LineIsDateLevelIdentifierAndMessage)
{
    const auto when = localTime(2024, 3, 5, 7, 8, 9, 45);
    const struct
    {
        LogLevel level;
        const char* expected;
    } cases[] = {
        {LogLevel::Debug, "2024-03-05 07:08:09.045 [Debug] [com.dravik.quillmarsh] > hello {} %1\n"},
        {LogLevel::Info, "2024-03-05 07:08:09.045 [Info] [com.dravik.quillmarsh] > hello {} %1\n"},
        {LogLevel::Warning, "2024-03-05 07:08:09.045 [Warning] [com.dravik.quillmarsh] > hello {} %1\n"},
        {LogLevel::Error, "2024-03-05 07:08:09.045 [Error] [com.dravik.quillmarsh] > hello {} %1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RotatingLogSink::formatLine(when, c.level, "com.dravik.quillmarsh", "hello {} %1"), c.expected);
    }
    EXPECT_EQ(RotatingLogSink::formatLine(localTime(1999, 12, 31, 23, 59, 59, 999), LogLevel::Info, "a.b.c", "x"),
              "1999-12-31 23:59:59.999 [Info] [a.b.c] > x\n");
}

TEST_F(LogTest, WrittenLineHasTheExactLayoutAndNoSourceLocation)
{
    configure();
    LOG_WARNING(QStringLiteral("disk {} almost %1 full"));
    const QStringList lines = flushedLines();
    ASSERT_FALSE(lines.isEmpty());
    static const QRegularExpression layout(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[Warning\\] "
                       "\\[com\\.dravik\\.quillmarsh\\] > disk \\{\\} almost %1 full$"));
    EXPECT_TRUE(layout.match(lines.last()).hasMatch()) << lines.last().toStdString();
    // Neither function, file nor line of the call site is written.
    for (const char* location : {"LogTest", "TestBody", ".cpp"}) {
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String(location))) << location;
    }
    EXPECT_TRUE(messages(lines).contains(QStringLiteral("Logging level set to: info")));
}

TEST_F(LogTest, OutputLevelFollowsTheSettingAndSkipsBuildingFilteredMessages)
{
    const struct
    {
        LoggingLevel setting;
        bool debugWritten;
    } cases[] = {{LoggingLevel::info, false}, {LoggingLevel::debug, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.setting).toStdString());
        QFile::remove(logFile());
        Defaults::set(SettingsKeys::loggingLevel, c.setting);
        Defaults::set(SettingsKeys::debugEnabledDate, FakePlatform::current().fakeScheduler().now());
        configure();

        int built = 0;
        const auto build = [&built](const char* text) {
            ++built;
            return QString::fromLatin1(text);
        };
        LOG_DEBUG(build("d"));
        LOG_INFO(build("i"));
        LOG_WARNING(build("w"));
        LOG_ERROR(build("e"));

        const QStringList written = messages(flushedLines());
        EXPECT_EQ(written.contains(QStringLiteral("d")), c.debugWritten);
        EXPECT_TRUE(written.contains(QStringLiteral("i")));
        EXPECT_TRUE(written.contains(QStringLiteral("w")));
        EXPECT_TRUE(written.contains(QStringLiteral("e")));
        EXPECT_EQ(built, c.debugWritten ? 4 : 3);
        EXPECT_TRUE(written.contains(QStringLiteral("Logging level set to: ") + rawValue(c.setting)));
    }
}

TEST_F(LogTest, DebugReturnsToInfoAtStartAfterMoreThanADay)
{
    const struct
    {
        LoggingLevel setting;
        double age;
        LoggingLevel after;
    } cases[] = {
        {LoggingLevel::debug, 86'400.0, LoggingLevel::debug},
        {LoggingLevel::debug, 86'401.0, LoggingLevel::info},
        {LoggingLevel::debug, 0.0, LoggingLevel::debug},
        {LoggingLevel::info, 1'000'000.0, LoggingLevel::info},
    };
    const QString notice =
        QStringLiteral("Debug logging was on for more than 24 hours. Reverting back to info log level");
    FakeScheduler& scheduler = FakePlatform::current().fakeScheduler();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        Defaults::set(SettingsKeys::loggingLevel, c.setting);
        Defaults::set(SettingsKeys::debugEnabledDate, scheduler.now() - c.age);

        ::testing::internal::CaptureStdout();
        configure();
        const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());

        EXPECT_EQ(Defaults::get(SettingsKeys::loggingLevel), c.after);
        EXPECT_EQ(log().outputLevel(), c.after == LoggingLevel::debug ? LogLevel::Debug : LogLevel::Info);
        const bool reverted = c.setting != c.after;
        EXPECT_EQ(out.contains(notice), reverted);
        // The notice goes to standard output only, never to the file.
        EXPECT_FALSE(flushedLines().join(QLatin1Char('\n')).contains(notice));
    }
}

TEST_F(LogTest, SecondStartAppendsAfterTheRelaunchMarker)
{
    configure();
    LOG_INFO(QStringLiteral("first run"));
    log().shutdown();
    configure();
    LOG_INFO(QStringLiteral("second run"));
    const QStringList lines = flushedLines();

    EXPECT_NE(lines.first(), QStringLiteral("--App relaunched--"));
    EXPECT_EQ(lines.count(QStringLiteral("--App relaunched--")), 1);
    const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral(".*> first run$")));
    const qsizetype marker = lines.indexOf(QStringLiteral("--App relaunched--"));
    const qsizetype second = lines.indexOf(QRegularExpression(QStringLiteral(".*> second run$")));
    ASSERT_GE(first, 0);
    EXPECT_LT(first, marker);
    EXPECT_LT(marker, second);
}

TEST_F(LogTest, LinesFromManyThreadsAllArriveInOrderPerThread)
{
    configure();
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                LOG_INFO(QStringLiteral("t%1 n%2").arg(t).arg(i));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const QStringList written = messages(flushedLines());
    for (int t = 0; t < threads; ++t) {
        const QString prefix = QStringLiteral("t%1 ").arg(t);
        QStringList mine;
        for (const QString& message : written) {
            if (message.startsWith(prefix)) {
                mine.append(message);
            }
        }
        ASSERT_EQ(mine.size(), perThread);
        for (int i = 0; i < perThread; ++i) {
            EXPECT_EQ(mine.at(i), prefix + QStringLiteral("n%1").arg(i));
        }
    }
}

TEST_F(LogTest, LinesLoggedWithoutDestinationAreLost)
{
    LOG_ERROR(QStringLiteral("before set-up"));
    EXPECT_FALSE(log().flush());
    configure();
    EXPECT_FALSE(messages(flushedLines()).contains(QStringLiteral("before set-up")));
}

TEST_F(LogTest, FolderIsPrivateAndFilesAreOwnerOnly)
{
    QDir().mkpath(m_folder);
    const auto everyoneReads = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                               QFileDevice::ExeOther;
    QFile::setPermissions(m_folder, everyoneReads);
    QFile loose(logFile());
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.write("old line\n");
    loose.close();
    QFile::setPermissions(logFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    configure();
    ASSERT_TRUE(log().flush());
    EXPECT_EQ(modeOf(m_folder), 0700u);
    EXPECT_EQ(modeOf(logFile()), 0600u);

    // A fresh folder, and the archive a rotation makes, are private too.
    QTemporaryDir fresh;
    RotatingLogSink::Options o;
    o.folder = fresh.path() + QStringLiteral("/a/b");
    o.maxFileSize = 10;
    RotatingLogSink sink(o);
    ASSERT_TRUE(sink.open());
    sink.write(Clock::now(), LogLevel::Info, "rotate me");
    EXPECT_EQ(modeOf(o.folder), 0700u);
    EXPECT_EQ(modeOf(sink.filePath()), 0600u);
    ASSERT_EQ(sink.archives().size(), 1);
    EXPECT_EQ(modeOf(sink.archives().first()), 0600u);
}

TEST_F(LogTest, RedactionBlanksCredentialsThatReachTheFile)
{
    configure();
    LOG_INFO(QStringLiteral("Generated Mobile Config URL is: qmmm://?ecreds=0a1b2c3d&country=USA"));
    const QString last = flushedLines().last();
    EXPECT_TRUE(
        last.endsWith(QStringLiteral("> Generated Mobile Config URL is: qmmm://?ecreds=[redacted]&country=USA")))
        << last.toStdString();
}

// --- the sink on its own: rotation and redaction ---

class RotatingLogSinkTest : public ::testing::Test
{
protected:
    RotatingLogSink::Options options(std::int64_t maxSize)
    {
        RotatingLogSink::Options o;
        o.folder = m_temp.path();
        o.baseName = QStringLiteral("com.dravik.quillmarsh");
        o.maxFileSize = maxSize;
        o.clock = [this] { return m_now; };
        return o;
    }
    static QString fileName(const QString& path) { return QFileInfo(path).fileName(); }
    QStringList archiveNames(const RotatingLogSink& sink)
    {
        QStringList names;
        for (const QString& path : sink.archives()) {
            names.append(fileName(path));
        }
        return names;
    }

    QTemporaryDir m_temp;
    Clock::time_point m_now = localTime(2024, 1, 2, 3, 4, 5);
};

TEST_F(RotatingLogSinkTest, RotatesOnceTheFileReachesTheLimitUnderADatedName)
{
    RotatingLogSink sink(options(200));
    ASSERT_TRUE(sink.open());
    const std::string message(80, 'x'); // a line of about 140 bytes
    sink.write(Clock::now(), LogLevel::Info, message);
    EXPECT_TRUE(sink.archives().isEmpty());
    sink.write(Clock::now(), LogLevel::Info, message);

    ASSERT_EQ(archiveNames(sink), QStringList{QStringLiteral("com.dravik.quillmarsh_2024-01-02_030405.log")});
    EXPECT_EQ(readLines(sink.archives().first()).size(), 2);
    EXPECT_EQ(sink.currentSize(), 0);
    EXPECT_TRUE(QFileInfo::exists(sink.filePath()));
    sink.write(Clock::now(), LogLevel::Info, "after");
    EXPECT_EQ(messages(readLines(sink.filePath())), QStringList{QStringLiteral("after")});
}

TEST_F(RotatingLogSinkTest, SameSecondRotationAddsACounterInsteadOfOverwriting)
{
    RotatingLogSink sink(options(10));
    ASSERT_TRUE(sink.open());
    sink.write(Clock::now(), LogLevel::Info, "one");
    sink.write(Clock::now(), LogLevel::Info, "two");
    sink.write(Clock::now(), LogLevel::Info, "three");

    EXPECT_EQ(archiveNames(sink), (QStringList{QStringLiteral("com.dravik.quillmarsh_2024-01-02_030405.log"),
                                               QStringLiteral("com.dravik.quillmarsh_2024-01-02_030405_1.log"),
                                               QStringLiteral("com.dravik.quillmarsh_2024-01-02_030405_2.log")}));
    const QStringList archives = sink.archives();
    EXPECT_EQ(messages(readLines(archives.at(0))), QStringList{QStringLiteral("one")});
    EXPECT_EQ(messages(readLines(archives.at(1))), QStringList{QStringLiteral("two")});
    EXPECT_EQ(messages(readLines(archives.at(2))), QStringList{QStringLiteral("three")});
}

TEST_F(RotatingLogSinkTest, KeepsTheThreeNewestArchives)
{
    const struct
    {
        const char* name;
        int rotations;
        std::chrono::seconds step;
        QStringList kept;
    } cases[] = {
        {"one a second",
         5,
         std::chrono::seconds(1),
         {QStringLiteral("com.dravik.quillmarsh_2024-01-02_030407.log"),
          QStringLiteral("com.dravik.quillmarsh_2024-01-02_030408.log"),
          QStringLiteral("com.dravik.quillmarsh_2024-01-02_030409.log")}},
        // Counters order by number, so _10 and _11 are newer than _9.
        {"all in one second",
         12,
         std::chrono::seconds(0),
         {QStringLiteral("com.dravik.quillmarsh_2024-01-02_030405_9.log"),
          QStringLiteral("com.dravik.quillmarsh_2024-01-02_030405_10.log"),
          QStringLiteral("com.dravik.quillmarsh_2024-01-02_030405_11.log")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        RotatingLogSink::Options o = options(10);
        o.folder = folder.path();
        RotatingLogSink sink(o);
        ASSERT_TRUE(sink.open());
        m_now = localTime(2024, 1, 2, 3, 4, 5);
        for (int i = 0; i < c.rotations; ++i) {
            sink.write(Clock::now(), LogLevel::Info, QStringLiteral("line %1").arg(i).toStdString());
            m_now += c.step;
        }
        EXPECT_EQ(archiveNames(sink), c.kept);
        EXPECT_EQ(messages(readLines(sink.archives().last())),
                  QStringList{QStringLiteral("line %1").arg(c.rotations - 1)});
        // Nothing else in the folder was touched: the current file plus three archives.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    }
}

TEST_F(RotatingLogSinkTest, OversizedFileFromAnEarlierRunIsArchivedAtOpen)
{
    const QString path = m_temp.path() + QStringLiteral("/com.dravik.quillmarsh.log");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(300, 'o'));
    old.close();

    RotatingLogSink sink(options(200));
    ASSERT_TRUE(sink.open());
    EXPECT_EQ(sink.archives().size(), 1);
    // The file starts empty, so there is nothing to mark as relaunched.
    EXPECT_EQ(sink.currentSize(), 0);
}

TEST_F(RotatingLogSinkTest, UnwritableFolderDropsLinesWithoutFailing)
{
    QFile blocker(m_temp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RotatingLogSink::Options o = options(200);
    o.folder = blocker.fileName() + QStringLiteral("/Logs");
    RotatingLogSink sink(o);
    EXPECT_FALSE(sink.open());
    sink.write(Clock::now(), LogLevel::Error, "nowhere");
    EXPECT_FALSE(sink.isOpen());
}

TEST(LogRedactionTest, CredentialMaterialIsBlanked)
{
    const struct
    {
        const char* input;
        const char* expected;
    } cases[] = {
        {"qmmm://?ecreds=0a1b2c3d4e&country=CANADA", "qmmm://?ecreds=[redacted]&country=CANADA"},
        {"link ECREDS=ffff end", "link ECREDS=[redacted] end"},
        {"Authorization: Basic dXNlcjpwYXNzd29yZA==", "Authorization: Basic [redacted]"},
        {"authorization=basic dXNlcjpwYXNz; next", "authorization=basic [redacted]; next"},
        {"sent Basic dXNlcjpwYXNz to the server", "sent Basic [redacted] to the server"},
        {R"({"params":{"authorization":"se\"cr\"et","id":"7"}})",
         R"({"params":{"authorization":"[redacted]","id":"7"}})"},
        {R"(["Authorization": "Basic dXNlcjpwYXNz", "Accept": "*"])",
         R"(["Authorization": "[redacted]", "Accept": "*"])"},
        {R"({"userName":"ann","password":"hunter2","passwordStrength":"strong"})",
         R"({"userName":"ann","password":"[redacted]","passwordStrength":"strong"})"},
        // An echoed change-password body: every member with "password" in its name.
        {R"(Response: {"oldPassword":"Old-pw1","newPassword":"New-pw2","currentPassword":"Cur-pw3","user":"ann"})",
         R"(Response: {"oldPassword":"[redacted]","newPassword":"[redacted]","currentPassword":"[redacted]","user":"ann"})"},
        {R"({"NEW_PASSWORD": "x1", "password_strength": "medium", "pin": 1234, "password": 987654})",
         R"({"NEW_PASSWORD": "[redacted]", "password_strength": "medium", "pin": 1234, "password": [redacted]})"},
        // JSON inside a quoted text: an error body echoed into another record.
        {R"(body: "{\"authorization\":\"Basic dXNlcjpwYXNz\",\"id\":\"7\"}")",
         R"(body: "{\"authorization\":\"[redacted]\",\"id\":\"7\"}")"},
        {R"({"detail":"{\"newPassword\":\"a\\\"b\",\"ecreds\":\"00ff\"}"})",
         R"({"detail":"{\"newPassword\":\"[redacted]\",\"ecreds\":\"[redacted]\"}"})"},
        // Form bodies and queries, also a link percent-encoded inside another address.
        {"POST body: username=ann&password=p%40ss+word&remember=1",
         "POST body: username=ann&password=[redacted]&remember=1"},
        {"GET /recovery?user=ann&newPassword=Secret1&confirmPassword=Secret1 HTTP/1.1",
         "GET /recovery?user=ann&newPassword=[redacted]&confirmPassword=[redacted] HTTP/1.1"},
        {"opened https://portal.example/launch?next=qmx%3A%2F%2Fsignin%3Fecreds%3D0a1b2c%26country%3DTEST",
         "opened https://portal.example/launch?next=qmx%3A%2F%2Fsignin%3Fecreds%3D[redacted]%26country%3DTEST"},
        {"twice: ecreds%253D77aa%2526country%253DUS", "twice: ecreds%253D[redacted]%2526country%253DUS"},
        // A bare token after "basic", in any letter case.
        {"header was basic dXNlcjpwYXNzd29yZA== then", "header was basic [redacted] then"},
        {"BASIC ZHIuc21pdGg6UGE1NS13b3Jk", "BASIC [redacted]"},
        {R"(launch: {"country": "USA", "ecreds": "00aa11"})", R"(launch: {"country": "USA", "ecreds": "[redacted]"})"},
        {R"(QMap(("authorization", QVariant(QString, "pw"))))",
         R"(QMap(("authorization", QVariant(QString, "[redacted]"))))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RotatingLogSink::redact(c.input), c.expected) << c.input;
    }
}

TEST(LogRedactionTest, OrdinaryTextAndThePasswordMaskStay)
{
    const char* unchanged[] = {
        R"({"params":{"authorization":"DGHHPU-CYJIZDS","id":"7"}})",
        "Basic Auth is used for Basic Authentication",
        "password change required",
        "a basic idea, basic settings and basic English",
        "Your password must hold 8 characters; the password field is empty",
        R"({"message":"Password Change Required","passwordStrength":"strong","password_strength":"weak"})",
        "User password strength is: strong",
        "Query Params are: [ecreds] (2 parts)",
        "Grüße, café ✅ and no secrets",
        "",
    };
    for (const char* text : unchanged) {
        EXPECT_EQ(RotatingLogSink::redact(text), text);
    }
}

} // namespace
