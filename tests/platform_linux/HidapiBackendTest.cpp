#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/linux/HidapiBackend.h"

namespace {

// The backend's reading and writing on a named pipe standing in for a hidraw node: both are character streams
// that poll(2) reports readable when something arrived. Waits have no limit here, so a wake-up or a report that
// did not end a wait would hang the test rather than pass it.
class HidapiBackendNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_node = m_dir.filePath(QStringLiteral("hidraw0"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_node).constData(), 0600), 0);
        m_handle = m_backend.open(m_node, &m_failure);
        ASSERT_NE(m_handle, 0u) << m_failure.reason.toStdString();
        m_device = ::open(QFile::encodeName(m_node).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(m_device, 0);
    }
    void TearDown() override
    {
        if (m_device >= 0) {
            ::close(m_device);
        }
    }
    // What the device sends.
    void send(const QByteArray& report)
    {
        ASSERT_EQ(::write(m_device, report.constData(), report.size()), report.size());
    }

    QTemporaryDir m_dir;
    QString m_node;
    HidapiBackend m_backend;
    HidBackend::OpenFailure m_failure;
    HidBackend::Handle m_handle = 0;
    int m_device = -1;
};

TEST_F(HidapiBackendNodeTest, AWaitEndsWhenAReportArrivesAndTheReportIsReadAsSent)
{
    EXPECT_TRUE(m_backend.wait({m_handle}, 0).isEmpty());
    bool failed = false;
    EXPECT_TRUE(m_backend.read(m_handle, 64, 0, &failed).isEmpty());
    EXPECT_FALSE(failed);

    std::thread device([this] { send(QByteArray::fromHex("800000000000000001")); });
    EXPECT_EQ(m_backend.wait({m_handle}, -1), QList<HidBackend::Handle>{m_handle});
    device.join();
    EXPECT_EQ(m_backend.read(m_handle, 64, 0, &failed), QByteArray::fromHex("800000000000000001"));
    EXPECT_FALSE(failed);
}

TEST_F(HidapiBackendNodeTest, AWakeEndsAWaitUnderWayAndOneToCome)
{
    std::thread stopper([this] { m_backend.wake(); });
    EXPECT_TRUE(m_backend.wait({m_handle}, -1).isEmpty());
    stopper.join();
    // A wake-up is used once: the next wait sleeps again until its time is up.
    EXPECT_TRUE(m_backend.wait({m_handle}, 0).isEmpty());
}

TEST_F(HidapiBackendNodeTest, AClosedDeviceEndsTheWaitAndFailsItsRead)
{
    m_backend.close(m_handle);
    EXPECT_EQ(m_backend.wait({m_handle}, -1), QList<HidBackend::Handle>{m_handle});
    bool failed = false;
    EXPECT_TRUE(m_backend.read(m_handle, 64, 0, &failed).isEmpty());
    EXPECT_TRUE(failed);
}

TEST_F(HidapiBackendNodeTest, AWriteGoesOutWhileAReadWaits)
{
    std::thread reader([this] {
        bool failed = false;
        EXPECT_EQ(m_backend.read(m_handle, 64, -1, &failed), QByteArray::fromHex("0200000000000c0000"));
    });
    QString error;
    EXPECT_TRUE(m_backend.write(m_handle, QByteArray::fromHex("0200000000000c0000"), &error)) << error.toStdString();
    reader.join();
}

TEST(HidapiBackendRuleTest, TheRuleIsNamedWithTheOneCommandThatInstallsIt)
{
    HidapiBackend backend;
    const HidBackend::AccessRule rule = backend.accessRule();
    EXPECT_TRUE(rule.file.endsWith(QStringLiteral("/70-quillmarsh-microphones.rules")));
    EXPECT_TRUE(
        rule.installCommand.startsWith(QStringLiteral("sudo install -m 644 '") + rule.file + QLatin1Char('\'')));
    EXPECT_TRUE(rule.installCommand.contains(QStringLiteral(" /etc/udev/rules.d/70-quillmarsh-microphones.rules")));
    EXPECT_TRUE(rule.installCommand.contains(QStringLiteral("udevadm trigger --subsystem-match=hidraw")));
    // Shipped beside the program, as the README installs it.
    EXPECT_TRUE(QFile::exists(rule.file)) << rule.file.toStdString();
}

} // namespace
