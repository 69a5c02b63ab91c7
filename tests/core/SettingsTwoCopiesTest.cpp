#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/UserDefaults.h"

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

} // namespace
