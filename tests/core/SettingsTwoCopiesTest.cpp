#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

#include "FakeKeychain.h"
#include "FakePlatform.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"

namespace {

// Bound on what a writer process takes to start, answer or finish: a few writes of a small file. Only a hung
// process comes near it.
constexpr int kProcessBound = 30000;

// Another copy of the program's settings store, run as a process of its own (tests/core/settings_writer).
class OtherCopy
{
public:
    OtherCopy(const QString& file, const QStringList& steps)
    {
        m_process.setProgram(QStringLiteral(QUILLMARSH_SETTINGS_WRITER));
        m_process.setArguments(QStringList{file} + steps);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~OtherCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kProcessBound);
        }
    }
    // Reads lines until `expected` comes; false when the process ends or goes quiet before it.
    bool says(const QByteArray& expected)
    {
        while (true) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().trimmed() == expected) {
                    return true;
                }
            }
            if (!m_process.waitForReadyRead(kProcessBound)) {
                return false;
            }
        }
    }
    // Sent at once: without an event loop here, QProcess would hold the line back until the next wait.
    bool go()
    {
        m_process.write("go\n");
        return m_process.waitForBytesWritten(kProcessBound);
    }
    // The text after `prefix` on the next line that starts with it.
    std::optional<QString> answer(const QByteArray& prefix)
    {
        while (true) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().chopped(1);
                if (line.startsWith(prefix)) {
                    return QString::fromUtf8(line.mid(prefix.size()));
                }
            }
            if (!m_process.waitForReadyRead(kProcessBound)) {
                return std::nullopt;
            }
        }
    }
    bool finishedWell()
    {
        return says("done") && m_process.waitForFinished(kProcessBound) &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

class SettingsTwoCopiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("settings.json"));
    }
    // The file as the next start reads it.
    std::optional<QString> onDisk(const QString& key) const { return UserDefaults(m_file).string(key); }

    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(SettingsTwoCopiesTest, EachCopyWritesOnlyTheKeysItChanged)
{
    {
        UserDefaults earlier(m_file);
        earlier.set(QStringLiteral("username"), QStringLiteral("old.user"));
        earlier.set(QStringLiteral("remember"), false);
        earlier.set(QStringLiteral("bufferSize"), 16000);
        earlier.set(QStringLiteral("useDirectText"), true);
    }
    // Copy B starts first and holds the older settings while copy A, here, signs in.
    OtherCopy copyB(
        m_file, {QStringLiteral("wait"), QStringLiteral("set:isLoggedIn=0"), QStringLiteral("remove:useDirectText")});
    ASSERT_TRUE(copyB.says("waiting"));
    UserDefaults copyA(m_file);
    copyA.set(QStringLiteral("username"), QStringLiteral("dr.smith"));
    copyA.set(QStringLiteral("remember"), true);
    copyA.set(QStringLiteral("loginServer"), QStringLiteral("https://a.example.test"));

    // B, closed from its sign-in window, writes what it changed and nothing else.
    ASSERT_TRUE(copyB.go());
    ASSERT_TRUE(copyB.finishedWell());
    EXPECT_EQ(onDisk(QStringLiteral("username")), QStringLiteral("dr.smith"));
    EXPECT_EQ(onDisk(QStringLiteral("remember")), QStringLiteral("1"));
    EXPECT_EQ(onDisk(QStringLiteral("loginServer")), QStringLiteral("https://a.example.test"));
    EXPECT_EQ(onDisk(QStringLiteral("bufferSize")), QStringLiteral("16000"));
    EXPECT_EQ(onDisk(QStringLiteral("isLoggedIn")), QStringLiteral("0"));
    EXPECT_EQ(onDisk(QStringLiteral("useDirectText")), std::nullopt);

    // A's next change, deferred or not, keeps B's: A never wrote those keys, so its older view of them stays in A.
    copyA.setDeferred(QStringLiteral("bufferSize"), 32000);
    copyA.flushDeferred();
    copyA.set(QStringLiteral("transferMode"), 2);
    EXPECT_EQ(onDisk(QStringLiteral("isLoggedIn")), QStringLiteral("0"));
    EXPECT_EQ(onDisk(QStringLiteral("useDirectText")), std::nullopt);
    EXPECT_EQ(onDisk(QStringLiteral("bufferSize")), QStringLiteral("32000"));
    EXPECT_EQ(onDisk(QStringLiteral("transferMode")), QStringLiteral("2"));
    EXPECT_EQ(onDisk(QStringLiteral("username")), QStringLiteral("dr.smith"));
}

