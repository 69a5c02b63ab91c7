#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "StandInProgram.h"
#include "X11TestSupport.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkMonitor.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/DictationState.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophone.h"
#include "dictation/PhoneMicrophoneHooks.h"
#include "dictation/TransferTextController.h"
#include "microphones/WirelessClient.h"
#include "platform/QtScheduler.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"

namespace {

struct Way
{
    const char* name;
    DictationModes mode;
    bool useWebsockets;
    // The words are typed as they come instead of pasted at the end (without the blank a paste adds).
    bool directText;
    const char* shownWay;
};

// The stand-in of these tests, for the whole run of the program (repeated runs included): the phone client keeps the
// server of its first request, and its TLS connections, until the program ends.
class PhoneStandIn : public ::testing::Environment
{
public:
    void TearDown() override
    {
        program.reset();
        folder.reset();
    }
    std::unique_ptr<StandInProgram> program;
    std::unique_ptr<QTemporaryDir> folder;
};

PhoneStandIn* const g_standIn = static_cast<PhoneStandIn*>(::testing::AddGlobalTestEnvironment(new PhoneStandIn));

// A phone dictation as the demo plays one: the stand-in program plays the phone (`zedu-standin phone ... dictate`),
// the main window, in a phone mode, follows it over TLS, and the final text is pasted through the real clipboard,
// window activation and paste keystroke into a target that runs as a separate client. Everything runs in real time.
class PhoneDictationX11Test : public X11TargetTest, public ::testing::WithParamInterface<Way>
{
protected:
    void SetUp() override
    {
        X11TargetTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!g_standIn->program) {
            g_standIn->folder = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(g_standIn->folder->isValid());
            g_standIn->program = std::make_unique<StandInProgram>();
            ASSERT_TRUE(
                g_standIn->program->start(QStringLiteral("unused"), {QStringLiteral("--control-out"), controlFile()}))
                << g_standIn->program->error().toStdString();
        }
        const StandInProgram* standIn = g_standIn->program.get();
        m_savedCa = qgetenv("QUILLMARSH_EXTRA_CA");
        qputenv("QUILLMARSH_EXTRA_CA", standIn->caPath.toUtf8());

        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
        FakePlatform& platform = installRealDelivery();
        m_dialogs = &platform.fakeDialogs();

        const Way& way = GetParam();
        const QString server = QStringLiteral("https://127.0.0.1:") + standIn->port;
        Defaults::set(SettingsKeys::loginServer, server);
        Defaults::set(SettingsKeys::wssServer, QStringLiteral("127.0.0.1:") + standIn->port);
        Defaults::set(SettingsKeys::dictationMode, way.mode);
        Defaults::set(SettingsKeys::useWebsockets, way.useWebsockets);
        Defaults::set(SettingsKeys::useDirectText, way.directText);
        Defaults::set(SettingsKeys::clientName, QStringLiteral("X11 Desk"));
        // Each test registers a destination of its own: a poll that an earlier test left held at the stand-in must
        // not take this test's events.
        static int tests = 0;
        UserDefaults::standard().set(WirelessClient::destinationKey,
                                     QStringLiteral("73%1").arg(++tests, 14, 10, QLatin1Char('0')));
        ASSERT_EQ(WirelessClient::shared().dictationBaseURL(), server + QStringLiteral("/SCDictation"))
            << "an earlier test of this program sent phone requests to another server";
        UserData credentials;
        credentials.userName = standIn->user;
        credentials.password = standIn->password;
        DataManager::shared().resetForTesting();
        DataManager::shared().userCredentials = credentials;
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();

        m_savedHooks = MainWindowHooks::shared();
        PhoneMicrophoneHooks::install(MainWindowHooks::shared());
        m_window = MicViewController::openMainWindow();
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(X11TargetWindow::waitFor([] { return WirelessClient::shared().destinationRegistered(); }));
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        if (m_window) {
            bool deregistered = false;
            MainWindowHooks::shared().deregisterDestination([&deregistered] { deregistered = true; });
            EXPECT_TRUE(X11TargetWindow::waitFor([&] { return deregistered; }));
            delete m_window.data();
        }
        MainWindowHooks::shared() = m_savedHooks;
        NetworkMonitor::shared().resetForTesting();
        TransferTextController::shared().resetForTesting();
        DataManager::shared().resetForTesting();
        FakePlatform::installFresh();
        qputenv("QUILLMARSH_EXTRA_CA", m_savedCa);
    }

    static QString controlFile() { return g_standIn->folder->filePath(QStringLiteral("control")); }

    PhoneMicrophone* road() const
    {
        QObject* holder =
            m_window->findChild<QObject*>(QStringLiteral("quillmarshPhoneRoad"), Qt::FindDirectChildrenOnly);
        if (!holder) {
            return nullptr;
        }
        for (QObject* child : holder->children()) {
            if (auto* road = dynamic_cast<PhoneMicrophone*>(child)) {
                return road;
            }
        }
        return nullptr;
    }

    // What a user types to play the phone.
    static QProcess* playPhone(const QStringList& arguments)
    {
        auto* phone = new QProcess;
        phone->start(StandInProgram::programPath(),
                     QStringList{QStringLiteral("phone"), QStringLiteral("--control"), controlFile()} + arguments);
        return phone;
    }

