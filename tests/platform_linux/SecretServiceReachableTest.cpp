#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/linux/keychain/QtKeychainStore.h"

namespace {

const QString clientName = QStringLiteral("secret-service-test-client");
const QString serviceName = QStringLiteral("secret-service-test-service");

// A message bus of the test's own: first without a Secret Service, then with something owning its name.
TEST(QtKeychainStoreSecretService, ReachableOnlyWhenTheBusHasOne)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    // A session bus that can start no service at all: the machine's own Secret Service (gnome-keyring) must not be
    // among them.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("services")));
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                                  "<auth>EXTERNAL</auth><servicedir>%1/services</servicedir>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder.path())
                       .toUtf8());
    }
    QProcess bus;
    bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(10000));
    while (!bus.canReadLine()) {
        ASSERT_TRUE(bus.waitForReadyRead(10000)) << "dbus-daemon gave no address";
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    {
        const QDBusConnection client = QDBusConnection::connectToBus(address, clientName);
        QDBusConnection service = QDBusConnection::connectToBus(address, serviceName);
        ASSERT_TRUE(client.isConnected() && service.isConnected());

        // A bus alone is not enough: without the service every keychain call would wait for the D-Bus timeout.
        EXPECT_FALSE(QtKeychainStore::secretServiceReachable(client));
        ASSERT_TRUE(service.registerService(QtKeychainStore::secretServiceName));
        EXPECT_TRUE(QtKeychainStore::secretServiceReachable(client));
    }
    QDBusConnection::disconnectFromBus(clientName);
    QDBusConnection::disconnectFromBus(serviceName);
    bus.kill();
    bus.waitForFinished(5000);
}

} // namespace