TEST_F(SettingsTwoCopiesTest, WritesAtTheSameTimeLoseNoKey)
{
    constexpr int kEach = 100;
    OtherCopy copyB(m_file, {QStringLiteral("wait"), QStringLiteral("many:b:%1").arg(kEach)});
    ASSERT_TRUE(copyB.says("waiting"));
    UserDefaults copyA(m_file);
    ASSERT_TRUE(copyB.go());
    for (int i = 0; i < kEach; ++i) {
        copyA.set(QStringLiteral("a%1").arg(i), i);
    }
    ASSERT_TRUE(copyB.finishedWell());

    UserDefaults next(m_file);
    QStringList missing;
    for (int i = 0; i < kEach; ++i) {
        for (const QString& prefix : {QStringLiteral("a"), QStringLiteral("b")}) {
            if (next.integer(prefix + QString::number(i)) != i) {
                missing.append(prefix + QString::number(i));
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
    // The lock is let go each time; nothing but the settings is left in the folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
}

TEST_F(SettingsTwoCopiesTest, AChangeWhoseWriteFailedGoesOutLaterOnTopOfTheOtherCopys)
{
    const QString folder = m_dir.filePath(QStringLiteral("config"));
    m_file = folder + QStringLiteral("/settings.json");
    UserDefaults copyA(m_file);
    copyA.set(QStringLiteral("remember"), true);
    OtherCopy copyB(m_file, {QStringLiteral("wait"), QStringLiteral("set:microphone=USB Headset")});
    ASSERT_TRUE(copyB.says("waiting"));

    // A's write fails once: the settings folder's place is taken by a file (root ignores permission bits).
    const QString away = folder + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(folder, away));
    ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly));
    copyA.set(QStringLiteral("micHotKeyBW"), 0x800061);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(away, folder));

    ASSERT_TRUE(copyB.go());
    ASSERT_TRUE(copyB.finishedWell());
    copyA.set(QStringLiteral("transferMode"), 2);

    EXPECT_EQ(onDisk(QStringLiteral("micHotKeyBW")), QStringLiteral("8388705"));
    EXPECT_EQ(onDisk(QStringLiteral("transferMode")), QStringLiteral("2"));
    EXPECT_EQ(onDisk(QStringLiteral("microphone")), QStringLiteral("USB Headset"));
}

// Two copies of the program, where copy A is this process's own settings store, worked by the program's own code.
class TwoCopiesOfTheProgramTest : public SettingsTwoCopiesTest
{
protected:
    void SetUp() override
    {
        m_platform = &FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        m_file = UserDefaults::standard().fileName();
    }
    void TearDown() override
    {
        DataManager::shared().resetForTesting();
        UserDefaults::resetForTests();
    }
    // A new run of copy A, reading the file as it is now.
    static void restartCopyA() { UserDefaults::reloadForTests(); }

    FakePlatform* m_platform = nullptr;
};

