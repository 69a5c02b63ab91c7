#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/UserDefaults.h"

namespace {

class SettingsFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString file() const { return m_folder.filePath(QStringLiteral("settings.json")); }
    void writeFile(const QByteArray& bytes) const
    {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QStringList setAside() const
    {
        return QDir(m_folder.path()).entryList({QStringLiteral("settings.json.unreadable-*")}, QDir::Files);
    }
    static QByteArray contents(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir m_folder;
    QList<UserDefaults::Fault> faults;
    UserDefaults::FaultHandler record = [this](const UserDefaults::Fault& fault) { faults.append(fault); };
};

TEST_F(SettingsFaultsTest, EachUnreadableFileIsSetAsideAndReportedOnceTheHandlerComes)
{
    const QByteArray first = "{\"username\": \"dr.smith\", broken";
    writeFile(first);
    {
        UserDefaults store(file());
        EXPECT_FALSE(store.hasStoredValue(QStringLiteral("username")));
        // Found before anyone listens (the log is set up after the settings are read), delivered on arrival.
        EXPECT_TRUE(faults.isEmpty());
        store.setFaultHandler(record);
        ASSERT_EQ(faults.size(), 1);
        EXPECT_EQ(faults.first().kind, UserDefaults::Fault::Kind::setAside);
        EXPECT_TRUE(faults.first().text.contains(QStringLiteral(".unreadable-"))) << faults.first().text.toStdString();
    }
    // A second corruption (here an empty file) keeps the first set-aside copy.
    writeFile(QByteArray());
    UserDefaults again(file());
    again.setFaultHandler(record);
    EXPECT_EQ(faults.size(), 2);
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 2) << aside.join(QLatin1Char(' ')).toStdString();
    QList<QByteArray> kept;
    for (const QString& name : aside) {
        kept.append(contents(m_folder.filePath(name)));
    }
    EXPECT_TRUE(kept.contains(first));
    EXPECT_TRUE(kept.contains(QByteArray()));
}

TEST_F(SettingsFaultsTest, AFolderThatCannotBeWrittenIsReportedOncePerRun)
{
    // The settings folder's place is taken by a file: nothing can be written, whoever runs the test.
    const QString blocked = m_folder.filePath(QStringLiteral("blocked"));
    QFile(blocked).open(QIODevice::WriteOnly);
    UserDefaults store(blocked + QStringLiteral("/settings.json"));
    store.setFaultHandler(record);

    store.set(QStringLiteral("username"), QStringLiteral("dr.smith"));
    store.set(QStringLiteral("remember"), true);

    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults.first().kind, UserDefaults::Fault::Kind::unwritable);
    // The change still holds for this run.
    EXPECT_EQ(store.string(QStringLiteral("username")), QStringLiteral("dr.smith"));
}

TEST_F(SettingsFaultsTest, AReadableFileIsNoFault)
{
    writeFile("{\"username\": \"dr.smith\"}");
    UserDefaults store(file());
    store.setFaultHandler(record);
    store.set(QStringLiteral("remember"), true);
    EXPECT_TRUE(faults.isEmpty());
    EXPECT_TRUE(setAside().isEmpty());
}

} // namespace