    QByteArray m_savedCa;
    FakeDialogs* m_dialogs = nullptr;
    MainWindowHooks m_savedHooks;
    QPointer<MicViewController> m_window;
};

TEST_P(PhoneDictationX11Test, APlayedPhoneDictationIsPastedOnceIntoTheTarget)
{
    const QString text = QStringLiteral("Phone words arrive.");
    std::unique_ptr<X11TargetWindow> target = startTarget(QStringLiteral("Phone Target"));

    std::unique_ptr<QProcess> phone(playPhone({QStringLiteral("dictate"), text}));
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return phone->state() == QProcess::NotRunning; }));
    ASSERT_EQ(phone->exitCode(), 0) << phone->readAllStandardError().toStdString();
    EXPECT_TRUE(phone->readAllStandardOutput().contains(QByteArray("followed the ") + GetParam().shownWay + " way"));

    const QString delivered = GetParam().directText ? text : text + QLatin1Char(' ');
    ASSERT_TRUE(target->waitForText(delivered)) << target->text().toStdString();
    PhoneMicrophone* phoneRoad = road();
    ASSERT_TRUE(phoneRoad);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return phoneRoad->state() == PhoneMicrophone::State::ended; }));
    EXPECT_EQ(phoneRoad->lastEndReason(), PhoneMicrophone::EndReason::finalText);
    // Once: a key typed now comes after every paste that was sent.
    ASSERT_TRUE(X11TargetWindow::waitFor([] {
        return !TransferTextController::shared().isDelivering() &&
               TransferTextController::shared().queuedDeliveries() == 0;
    }));
    ASSERT_TRUE(Platform::current().keySynth().typeText(QStringLiteral("|")));
    EXPECT_TRUE(target->waitForText(delivered + QLatin1Char('|'))) << target->text().toStdString();
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return m_window->appliedLook() && !m_window->appliedLook()->busy; }));
}

// Two real windows and Direct Text: the user dictates into the first, whose final text the service holds back; the
// phone starts the next dictation in the second window meanwhile, and that one's final text comes after the first
// one's was typed (which brought the first window to the front). Each window gets its own words, once.
class PhoneDictationTwoWindowsX11Test : public PhoneDictationX11Test
{
};

TEST_P(PhoneDictationTwoWindowsX11Test, EachWindowGetsItsOwnDictationWhenTheFirstFinalTextComesLate)
{
    std::unique_ptr<X11TargetWindow> first = startTarget(QStringLiteral("First Target"));
    std::unique_ptr<QProcess> firstPhone(playPhone({QStringLiteral("dictate"), QStringLiteral("--final-delay"),
                                                    QStringLiteral("3"), QStringLiteral("First words.")}));
    ASSERT_TRUE(first->waitForText(QStringLiteral("First"))) << first->text().toStdString();
    PhoneMicrophone* phoneRoad = road();
    ASSERT_TRUE(phoneRoad);
    // Its key went up; its final text is still to come.
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return phoneRoad->state() == PhoneMicrophone::State::waitingForText; }));
    ASSERT_EQ(firstPhone->exitCode(), 0) << firstPhone->readAllStandardError().toStdString();

    std::unique_ptr<X11TargetWindow> second = startTarget(QStringLiteral("Second Target"));
    std::unique_ptr<QProcess> secondPhone(playPhone({QStringLiteral("dictate"), QStringLiteral("--final-delay"),
                                                     QStringLiteral("5"), QStringLiteral("Second words.")}));
    ASSERT_TRUE(second->waitForText(QStringLiteral("Second"))) << second->text().toStdString();
    ASSERT_TRUE(first->waitForText(QStringLiteral("First words."))) << first->text().toStdString();
    ASSERT_TRUE(second->waitForText(QStringLiteral("Second words.")))
        << "first: " << first->text().toStdString() << ", second: " << second->text().toStdString();
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        return phoneRoad->state() == PhoneMicrophone::State::ended && phoneRoad->earlierCount() == 0 &&
               !TransferTextController::shared().isDelivering() &&
               TransferTextController::shared().queuedDeliveries() == 0;
    }));
    // Once: a key typed now comes after everything that was typed, in the window that had it last.
    ASSERT_TRUE(Platform::current().keySynth().typeText(QStringLiteral("|")));
    EXPECT_TRUE(second->waitForText(QStringLiteral("Second words.|"))) << second->text().toStdString();
    EXPECT_EQ(first->text(), QStringLiteral("First words."));
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, PhoneDictationTwoWindowsX11Test,
                         ::testing::Values(Way{"webSocketDirectText", DictationModes::wirelessWebsocket, true, true,
                                               "web socket"}),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Ways, PhoneDictationX11Test,
    ::testing::Values(Way{"webSocket", DictationModes::wirelessWebsocket, true, false, "web socket"},
                      Way{"http", DictationModes::wirelessHttp, false, false, "HTTP"},
                      Way{"webSocketDirectText", DictationModes::wirelessWebsocket, true, true, "web socket"},
                      Way{"httpDirectText", DictationModes::wirelessHttp, false, true, "HTTP"}),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

} // namespace
