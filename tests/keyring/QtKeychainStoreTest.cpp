#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <memory>

#include "RequiredEnvironment.h"
#include "platform/linux/KeychainHelperStore.h"
#include "platform/linux/keychain/QtKeychainStore.h"

// Runs against a real Secret Service: scripts/test starts one (gnome-keyring-daemon in a private D-Bus session).
namespace {

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");

// The store in this process, and the helper program the Linux platform runs it in for each call.
enum class StoreKind { inProcess, helper };

class QtKeychainStoreTest : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            QUILLMARSH_NEEDS("keyring", "no D-Bus session bus");
        }
        const QDBusConnectionInterface* names = bus.interface();
        if (!names->isServiceRegistered(kSecretsService) &&
            !names->activatableServiceNames().value().contains(kSecretsService)) {
            QUILLMARSH_NEEDS("keyring", "no Secret Service on the session bus");
        }
        // A service name of our own per test, so runs never meet each other's items.
        m_service = QStringLiteral("com.dravik.quillmarsh.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (GetParam() == StoreKind::inProcess) {
            m_store = std::make_unique<QtKeychainStore>();
        } else {
            m_store = std::make_unique<KeychainHelperStore>(QStringLiteral(QUILLMARSH_KEYCHAIN_HELPER));
        }
    }

    // Waits on the event loop for the one completion; the bound only keeps a broken daemon from hanging the run.
    Keychain::Result wait(const std::function<void(Keychain::Completion)>& call)
    {
        QEventLoop loop;
        std::optional<Keychain::Result> result;
        int completions = 0;
        bool onMainThread = false;
        call([&](const Keychain::Result& r) {
            ++completions;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            result = r;
            loop.quit();
        });
        if (!result) {
            QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(onMainThread);
        return result.value_or(Keychain::Result{false, false, {}, QStringLiteral("no answer")});
    }

    Keychain::Result read(const QString& account)
    {
        return wait([&](Keychain::Completion done) { m_store->read(m_service, account, std::move(done)); });
    }
    Keychain::Result write(const QString& account, const QString& secret)
    {
        return wait([&](Keychain::Completion done) { m_store->write(m_service, account, secret, std::move(done)); });
    }
    Keychain::Result remove(const QString& account)
    {
        return wait([&](Keychain::Completion done) { m_store->remove(m_service, account, std::move(done)); });
    }

    std::unique_ptr<Keychain> m_store;
    QString m_service;
};

// True when some file under the folder holds the text in the clear.
bool anyFileContains(const QString& folder, const QByteArray& text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST_P(QtKeychainStoreTest, WriteReadReplaceRemove)
{
    ASSERT_TRUE(m_store->isAvailable());
    const QString secret = QStringLiteral("pässwörd-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    const auto missing = read(QStringLiteral("ann"));
    EXPECT_TRUE(missing.ok) << missing.error.toStdString();
    EXPECT_TRUE(missing.notFound);

    const auto written = write(QStringLiteral("ann"), secret);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    const auto back = read(QStringLiteral("ann"));
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_FALSE(back.notFound);
    EXPECT_EQ(back.secret, secret);

    // One item per account: another account is separate, and a second write replaces.
    EXPECT_TRUE(read(QStringLiteral("bob")).notFound);
    ASSERT_TRUE(write(QStringLiteral("ann"), QStringLiteral("replaced")).ok);
    EXPECT_EQ(read(QStringLiteral("ann")).secret, QStringLiteral("replaced"));

    ASSERT_TRUE(remove(QStringLiteral("ann")).ok);
    EXPECT_TRUE(read(QStringLiteral("ann")).notFound);

    // Nothing was kept in the clear where a plain-text fallback would have put it.
    EXPECT_FALSE(anyFileContains(QDir::homePath(), secret.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Stores, QtKeychainStoreTest, ::testing::Values(StoreKind::inProcess, StoreKind::helper),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::inProcess ? "InProcess" : "Helper";
                         });