TEST_F(TwoCopiesOfTheProgramTest, TheClipboardHistoryKeepsEveryEntryOfBothCopies)
{
    const QString key = SettingsKeys::clipboardHistory.name();
    struct Step
    {
        char copy;
        // An entry added by a delivery; none: the user's Clear of the history.
        std::optional<QString> entry;
    };
    const auto a = [](const char* text) { return Step{'A', QString::fromUtf8(text)}; };
    const auto b = [](const char* text) { return Step{'B', QString::fromUtf8(text)}; };
    QList<Step> tenOfB;
    for (int i = 0; i < 10; ++i) {
        tenOfB.append(Step{'B', QStringLiteral("b%1").arg(i)});
    }
    const struct
    {
        const char* name;
        QList<Step> steps;
        QStringList expected;
    } rows[] = {
        {"each adds in turn",
         {a("a1"), b("b1"), b("b2"), a("a2")},
         {QStringLiteral("a2"), QStringLiteral("b2"), QStringLiteral("b1"), QStringLiteral("a1"), QString()}},
        {"the newest ten stay",
         QList<Step>{a("a1")} + tenOfB + QList<Step>{a("a2")},
         {QStringLiteral("a2"), QStringLiteral("b9"), QStringLiteral("b8"), QStringLiteral("b7"), QStringLiteral("b6"),
          QStringLiteral("b5"), QStringLiteral("b4"), QStringLiteral("b3"), QStringLiteral("b2"),
          QStringLiteral("b1")}},
        {"the user's Clear clears both copies' entries",
         {a("a1"), b("b1"), Step{'A', std::nullopt}, b("b2")},
         {QStringLiteral("b2")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UserDefaults::resetForTests();
        // Copy B runs its steps in groups, waiting for A between them.
        QStringList arguments{QStringLiteral("wait")};
        for (qsizetype i = 0; i < row.steps.size(); ++i) {
            if (row.steps.at(i).copy == 'B') {
                arguments.append(QStringLiteral("entry:") + key + QLatin1Char('=') + *row.steps.at(i).entry);
                if (i + 1 == row.steps.size() || row.steps.at(i + 1).copy == 'A') {
                    arguments.append(QStringLiteral("wait"));
                }
            }
        }
        OtherCopy copyB(m_file, arguments);
        ASSERT_TRUE(copyB.says("waiting"));
        bool bWaits = true;
        for (const Step& step : row.steps) {
            if (step.copy == 'A') {
                if (step.entry) {
                    UserFunctionHelper::addToClipboardHistory(*step.entry);
                    UserFunctionHelper::saveClipboardHistory();
                } else {
                    // The preferences' Clear of the history.
                    UserDefaults::standard().set(key, QStringList());
                }
            } else if (bWaits) {
                ASSERT_TRUE(copyB.go());
                ASSERT_TRUE(copyB.says("waiting"));
                bWaits = false;
                continue;
            }
            bWaits = step.copy == 'A';
        }
        ASSERT_TRUE(copyB.go());
        ASSERT_TRUE(copyB.finishedWell());
        restartCopyA();
        EXPECT_EQ(UserDefaults::standard().stringList(key), row.expected);
    }
}

TEST_F(TwoCopiesOfTheProgramTest, EveryTextKeptAtTheEndIsGivenBack)
{
    // Where the scratch pad keeps its text at an end nobody answers, for the next start.
    const QString key = QStringLiteral("scratchpadTextKeptAtQuit");
    const auto keep = [&key](const char* text) {
        UserDefaults::standard().appendText(key, QString::fromUtf8(text), QStringLiteral("\n"));
    };
    const auto take = [&key] {
        const std::optional<QVariant> taken = UserDefaults::standard().take(key);
        return taken ? taken->toString() : QStringLiteral("none");
    };

    // Both copies end together, each with its text.
    {
        OtherCopy copyB(m_file, {QStringLiteral("wait"), QStringLiteral("keep:") + key + QStringLiteral("=B's words")});
        ASSERT_TRUE(copyB.says("waiting"));
        keep("A's words");
        ASSERT_TRUE(copyB.go());
        ASSERT_TRUE(copyB.finishedWell());
        restartCopyA();
        EXPECT_EQ(take(), QStringLiteral("A's words\nB's words"));
        restartCopyA();
        EXPECT_EQ(take(), QStringLiteral("none"));
    }
    // B keeps its text after A has started: A's start takes it as well.
    {
        OtherCopy copyB(m_file,
                        {QStringLiteral("wait"), QStringLiteral("keep:") + key + QStringLiteral("=B's later words")});
        ASSERT_TRUE(copyB.says("waiting"));
        restartCopyA();
        ASSERT_TRUE(copyB.go());
        ASSERT_TRUE(copyB.finishedWell());
        EXPECT_EQ(take(), QStringLiteral("B's later words"));
        EXPECT_EQ(onDisk(key), std::nullopt);
    }
    // A keeps its text while B, started earlier, takes what was kept: B gets A's text.
    {
        OtherCopy copyB(m_file, {QStringLiteral("wait"), QStringLiteral("take:") + key});
        ASSERT_TRUE(copyB.says("waiting"));
        keep("A's last words");
        ASSERT_TRUE(copyB.go());
        EXPECT_EQ(copyB.answer("taken:"), QStringLiteral("A's last words"));
        ASSERT_TRUE(copyB.finishedWell());
        EXPECT_EQ(onDisk(key), std::nullopt);
    }
}

TEST_F(TwoCopiesOfTheProgramTest, TheAccountIsWrittenWholeByTheCopyThatWritesIt)
{
    const QString serverA = QStringLiteral("https://a.example.test");
    const QString serverB = QStringLiteral("https://b.example.test");
    // Copy A's account, stored at its sign-in.
    DataManager::shared().saveCredentials(QStringLiteral("a.user"), QStringLiteral("a-pw"), QStringLiteral("strong"),
                                          {}, DataManager::AccountService{serverA, 0}, true);
    const QStringList bSignsIn = {QStringLiteral("set:username=b.user"), QStringLiteral("set:loginServer=") + serverB,
                                  QStringLiteral("set:wssServer=b.example.test"),
                                  QStringLiteral("set:passwordStrength=weak")};
    const struct
    {
        const char* name;
        bool bFirst;
        QString user;
        QString server;
        QString strength;
    } rows[] = {
        // B signs in to another service, then A's password change stores A's account: A's user name goes with A's
        // service, never with B's.
        {"B signs in, then A changes its password", true, QStringLiteral("a.user"), serverA, QStringLiteral("medium")},
        {"A changes its password, then B signs in", false, QStringLiteral("b.user"), serverB, QStringLiteral("weak")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OtherCopy copyB(m_file, QStringList{QStringLiteral("wait")} + bSignsIn);
        ASSERT_TRUE(copyB.says("waiting"));
        const auto bRuns = [&copyB] { return copyB.go() && copyB.finishedWell(); };
        if (row.bFirst) {
            ASSERT_TRUE(bRuns());
        }
        DataManager::shared().saveCredentials(QStringLiteral("a.user"), QStringLiteral("a-new-pw"),
                                              QStringLiteral("medium"));
        if (!row.bFirst) {
            ASSERT_TRUE(bRuns());
        }
        // The next start pairs the user name with its own service, environment and strength.
        UserDefaults next(m_file);
        EXPECT_EQ(next.string(QStringLiteral("username")), row.user);
        EXPECT_EQ(next.string(QStringLiteral("loginServer")), row.server);
        EXPECT_EQ(next.string(QStringLiteral("wssServer")), QUrl(row.server).host());
        EXPECT_EQ(next.string(QStringLiteral("passwordStrength")), row.strength);
    }
}

} // namespace
