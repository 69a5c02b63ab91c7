/*
 * Tests DBusSleepInhibitor against a fake screen saver exported on a private message bus. SetUp
 * starts the bus and opens two named connections on it. The inhibitor talks over the client one,
 * and the fake is exported on the service one. The fake lives on its own thread, so it can answer
 * the inhibitor's blocking calls made from the test thread. The tests check what happens with no
 * screen saver, that only one hold is held at a time and is released with its own cookie, and that
 * a refused hold leaves nothing held.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "PrivateMessageBus.h"
#include "platform/linux/DBusSleepInhibitor.h"

namespace {

// The session's screen saver as the inhibitor sees it: hands out cookies and writes down every call. It answers
// from a thread of its own, since the inhibitor waits for the answer on the test's thread.
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void setRefuse(bool refuse)
    {
        QMutexLocker lock(&m_mutex);
        m_refuse = refuse;
    }

public Q_SLOTS:
    // A refusal sends an AccessDenied error reply, so the 0 returned after it is not what the
    // caller receives. Refused calls are not logged, which ARefusedHoldIsNotHeld relies on.
    // Cookies start at 7 and count up, so the first two holds get 7 and 8.
    uint Inhibit(const QString& application, const QString& reason)
    {
        QMutexLocker lock(&m_mutex);
        if (m_refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            return 0;
        }
        const uint cookie = m_nextCookie++;
        m_calls.append(QStringLiteral("Inhibit %1 %2 -> %3").arg(application, reason).arg(cookie));
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(QStringLiteral("UnInhibit %1").arg(cookie));
    }

private:
    // Mutable so that calls(), a const method, can lock it. The slots run on the service thread
    // while the test reads and sets state from its own thread.
    mutable QMutex m_mutex;
    QStringList m_calls;
    uint m_nextCookie = 7;
    bool m_refuse = false;
};

const QString clientName = QStringLiteral("sleep-inhibitor-test-client");
const QString serviceName = QStringLiteral("sleep-inhibitor-test-service");

// A message bus of the test's own, so that no real session is touched.
class DBusSleepInhibitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a dbus-daemon binary no private bus can be started, so the test is skipped
        // rather than failed.
        if (PrivateMessageBus::daemon().isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString();
        const QString address = m_bus.address();
        // The inhibitor is given clientName, so all its calls go over this private bus.
        ASSERT_TRUE(QDBusConnection::connectToBus(address, clientName).isConnected());
        ASSERT_TRUE(QDBusConnection::connectToBus(address, serviceName).isConnected());
        m_serviceThread.start();
    }

    // Unregistering first stops new calls from reaching the object. It is then deleted on the
    // thread it was moved to, through a blocking queued call that needs that thread's event loop
    // still running, so this must happen before quit().
    void TearDown() override
    {
        if (m_screenSaver) {
            QDBusConnection(serviceName).unregisterObject(DBusSleepInhibitor::path);
            QMetaObject::invokeMethod(
                m_screenSaver, [saver = m_screenSaver] { delete saver; }, Qt::BlockingQueuedConnection);
        }
        m_serviceThread.quit();
        m_serviceThread.wait();
        QDBusConnection::disconnectFromBus(clientName);
        QDBusConnection::disconnectFromBus(serviceName);
        m_bus.stop();
    }

    FakeScreenSaver& runScreenSaver()
    {
        // Moved to the service thread before it is exported, so incoming calls run there and not
        // on the blocked test thread. It is exported under the path and service name the inhibitor
        // uses. Tests that skip this call have no screen saver on the bus.
        m_screenSaver = new FakeScreenSaver;
        m_screenSaver->moveToThread(&m_serviceThread);
        QDBusConnection service(serviceName);
        EXPECT_TRUE(service.registerObject(DBusSleepInhibitor::path, m_screenSaver, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(service.registerService(DBusSleepInhibitor::service));
        return *m_screenSaver;
    }

    // Built with the fixture, before SetUp has connected clientName.
    DBusSleepInhibitor inhibitor{clientName};

private:
    PrivateMessageBus m_bus;
    QThread m_serviceThread;
    FakeScreenSaver* m_screenSaver = nullptr;
};

TEST_F(DBusSleepInhibitorTest, WithoutAScreenSaverNothingIsHeld)
{
    // With nothing registered under the service name, the inhibitor reports itself unavailable
    // with a reason. A hold fails, and a release with nothing held is harmless.
    EXPECT_FALSE(inhibitor.isAvailable());
    EXPECT_FALSE(inhibitor.unavailableReason().isEmpty());
    EXPECT_FALSE(inhibitor.hold(QStringLiteral("Disabling Screen Sleep")));
    EXPECT_FALSE(inhibitor.isHeld());
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());
}

TEST_F(DBusSleepInhibitorTest, OneHoldAtATimeReleasedWithItsCookie)
{
    FakeScreenSaver& saver = runScreenSaver();
    ASSERT_TRUE(inhibitor.isAvailable());
    const QString app = QCoreApplication::applicationName();

    EXPECT_TRUE(inhibitor.hold(QStringLiteral("Disabling Screen Sleep")));
    EXPECT_TRUE(inhibitor.isHeld());
    // A second start asks for no second hold.
    EXPECT_TRUE(inhibitor.hold(QStringLiteral("Disabling Screen Sleep")));
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());
    inhibitor.release();
    EXPECT_TRUE(inhibitor.hold(QStringLiteral("again")));
    inhibitor.release();

    // The log shows the rules: the second hold sent no second Inhibit, the second release sent no
    // second UnInhibit, and each UnInhibit carries the cookie its Inhibit got.
    EXPECT_EQ(
        saver.calls(),
        (QStringList{QStringLiteral("Inhibit %1 Disabling Screen Sleep -> 7").arg(app), QStringLiteral("UnInhibit 7"),
                     QStringLiteral("Inhibit %1 again -> 8").arg(app), QStringLiteral("UnInhibit 8")}));
}

TEST_F(DBusSleepInhibitorTest, ARefusedHoldIsNotHeld)
{
    FakeScreenSaver& saver = runScreenSaver();
    saver.setRefuse(true);
    EXPECT_FALSE(inhibitor.hold(QStringLiteral("Disabling Screen Sleep")));
    EXPECT_FALSE(inhibitor.isHeld());
    inhibitor.release();
    // Empty because the refused Inhibit is not logged and release sent no UnInhibit for a hold
    // that never happened.
    EXPECT_TRUE(saver.calls().isEmpty());

    // Once the screen saver agrees, the next start holds.
    saver.setRefuse(false);
    EXPECT_TRUE(inhibitor.hold(QStringLiteral("Disabling Screen Sleep")));
}

} // namespace

#include "DBusSleepInhibitorTest.moc"
