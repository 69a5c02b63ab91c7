#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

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

// The settings folder's place is taken by a file while it stands: no write can succeed, whoever runs the test
// (permission bits would not stop root). Then the folder comes back as it was.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& folder) : m_folder(folder), m_away(folder + QStringLiteral(".away"))
    {
        QDir().mkpath(m_folder);
        m_ok = QDir().rename(m_folder, m_away) && QFile(m_folder).open(QIODevice::WriteOnly);
    }
    ~UnwritableFolder()
    {
        QFile::remove(m_folder);
        QDir().rename(m_away, m_folder);
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    QString m_away;
    bool m_ok = false;
};

TEST_F(SettingsFaultsTest, TheChangesOfAFailedWriteGoOutLaterAndAreToldOnce)
{
    const QString history = QStringLiteral("clipboardHistory");
    const struct
    {
        const char* name;
        // What happens once the folder can be written again.
        std::function<void(UserDefaults& store)> later;
        std::optional<QString> laterKey;
    } rows[] = {
        {"with the next change", [](UserDefaults& store) { store.set(QStringLiteral("transferMode"), 2); },
         QStringLiteral("transferMode")},
        {"with the next deferred change",
         [](UserDefaults& store) {
             store.setDeferred(QStringLiteral("bufferSize"), 32000);
             store.flushDeferred();
         },
         QStringLiteral("bufferSize")},
        // The program's end writes what waits (the quit flushes the store).
        {"at the end of the program", [](UserDefaults& store) { store.flushDeferred(); }, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        faults.clear();
        const QString folder = m_folder.filePath(QString::fromLatin1(row.name).replace(QLatin1Char(' '), '-'));
        const QString settings = folder + QStringLiteral("/settings.json");
        {
            UserDefaults store(settings);
            store.setFaultHandler(record);
            store.set(QStringLiteral("remember"), false);
            {
                UnwritableFolder blocked(folder);
                ASSERT_TRUE(blocked.ok());
                store.set(QStringLiteral("micHotKeyBW"), 0x800061);
                store.prependDeferred(history, {QStringLiteral("first words")}, 10);
                store.flushDeferred();
                store.set(QStringLiteral("useDirectText"), true);
                EXPECT_TRUE(store.hasDeferredChanges());
            }
            row.later(store);
            EXPECT_FALSE(store.hasDeferredChanges());
            ASSERT_EQ(faults.size(), 1);
            EXPECT_EQ(faults.first().kind, UserDefaults::Fault::Kind::unwritable);
        }
        // The next start has every change the program showed.
        UserDefaults next(settings);
        EXPECT_EQ(next.integer(QStringLiteral("micHotKeyBW")), 0x800061);
        EXPECT_TRUE(next.boolean(QStringLiteral("useDirectText")));
        EXPECT_FALSE(next.boolean(QStringLiteral("remember")));
        EXPECT_EQ(next.stringList(history), QStringList{QStringLiteral("first words")});
        if (row.laterKey) {
            EXPECT_TRUE(next.hasStoredValue(*row.laterKey));
        }
    }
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
